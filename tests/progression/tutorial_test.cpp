// The lesson of the first levels, played through the game's own level scene
// on the headless clock: when it teaches and when it switches itself off,
// the slow-down a second after the jump, the hint, both hold times counted in
// fixed steps, a release pausing the count, the ramps' length in frames and
// the normal speed coming back for good.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "progression/press_hint.h"
#include "progression/tutorial.h"
#include "scenes/level_scene.h"
#include "sdk/vuvavev_azi.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

using Stage = Tutorial::Stage;

constexpr int kFramesPerSecond = 60;
constexpr float kNear = 1e-4f;

// The frames a ramp or a hold of `seconds` of fixed steps takes.
int FixedStepFrames(float seconds) { return static_cast<int>(std::ceil(seconds / Time::fixedDeltaTime() - 1e-4f)); }

struct Playthrough {
    int levelIndex = 0;       // "LevelIndex": the catalogue position the player is on
    int finishAllLevels = -1;  // "finishAllLevels"; below 0: never stored
};

class TutorialTest : public ::testing::Test {
protected:
    void TearDown() override { VuvavevAzi::ResetForNewRun(); }

    // Loads `level` as the game builds it, for a player whose store says `p`,
    // and lets it settle before the start tap.
    void Load(const Playthrough& p, const std::string& level = "level_01",
              LevelSceneOptions options = LevelSceneOptions{}) {
        VuvavevAzi::ResetForNewRun();
        Hold(false);
        KeyValueStore::SetInt(LevelsInfo::kLevelIndexKey, p.levelIndex);
        if (p.finishAllLevels >= 0) KeyValueStore::SetInt("finishAllLevels", p.finishAllLevels);
        ASSERT_TRUE(InstallGameScenes(options));
        ASSERT_TRUE(engine.scenes().LoadScene(level));
        runner.RunFrames(30);
        ASSERT_NE(GameController::instance.Get(), nullptr);
    }
    Tutorial* Lesson() {
        SceneObject* o = engine.FindObject("Tutorial");
        return o ? o->GetComponent<Tutorial>() : nullptr;
    }
    SceneObject& Hint() { return *Lesson()->pressToFlipText.Get(); }
    void Tap() { GameController::instance.Get()->startJumpButton->Click(); }
    void Hold(bool held) { runner.input().SetHeld(held); }
    // Runs frames until the hint shows; false if it did not within `maxFrames`.
    bool RunUntilHintShows(int maxFrames = 200) {
        return runner.RunUntil([this] { return Lesson()->hintShown(); }, maxFrames);
    }
    // Runs held frames until the hint hides; the frames it took, or -1.
    int HeldFramesUntilHidden(int maxFrames = 200) {
        Hold(true);
        for (int n = 1; n <= maxFrames; ++n) {
            runner.RunFrame();
            if (!Lesson()->hintShown()) return n;
        }
        return -1;
    }

    test::StoreScope store;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(TutorialTest, OnlyTheGameBuildsTheLessonAndItsHintStartsHidden) {
    struct Case {
        const char* what;
        LevelSceneOptions options;
        bool placed;
    };
    for (const Case& c : {Case{"as the game builds it", LevelSceneOptions{}, true},
                          Case{"as the level tools build it", LevelSceneOptions::ForLevelTools(), false}}) {
        SCOPED_TRACE(c.what);
        Load({}, "level_01", c.options);
        ASSERT_EQ(Lesson() != nullptr, c.placed);
        if (!c.placed) continue;
        ASSERT_NE(Lesson()->pressToFlipText.Get(), nullptr);
        EXPECT_FALSE(Hint().activeSelf()) << "hidden on creation";
        EXPECT_NE(Hint().GetComponentInParent<Canvas>(), nullptr) << "on the HUD canvas";
        EXPECT_NE(Hint().GetComponent<PressHint>(), nullptr);
    }
}

TEST_F(TutorialTest, TheFirstTwoPositionsOfAFirstPlaythroughSlowDownOneSecondAfterTheJumpAndShowTheHint) {
    for (const auto& [level, index] : std::vector<std::pair<std::string, int>>{{"level_01", 0}, {"level_02", 1}}) {
        SCOPED_TRACE(level);
        Load({index}, level);
        Tutorial& lesson = *Lesson();
        EXPECT_TRUE(lesson.isTutorialOn);
        EXPECT_TRUE(lesson.enabled());
        Tap();
        EXPECT_EQ(lesson.stage(), Stage::WaitingAfterJump);
        runner.RunFrames(kFramesPerSecond - 1);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1) << "full speed for the first second";
        EXPECT_FALSE(lesson.hintShown());
        runner.RunFrame();
        EXPECT_EQ(lesson.stage(), Stage::SlowingDown) << "the slow-down starts one second after the jump";
        EXPECT_LT(Time::timeScale(), 1);
        runner.RunFrames(FixedStepFrames(lesson.timeScaleTime) - 1);
        EXPECT_NEAR(Time::timeScale(), 0.2f, kNear);
        EXPECT_FALSE(lesson.hintShown()) << "the hint shows once the ramp has ended";
        runner.RunFrame();
        EXPECT_TRUE(lesson.hintShown());
        EXPECT_EQ(lesson.stage(), Stage::HintShown);
        runner.RunFrames(3 * kFramesPerSecond);
        EXPECT_TRUE(lesson.hintShown()) << "it waits for the player";
        EXPECT_NEAR(Time::timeScale(), 0.2f, kNear);
    }
}

