#include "tools/level/bot_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/render/draw_list.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "game/level_data.h"
#include "game/spin_model.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tools/level/level_solver.h"
#include "tools/level/process_pool.h"

namespace rf {
namespace {

using Json = nlohmann::json;

constexpr double kFps = 60;
constexpr int kReleaseMargin = 2;     // frames between letting go and arriving at the next piece
constexpr float kStillSpeed = 0.2f;   // units per second: below it the rider is at rest
constexpr int kStuckFrames = 150;     // frames at rest that end a try (a catapult loads within about a second)

// ---- one attempt, played frame by frame -----------------------------------------------

// How an arc ended.
struct Arrival {
    enum class Kind { Kick, Finish, Defeat, Timeout, Error };
    Kind kind = Kind::Error;
    int frame = 0;      // frame (after the start tap) at which it ended
    int flips = 0;      // flips counted so far in the attempt
    float tilt = 0;     // degrees the rider leans forward from upright there
    glm::vec2 at{0, 0}; // where the rider's base body was then
    int freeFrom = -1;  // the longest stretch of the arc where a hold would spin the rider, in frames after its start
    int freeTo = -1;    // exclusive
};

Json ToJson(const Arrival& a) {
    return {{"kind", static_cast<int>(a.kind)}, {"frame", a.frame}, {"flips", a.flips},
            {"tilt", a.tilt},                   {"freeFrom", a.freeFrom}, {"freeTo", a.freeTo},
            {"x", a.at.x},                      {"y", a.at.y}};
}
Arrival ArrivalFrom(const Json& j) {
    Arrival a;
    if (!j.is_object()) return a;
    a.kind = static_cast<Arrival::Kind>(j.value("kind", 4));
    a.frame = j.value("frame", 0);
    a.flips = j.value("flips", 0);
    a.tilt = j.value("tilt", 0.0f);
    a.freeFrom = j.value("freeFrom", -1);
    a.freeTo = j.value("freeTo", -1);
    a.at = {j.value("x", 0.0f), j.value("y", 0.0f)};
    return a;
}

const char* KindName(Arrival::Kind k) {
    switch (k) {
        case Arrival::Kind::Kick: return "kick";
        case Arrival::Kind::Finish: return "finish";
        case Arrival::Kind::Defeat: return "defeat";
        case Arrival::Kind::Timeout: return "timeout";
        case Arrival::Kind::Error: return "error";
    }
    return "?";
}

float WrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

// The level as the bot plays it: built exactly as PlayAttempt builds it (same
// settling time, the same start tap, holds scheduled the same way), with an
// in-memory store so that forked copies never share a file.
class LiveAttempt {
public:
    ~LiveAttempt() {
        runner_.reset();
        engine_.reset();
    }

    bool Start(std::string_view level, std::string* error) {
        VuvavevAzi::ResetForNewRun();  // ads off, as in PlayAttempt
        KeyValueStore::DeleteAll();
        engine_ = std::make_unique<Engine>();
        runner_ = std::make_unique<HeadlessRunner>(*engine_);
        if (!InstallGameScenes(LevelSceneOptions::ForLevelTools()))
            return Fail(error, "the level catalogue could not be read");
        if (!engine_->scenes().LoadScene(level))
            return Fail(error, "no level named \"" + std::string(level) + "\" in the catalogue");
        const AttemptOptions defaults;
        runner_->RunFrames(static_cast<int>(std::lround(defaults.settleSeconds * kFps)) + 1);
        GameController* gc = GameController::instance.Get();
        if (!gc || !gc->startJumpButton || !Rider())
            return Fail(error, "level \"" + std::string(level) + "\" did not build");
        restTilt_ = RawTilt();
        tapFrame_ = runner_->frame() + 1;
        gc->startJumpButton->Click();
        WatchKicks(Rider());
        return true;
    }

    // Frames after the start tap: the next frame to run.
    int frame() const { return rel_; }
    // The player holds on frames [from, to) after the start tap.
    void Hold(int from, int to) {
        runner_->input().HoldFrames(tapFrame_ + static_cast<uint64_t>(from), tapFrame_ + static_cast<uint64_t>(to));
    }

