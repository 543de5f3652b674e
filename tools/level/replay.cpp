/*
 * Plays a recorded attempt again and says whether it came to the same end. PlayReplay first
 * rejects a level whose content hash has changed and taps too close together, then loads the level
 * on an engine with scripted input. It feeds that engine the recorded frames one by one, turning
 * each tap into a finger down and a finger up on the named control. The attempt the recorder holds
 * afterwards is compared with the recording, and the result goes back as a ReplayOutcome.
 */
#include "tools/level/replay.h"

#include <cstdio>
#include <vector>
#include <optional>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/render/draw_list.h"
#include "platform/store/key_value_store.h"
#include "tools/level/attempt.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_rect.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"

namespace rf {
namespace {

// Where the playback holds the screen: the middle of the sky, clear of the HUD.
constexpr glm::vec2 kFreePoint{270, 480};

// Nine significant digits are enough to tell any two floats apart, so ends that differ in the last
// bit also print differently: 0.1f comes out as 0.100000001.
std::string Exact(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// Takes the outcome by value and changes only the status and the reason, so a warning or a
// playback already stored in it reaches the caller too.
ReplayOutcome Failed(ReplayOutcome out, ReplayOutcome::Status status, std::string why) {
    out.status = status;
    out.why = std::move(why);
    return out;
}

// The first shown control of that name in the level, where a finger taps it.
bool FindControl(Engine& engine, const std::string& name, glm::vec2& at, std::string* why) {
    // Remembers that a match was passed over as hidden, so the reason can tell a hidden control
    // from a missing one.
    bool hidden = false;
    for (SceneObject* root : engine.scenes().activeScene().roots()) {
        SceneObject* o = root->name() == name ? root : root->FindDescendant(name);
        if (!o) continue;
        if (!o->activeInHierarchy()) {
            hidden = true;
            continue;
        }
        // A shown object that cannot be tapped ends the search here, while a hidden one lets it go
        // on to the next root.
        const Selectable* control = o->GetComponent<Selectable>();
        if (!control || !control->IsInteractable()) {
            *why = control ? "it is not interactable" : "it is not a control";
            return false;
        }
        at = RectOf(*o).screenRect().center();
        return true;
    }
    *why = hidden ? "it is not shown" : "the level has no control of that name";
    return false;
}

}  // namespace

std::string DescribeEnd(const AttemptReplay::End& e) {
    const glm::vec3 p = e.position;
    const glm::quat q = e.rotation;
    return e.outcome + ", " + std::to_string(e.flips) + " flips, " + std::to_string(e.frames) + " frames, base at (" +
           Exact(p.x) + ", " + Exact(p.y) + ", " + Exact(p.z) + ") turned (" + Exact(q.w) + ", " + Exact(q.x) + ", " +
           Exact(q.y) + ", " + Exact(q.z) + ")";
}

ReplayOutcome PlayReplay(const AttemptReplay& replay, const ReplayOptions& options) {
    using Status = ReplayOutcome::Status;
    ReplayOutcome out;
    // Another build is only a warning: the playback still runs, and its end decides the status.
    if (replay.build != GameBuildVersion())
        out.warning = "the replay was recorded by build " + replay.build + " and this is build " + GameBuildVersion() +
                      ": it may not reach the same end";
    // Checked before any engine is set up, so a changed level is reported as LevelChanged and not
    // as a playback that differs.
    const std::string hash = LevelContentHash(replay.level);
    if (hash.empty()) return Failed(out, Status::Error, "level " + replay.level + " cannot be read");
    if (hash != replay.levelHash)
        return Failed(out, Status::LevelChanged,
                      "level " + replay.level + " has changed since the replay was recorded (its content hash was " +
                          replay.levelHash + " and is now " + hash + "), so the replay cannot reach the same end");
    for (size_t t = 0; t < replay.taps.size(); ++t) {
        const uint64_t frame = replay.taps[t].frame;
        // A tap needs two frames, down in the one before its own and up in its own. After a tap in
        // frame 5 the next can be in frame 7 at the earliest, since one in frame 6 would have to
        // press in the frame that lifts the first.
        if (frame < 1 || (t > 0 && frame < replay.taps[t - 1].frame + 2))
            return Failed(out, Status::Error,
                          "the tap of " + replay.taps[t].control + " in frame " + std::to_string(frame) +
                              " comes too soon after the level began or the tap before it for a finger to make it");
    }

    // Declared before the engine, so it is destroyed after it.
    ThrowawayStore store;
    std::optional<UiDrawList::NotWanted> noDrawing;
    if (!options.frame) noDrawing.emplace();  // nothing draws a headless playback
    VuvavevAzi::ResetForNewRun();  // no publisher facade, no adverts: the recording has the pauses they made
    std::optional<Engine> ownEngine;
    Engine& engine = options.engine ? *options.engine : ownEngine.emplace();
    ScriptedInput input;
    engine.SetInputSource(&input);
    // Declared after the input, so it is destroyed first: on every return the engine lets go of
    // the input before that object ends, which matters most for a caller's engine that lives on.
    struct Unhook {
        Engine& engine;
        ~Unhook() { engine.SetInputSource(nullptr); }
    } unhook{engine};
    const auto frame = [&](double seconds) {
        if (options.frame)
            options.frame(engine, seconds);
        else
            engine.Frame(seconds);
    };

    if (!InstallGameScenes(LevelSceneOptions::ForLevelTools()))
        return Failed(out, Status::Error, "the level catalogue could not be read");
    if (!engine.scenes().LoadScene(replay.level))
        return Failed(out, Status::Error, "no level named \"" + replay.level + "\" in the catalogue");
    // Clears what an earlier attempt left, so that LastEnded below can only speak of this
    // playback.
    AttemptRecorder::ForgetLastEnded();
    engine.SetFixedAccumulator(replay.phase);

    size_t next = 0;  // the next tap
    std::vector<AttemptReplay::Tap> played;  // the taps the playback made
    uint64_t i = 0;
    glm::vec2 tapAt = kFreePoint;
    bool tapping = false;
    for (const AttemptReplay::Frames& run : replay.frames) {
        // k counts within a run of equal frames and i through the whole recording: runs of 3 and 2
        // frames give i the values 0 to 2 and then 3 to 4.
        for (uint32_t k = 0; k < run.count; ++k, ++i) {
            Time::SetTimeScale(run.scale);
            input.SetHeld(run.held, kFreePoint);
            const AttemptReplay::Tap* tap = next < replay.taps.size() ? &replay.taps[next] : nullptr;
            // For a tap in frame 10 the finger goes down at i = 9 and lifts at i = 10. Both calls
            // replace the recorded hold set just above.
            if (tap && i + 1 == tap->frame) {
                // The finger goes down on the control, to lift in the tap's frame.
                std::string why;
                tapping = FindControl(engine, tap->control, tapAt, &why);
                if (tapping) {
                    input.SetHeld(true, tapAt);
                    // Only taps really made are listed, so a skipped one does not count as a
                    // difference in the comparison at the end.
                    played.push_back(*tap);
                } else {
                    // A control the throwaway store does not bring up (the daily reward's
                    // window): what it does plays no part in the flight.
                    if (!out.warning.empty()) out.warning += "; ";
                    out.warning += "frame " + std::to_string(tap->frame) + ": tap " + tap->control + " skipped (" + why + ")";
                }
            } else if (tap && i == tap->frame) {
                if (tapping) input.SetHeld(false, tapAt);
                tapping = false;
                // Moves on after a skipped tap as well, or the later taps would never come up.
                ++next;
            }
            frame(run.seconds);
        }
    }
    out.played = AttemptRecorder::LastEnded();
    engine.scenes().UnloadAll();
    if (!out.played)
        return Failed(out, Status::Different,
                      "the playback had not ended after the recording's " + std::to_string(replay.FrameCount()) +
                          " frames; the recording: " + DescribeEnd(replay.end));
    // The taps must match as well as the end.
    if (out.played->end != replay.end || out.played->taps != played)
        return Failed(out, Status::Different,
                      "the playback ended " + DescribeEnd(out.played->end) + "; the recording " + DescribeEnd(replay.end));
    out.status = Status::Same;
    return out;
}

}  // namespace rf
