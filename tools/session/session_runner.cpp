/*
 * Plays a session script against the engine as a tester's finger would. PlaySession makes a
 * Player, whose Play hands the steps to Step one after another until one fails or the game quits.
 * Steps that take time go through Frame, which applies the finger's state, runs one frame, moves
 * the held clock on and lets the journal look for changes. The finger's state and the frame count
 * carry over from step to step, and the first failure ends the session with its script line.
 * PlaySession puts the local clock back afterwards.
 */
#include "tools/session/session_runner.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/render/png.h"
#include "platform/store/key_value_store.h"
#include "platform/sdl/offscreen.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_rect.h"
#include "platform/video/video_player.h"

namespace rf {
namespace {

// Script points are from the top-left; the engine's from the bottom-left.
glm::vec2 ToScreen(glm::vec2 topLeft) { return {topLeft.x, static_cast<float>(Input::screenHeight()) - topLeft.y}; }
// The inverse of ToScreen, for points found on the screen that go into point_: on a screen 960
// high, y 860 becomes 100.
glm::vec2 ToScript(glm::vec2 screen) { return {screen.x, static_cast<float>(Input::screenHeight()) - screen.y}; }

// Where `holds` holds the screen: the middle of the sky, clear of the HUD.
constexpr glm::vec2 kFreePoint{270, 480};

// Writes seconds for messages without trailing zeros: 10 gives "10" and 2.5 gives "2.5".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

// Every object of the tree under (and with) `root` with that name, in tree order.
void NamedInTree(SceneObject& root, const std::string& name, std::vector<SceneObject*>& out) {
    if (root.name() == name) out.push_back(&root);
    for (Transform* child : root.transform().children()) NamedInTree(child->object(), name, out);
}

class Player {
public:
    // The limit counts 60 frames to the game second, so 10 seconds allow 600 frames.
    Player(Engine& engine, HeadlessRunner& runner, const SessionScript& script, const SessionOptions& options)
        : engine_(engine), runner_(runner), script_(script), options_(options),
          journal_(engine, options.events), maxFrames_(static_cast<uint64_t>(options.maxSeconds * 60)) {}

    // A non-empty error_ is what makes the result not ok, so a step that gets over a failed lookup
    // must put error_ back, as WaitFor does.
    SessionResult Play() {
        SessionResult r;
        if (options_.now) SetClock(*options_.now);
        for (const SessionStep& step : script_.steps) {
            line_ = step.line;
            if (!Step(step)) {
                r.error = error_;
                break;
            }
            // The script's quit, or the game's own (a control that quits it).
            if (step.kind == SessionStep::Kind::Quit || engine_.quitRequested()) {
                r.quit = true;
                break;
            }
        }
        // The clock is reported only when the options or a step set one.
        if (clockFrom_) r.clock = LocalClock::Now().ToText();
        r.ok = error_.empty();
        r.frames = frames_;
        r.scene = engine_.scenes().activeScene().name();
        return r;
    }

private:
    // Returns false so that a step can fail and return in one statement. The message starts with
    // the script's file and the line of the step being played.
    bool Fail(const std::string& why) {
        error_ = script_.file + ":" + std::to_string(line_) + ": " + why;
        return false;
    }
    // The local clock from `moment` on, advancing with the unscaled clock.
    void SetClock(const LocalDateTime& moment) {
        clockFrom_ = moment;
        clockSince_ = Time::unscaledTime();
        LocalClock::Hold(moment);
    }
    void AdvanceClock() {
        if (!clockFrom_) return;
        // Counts whole seconds from the moment the clock was set, not from the last frame, so
        // rounding does not add up. The small addition covers frame times whose sum falls just
        // short: 2.9999999 counts as 3 seconds and not 2.
        const auto seconds = static_cast<long long>(std::floor(Time::unscaledTime() - clockSince_ + 1e-6));
        LocalClock::Hold(clockFrom_->AddSeconds(seconds));
    }

    // Runs one frame of the session; every step that lets time pass comes through here, so the
    // limit holds for all of them. The finger is set before the frame, and the clock and the
    // journal follow it, so the game sees the advanced clock from the next frame on.
    bool Frame() {
        if (frames_ >= maxFrames_) return Fail("the session ran past its " + Seconds(options_.maxSeconds) + " game seconds");
        runner_.input().SetHeld(held_, ToScreen(point_));
        // A film being fetched or decoded keeps up with the game's clock.
        VideoPlayer::WaitForPictures(std::chrono::milliseconds(100));
        runner_.RunFrame();
        ++frames_;
        AdvanceClock();
        journal_.AfterFrame();
        return true;
    }
    // Rounds to the nearest frame: 0.5 seconds are 30 frames, and 0.01 seconds still give one.
    bool Frames(double seconds) {
        const long count = std::lround(seconds * 60);
        for (long i = 0; i < count; ++i)
            if (!Frame()) return false;
        return true;
    }
    std::string Active() { return engine_.scenes().activeScene().name(); }