    // Plays until the next kick, the finish, a death or `maxFrames`.
    // `watchFree` also records where in the arc a hold would spin the rider.
    Arrival RunArc(int maxFrames, bool watchFree) {
        Arrival a;
        const int begin = rel_;
        int runFrom = -1;
        int still = 0;  // frames in a row the rider has hardly moved
        for (int n = 0; n < maxFrames; ++n) {
            runner_->RunFrame();
            ++rel_;
            GameController* gc = GameController::instance.Get();
            PlayerController* rider = Rider();
            if (!gc || !rider) {
                a.kind = Arrival::Kind::Error;
                break;
            }
            WatchKicks(rider);
            if (watchFree) {
                // Near a touchable object a hold does not speed the spin up,
                // but it keeps the spin the last kick gave and counts its
                // flips, so a hold is worth planning there too.
                const bool free = rider->readyToFlip && rider->isCanFlip && !rider->isDead && !rider->falling;
                // Frame n+1 of the arc is the one just run (frames count from the arc's start).
                const int f = rel_ - 1 - begin;
                if (free && runFrom < 0) runFrom = f;
                if (!free && runFrom >= 0) {
                    if (f - runFrom > a.freeTo - a.freeFrom) a.freeFrom = runFrom, a.freeTo = f;
                    runFrom = -1;
                }
            }
            const AttemptState state = gc->state();
            const bool kicked = kicked_;
            kicked_ = false;
            if (state == AttemptState::Finished) {
                a.kind = Arrival::Kind::Finish;
                break;
            }
            if (IsDefeat(state)) {
                a.kind = Arrival::Kind::Defeat;
                break;
            }
            if (kicked) {
                a.kind = Arrival::Kind::Kick;
                break;
            }
            // Come to rest somewhere that neither kicks nor kills (say, back
            // in a catapult that has already thrown): it will stay there.
            const Rigidbody* base = rider->baseRigidbody.Get();
            still = base && glm::length(base->velocity()) < kStillSpeed ? still + 1 : 0;
            if (still >= kStuckFrames) {
                a.kind = Arrival::Kind::Timeout;
                break;
            }
            if (n + 1 == maxFrames) a.kind = Arrival::Kind::Timeout;
        }
        if (watchFree && runFrom >= 0) {
            const int f = rel_ - begin;
            if (f - runFrom > a.freeTo - a.freeFrom) a.freeFrom = runFrom, a.freeTo = f;
        }
        a.frame = rel_;
        const GameController* controller = GameController::instance.Get();
        a.flips = controller ? controller->flipCount : 0;
        a.tilt = Tilt();
        a.at = BasePosition();
        return a;
    }

    // Degrees the rider leans forward from how it stood on the start pad.
    float Tilt() const { return WrapDegrees(RawTilt() - restTilt_); }

private:
    static bool Fail(std::string* error, std::string why) {
        if (error) *error = std::move(why);
        return false;
    }
    // Listens to the rider's kicks (again, should a restart bring a new
    // rider). Forked copies inherit the listener with the rest of the process.
    void WatchKicks(PlayerController* rider) {
        if (watched_.Get() == rider) return;
        watched_ = rider;
        rider->onKicked.AddListener([this] { kicked_ = true; });
    }
    static PlayerController* Rider() {
        GameController* gc = GameController::instance.Get();
        return gc ? gc->playerController.Get() : nullptr;
    }
    static glm::vec2 BasePosition() {
        PlayerController* rider = Rider();
        Rigidbody* base = rider ? rider->baseRigidbody.Get() : nullptr;
        if (!base) return {0, 0};
        const glm::vec3 p = base->transform().position();
        return {p.x, p.y};
    }
    static float RawTilt() {
        PlayerController* rider = Rider();
        Rigidbody* base = rider ? rider->baseRigidbody.Get() : nullptr;
        if (!base) return 0;
        const glm::vec3 up = base->transform().rotation() * glm::vec3(0, 1, 0);
        return glm::degrees(std::atan2(up.x, up.y));
    }