TEST_F(TutorialTest, LaterPositionsAndACompletedCatalogueSwitchItOffOnTheFirstFrame) {
    for (const Playthrough& p : {Playthrough{2, -1}, Playthrough{7, 0}, Playthrough{0, 1}, Playthrough{1, 1},
                                 Playthrough{2, 3}}) {
        SCOPED_TRACE("LevelIndex " + std::to_string(p.levelIndex) + ", finishAllLevels " +
                     std::to_string(p.finishAllLevels));
        Load(p);
        Tutorial& lesson = *Lesson();
        EXPECT_FALSE(lesson.isTutorialOn);
        EXPECT_FALSE(lesson.enabled());
        Tap();
        Hold(false);
        for (int n = 0; n < 3 * kFramesPerSecond; ++n) {
            runner.RunFrame();
            ASSERT_FLOAT_EQ(Time::timeScale(), 1) << "frame " << n;
            ASSERT_FALSE(lesson.hintShown()) << "frame " << n;
        }
        EXPECT_EQ(lesson.stage(), Stage::Idle);
    }
}

TEST_F(TutorialTest, TheHoldNeededDependsOnWhetherTheScreenIsHeldAsTheHintShows) {
    struct Case {
        bool heldAsItShows;
        float seconds;  // of fixed steps
    };
    for (const Case& c : {Case{true, 0.5f}, Case{false, 0.1f}}) {
        SCOPED_TRACE(c.heldAsItShows ? "already holding" : "not holding");
        Load({});
        Tap();
        // A hold from just before the slow-down: too late for a flip of its own.
        runner.RunFrames(kFramesPerSecond - 5);
        Hold(c.heldAsItShows);
        ASSERT_TRUE(RunUntilHintShows());
        EXPECT_NEAR(Lesson()->remainingHoldTime(), c.seconds, kNear);
        if (!c.heldAsItShows) {
            runner.RunFrames(2 * kFramesPerSecond);
            ASSERT_TRUE(Lesson()->hintShown()) << "no hold, no count";
        }
        EXPECT_EQ(HeldFramesUntilHidden(), FixedStepFrames(c.seconds));
    }
}

TEST_F(TutorialTest, ReleasingPausesTheCountdownAndTheNextHoldGoesOnWithIt) {
    Load({});
    Tap();
    ASSERT_TRUE(RunUntilHintShows());
    const int needed = FixedStepFrames(Lesson()->minTimeWaitToHold);
    ASSERT_GT(needed, 2);
    Hold(true);
    runner.RunFrames(needed - 2);
    Hold(false);
    const float left = Lesson()->remainingHoldTime();
    EXPECT_NEAR(left, 2 * Time::fixedDeltaTime(), kNear);
    runner.RunFrames(kFramesPerSecond);
    EXPECT_TRUE(Lesson()->hintShown());
    EXPECT_FLOAT_EQ(Lesson()->remainingHoldTime(), left) << "released: paused";
    EXPECT_EQ(HeldFramesUntilHidden(), 2);
}

TEST_F(TutorialTest, EachRampLastsItsFixedStepsInFramesAndTheNormalSpeedComesBackForGood) {
    struct Case {
        float timeScaleTime;  // seconds of fixed steps
        float normalSpeed;    // VuvavevAzi::timeScale
    };
    for (const Case& c : {Case{0.2f, 1}, Case{0.05f, 1}, Case{0.3f, 0.8f}}) {
        SCOPED_TRACE("ramp " + std::to_string(c.timeScaleTime) + " s, normal speed " + std::to_string(c.normalSpeed));
        Load({});
        VuvavevAzi::timeScale = c.normalSpeed;
        Time::SetTimeScale(c.normalSpeed);
        Tutorial& lesson = *Lesson();
        lesson.timeScaleTime = c.timeScaleTime;
        const int frames = FixedStepFrames(c.timeScaleTime);
        Tap();
        ASSERT_TRUE(runner.RunUntil([&] { return lesson.stage() == Stage::SlowingDown; }, 10 * kFramesPerSecond));
        // The frame that started the slow-down made its first step.
        for (int n = 1; n < frames; ++n) {
            ASSERT_GT(Time::timeScale(), 0.2f + kNear) << "step " << n;
            runner.RunFrame();
        }
        EXPECT_NEAR(Time::timeScale(), 0.2f, kNear) << "slow after " << frames << " frames";
        ASSERT_TRUE(RunUntilHintShows());

        ASSERT_EQ(HeldFramesUntilHidden(), FixedStepFrames(lesson.minTimeWaitToHold));
        // The frame that hid the hint started the ramp back and made its first step.
        EXPECT_EQ(lesson.stage(), Stage::SpeedingUp);
        for (int n = 1; n < frames; ++n) {
            ASSERT_LT(Time::timeScale(), c.normalSpeed - kNear) << "step " << n;
            runner.RunFrame();
        }
        EXPECT_NEAR(Time::timeScale(), c.normalSpeed, kNear) << "back after " << frames << " frames";
        Hold(false);
        for (int n = 0; n < 4 * kFramesPerSecond; ++n) {
            runner.RunFrame();
            ASSERT_NEAR(Time::timeScale(), c.normalSpeed, kNear) << "frame " << n << " after the ramp";
        }
        EXPECT_EQ(lesson.stage(), Stage::Idle);
        EXPECT_FALSE(lesson.hintShown());
    }
}

