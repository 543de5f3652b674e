// UiMotion: a UI element's size and opacity follow its animator's state.
#include <gtest/gtest.h>

#include "hud/ui_motion.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/ui/canvas.h"

namespace rf {
namespace {

TEST(UiMotionTest, ATriggerPlaysItsTrackAndTheLastKeyHolds) {
    Engine engine;
    HeadlessRunner runner(engine);
    SceneObject* o = CreateObject("Pop");
    auto* anim = o->AddComponent<Animator>();
    anim->SetRuntimeAnimatorController(MakeUiMotionController("Pop", "Rest", {{"Appear", 1.0f}}));
    auto* motion = o->AddComponent<UiMotion>();
    motion->tracks = {{"Rest", {{0, 1, 0}}}, {"Appear", {{0, 0.5f, 0}, {0.5f, 2, 1}, {1, 1, 0.25f}}}};
    runner.RunFrame();
    CanvasGroup* group = o->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_FALSE(group->blocksRaycasts) << "a hidden element lets presses through";

    anim->SetTrigger("Appear");
    runner.RunFrames(30);  // half way
    EXPECT_EQ(anim->currentStateName(), "Appear");
    EXPECT_NEAR(o->transform().localScale().x, 2, 0.05f);
    EXPECT_NEAR(group->alpha, 1, 0.05f);
    EXPECT_TRUE(group->blocksRaycasts);
    runner.RunFrames(60);  // past the end: the last key holds
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1);
    EXPECT_FLOAT_EQ(group->alpha, 0.25f);
    // The trigger plays the state again from its start.
    anim->SetTrigger("Appear");
    runner.RunFrames(2);
    EXPECT_LT(o->transform().localScale().x, 0.6f);
    // A state without a track leaves the element as it is.
    anim->Play("Rest");
    runner.RunFrame();
    EXPECT_FLOAT_EQ(group->alpha, 0);
}

TEST(UiMotionTest, KeysEaseBetweenAndHoldOutside) {
    const UiMotion::Track t{"S", {{0.2f, 1, 0}, {0.6f, 3, 1}}};
    EXPECT_FLOAT_EQ(UiMotion::Sample(t, 0).scale, 1);
    EXPECT_FLOAT_EQ(UiMotion::Sample(t, 0.4f).scale, 2);
    EXPECT_FLOAT_EQ(UiMotion::Sample(t, 0.4f).alpha, 0.5f);
    EXPECT_LT(UiMotion::Sample(t, 0.25f).scale, 1.25f) << "eased, not linear";
    EXPECT_FLOAT_EQ(UiMotion::Sample(t, 1).scale, 3);
    EXPECT_FLOAT_EQ(UiMotion::Sample({"S", {}}, 0.5f).alpha, 1);
}

}  // namespace
}  // namespace rf