    // Nothing draws the search's frames, as nothing draws PlayAttempt's: the
    // UI's draw list is not built for them.
    UiDrawList::NotWanted noDrawing_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<HeadlessRunner> runner_;
    uint64_t tapFrame_ = 0;
    int rel_ = 0;
    Weak<PlayerController> watched_;  // the rider whose kicks set kicked_
    bool kicked_ = false;             // the rider was kicked since the last frame was looked at
    float restTilt_ = 0;
};

// ---- the spin model --------------------------------------------------------------------

// Degrees the player's own spin turns the rider from rest: held for `hold`
// frames, then let go for `glide` frames, stepped on the rider's spin model.
// The spin the arc's kick gave is not stepped here: the hold is planned
// against the lean the plain arc arrives with, measured on the played rider.
float TurnDegrees(const SpinTuning& tuning, int hold, int glide) {
    const float dt = static_cast<float>(1.0 / kFps);
    SpinModel spin;
    float turned = 0;
    for (int k = 0; k < hold + glide; ++k) turned += spin.Step(dt, k < hold, tuning).degrees;
    return turned;
}

// Degrees each hold turns the rider by the time it arrives `untilArrival`
// frames on: element h - 1 for a hold of h frames, up to `maxHold`.
std::vector<float> TurnsByHold(const SpinTuning& tuning, int untilArrival, int maxHold) {
    std::vector<float> turns;
    for (int h = 1; h <= std::min(maxHold, untilArrival); ++h) turns.push_back(TurnDegrees(tuning, h, untilArrival - h));
    return turns;
}

// The hold, in frames, that turns the rider closest to `degrees` (of the
// turns TurnsByHold gives); 0 when none comes within a quarter turn.
int HoldFor(const std::vector<float>& turns, float degrees) {
    int best = 0;
    float bestErr = 90;
    for (size_t i = 0; i < turns.size(); ++i) {
        const float err = std::abs(turns[i] - degrees);
        if (err < bestErr) bestErr = err, best = static_cast<int>(i) + 1;
    }
    return best;
}

// ---- the search ------------------------------------------------------------------------

struct Candidate {
    int from = 0, to = 0;  // hold frames after the arc's start, [from, to); to == from: no hold
    int variant = 0;       // how it was planned: 0 from the earliest spinning frame, 1 that a little shorter, 2 and 3 a little later
    Arrival result;
    Arrival::Kind next = Arrival::Kind::Error;  // how the following arc ends with no hold
    std::optional<Arrival> nextArrival;         // that arc's arrival, when it was played
    int gained = 0;        // flips gained over the arc
    float uprightErr = 0;  // degrees off upright at arrival
    bool survived = false; // reached the next kick or the horse
    bool safe = false;     // reached the horse, or the next kick with the arc after it survivable without a hold
};

struct SearchResult {
    bool ok = false;
    int flips = 0;
    int frames = 0;
    int arcs = 0;
    std::vector<std::pair<int, int>> holds;  // frames after the start tap
    int tries = 0;
    std::string error;
};

Json ToJson(const SearchResult& s) {
    Json holds = Json::array();
    for (auto [a, b] : s.holds) holds.push_back({a, b});
    return {{"ok", s.ok},       {"flips", s.flips}, {"frames", s.frames}, {"arcs", s.arcs},
            {"holds", holds},   {"tries", s.tries}, {"error", s.error}};
}
SearchResult SearchFrom(const Json& j) {
    SearchResult s;
    if (!j.is_object()) {
        s.error = "unreadable search result";
        return s;
    }
    s.ok = j.value("ok", false);
    s.flips = j.value("flips", 0);
    s.frames = j.value("frames", 0);
    s.arcs = j.value("arcs", 0);
    s.tries = j.value("tries", 0);
    s.error = j.value("error", std::string());
    if (j.contains("holds"))
        for (const Json& h : j["holds"]) s.holds.emplace_back(h.at(0).get<int>(), h.at(1).get<int>());
    return s;
}

class Search {
public:
    Search(LiveAttempt& attempt, const LevelData::Rider& rider, const BotOptions& options)
        : attempt_(attempt), tuning_(SpinTuningOf(rider)), options_(options) {}

