// The attempt player (sim, and the attempts the tests play) judges the level,
// not the lesson of the first levels: level_01 on a fresh store, where a
// first-time player meets the lesson, plays at the normal speed throughout.
#include <gtest/gtest.h>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tools/level/attempt.h"

namespace rf {
namespace {

bool Finished() {
    for (const auto& e : VuvavevAzi::Sent())
        if (e.kind == "OnGameFinished") return true;
    return false;
}

TEST(AttemptPlayer, PlaysTheFirstLevelWithoutTheLesson) {
    // No hold at all: the lesson, had it been placed, would slow the game down
    // a second after the jump and keep it slow, waiting for the hold.
    const AttemptResult attempt = PlayAttempt("level_01", {});
    ASSERT_EQ(attempt.outcome, AttemptOutcome::Finish) << attempt.error;
    EXPECT_FLOAT_EQ(Time::timeScale(), 1) << "the attempt ended at the normal speed";

    // The same attempt in the level as the game builds it is still slow, and
    // far from the horse, after as many frames.
    KeyValueStore::OpenInMemory();
    VuvavevAzi::ResetForNewRun();
    {
        Engine engine;
        HeadlessRunner runner(engine);
        ASSERT_TRUE(InstallGameScenes());
        ASSERT_TRUE(engine.scenes().LoadScene("level_01"));
        runner.RunFrames(31);  // the attempt player's settling time
        GameController::instance.Get()->startJumpButton->Click();
        runner.RunFrames(static_cast<int>(attempt.frames));
        EXPECT_NEAR(Time::timeScale(), 0.2f, 1e-4f);
        EXPECT_FALSE(Finished());
    }
    VuvavevAzi::ResetForNewRun();
    KeyValueStore::Close();
}

}  // namespace
}  // namespace rf