    // The control of the first shown object of that name, checked as a
    // player's tap would find it.
    bool FindControl(const std::string& name, Selectable*& control, glm::vec2& at) {
        // Of the shown objects of that name, a control comes first (a shop's
        // item shares its name with the model it shows).
        SceneObject* found = nullptr;
        bool hidden = false;
        // The active scene is searched before the persistent one, so it wins when both show a
        // control of that name.
        for (Scene* scene : {&engine_.scenes().activeScene(), &engine_.scenes().persistentScene()})
            for (SceneObject* root : scene->roots()) {
                std::vector<SceneObject*> named;
                NamedInTree(*root, name, named);
                for (SceneObject* o : named) {
                    if (!o->activeInHierarchy()) {
                        hidden = true;
                        continue;
                    }
                    // A control replaces a plain object found earlier, but never another control:
                    // the first control in tree order stands.
                    if (!found || (!found->GetComponent<Selectable>() && o->GetComponent<Selectable>())) found = o;
                }
            }
        if (!found)
            return Fail(hidden ? "tap " + name + ": the control is not shown"
                               : "tap " + name + ": no object of that name in the scenes (in " + Active() + ")");
        control = found->GetComponent<Selectable>();
        if (!control) return Fail("tap " + name + ": the object is not a control");
        if (!control->IsInteractable()) return Fail("tap " + name + ": the control is not interactable");
        const glm::vec2 centre = RectOf(found).screenRect().center();
        const std::vector<UiRaycastHit> hits = UiRaycastAll(centre);
        // The front hit at the centre must lead to this same control. Anything else in front fails
        // the step, as a finger there would not reach the control.
        if (hits.empty() || ControlAbove(hits.front().object) != control)
            return Fail("tap " + name + ": the control is covered by " +
                        (hits.empty() ? std::string("nothing that takes taps") : hits.front().object->name()));
        at = ToScript(centre);
        return true;
    }

    // The next frame, drawn offscreen at the screen's size into a PNG.
    bool Picture(const std::string& file) {
        std::string why;
        OffscreenGl* gl = OffscreenGl::Shared(&why);
        if (!gl || !gl->MakeCurrent()) return Fail("picture " + file + ": no offscreen OpenGL (" + why + ")");
        gl->renderer().SetOffscreenTarget(Input::screenWidth(), Input::screenHeight());
        engine_.SetRenderer(&gl->renderer());
        const bool ran = Frame();
        // Taken off before the result is looked at, so that a frame refused by the limit does not
        // leave the renderer attached. The picture's frame counts as a frame of the session like
        // the others.
        engine_.SetRenderer(nullptr);
        if (!ran) return false;
        std::vector<uint8_t> rgba;
        if (!gl->renderer().ReadScreen(&rgba)) return Fail("picture " + file + ": the frame could not be read back");
        if (!WritePng(file, Input::screenWidth(), Input::screenHeight(), rgba, &why))
            return Fail("picture " + file + ": " + why);
        return true;
    }

    // The store's key holds `value`, read as the key's own type.
    bool Expect(const std::string& key, const std::string& value) {
        // The key's type is found by asking for it as text, then as a whole number, then as a
        // float, and relies on a getter giving back its default for a key of another type. A
        // missing key would look the same, so it is ruled out first.
        if (!KeyValueStore::HasKey(key)) return Fail("expect " + key + " " + value + ": the store holds no " + key);
        const std::string sentinel = "\x01";
        std::string held;
        if (const std::string text = KeyValueStore::GetString(key, sentinel); text != sentinel) {
            // INT_MIN may be the default or the stored number. Asking again with 0 as the default
            // settles it: only a stored INT_MIN comes back a second time.
            held = text;
        } else if (const int i = KeyValueStore::GetInt(key, INT_MIN); i != INT_MIN || KeyValueStore::GetInt(key, 0) == INT_MIN) {
            held = std::to_string(i);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(KeyValueStore::GetFloat(key)));
            held = text;
            char* end = nullptr;
            const double wanted = std::strtod(value.c_str(), &end);
            // Compared as floats, since a script's 0.1 read as a double differs from the stored
            // float until it is cast. The whole text must be a number, so "1.5x" does not pass as
            // 1.5.
            if (end == value.c_str() + value.size() && static_cast<float>(wanted) == KeyValueStore::GetFloat(key))
                return true;
        }
        if (held != value) return Fail("expect " + key + " " + value + ": the store holds " + held);
        return true;
    }

