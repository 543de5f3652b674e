/*
 * Turns the text of a session script into a list of steps, stopping at the first line it cannot
 * accept. ParseSessionScript walks the text once: it cuts a line, drops the comment, splits the
 * rest into words, and lets the first word choose a branch that checks the arguments and fills one
 * SessionStep. Nothing is played here, so scene, control and store names are taken as written and
 * only counts, numbers, ranges and dates are checked. The help text in SessionScriptFormat is kept
 * by hand beside the parser and must change with it.
 */
#include "tools/session/session_script.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace rf {
namespace {

constexpr double kMaxSeconds = 24 * 3600;  // no step waits or holds longer than a day
constexpr float kMaxPixels = 100000;

// Splits on any run of whitespace, so tabs work and the carriage return of a CRLF line end
// vanishes. There is no quoting: a name, file or expected value can never contain a space.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Accepts a word only if the whole of it is a finite number. "1.5" and "1e3" pass; "1.5s" fails
// because p stops before end, and "inf" or "nan" parse but fail isfinite. from_chars ignores the
// locale, so the decimal mark is always a point. `out` may already be changed when the result is
// false.
bool Number(const std::string& word, double& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

}  // namespace

// Each verb listed here has its branch in ParseSessionScript, and the default of 30 seconds is
// written out again there.
const char* SessionScriptFormat() {
    return "One step a line ('#' starts a comment):\n"
           "  wait-scene NAME [TIMEOUT]   wait until scene NAME is active (at most TIMEOUT game seconds, default 30)\n"
           "  wait SECONDS                let game time pass\n"
           "  wait-for NAME [TIMEOUT]     wait until the control of object NAME can be tapped (default 30 s)\n"
           "  tap NAME                    press and release the control of object NAME where it shows\n"
           "  press X Y                   put the finger down at screen point X Y\n"
           "  release                     lift the finger\n"
           "  hold SECONDS [at X Y]       hold the screen (at the last point)\n"
           "  holds A:B [C:D ...]         hold over these windows of seconds after the last tap (as sim takes them)\n"
           "  focus lost | focus back     the game loses or regains the focus\n"
           "  clock YYYY-MM-DDTHH:MM:SS   the local date and time now (it runs on with the game)\n"
           "  picture FILE.png            draw the next frame offscreen into a PNG\n"
           "  expect KEY VALUE            the store's KEY holds VALUE now (e.g. expect CollectedCoins 215), else an error\n"
           "  quit                        the game quits and the session ends\n"
           "Screen points are pixels from the top-left of a 540 x 960 screen.\n";
}

bool ParseSessionScript(std::string_view text, const std::string& file, SessionScript& out, std::string* error) {
    // Earlier contents of `out` are dropped first. After a failure it still holds the steps read
    // before the bad line, so callers must go by the return value.
    out = SessionScript{file, {}};
    int lineNo = 0;
    size_t at = 0;
    while (at <= text.size()) {
        // find gives npos on a last line without a newline, and min turns that into the end of the
        // text. Empty text is thus one empty line, which gives a script with no steps and no
        // error.
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        // The cut comes before the split, so a '#' inside a word also starts a comment: "picture
        // a#b.png" is read as "picture a".
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        // Returns false so that a branch can report and leave in one statement; `error` may be
        // null.
        const auto fail = [&](const std::string& why) {
            if (error) *error = file + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        };
        // Both limits are allowed, so 0 and 86400 pass. A wait-scene timeout of 0 is therefore
        // valid.
        const auto seconds = [&](const std::string& word, double& s) {
            if (!Number(word, s) || s < 0 || s > kMaxSeconds)
                return fail("\"" + word + "\" is not a number of seconds from 0 to " +
                            std::to_string(static_cast<int>(kMaxSeconds)));
            return true;
        };
        // The upper limit only catches absurd numbers. A point outside the 540 x 960 screen, such
        // as 600 1000, is accepted.
        const auto point = [&](const std::string& xs, const std::string& ys, glm::vec2& p) {
            double x = 0, y = 0;
            if (!Number(xs, x) || !Number(ys, y) || x < 0 || y < 0 || x > kMaxPixels || y > kMaxPixels)
                return fail("\"" + xs + " " + ys + "\" is not a screen point (two pixel numbers, 0 or more)");
            p = {static_cast<float>(x), static_cast<float>(y)};
            return true;
        };
        SessionStep step;
        step.line = lineNo;
        const std::string& verb = w[0];
        const size_t args = w.size() - 1;
        if (verb == "wait-scene") {
            if (args < 1 || args > 2) return fail("wait-scene takes a scene name and an optional timeout");
            step.kind = SessionStep::Kind::WaitScene;
            step.name = w[1];
            // Set before the optional argument is read, so that a given timeout replaces it.
            step.seconds = 30;
            if (args == 2 && !seconds(w[2], step.seconds)) return false;
        } else if (verb == "wait-for") {
            if (args < 1 || args > 2) return fail("wait-for takes a control's object name and an optional timeout");
            step.kind = SessionStep::Kind::WaitFor;
            step.name = w[1];
            step.seconds = 30;
            if (args == 2 && !seconds(w[2], step.seconds)) return false;
        } else if (verb == "wait") {
            if (args != 1) return fail("wait takes a number of seconds");
            step.kind = SessionStep::Kind::Wait;
            if (!seconds(w[1], step.seconds)) return false;
        } else if (verb == "tap") {
            if (args != 1) return fail("tap takes the name of a control's object");
            step.kind = SessionStep::Kind::Tap;
            step.name = w[1];
        } else if (verb == "press") {
            if (args != 2) return fail("press takes a screen point: X Y");
            step.kind = SessionStep::Kind::Press;
            step.hasPoint = true;
            if (!point(w[1], w[2], step.point)) return false;
        } else if (verb == "release") {
            if (args != 0) return fail("release takes nothing");
            step.kind = SessionStep::Kind::Release;
        } else if (verb == "hold") {
            // "hold 1.2 at 270 480" has four arguments, with "at" as the second. The count is
            // tested first, which keeps w[2] within the list. Without a point hasPoint stays
            // false, and `point` keeps its default, which is not a point the script asked for.
            if (args != 1 && !(args == 4 && w[2] == "at")) return fail("hold takes seconds and an optional 'at X Y'");
            step.kind = SessionStep::Kind::Hold;
            if (!seconds(w[1], step.seconds)) return false;
            if (args == 4) {
                step.hasPoint = true;
                if (!point(w[3], w[4], step.point)) return false;
            }
        } else if (verb == "holds") {
            if (args < 1) return fail("holds takes windows of seconds after the last tap, e.g. 0.4:1.9 2.4:3.9");
            step.kind = SessionStep::Kind::Holds;
            // Below any valid start, so a first window beginning at 0 passes the order check.
            double last = -1;
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t colon = w[i].find(':');
                double a = 0, b = 0;
                // A missing colon is tested first because the substr calls rely on its position. A
                // second colon, as in "1:2:3", leaves "2:3" as the end, which Number refuses.
                if (colon == std::string::npos || !Number(w[i].substr(0, colon), a) ||
                    !Number(w[i].substr(colon + 1), b) || a < 0 || b <= a || b > kMaxSeconds)
                    return fail("\"" + w[i] + "\" is not a window START:END of seconds, START before END");
                // Windows must be in order and must not overlap, but may touch. With 0.4:1.9
                // 2.4:3.9, `last` is 1.9 when 2.4 is checked; a second window starting at 1.9
                // would pass too, one at 1.8 would not.
                if (a < last) return fail("\"" + w[i] + "\" starts before the window ahead of it ends");
                last = b;
                step.windows.emplace_back(a, b);
            }
        } else if (verb == "focus") {
            if (args != 1 || (w[1] != "lost" && w[1] != "back")) return fail("focus takes 'lost' or 'back'");
            step.kind = w[1] == "lost" ? SessionStep::Kind::FocusLost : SessionStep::Kind::FocusBack;
        } else if (verb == "clock") {
            if (args != 1) return fail("clock takes a local date and time, e.g. 2026-12-31T23:59:00");
            const std::optional<LocalDateTime> moment = LocalDateTime::FromText(w[1]);
            if (!moment) return fail("\"" + w[1] + "\" is not a date and time of the form 2026-12-31T23:59:00");
            step.kind = SessionStep::Kind::Clock;
            step.moment = *moment;
        } else if (verb == "picture") {
            if (args != 1) return fail("picture takes the PNG file to write");
            step.kind = SessionStep::Kind::Picture;
            step.name = w[1];
        } else if (verb == "expect") {
            if (args != 2) return fail("expect takes a store key and the value it must hold");
            step.kind = SessionStep::Kind::Expect;
            step.name = w[1];
            // Kept as text, whatever type the key has in the store.
            step.value = w[2];
        } else if (verb == "quit") {
            if (args != 0) return fail("quit takes nothing");
            // Reading goes on after quit, so a mistake on a later line still makes the whole
            // script fail.
            step.kind = SessionStep::Kind::Quit;
        } else {
            return fail("unknown step \"" + verb + "\" (see rodeoflip run --help)");
        }
        out.steps.push_back(std::move(step));
        if (end == text.size()) break;
    }
    return true;
}

}  // namespace rf
