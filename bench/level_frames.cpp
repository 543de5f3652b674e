/*
 * Plays one level headless, frame by frame, and counts the heap allocations of the frames in which
 * the rider is flying. Each frame is run between two readings of the allocation counters, and the
 * difference is kept only if the frame is past the warm-up and the attempt is still flying
 * afterwards. The store, the UI draw list and the allocation traces are process-wide state, so the
 * run sets them up first and closes or restores the store and the list at the end.
 */
#include "bench/level_frames.h"

#include <cmath>

#include "bench/alloc_counter.h"
#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/render/draw_list.h"
#include "platform/sdl/offscreen.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"

namespace rf::bench {

// Seconds after the start tap: at 60 frames a second this hold runs from 60 to 108 frames past the
// tap.
std::vector<HoldWindow> Level01Holds() { return {{1.0, 1.8}}; }

LevelFrameAllocations CountLevelFrameAllocations(const LevelFramePlay& play) {
    LevelFrameAllocations out;
    ForgetTracesFrom(0);
    Log::SetMinimumLevel(LogLevel::Error);
    OffscreenGl* gl = nullptr;
    // Runs before the store is opened, so this early return leaves nothing to close.
    if (play.drawing == FrameDrawing::Offscreen) {
        gl = OffscreenGl::Shared(&out.error);
        if (!gl) return out;
    }
    // The block below ends before the store is closed, so the engine and runner are destroyed
    // while it is still open.
    KeyValueStore::OpenInMemory();
    {
        const bool drawn = play.drawing == FrameDrawing::Offscreen;
        UiDrawList& list = UiDrawList::Current();
        const bool wasWanted = list.wanted();
        list.SetWanted(drawn);
        VuvavevAzi::ResetForNewRun();
        Engine engine;
        HeadlessRunner runner(engine);
        Input::SetScreenSize(540, 960);
        if (!InstallGameScenes(LevelSceneOptions::ForLevelTools()) || !engine.scenes().LoadScene(play.level)) {
            out.error = "level \"" + play.level + "\" does not load";
        } else {
            if (gl) {
                gl->renderer().SetOffscreenTarget(540, 960);
                engine.SetRenderer(&gl->renderer());
            }
            constexpr int kSettleFrames = 31;  // as sim: half a second, then the tap
            bool finished = false, flown = false;
            for (int f = 1; f <= play.maxFrames && !finished; ++f) {
                if (f == kSettleFrames + 1) {
                    GameController* gc = GameController::instance.Get();
                    if (!gc || !gc->startJumpButton) {
                        out.error = "level \"" + play.level + "\" has no start control";
                        break;
                    }
                    // The click comes before RunFrame, so the next frame is the tap's and hold
                    // times are measured from it.
                    const uint64_t tapFrame = runner.frame() + 1;
                    for (const HoldWindow& h : play.holds)
                        runner.input().HoldFrames(tapFrame + static_cast<uint64_t>(std::llround(h.start * 60)),
                                                  tapFrame + static_cast<uint64_t>(std::llround(h.end * 60)));
                    gc->startJumpButton->Click();
                }
                const bool counted = f > play.warmFrames;
                if (counted && play.trace) TraceAllocations(true);
                // Whether the frame was a flying one is known only after it has run, so this mark
                // lets its traces be dropped later.
                const int tracedBefore = TracedAllocations();
                const long long before = Allocations(), bulletBefore = BulletAllocations();
                runner.RunFrame();
                const long long made = Allocations() - before, bulletMade = BulletAllocations() - bulletBefore;
                if (counted && play.trace) TraceAllocations(false);
                // The flight ends when the rider lands, dies or falls; what
                // follows (the ghost kept, the results) is a change of screen.
                const GameController* gc = GameController::instance.Get();
                const bool flying = gc && gc->state() == AttemptState::Flying;
                finished = flown && !flying;
                flown = flown || flying;
                // The frame that ends the flight is left out too, since it is no longer flying.
                if (!counted || !flying) {
                    if (play.trace) ForgetTracesFrom(tracedBefore);
                    continue;
                }
                out.perFrame.push_back(made);
                out.total += made;
                out.bulletTotal += bulletMade;
                // On a tie the earliest frame stays; largestFrame counts from the first frame
                // played, not from the first one counted.
                if (made > out.largest) {
                    out.largest = made;
                    out.largestFrame = f;
                }
            }
            out.finished = finished;
            engine.SetRenderer(nullptr);
        }
        list.SetWanted(wasWanted);
    }
    KeyValueStore::Close();
    return out;
}

}  // namespace rf::bench