    // Returns true when the script may go on; on false, error_ says why.
    bool Step(const SessionStep& s) {
        using K = SessionStep::Kind;
        switch (s.kind) {
            case K::WaitScene: {
                const long limit = std::lround(s.seconds * 60);
                // Looks before each frame, so a scene already active costs no frame. With 2
                // seconds, 120 frames run and the scene is looked at once more before the step
                // fails.
                for (long i = 0; Active() != s.name; ++i) {
                    if (i >= limit)
                        return Fail("wait-scene " + s.name + ": still in " + Active() + " after " + Seconds(s.seconds) +
                                    " s");
                    if (!Frame()) return false;
                }
                return true;
            }
            case K::Wait: return Frames(s.seconds);
            case K::WaitFor: {
                const long limit = std::lround(s.seconds * 60);
                for (long i = 0;; ++i) {
                    Selectable* control = nullptr;
                    glm::vec2 at;
                    // A lookup that fails here is expected while waiting. Its message is kept for
                    // the timeout, and error_ goes back to what it was, or a wait that succeeds
                    // later would still fail the session.
                    const std::string saved = error_;
                    if (FindControl(s.name, control, at)) return true;
                    const std::string why = error_;
                    error_ = saved;
                    // The inner message is cut from "tap " on, because Fail puts the file and line
                    // in front again.
                    if (i >= limit) return Fail("wait-for " + s.name + ": still not to be tapped after " +
                                                Seconds(s.seconds) + " s (" + why.substr(why.find("tap ")) + ")");
                    if (!Frame()) return false;
                }
            }
            case K::Tap: {
                Selectable* control = nullptr;
                glm::vec2 at;
                if (!FindControl(s.name, control, at)) return false;
                // The point stays the same for the press and the release, so both frames have the
                // finger on the control.
                point_ = at;
                held_ = true;
                if (!Frame()) return false;
                held_ = false;
                if (!Frame()) return false;  // the release: the control clicks in this frame
                // At least 2 after any tap, because a tap runs two frames; so 0 can stand for no
                // tap yet in Holds.
                lastTap_ = frames_;
                return true;
            }
            case K::Holds: {
                if (lastTap_ == 0) return Fail("holds: no tap before it to count from");
                // Frame lastTap_ + k is second k / 60 after the tap; the
                // pointer is held on the free screen, clear of the controls.
                const glm::vec2 free = point_;
                const auto at = [](double seconds) { return static_cast<uint64_t>(std::llround(seconds * 60)); };
                // The step ends with the last window in the list, so that one has to be the
                // latest.
                const uint64_t end = lastTap_ + at(s.windows.back().second);
                while (frames_ < end) {
                    // The number, counted from the tap, of the frame about to run. A window from
                    // 0.5 to 1 second holds frames 30 to 59, and frame 60 runs with the finger up.
                    // Frames run by steps between the tap and this one count too, so windows that
                    // have passed by then are missed.
                    const uint64_t k = frames_ + 1 - lastTap_;
                    held_ = false;
                    for (const auto& [a, b] : s.windows) held_ = held_ || (k >= at(a) && k < at(b));
                    point_ = kFreePoint;
                    if (!Frame()) return false;
                }
                held_ = false;
                // Puts the finger back where it was before the step, for a later hold that names
                // no point.
                point_ = free;
                return true;
            }
            case K::Press:
                point_ = s.point;
                // The finger stays down through the steps that follow, until one of them lifts it.
                held_ = true;
                return Frame();
            case K::Release: held_ = false; return Frame();
            case K::Hold:
                if (s.hasPoint) point_ = s.point;
                held_ = true;
                // The release takes a frame of its own: holding for 0.5 seconds runs 30 frames
                // down and one up.
                if (!Frames(s.seconds)) return false;
                held_ = false;
                return Frame();
            case K::FocusLost: engine_.FocusChanged(false); return Frame();
            case K::FocusBack: engine_.FocusChanged(true); return Frame();
            // Takes no frame; the seconds count from this new moment on.
            case K::Clock: SetClock(s.moment); return true;
            case K::Picture: return Picture(s.name);
            case K::Expect: return Expect(s.name, s.value);
            // Runs no further frame, as Play stops right after this step.
            case K::Quit: engine_.Quit(); return true;
        }
        return true;
    }

    Engine& engine_;
    HeadlessRunner& runner_;
    const SessionScript& script_;
    const SessionOptions& options_;
    SessionJournal journal_;
    uint64_t maxFrames_;
    uint64_t frames_ = 0;
    int line_ = 0;
    std::string error_;
    std::optional<LocalDateTime> clockFrom_;
    double clockSince_ = 0;
    bool held_ = false;
    glm::vec2 point_{270, 480};
    uint64_t lastTap_ = 0;  // frames_ after the last tap's click
};

}  // namespace

SessionResult PlaySession(Engine& engine, HeadlessRunner& runner, const SessionScript& script,
                          const SessionOptions& options) {
    const bool wasHeld = LocalClock::IsHeld();
    const LocalDateTime before = LocalClock::Now();
    // The Player is a temporary that ends with this statement, so its journal has taken its hooks
    // out before the clock is put back.
    SessionResult r = Player(engine, runner, script, options).Play();
    // The clock is the caller's again.
    if (wasHeld)
        LocalClock::Hold(before);
    else
        LocalClock::Release();
    return r;
}

}  // namespace rf