TEST_F(TutorialTest, SwitchingItOffWhileTheGameIsSlowHidesTheHintAndBringsTheSpeedBack) {
    Load({});
    Tutorial& lesson = *Lesson();
    Tap();
    ASSERT_TRUE(RunUntilHintShows());
    lesson.TutorialOff();
    EXPECT_FALSE(lesson.isTutorialOn);
    EXPECT_FALSE(lesson.enabled());
    EXPECT_FALSE(lesson.hintShown());
    runner.RunFrames(FixedStepFrames(lesson.timeScaleTime));
    EXPECT_NEAR(Time::timeScale(), 1, kNear);
    runner.RunFrames(2 * kFramesPerSecond);
    EXPECT_NEAR(Time::timeScale(), 1, kNear);
    EXPECT_FALSE(lesson.hintShown());
}

TEST_F(TutorialTest, ARiderWhoFlipsBeforeTheSlowDownSkipsTheLesson) {
    Load({});
    Tutorial& lesson = *Lesson();
    Tap();
    Hold(true);  // from the jump on: the first flip comes within the first second
    bool everShown = false;
    float slowest = 1;
    for (int n = 0; n < 3 * kFramesPerSecond; ++n) {
        runner.RunFrame();
        everShown = everShown || lesson.hintShown();
        slowest = std::min(slowest, Time::timeScale());
    }
    EXPECT_GT(GameController::instance.Get()->flipCount, 0);
    EXPECT_FALSE(lesson.isTutorialOn);
    EXPECT_FALSE(everShown);
    EXPECT_FLOAT_EQ(slowest, 1);
}

TEST_F(TutorialTest, TheHintStaysClearOfTheRiderWhileItIsUp) {
    for (const auto& [level, index] : std::vector<std::pair<std::string, int>>{{"level_01", 0}, {"level_02", 1}}) {
        SCOPED_TRACE(level);
        Load({index}, level);
        Tap();
        ASSERT_TRUE(RunUntilHintShows());
        const RectF hint = RectOf(Hint()).screenRect();
        ASSERT_GT(hint.width(), Input::screenWidth() * 0.8f) << "laid out across the screen";
        // Every part of the rider, with a margin for its size, on every frame the hint is up.
        const float margin = 0.04f * static_cast<float>(Input::screenHeight());
        const RectF keepOut{hint.min - margin, hint.size + 2 * margin};
        int frames = 0;
        for (; Lesson()->hintShown() && frames < 4 * kFramesPerSecond; ++frames) {
            if (frames == 3 * kFramesPerSecond) Hold(true);
            SceneObject& rider = GameController::instance.Get()->playerController->object();
            for (Rigidbody* part : rider.GetComponentsInChildren<Rigidbody>()) {
                const glm::vec3 p = Camera::main()->WorldToScreenPoint(part->transform().position());
                ASSERT_FALSE(keepOut.Contains(glm::vec2(p))) << part->object().name() << " at " << p.x << ", " << p.y
                                                               << " on frame " << frames << " of the hint";
            }
            runner.RunFrame();
        }
        EXPECT_FALSE(Lesson()->hintShown());
    }
}

TEST_F(TutorialTest, TheHintsHandPressesAndHoldsOnTheUnscaledClock) {
    Load({});
    Tap();
    ASSERT_TRUE(RunUntilHintShows());
    PressHint& motion = *Hint().GetComponent<PressHint>();
    Image& ring = *motion.ring.Get();
    const float loopFrames = motion.period * kFramesPerSecond;
    // Half way through the hold part of the loop, although the game runs at a fifth of its speed.
    runner.RunFrames(static_cast<int>(loopFrames * (PressHint::kPressEnd + PressHint::kReleaseAt) / 2));
    EXPECT_NEAR(Time::timeScale(), 0.2f, kNear);
    EXPECT_NEAR(ring.fillAmount(), 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(ring.color.a, 1);
    EXPECT_NEAR(motion.hand.Get()->transform().localScale().x, motion.pressedScale, kNear);
}

}  // namespace
}  // namespace rf
