// The options panel's fold-out: open and close to their widths with the
// images fading, a switch halfway through that turns back from where it is,
// input only while open, and a panel that stands still while time does.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "platform/ui/widgets.h"
#include "tests/hud/level_fixture.h"
#include "ui/options_panel.h"
#include "ui/transparency_panel.h"

namespace rf {
namespace {

// The fixture builds a 100-wide slot whose background folds out over a 500-wide row of elements,
// with an image and a caption that fade with it. The tests switch the panel, let world time run
// and read the background's width and the alphas. SetUp ends with one frame, which puts the panel
// into its closed state, so each test starts from there.
class OptionsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Load("Start");
        SceneObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        SceneObject* slot = CreateObject("Slot", &canvas->transform());
        RectOf(slot).Place({0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {100, 100});
        panel = slot->AddComponent<OptionsPanel>();
        SceneObject* bg = CreateObject("Background", &slot->transform());
        UiRect& bgRect = RectOf(bg);
        // Both horizontal anchors are 0, so sizeDelta.x is the width itself, 100. Vertically the
        // anchors span the slot, so 0 takes its full height. The pivot on the left edge makes the
        // panel grow to the right.
        bgRect.anchorMin = {0, 0};
        bgRect.anchorMax = {0, 1};
        bgRect.pivot = {0, 0.5f};
        bgRect.sizeDelta = {100, 0};
        SceneObject* elements = CreateObject("Elements", &bg->transform());
        // Anchored to a point on the background's left edge, so the row keeps its 500 while the
        // background changes. That width is where the opening ends.
        RectOf(elements).Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {500, 100});
        image = elements->AddComponent<Image>();
        image->color = {0.2f, 0.4f, 0.6f, 1};
        SceneObject* captionObj = CreateObject("Caption", &elements->transform());
        caption = captionObj->AddComponent<Text>();
        // Set before AddGraphics, which takes the alpha it finds as the most the caption may later
        // reach.
        caption->color.a = 1;
        auto* fade = captionObj->AddComponent<TransparencyPanel>();
        fade->AddGraphics();
        group = elements->AddComponent<CanvasGroup>();
        panel->background = &bgRect;
        panel->elementsContainer = &RectOf(elements);
        panel->canvasGroup = group;
        panel->changeAlphaList.emplace_back(image);
        panel->changeAlphaPanels.emplace_back(fade);
        // One second each way, so the times in the tests are also fractions of the animation.
        panel->openTime = 1;
        panel->closeTime = 1;
        world.runner.RunFrame();  // the first frame: transparent, no input
    }
    // The time scale is global. Resetting it here covers a test that fails while time is stopped.
    void TearDown() override { Time::SetTimeScale(1); }
    float Width() { return panel->background->size().x; }

    test::LevelWorld world;
    OptionsPanel* panel = nullptr;
    Image* image = nullptr;
    Text* caption = nullptr;
    CanvasGroup* group = nullptr;
};

TEST_F(OptionsPanelTest, StartsClosedTransparentAndWithoutInput) {
    EXPECT_FALSE(panel->isOpened);
    EXPECT_EQ(image->color.a, 0.0f);
    EXPECT_EQ(caption->color.a, 0.0f) << "the caption fades with the images";
    EXPECT_EQ(glm::vec3(image->color), glm::vec3(0.2f, 0.4f, 0.6f)) << "colour kept";
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FLOAT_EQ(Width(), 100);
}

TEST_F(OptionsPanelTest, OpensToTheElementsWidthAndClosesToTheParentWidth) {
    panel->Switch();
    EXPECT_TRUE(panel->isOpened);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
    // Halfway, only the range is checked, so the tests do not depend on the curve of the
    // animation.
    world.RunSeconds(0.5);
    EXPECT_GT(Width(), 100);
    EXPECT_LT(Width(), 500);
    EXPECT_GT(image->color.a, 0.0f);
    EXPECT_LT(image->color.a, 1.0f);
    // 1.1 seconds in all, a little past the end, so the final values are exact and the coroutine
    // handle has been released.
    world.RunSeconds(0.6);
    EXPECT_FLOAT_EQ(Width(), 500);
    EXPECT_FLOAT_EQ(image->color.a, 1);
    EXPECT_FLOAT_EQ(caption->color.a, 1);
    EXPECT_FALSE(panel->openCloseCoroutine);

    panel->Open();  // already open: nothing
    EXPECT_FALSE(panel->openCloseCoroutine);
    panel->Switch();
    EXPECT_FALSE(panel->isOpened);
    // Input is cut off as soon as closing begins, not when it ends.
    EXPECT_FALSE(group->interactable);
    world.RunSeconds(1.1);
    EXPECT_FLOAT_EQ(Width(), 100);
    EXPECT_NEAR(image->color.a, 0, 1e-6f);
    panel->Close();  // already closed: nothing
    EXPECT_FALSE(panel->openCloseCoroutine);
}

TEST_F(OptionsPanelTest, ClosingHalfwayThroughTheOpeningTurnsBackFromTheWidthReached) {
    panel->Switch();
    world.RunSeconds(0.5);
    const float reached = Width();
    const float alpha = image->color.a;
    // These bounds prove that the opening is well under way but not near its end; otherwise the
    // turn back would show nothing.
    ASSERT_GT(reached, 150);
    ASSERT_LT(reached, 450);
    panel->Switch();
    EXPECT_FALSE(panel->isOpened);
    EXPECT_TRUE(panel->openCloseCoroutine) << "one animation: the closing";
    // The closing starts from where the opening stopped, and goes only down.
    float last = reached;
    // A closing that restarted from the full 500 would jump up in the first frame and fail here.
    // The small margin only allows for rounding.
    for (int f = 0; f < 30; ++f) {
        world.runner.RunFrame();
        EXPECT_LE(Width(), last + 1e-3f) << "frame " << f;
        last = Width();
    }
    // The width has not snapped to 100 either: the way back takes time as well.
    EXPECT_GT(last, 100) << "still on its way";
    EXPECT_LT(image->color.a, alpha + 1e-3f);
    world.RunSeconds(1);
    EXPECT_FLOAT_EQ(Width(), 100);
    EXPECT_FALSE(panel->openCloseCoroutine);
}

TEST_F(OptionsPanelTest, StandsStillWhileTheTimeScaleIsZero) {
    Time::SetTimeScale(0);
    world.runner.RunFrame();  // the first paused frame
    panel->Switch();
    // Twice the opening time passes and the width does not move. The coroutine is still held, so
    // the opening is waiting and not lost.
    world.RunSeconds(2);
    EXPECT_FLOAT_EQ(Width(), 100);
    EXPECT_TRUE(panel->openCloseCoroutine);
    Time::SetTimeScale(1);
    // With time running again, the same opening goes through to its end without a second switch.
    world.RunSeconds(1.1);
    EXPECT_FLOAT_EQ(Width(), 500);
}

TEST_F(OptionsPanelTest, SetAlphaKeepsEachImagesColour) {
    panel->SetAlphaOne();
    EXPECT_EQ(image->color, glm::vec4(0.2f, 0.4f, 0.6f, 1));
    // Only the alpha may be written, so the other three components are compared exactly.
    panel->SetAlpha(0.25f);
    EXPECT_EQ(image->color, glm::vec4(0.2f, 0.4f, 0.6f, 0.25f));
    panel->SetAlphaZero();
    EXPECT_EQ(image->color.a, 0.0f);
}

}  // namespace
}  // namespace rf