    // Called with the attempt at the start of an arc (just after a kick).
    // `knownPlain`, when set, is how this arc goes without a hold, as the
    // try of the arc before found it (it played this arc on from the same
    // state to see whether its landing could go on).
    SearchResult Explore(int arc, int flipsSoFar, int triesLeft, const Arrival* knownPlain = nullptr) {
        SearchResult fail;
        const int start = attempt_.frame();
        const int maxArc = static_cast<int>(options_.maxArcSeconds * kFps);
        const int maxFrames = static_cast<int>(options_.maxSeconds * kFps);
        if (start >= maxFrames) {
            fail.error = "out of time";
            return fail;
        }
        ArcSearch s;
        s.arc = arc;
        s.start = start;
        s.arcBudget = std::min(maxArc, maxFrames - start);
        s.flipsSoFar = flipsSoFar;
        s.triesLeft = triesLeft;

        // First the arc without a hold: how long it lasts, where a hold would
        // spin the rider, and how the rider comes down. The try of the arc
        // before has played it already, and that is all the planning needs
        // to know of it; whether its landing lets the rider go on (the arc
        // after it flown too) is only asked should no hold do better.
        if (knownPlain) {
            Judge(s.plain, *knownPlain, Arrival::Kind::Error, flipsSoFar);
            s.plainJudged = knownPlain->kind != Arrival::Kind::Kick;
        } else {
            std::vector<Candidate> batch{Candidate{}};
            Try(batch, {1}, start, s.arcBudget, flipsSoFar, true, [](const Candidate&) { return false; });
            fail.tries += 1;
            s.plain = batch.front();
            s.plainJudged = true;
        }
        const Arrival& p = s.plain.result;
        const int length = p.frame - start;  // frames of the arc (to the death, when it kills)
        const bool known =
            p.kind == Arrival::Kind::Kick || p.kind == Arrival::Kind::Finish || p.kind == Arrival::Kind::Defeat;
        if (p.freeFrom >= 0 && known) {
            const int lastEnd = std::min(p.freeTo, length - kReleaseMargin);
            // n turns, most first: holds planned on the spin model to turn the
            // rider 360 n degrees less its lean at the end of the plain arc,
            // starting as early as a hold spins it or a little later, and a
            // little shorter; of each such four, the kind that last landed
            // safely first.
            const int offsets[] = {0, 6};
            std::vector<float> turns[2];
            for (int i = 0; i < 2; ++i) {
                const int from = p.freeFrom + offsets[i];
                if (from < lastEnd) turns[i] = TurnsByHold(tuning_, length - from, lastEnd - from);
            }
            for (int n = 8; n >= 1; --n) {
                std::vector<Candidate> batch;
                for (int i = 0; i < 2; ++i) {
                    const int offset = offsets[i];
                    const int from = p.freeFrom + offset;
                    if (from >= lastEnd) continue;
                    const int h = HoldFor(turns[i], 360.0f * static_cast<float>(n) - p.tilt);
                    if (h <= 0) continue;
                    for (int shorter : {0, 4}) {
                        const int to = from + h - shorter;
                        if (to <= from || s.Planned(from, to)) continue;
                        Candidate c;
                        c.from = from;
                        c.to = to;
                        c.variant = (offset ? 2 : 0) + (shorter ? 1 : 0);
                        s.planned.push_back(c);
                        batch.push_back(c);
                    }
                }
                const auto rank = [this](const Candidate& c) { return c.variant == lastGoodVariant_ ? -1 : c.variant; };
                std::stable_sort(s.planned.end() - static_cast<long>(batch.size()), s.planned.end(),
                                 [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
            }
        }

        // Then the planned holds one at a time, the most turns first, each
        // followed in this process itself: the first that lands safely with
        // flips gained is gone on with.
        Trace(s, 0, Header::Plain);
        return FollowFirst(s, fail);
    }

private:
    // One arc's search as it stands.
    struct ArcSearch {
        int arc = 0, start = 0, arcBudget = 0, flipsSoFar = 0, triesLeft = 0;
        Candidate plain;           // the arc without a hold
        bool plainJudged = false;  // whether the landing of `plain` was played on
        bool plainFollowed = false;
        std::vector<Candidate> planned;  // holds not tried yet, in the order they are wanted
        std::vector<Candidate> tried;    // holds tried
        std::vector<Candidate> failed;   // followed, and led nowhere
        bool Planned(int from, int to) const {
            const auto same = [&](const Candidate& c) { return c.from == from && c.to == to; };
            return std::any_of(planned.begin(), planned.end(), same) || std::any_of(tried.begin(), tried.end(), same);
        }
    };

    // The goal of an arc's search: a safe landing that gains flips.
    static bool Good(const Candidate& c) { return c.safe && c.gained > 0; }

    // Two tries that end their arc alike: the same way, at about the same
    // frame and place. A spin hardly moves the rider's path, so where one
    // led nowhere, the other (landing on the same piece at the same moment,
    // thrown the same way) leads nowhere too.
    static bool SameArrival(const Arrival& a, const Arrival& b) {
        return a.kind == b.kind && std::abs(a.frame - b.frame) <= 3 && glm::length(a.at - b.at) <= 0.5f;
    }

    // The first way through an arc: the planned holds in turn, each played
    // here while a copy of the process waits at the arc's start. A hold is
    // gone on with when it reaches the next kick (or the horse) with flips
    // gained and the arc after it can be flown without a hold, which the
    // plain try of that arc shows (its planning needs that try anyway). A
    // hold that falls short wakes the copy, which takes what it learnt and
    // plays the next; once none is left (or one led nowhere) the arc is
    // searched as NextToFollow says.
    SearchResult FollowFirst(ArcSearch& s, SearchResult fail) {
        if (s.planned.empty() || fail.tries >= s.triesLeft) return Follow(s, NextToFollow(s, fail), fail);
        Candidate c = s.planned.front();
        s.planned.erase(s.planned.begin());
        std::string why;
        KeptCopy arcStart = KeptCopy::Keep(&why);
        if (arcStart.woken()) {
            // The copy: the hold fell short or led nowhere; on with the rest.
            const Json j = Json::parse(arcStart.message(), nullptr, false);
            const SearchResult sofar = SearchFrom(j);
            fail.tries = sofar.tries;
            fail.error = sofar.error;
            if (j.is_object() && j.contains("tried")) {
                const Json& t = j["tried"];
                Judge(c, ArrivalFrom(t["result"]), static_cast<Arrival::Kind>(t.value("next", 4)), s.flipsSoFar);
                if (t.contains("nextArrival")) c.nextArrival = ArrivalFrom(t["nextArrival"]);
            }
            s.tried.push_back(c);
            Trace(s, s.tried.size() - 1, Header::None);
            const bool ledNowhere = j.is_object() && j.value("ledNowhere", false);
            if (ledNowhere) s.failed.push_back(c);
            arcStart.Answer(
                ToJson(ledNowhere ? Follow(s, NextToFollow(s, fail), fail) : FollowFirst(s, fail)).dump());
        }
        if (!arcStart.kept()) {
            fail.error = "the arc's start could not be kept: " + why;
            return fail;
        }
        if (c.to > c.from) attempt_.Hold(s.start + c.from, s.start + c.to);
        const Arrival a = attempt_.RunArc(s.arcBudget, false);
        fail.tries += 1;
        Judge(c, a, Arrival::Kind::Error, s.flipsSoFar);
        const auto wake = [&](bool ledNowhere) {
            Json j = ToJson(fail);
            Json t = {{"result", ToJson(c.result)}, {"next", static_cast<int>(c.next)}};
            if (c.nextArrival) t["nextArrival"] = ToJson(*c.nextArrival);
            j["tried"] = t;
            j["ledNowhere"] = ledNowhere;
            std::string wakeWhy;
            const std::string text = arcStart.Wake(j.dump(), &wakeWhy);
            if (!wakeWhy.empty()) {
                fail.error = wakeWhy;
                return fail;
            }
            return SearchFrom(Json::parse(text, nullptr, false));
        };
        if (c.gained <= 0 || (a.kind != Arrival::Kind::Kick && a.kind != Arrival::Kind::Finish)) return wake(false);
        if (a.kind == Arrival::Kind::Finish) {
            SearchResult done;
            done.ok = true;
            done.flips = a.flips;
            done.frames = a.frame;
            done.arcs = s.arc + 1;
            done.holds.emplace_back(s.start + c.from, s.start + c.to);
            done.tries = fail.tries;
            return done;
        }
        // At the next kick: the next arc without a hold.
        const Arrival next = PlayPlainArc();
        fail.tries += 1;
        Judge(c, a, next.kind, s.flipsSoFar);
        c.nextArrival = next;
        if (!Good(c)) return wake(false);
        lastGoodVariant_ = c.variant;
        SearchResult sub = Explore(s.arc + 1, a.flips, s.triesLeft - fail.tries, &next);
        fail.tries += sub.tries;
        if (sub.ok) {
            sub.holds.insert(sub.holds.begin(), {s.start + c.from, s.start + c.to});
            sub.tries = fail.tries;
            return sub;
        }
        if (!sub.error.empty()) fail.error = sub.error;
        return wake(true);
    }

    // The arc from here without a hold, played in a child (watching where a
    // hold would spin the rider), as the arc's own search would play it.
    Arrival PlayPlainArc() {
        Arrival a;
        RunForked(
            {[this] {
                const int left = static_cast<int>(options_.maxSeconds * kFps) - attempt_.frame();
                const int budget = std::min(static_cast<int>(options_.maxArcSeconds * kFps), left);
                return ToJson(attempt_.RunArc(budget, true)).dump();
            }},
            1, [&](size_t, std::string text, const std::string&) { a = ArrivalFrom(Json::parse(text, nullptr, false)); });
        return a;
    }

    // After a followed candidate led nowhere (or none reached the goal):
    // what to follow next. A hold that reaches the goal, the most flips
    // first; failing that the best survivor: safe landings first, most flips
    // first; then the others, most upright first. A try that arrived as one
    // that led nowhere did is passed over. At most `followPerArc` are
    // followed, and then the plain arc, last of all.
    std::optional<Candidate> NextToFollow(ArcSearch& s, SearchResult& fail) {
        const auto passedOver = [&](const Candidate& c) {
            return !c.survived || std::any_of(s.failed.begin(), s.failed.end(), [&](const Candidate& f) {
                       return (f.from == c.from && f.to == c.to) || SameArrival(f.result, c.result);
                   });
        };
        const auto better = [](const Candidate& a, const Candidate& b) {
            if (a.safe != b.safe) return a.safe;
            if (a.safe && a.gained != b.gained) return a.gained > b.gained;
            return a.uprightErr < b.uprightErr;
        };
        const auto wanted = [&](const Candidate& c) { return Good(c) && !passedOver(c); };
        if (static_cast<int>(s.failed.size()) >= options_.followPerArc) {
            if (!s.plainFollowed && !passedOver(s.plain)) return s.plain;
            return std::nullopt;
        }
        // A hold already tried that reaches the goal, else the planned ones
        // in turn until one does (on a machine with cores to spare the ones
        // after it are tried alongside).
        std::vector<Candidate> good;
        for (const Candidate& c : s.tried)
            if (wanted(c)) good.push_back(c);
        if (good.empty() && !s.planned.empty()) {
            std::vector<Candidate> batch;
            for (size_t i = 0; i < s.planned.size() && fail.tries + static_cast<int>(batch.size()) < s.triesLeft; ++i)
                batch.push_back(s.planned[i]);
            if (!batch.empty()) {
                std::vector<size_t> ends;
                for (size_t i = 1; i <= batch.size(); ++i) ends.push_back(i);
                const size_t used = Try(batch, ends, s.start, s.arcBudget, s.flipsSoFar, false, wanted);
                batch.resize(used);
                fail.tries += static_cast<int>(used);
                s.planned.erase(s.planned.begin(), s.planned.begin() + static_cast<long>(used));
                const size_t firstNew = s.tried.size();
                for (const Candidate& c : batch) s.tried.push_back(c);
                Trace(s, firstNew, Header::DeadEnd);
                if (wanted(batch.back())) good.push_back(batch.back());
            }
        }
        if (!good.empty()) return *std::min_element(good.begin(), good.end(), better);

        // None does: the plain arc's landing is played on, if it was not
        // yet, and the best survivor followed.
        if (!s.plainJudged && s.plain.survived && fail.tries < s.triesLeft) {
            std::vector<Candidate> batch{Candidate{}};
            Try(batch, {1}, s.start, s.arcBudget, s.flipsSoFar, false, [](const Candidate&) { return false; });
            fail.tries += 1;
            // The arrival as first seen (it knows where a hold spins the rider); the landing as now played on.
            Judge(s.plain, s.plain.result, batch.front().next, s.flipsSoFar);
            s.plain.nextArrival = batch.front().nextArrival;
            s.plainJudged = true;
        }
        std::vector<Candidate> order;
        if (!s.plainFollowed) order.push_back(s.plain);
        for (const Candidate& c : s.tried) order.push_back(c);
        order.erase(std::remove_if(order.begin(), order.end(), passedOver), order.end());
        std::stable_sort(order.begin(), order.end(), better);
        if (!order.empty()) return order.front();
        return std::nullopt;
    }

    // Follows the arc's candidates, `c` first, until one leads to the horse.
    // Each is followed in this process itself; a copy of the process kept at
    // the arc's start waits beside it, and when the followed one leads
    // nowhere the copy goes on with the next, as if this process had never
    // left the arc's start.
    SearchResult Follow(ArcSearch& s, std::optional<Candidate> c, SearchResult fail) {
        for (; c; c = NextToFollow(s, fail)) {
            if (c->result.kind == Arrival::Kind::Finish) {
                SearchResult done;
                done.ok = true;
                done.flips = c->result.flips;
                done.frames = c->result.frame;
                done.arcs = s.arc + 1;
                if (c->to > c->from) done.holds.emplace_back(s.start + c->from, s.start + c->to);
                done.tries = fail.tries;
                return done;
            }
            const int left = s.triesLeft - fail.tries;
            if (left <= 0) break;
            // A copy is kept while anything could be followed after this one.
            const bool isPlain = c->to == c->from;
            const bool more = static_cast<int>(s.failed.size()) + 1 < options_.followPerArc ||
                              (!isPlain && !s.plainFollowed && s.plain.survived);
            KeptCopy arcStart;
            if (more) {
                std::string why;
                arcStart = KeptCopy::Keep(&why);
                if (arcStart.woken()) {
                    // The copy: the followed candidate led nowhere; on with the next.
                    const SearchResult sofar = SearchFrom(Json::parse(arcStart.message(), nullptr, false));
                    fail.tries = sofar.tries;
                    fail.error = sofar.error;
                    s.failed.push_back(*c);
                    if (isPlain) s.plainFollowed = true;
                    arcStart.Answer(ToJson(Follow(s, NextToFollow(s, fail), fail)).dump());
                }
                if (!arcStart.kept()) {
                    fail.error = "the arc's start could not be kept: " + why;
                    return fail;
                }
            }
            SearchResult sub;
            if (c->to > c->from) attempt_.Hold(s.start + c->from, s.start + c->to);
            const Arrival a = attempt_.RunArc(s.arcBudget, false);
            if (a.kind != Arrival::Kind::Kick)
                sub.error = "the followed hold did not reach the next kick again";
            else
                sub = Explore(s.arc + 1, a.flips, left, c->nextArrival ? &*c->nextArrival : nullptr);
            fail.tries += sub.tries;
            if (sub.ok) {
                if (c->to > c->from) sub.holds.insert(sub.holds.begin(), {s.start + c->from, s.start + c->to});
                sub.tries = fail.tries;
                return sub;
            }
            if (!sub.error.empty()) fail.error = sub.error;
            if (!arcStart.kept()) break;
            // This process has left the arc's start behind: the copy kept
            // there goes on with the candidates left.
            std::string why;
            const std::string text = arcStart.Wake(ToJson(fail).dump(), &why);
            if (!why.empty()) {
                fail.error = why;
                return fail;
            }
            return SearchFrom(Json::parse(text, nullptr, false));
        }
        if (fail.error.empty()) fail.error = "no hold of arc " + std::to_string(s.arc) + " leads to the horse";
        return fail;
    }

    // Prints the arc's tries from the `from`th on, under a line on the
    // plain arc, or on how its landing went once played on after a dead end.
    enum class Header { Plain, DeadEnd, None };
    void Trace(const ArcSearch& s, size_t from, Header header) const {
        if (!options_.trace) return;
        const Arrival& p = s.plain.result;
        if (header == Header::Plain)
            std::fprintf(stderr,
                         "arc %d from frame %d (%d flips so far): plain %s at %d (x %.1f, y %.1f), tilt %.0f, free [%d, %d)\n",
                         s.arc, s.start, s.flipsSoFar, KindName(p.kind), p.frame, static_cast<double>(p.at.x),
                         static_cast<double>(p.at.y), static_cast<double>(p.tilt), p.freeFrom, p.freeTo);
        else if (header == Header::DeadEnd)
            std::fprintf(stderr, "arc %d from frame %d, after a dead end: plain then %s\n", s.arc, s.start,
                         KindName(s.plain.next));
        for (size_t i = from; i < s.tried.size(); ++i) {
            const Candidate& c = s.tried[i];
            std::fprintf(stderr, "  hold [%d, %d): %s at %d (x %.1f, y %.1f), +%d flips, tilt %.0f, then %s\n", c.from,
                         c.to, KindName(c.result.kind), c.result.frame, static_cast<double>(c.result.at.x),
                         static_cast<double>(c.result.at.y), c.gained, static_cast<double>(c.result.tilt),
                         KindName(c.next));
        }
    }

    // Plays each candidate's arc in its own child and fills in how it went.
    // A child that reaches the next kick plays the arc after it without a
    // hold too, to see whether the landing left the rider able to go on.
    // The candidates come in batches (ending at `batchEnds`): once a batch
    // has a `good` one, the batches after it are not wanted. Returns how many
    // candidates were wanted (the batches up to the first with a good one).
    size_t Try(std::vector<Candidate>& batch, const std::vector<size_t>& batchEnds, int start, int arcBudget,
               int flipsSoFar, bool watchFree, const std::function<bool(const Candidate&)>& good) {
        std::vector<std::function<std::string()>> tasks;
        for (const Candidate& c : batch)
            tasks.push_back([this, from = c.from, to = c.to, start, arcBudget, watchFree] {
                if (to > from) attempt_.Hold(start + from, start + to);
                const Arrival a = attempt_.RunArc(arcBudget, watchFree);
                Json j = ToJson(a);
                j["next"] = static_cast<int>(Arrival::Kind::Error);
                if (a.kind == Arrival::Kind::Kick) {
                    // The next arc as its own search would play it without a
                    // hold (watching where a hold would spin the rider, which
                    // only looks), so that a search following this try can
                    // take it as is.
                    const int left = static_cast<int>(options_.maxSeconds * kFps) - attempt_.frame();
                    const int budget = std::min(static_cast<int>(options_.maxArcSeconds * kFps), left);
                    const Arrival next = attempt_.RunArc(budget, true);
                    j["next"] = static_cast<int>(next.kind);
                    j["nextArrival"] = ToJson(next);
                }
                return j.dump();
            });
        size_t wanted = batch.size();
        RunForkedInGroups(
            tasks, options_.jobs, batchEnds,
            [&](size_t i, std::string text, const std::string&) {
                Candidate& c = batch[i];
                const Json j = Json::parse(text, nullptr, false);
                Judge(c, ArrivalFrom(j),
                      j.is_object() ? static_cast<Arrival::Kind>(j.value("next", 4)) : Arrival::Kind::Error, flipsSoFar);
                if (j.is_object() && j.contains("nextArrival")) c.nextArrival = ArrivalFrom(j["nextArrival"]);
            },
            [&](size_t g) {
                const size_t from = g == 0 ? 0 : batchEnds[g - 1];
                if (!std::any_of(batch.begin() + static_cast<long>(from), batch.begin() + static_cast<long>(batchEnds[g]),
                                 good))
                    return false;
                wanted = batchEnds[g];
                return true;
            });
        return wanted;
    }

    // How a try went: where its arc ended (`result`) and how the arc after
    // it ended without a hold (`next`).
    static void Judge(Candidate& c, const Arrival& result, Arrival::Kind next, int flipsSoFar) {
        c.result = result;
        c.next = next;
        c.survived = c.result.kind == Arrival::Kind::Kick || c.result.kind == Arrival::Kind::Finish;
        c.safe = c.result.kind == Arrival::Kind::Finish ||
                 (c.result.kind == Arrival::Kind::Kick &&
                  (c.next == Arrival::Kind::Kick || c.next == Arrival::Kind::Finish));
        c.gained = c.result.flips - flipsSoFar;
        c.uprightErr = std::abs(c.result.tilt);
    }

    LiveAttempt& attempt_;
    SpinTuning tuning_;
    BotOptions options_;
    // The kind of planned hold that last reached an arc's goal, tried first
    // on the next arc. Before any has, a hold a little after the earliest
    // spinning frame: it tends to land the rider more upright.
    int lastGoodVariant_ = 2;
};

BotRun FromAttempt(const AttemptResult& r, std::vector<HoldWindow> holds) {
    BotRun run;
    run.outcome = r.outcome;
    run.flips = r.flips;
    run.frames = r.frames;
    run.holds = std::move(holds);
    return run;
}

}  // namespace

// ---- the bot ---------------------------------------------------------------------------

BotReport RunBot(std::string_view level, const BotOptions& options) {
    BotReport report;
    report.level = std::string(level);
    if (Engine::Exists()) {
        report.error = "an engine is already running; the bot plays in its own";
        return report;
    }
    if (KeyValueStore::IsOpen()) {
        report.error = "a store is open; the bot plays with throwaway stores only";
        return report;
    }
    std::string error;
    const std::optional<LevelData> data = LoadLevelData(level, &error);
    if (!data) {
        report.error = error;
        return report;
    }
    AttemptOptions attemptOptions;
    attemptOptions.maxSeconds = options.maxSeconds;
    const AttemptResult plain = PlayAttempt(level, {}, attemptOptions);
    report.plain = FromAttempt(plain, {});
    if (plain.outcome == AttemptOutcome::Error) {
        report.error = plain.error;
        return report;
    }

    SearchResult found;
    RunForked(
        {[&] {
            // Lines the game logs while trying holds would repeat for every
            // try (and a store kept in memory says so); the replay below
            // shows the game's lines once.
            Log::SetMinimumLevel(LogLevel::Error);
            LiveAttempt attempt;
            SearchResult r;
            if (!attempt.Start(level, &r.error)) return ToJson(r).dump();
            Search search(attempt, data->rider, options);
            r = search.Explore(0, 0, options.maxTries);
            return ToJson(r).dump();
        }},
        1,
        [&](size_t, std::string text, const std::string& why) {
            if (!why.empty()) {
                found.error = "the search failed: " + why;
                return;
            }
            found = SearchFrom(Json::parse(text, nullptr, false));
        });
    report.tries = found.tries;

    if (found.ok) {
        std::vector<HoldWindow> holds;
        for (auto [a, b] : found.holds) holds.push_back({a / kFps, b / kFps});
        const AttemptResult replay = PlayAttempt(level, holds, attemptOptions);
        report.searchFlips = found.flips;
        report.arcs = found.arcs;
        report.replayMatches = replay.outcome == AttemptOutcome::Finish && replay.flips == found.flips;
        report.best = FromAttempt(replay, holds);
    }
    // The best finishing run: the replayed search result, or no holds at all.
    if (report.best.outcome != AttemptOutcome::Finish && report.plain.outcome == AttemptOutcome::Finish) {
        report.best = report.plain;
        if (!found.ok && report.error.empty() && !found.error.empty()) report.error = found.error;
    }
    return report;
}

}  // namespace rf
