/*
 * Turns a level visit into replay text and back, and records visits as they are played. The
 * recorder gathers clicks during a frame and adds the frame's timing and hold after it; once an
 * attempt has ended, Finish fills in the result, build and level and writes ToText's lines to the
 * files that want them. FromText takes the same lines back in the same order through a small state
 * machine, with LineReader holding the first error. The file to record to and the list of files
 * written are shared by every recorder in the process, so the numbering runs on from level to
 * level.
 */
#include "game/attempt_replay.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "game/level_data.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/core/file_io.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/physics/rigidbody.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"

namespace rf {
namespace {

// At the 216000 frames of kMaxFrames, a line such as "frames 1 0x1.111112p-6 0x1p+0 0" takes 32
// bytes with its newline, about 7 MB in all, so the longest visit fits. The same limit holds for
// the level file that LevelContentHash reads.
constexpr size_t kMaxFileBytes = 16u << 20;  // an hour of frames, each on a line of its own

// A float passed here widens to double without loss, and %a writes every bit of it, so
// LineReader::Float gets back the very same value. Decimal text cut to a few digits would shift
// the replayed steps.
std::string Hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// The words of a line, split on spaces and tabs.
std::vector<std::string_view> Words(std::string_view line) {
    // The views point into the caller's text and are good only as long as it lives; whatever
    // FromText keeps it copies into strings. Runs of blanks give no empty words, so a word's
    // front() can be read without a check.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads one file line by line; every failure names the file and the line.
struct LineReader {
    const std::string& file;
    int line = 0;
    std::string error;

    // Keeps the first failure only and returns false, so checks can be chained with || and a later
    // Fail("") leaves the precise message in place.
    bool Fail(const std::string& why) {
        if (error.empty()) error = file + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    bool Number(std::string_view word, const char* what, double lo, double hi, double& out) {
        const std::string text(word);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so "1.5x" is caught by the end
        // pointer. An empty word would pass that test, hence its own check, and isfinite turns
        // away the "inf" and "nan" that strtod accepts.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
            return Fail(std::string(what) + " \"" + text + "\" is not a number");
        if (v < lo || v > hi)
            return Fail(std::string(what) + " " + text + " is out of range (" + Hex(lo) + " to " + Hex(hi) + ")");
        out = v;
        return true;
    }
    bool Float(std::string_view word, const char* what, double lo, double hi, float& out) {
        double v = 0;
        if (!Number(word, what, lo, hi, v)) return false;
        out = static_cast<float>(v);
        // Refuses a number that a float cannot hold exactly instead of rounding it. "0.5" passes,
        // while "0.1" fails, because the double nearest to 0.1 changes when it is narrowed.
        if (static_cast<double>(out) != v) return Fail(std::string(what) + " " + std::string(word) + " is not a float");
        return true;
    }
    bool Count(std::string_view word, const char* what, uint64_t hi, uint64_t& out) {
        uint64_t v = 0;
        // from_chars takes no sign or leading blank for an unsigned value and reports overflow
        // through ec, so "-1", "+1" and a number past 64 bits all end in the "not a whole number"
        // message; `hi` is compared only after that.
        const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || p != word.data() + word.size())
            return Fail(std::string(what) + " \"" + std::string(word) + "\" is not a whole number");
        if (v > hi) return Fail(std::string(what) + " " + std::string(word) + " is more than " + std::to_string(hi));
        out = v;
        return true;
    }
};

// Lower case only, which is what LevelContentHash prints; the same digits in capitals are refused.
bool IsHexDigits(std::string_view s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool IsName(std::string_view s) {
    if (s.empty() || s.size() > 128) return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be
    // where char is signed.
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

}  // namespace

// ToText writes this as a single word and FromText expects exactly one value on the build line, so
// the version must hold no spaces.
const char* GameBuildVersion() { return RF_VERSION; }

std::string LevelContentHash(std::string_view level) {
    const std::optional<std::string> text = ReadTextFile(LevelDataPath(level), nullptr, kMaxFileBytes);
    if (!text) return {};
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // turns into the empty hash. Objects keep their keys sorted, so dump() gives the same text for
    // two files that differ only in layout or key order.
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) return {};
    // FNV-1a over the file's content written one way (keys in order, no spaces).
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : j.dump()) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char out[17];
    // Padded with zeros to 16 digits, since IsHexDigits refuses a shorter hash; the buffer's 17th
    // byte is for the terminator.
    std::snprintf(out, sizeof out, "%016" PRIx64, hash);
    return out;
}

// For level_01 this gives replays/level_01.last.replay or replays/level_01.best.replay under the
// store's directory.
std::filesystem::path KeptReplayFile(std::string_view level, bool best) {
    const std::filesystem::path folder = KeyValueStore::Directory();
    if (folder.empty()) return {};
    return folder / "replays" / (std::string(level) + (best ? ".best" : ".last") + AttemptReplay::kExtension);
}

// Adds up the runs, not their number: runs of 212 and 219 frames make 431. While recording, this
// is also the index, from 0, of the frame being played, which is how a click gets its frame.
uint64_t AttemptReplay::FrameCount() const {
    uint64_t n = 0;
    for (const Frames& f : frames) n += f.count;
    return n;
}

// Writes the lines in the order of FromText's Item list and checks nothing itself. A change in the
// order, the words or the number of values has to be made in both methods, and kFormat tells the
// formats apart.
std::string AttemptReplay::ToText() const {
    std::string t;
    t += std::string(kMagic) + " " + std::to_string(kFormat) + "\n";
    t += "build " + build + "\n";
    t += "level " + level + "\n";
    t += "level-hash " + levelHash + "\n";
    t += "phase " + Hex(phase) + "\n";
    for (const Tap& tap : taps) t += "tap " + std::to_string(tap.frame) + " " + tap.control + "\n";
    for (const Frames& f : frames)
        t += "frames " + std::to_string(f.count) + " " + Hex(f.seconds) + " " + Hex(f.scale) + " " +
             (f.held ? "1" : "0") + "\n";
    t += "result " + end.outcome + " " + std::to_string(end.flips) + " " + std::to_string(end.frames) + "\n";
    t += "pose";
    for (float v : {end.position.x, end.position.y, end.position.z, end.rotation.w, end.rotation.x, end.rotation.y,
                    end.rotation.z})
        t += " " + Hex(v);
    t += "\nend\n";
    return t;
}

std::optional<AttemptReplay> AttemptReplay::FromText(std::string_view text, const std::string& file,
                                                     std::string* error) {
    AttemptReplay r;
    // Holds a reference to `file`, not a copy, which is fine because the reader does not outlive
    // this call.
    LineReader in{file};
    // The items in the order they must come; frames lines repeat.
    enum Item { Magic, Build, Level, Hash, Phase, Events, FramesOrResult, Pose, End, Done };
    int next = Magic;
    // Every refusal goes through here, so `error` is filled on each of them. An empty `why` is
    // passed when args or a LineReader method has already set the message.
    const auto fail = [&](const std::string& why) {
        in.Fail(why);
        if (error) *error = in.error;
        return std::nullopt;
    };
    // Indexed by Item from Magic to End. "frames or result" is two words and so can never equal a
    // key; those lines are let through by their own flags below.
    const char* const expected[] = {kMagic, "build", "level", "level-hash", "phase", "tap",
                                    "frames or result", "pose", "end"};
    size_t at = 0;
    while (at < text.size() || (at == text.size() && next != Done && in.line == 0)) {
        const size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        ++in.line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> w = Words(line);
        // Blank lines and # comments are skipped before any other test, so they may stand
        // anywhere, even ahead of the magic line or after "end", and still count in the line
        // numbers.
        if (w.empty() || w[0].front() == '#') {
            if (at >= text.size()) break;
            continue;
        }
        // Must come before `expected` is indexed, as the array has no entry for Done.
        if (next == Done) return fail("\"" + std::string(w[0]) + "\" after the end line");
        const std::string_view key = w[0];
        const auto args = [&](size_t n) {
            if (w.size() == n + 1) return true;
            in.Fail(std::string(key) + " takes " + std::to_string(n) + (n == 1 ? " value" : " values") + ", not " +
                    std::to_string(w.size() - 1));
            return false;
        };
        if (next == Magic) {
            if (key != kMagic) return fail("not a replay file: it must begin with \"" + std::string(kMagic) + " 1\"");
            if (!args(1)) return fail("");
            if (w[1] != std::to_string(kFormat))
                return fail("replay format " + std::string(w[1]) + " is not one this game reads (" +
                            std::to_string(kFormat) + ")");
            next = Build;
            continue;
        }
        // The first frames line closes the list of taps and is then handled as a frames line in
        // this same pass. From there on a tap line is refused, and so is a result line that comes
        // straight after the taps.
        if (next == Events && key == "frames") {
            if (r.taps.empty()) return fail("frames before any tap line: an attempt begins with a tap");
            next = FramesOrResult;
        }
        const bool eventLine = next == Events && key == "tap";
        const bool framesLine = next == FramesOrResult && key == "frames";
        const bool resultLine = next == FramesOrResult && key == "result";
        if (!eventLine && !framesLine && !resultLine && key != expected[next])
            return fail("expected " + std::string(expected[next]) + ", found \"" + std::string(key) + "\"");
        switch (next) {
            case Build:
                if (!args(1)) return fail("");
                // Kept as read and compared with nothing here, as is the level hash; a replay from
                // another build or another version of the level still loads.
                r.build = std::string(w[1]);
                next = Level;
                break;
            case Level:
                if (!args(1)) return fail("");
                if (!IsName(w[1])) return fail("level \"" + std::string(w[1]) + "\" is not a level name");
                r.level = std::string(w[1]);
                next = Hash;
                break;
            case Hash:
                if (!args(1)) return fail("");
                if (!IsHexDigits(w[1], 16)) return fail("level-hash is not 16 hex digits");
                r.levelHash = std::string(w[1]);
                next = Phase;
                break;
            case Phase:
                if (!args(1) || !in.Number(w[1], "phase", 0, 1, r.phase)) return fail("");
                next = Events;
                break;
            case Events: {
                Tap tap;
                if (!args(2) || !in.Count(w[1], "tap", kMaxFrames, tap.frame)) return fail("");
                if (!IsName(w[2])) return fail("tap: \"" + std::string(w[2]) + "\" is not a control's name");
                tap.control = std::string(w[2]);
                // Frames must rise strictly, so a second tap in frame 212 is refused like one in
                // frame 211. The check of the last tap against the frame total relies on this
                // order.
                if (!r.taps.empty() && tap.frame <= r.taps.back().frame)
                    return fail("tap " + std::to_string(tap.frame) + " does not come after frame " +
                                std::to_string(r.taps.back().frame));
                if (r.taps.size() >= 100000) return fail("more than 100000 taps");
                r.taps.push_back(std::move(tap));
                break;
            }
            case FramesOrResult:
                if (framesLine) {
                    Frames f;
                    uint64_t count = 0;
                    if (!args(4) || !in.Count(w[1], "frame count", kMaxFrames, count) ||
                        !in.Float(w[2], "frame seconds", 0, 1, f.seconds) ||
                        !in.Float(w[3], "time scale", 0, 100, f.scale))
                        return fail("");
                    if (count == 0) return fail("frame count 0: a frames line holds at least one frame");
                    if (w[4] != "0" && w[4] != "1") return fail("held is not 0 or 1");
                    // Both numbers are at most kMaxFrames by now, so their sum cannot overflow and
                    // the count fits the 32 bits it is cast to. With 215000 frames read, a run of
                    // 1000 is still taken and one of 1001 is not.
                    if (r.FrameCount() + count > kMaxFrames)
                        return fail("more than " + std::to_string(kMaxFrames) + " frames");
                    f.count = static_cast<uint32_t>(count);
                    f.held = w[4] == "1";
                    r.frames.push_back(f);
                } else {
                    uint64_t flips = 0;
                    if (!args(3)) return fail("");
                    if (w[1] != "win" && w[1] != "death" && w[1] != "fall")
                        return fail("result \"" + std::string(w[1]) + "\" is not win, death or fall");
                    r.end.outcome = std::string(w[1]);
                    if (!in.Count(w[2], "flips", 100000, flips) || !in.Count(w[3], "frames", kMaxFrames, r.end.frames))
                        return fail("");
                    r.end.flips = static_cast<int>(flips);
                    if (r.frames.empty()) return fail("result before any frames line");
                    // The total in the result line has to match the runs, so a frames line lost or
                    // repeated by hand editing is noticed.
                    if (r.end.frames != r.FrameCount())
                        return fail("result counts " + std::to_string(r.end.frames) + " frames, the frames lines " +
                                    std::to_string(r.FrameCount()));
                    // Frames count from 0: with 431 frames the last tap may be in frame 430 but
                    // not 431. Only the last tap needs the test, and there is one, since no frames
                    // line is read before a tap.
                    if (r.taps.back().frame >= r.FrameCount())
                        return fail("the tap in frame " + std::to_string(r.taps.back().frame) + " is past the " +
                                    std::to_string(r.FrameCount()) + " frames");
                    next = Pose;
                }
                break;
            case Pose: {
                if (!args(7)) return fail("");
                float v[7];
                const char* names[] = {"x", "y", "z", "w", "qx", "qy", "qz"};
                // The first three values are a position, within a million units of the origin; the
                // other four are the rotation, where 2 leaves ample room around the -1 to 1 of a
                // unit quaternion. It is not normalized, so the recorded bits stay as they were.
                for (int i = 0; i < 7; ++i)
                    if (!in.Float(w[1 + i], names[i], i < 3 ? -1e6 : -2, i < 3 ? 1e6 : 2, v[i])) return fail("");
                r.end.position = {v[0], v[1], v[2]};
                // glm's constructor takes w first, the order ToText writes.
                r.end.rotation = glm::quat(v[3], v[4], v[5], v[6]);
                next = End;
                break;
            }
            case End:
                if (!args(0)) return fail("");
                next = Done;
                break;
            default: break;
        }
        if (at >= text.size()) break;
    }
    // The text ran out early: `next` still names the line that was due, and the error points at
    // the last line read.
    if (next != Done) {
        in.line = std::max(in.line, 1);
        return fail(text.empty() ? "the file is empty" : "the file ends before its " + std::string(expected[next]) + " line");
    }
    return r;
}

std::optional<AttemptReplay> AttemptReplay::Load(const std::filesystem::path& file, std::string* error) {
    std::string why;
    const std::optional<std::string> text = ReadTextFile(file, &why, kMaxFileBytes);
    if (!text) {
        // No line was reached, so this message names just the file and the reason.
        if (error) *error = file.string() + ": " + why;
        return std::nullopt;
    }
    return FromText(*text, file.string(), error);
}

// ---- recording ------------------------------------------------------------------

namespace {
// Kept apart from the recorder component, because RecordTo is static and needs no level to be
// running.
struct Recording {
    std::filesystem::path file;
    std::vector<std::filesystem::path> written;
};
Recording& TheRecording() {
    static Recording r;
    return r;
}

// For run.replay the first attempt goes to run.replay itself, the second to run-2.replay and the
// third to run-3.replay, all in the same folder.
std::filesystem::path NumberedFile(const std::filesystem::path& file, size_t n) {
    if (n <= 1) return file;
    std::filesystem::path p = file;
    p.replace_filename(file.stem().string() + "-" + std::to_string(n) + file.extension().string());
    return p;
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    // The error code is ignored on purpose: if the folder is really missing, the write below fails
    // and logs why. A replay that cannot be written never stops the game.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string why;
    if (!WriteFileAtomic(file, text, &why)) Log::Warning("The attempt's replay cannot be written: " + why);
}
}  // namespace

void AttemptRecorder::RecordTo(std::filesystem::path file) {
    TheRecording().file = std::move(file);
    // Clearing the list also starts the numbering again, since Finish numbers a file by the length
    // of this list.
    TheRecording().written.clear();
}

const std::vector<std::filesystem::path>& AttemptRecorder::Recorded() { return TheRecording().written; }

void AttemptRecorder::OnFirstFrame() {
    GameController* gc = controller.Get();
    // Without a controller `recording_` stays false, and OnAfterFrame then does nothing for the
    // whole visit.
    if (!gc) return;
    // Clicks come inside a frame, before its hold is added: their frame is
    // the next to be added. Controls of other scenes (the adverts, the
    // privacy dialog) play no part in the level.
    EventSystem::Clicks().AddListener(this, [this](Selectable& control) {
        if (recording_ && &control.object().scene() == &object().scene())
            replay_.taps.push_back({replay_.FrameCount(), control.object().name()});
    });
    if (Button* start = gc->startJumpButton.Get())
        start->onClick.AddListener(this, [this] { flying_ = true; });
    // A restart in mid-flight drops the attempt without a result, but its frames and taps stay in
    // `replay_`, as the next attempt's replay has to go through them too.
    gc->onRestart.AddListener(this, [this] { flying_ = false; });
    replay_ = AttemptReplay{};
    // The carry this frame's fixed steps start from (they come after the first frames).
    replay_.phase = Engine::Current().fixedAccumulator();
    replay_.frames.reserve(256);  // a visit's changes of hold, without growing
    recording_ = true;
}

void AttemptRecorder::Add(float seconds, float scale, bool held) {
    if (!replay_.frames.empty()) {
        AttemptReplay::Frames& last = replay_.frames.back();
        // Exact comparison is intended: merging frames that are merely close would change the
        // replayed steps. Three free frames and then a held one of the same length become a run of
        // 3 and a run of 1.
        if (last.seconds == seconds && last.scale == scale && last.held == held) {
            ++last.count;
            return;
        }
    }
    replay_.frames.push_back({1, seconds, scale, held});
}

void AttemptRecorder::OnAfterFrame() {
    if (!recording_) return;
    GameController* gc = controller.Get();
    const PlayerController* rider = gc ? gc->playerController.Get() : nullptr;
    // The frame is added before the end is tested, so the frame in which the attempt ends is part
    // of its replay.
    Add(Time::unscaledDeltaTime(), Time::frameTimeScale(), rider && rider->IsHeldThisFrame());
    // At the limit recording stops for the rest of the visit and clicks are no longer kept either;
    // only the next OnFirstFrame starts it again.
    if (replay_.FrameCount() >= AttemptReplay::kMaxFrames) {
        recording_ = false;
        return;
    }
    if (!flying_ || !gc) return;
    const AttemptState s = gc->state();
    if (s == AttemptState::OnHorse || s == AttemptState::Finished || IsDefeat(s)) Finish();
}

void AttemptRecorder::Finish() {
    // Cleared before anything can return, so an attempt is finished once, although the controller
    // may stay in its end state for many frames.
    flying_ = false;
    GameController* gc = controller.Get();
    const PlayerController* rider = gc ? gc->playerController.Get() : nullptr;
    const Rigidbody* base = rider ? rider->baseRigidbody.Get() : nullptr;
    if (!gc || !base) return;
    const AttemptState s = gc->state();
    // Whatever is neither Dead nor Falling counts as a win, which holds only because OnAfterFrame
    // calls this in an end state.
    replay_.end.outcome = s == AttemptState::Dead ? "death" : s == AttemptState::Falling ? "fall" : "win";
    replay_.end.flips = gc->flipCount;
    replay_.end.frames = replay_.FrameCount();
    replay_.end.position = base->object().transform().position();
    replay_.end.rotation = base->object().transform().rotation();
    replay_.build = GameBuildVersion();
    replay_.level = Engine::Current().scenes().activeScene().name();
    // A copy, because `replay_` is not reset: it goes on growing with the retries that follow in
    // the same visit.
    lastEnded_ = replay_;

    // Files only for the player's own attempts (never the level tools' on a
    // throwaway store, which play thousands) and for a recording asked for.
    Recording& rec = TheRecording();
    const bool keep = KeyValueStore::IsOpen();
    if (!keep && rec.file.empty()) return;
    // Reads and parses the level file, so it is left until a file is sure to be written; attempts
    // that are not written skip the cost.
    replay_.levelHash = LevelContentHash(replay_.level);
    // FromText insists on 16 hex digits, and a line with no value would make the whole replay
    // unreadable.
    if (replay_.levelHash.empty()) replay_.levelHash = std::string(16, '0');
    lastEnded_->levelHash = replay_.levelHash;
    const std::string text = replay_.ToText();
    if (keep) {
        Write(KeptReplayFile(replay_.level, false), text);
        if (replay_.end.outcome == "win") {
            const std::optional<AttemptReplay> best = AttemptReplay::Load(KeptReplayFile(replay_.level, true), nullptr);
            // A best replay that is missing or does not load counts as none and is replaced.
            // Otherwise the new win needs more flips: against a best of 2, another 2 keeps the
            // older file and 3 replaces it.
            if (!best || best->end.flips < replay_.end.flips) Write(KeptReplayFile(replay_.level, true), text);
        }
    }
    if (!rec.file.empty()) {
        const std::filesystem::path file = NumberedFile(rec.file, rec.written.size() + 1);
        Write(file, text);
        rec.written.push_back(file);
    }
}

}  // namespace rf
