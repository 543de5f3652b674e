// Presses through the UI ray cast: a press on a control clicks it and is no
// hold of the rider; a press anywhere else is the rider's.
#include <functional>

#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// On the 540x960 screen (scale 0.5), the button below is 200x80 pixels
// centred at (270, 180).
constexpr glm::vec2 kOnButton{270, 180};
constexpr glm::vec2 kOffButton{270, 700};

class UiInputTest : public UiFixture {
protected:
    void SetUp() override {
        canvas = MakeCanvas();
        button = MakeButton("Start", canvas, {0, -600}, {400, 160}, &clicks);
        rider = CreateObject("Rider")->AddComponent<HoldRecorder>();
    }
    // Holds the pointer for frames [3, 8) at `where` and runs past the release.
    void PressAt(glm::vec2 where) {
        runner.input().HoldFrames(3, 8, where);
        runner.RunFrames(12);
    }

    SceneObject* canvas = nullptr;
    Button* button = nullptr;
    HoldRecorder* rider = nullptr;
    int clicks = 0;
};

TEST_F(UiInputTest, PressOnAButtonClicksItAndIsNoHold) {
    PressAt(kOnButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rider->framesHeld, 0);
}

TEST_F(UiInputTest, PressOutsideEveryControlIsAHold) {
    PressAt(kOffButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(rider->framesHeld, 5);
}

TEST_F(UiInputTest, ClickFiresOnReleaseNotOnPress) {
    runner.input().HoldFrames(3, 8, kOnButton);
    runner.RunFrames(7);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(button->isPointerDown());
    runner.RunFrames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiInputTest, ReleasingAwayFromTheButtonDoesNotClick) {
    // Pressed on the button, slid off, released elsewhere: no click, and the
    // press still belongs to the UI.
    runner.input().HoldFrames(3, 5, kOnButton);
    runner.input().HoldFrames(5, 8, kOffButton);
    runner.RunFrames(12);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(rider->framesHeld, 0);
}

TEST_F(UiInputTest, QuickTapClicksOnce) {
    runner.input().TapAtFrame(4, kOnButton);
    runner.input().TapAtFrame(9, kOnButton);
    runner.RunFrames(12);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(rider->framesHeld, 0);
}

struct PressCase {
    const char* name;
    std::function<void(Button&, SceneObject& canvas)> setUp;
    int clicks;       // clicks of the button
    int framesHeld;   // frames the rider sees as a hold (of 5)
};

TEST_F(UiInputTest, DisabledAndSeeThroughControls) {
    const PressCase cases[] = {
        {"plain button", [](Button&, SceneObject&) {}, 1, 0},
        // A visible control that is switched off still takes the press.
        {"not interactable", [](Button& b, SceneObject&) { b.interactable = false; }, 0, 0},
        {"group not interactable", [](Button& b, SceneObject&) { b.object().AddComponent<CanvasGroup>()->interactable = false; }, 0, 0},
        {"parent group not interactable",
         [](Button&, SceneObject& c) { c.AddComponent<CanvasGroup>()->interactable = false; }, 0, 0},
        // A group that does not block ray casts lets the press through to the game.
        {"group lets ray casts through",
         [](Button& b, SceneObject&) { b.object().AddComponent<CanvasGroup>()->blocksRaycasts = false; }, 0, 5},
        {"image is no ray-cast target", [](Button& b, SceneObject&) { b.object().GetComponent<Image>()->raycastTarget = false; }, 0, 5},
        {"button hidden", [](Button& b, SceneObject&) { b.object().SetActive(false); }, 0, 5},
        {"canvas disabled", [](Button&, SceneObject& c) { c.GetComponent<Canvas>()->SetEnabled(false); }, 0, 5},
        // A transparent group still catches presses.
        {"group faded out", [](Button& b, SceneObject&) { b.object().AddComponent<CanvasGroup>()->alpha = 0; }, 1, 0},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy(canvas);
        Destroy(&rider->object());
        runner.RunFrame();
        runner.input().Clear();
        clicks = 0;
        canvas = MakeCanvas();
        button = MakeButton("Start", canvas, {0, -600}, {400, 160}, &clicks);
        rider = CreateObject("Rider")->AddComponent<HoldRecorder>();
        c.setUp(*button, *canvas);
        const uint64_t start = runner.frame() + 2;
        runner.input().HoldFrames(start, start + 5, kOnButton);
        runner.RunFrames(10);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(rider->framesHeld, c.framesHeld);
    }
}

TEST_F(UiInputTest, ThePressGoesToTheTopmostControl) {
    // A second button over the first (a later sibling draws on top).
    int topClicks = 0;
    MakeButton("Over", canvas, {0, -600}, {200, 100}, &topClicks);
    PressAt(kOnButton);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(clicks, 0);

    // A canvas sorted above takes presses first; one sorted below does not.
    int popupClicks = 0;
    SceneObject* popup = MakeCanvas("Popup");
    popup->GetComponent<Canvas>()->sortingOrder = 5;
    MakeButton("Close", popup, {0, -600}, {300, 120}, &popupClicks);
    canvas->GetComponent<Canvas>()->sortingOrder = 1;
    runner.input().HoldFrames(20, 22, kOnButton);
    runner.RunFrames(12);
    EXPECT_EQ(popupClicks, 1);
    EXPECT_EQ(topClicks, 1);
}

TEST_F(UiInputTest, ATextOnAButtonBelongsToTheButton) {
    SceneObject* label = CreateObject("Label", &button->transform());
    label->AddComponent<UiRect>()->Stretch();
    label->AddComponent<Text>()->text = "PLAY";
    PressAt(kOnButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rider->framesHeld, 0);
}

TEST_F(UiInputTest, PointerOverUIFollowsGraphicsNotControls) {
    // A plain panel (no control): over the UI, yet a press on it is a hold.
    SceneObject* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 400}, {400, 200});
    panel->AddComponent<Image>();
    runner.RunFrame();
    EXPECT_TRUE(PointerOverUI::IsScreenPointOverUIObject(kOnButton));
    EXPECT_TRUE(PointerOverUI::IsScreenPointOverUIObject({270, 680}));  // the panel, 100..150 px above the middle
    EXPECT_FALSE(PointerOverUI::IsScreenPointOverUIObject({270, 900}));
    EXPECT_FALSE(PointerOverUI::IsScreenPointOverUIObject({20, 180}));

    bool overDuringHold = false;
    struct Watch : SceneComponent {
        bool* seen = nullptr;
        void OnFrame() override {
            if (Input::GetPointer()) *seen = PointerOverUI::IsPointerOverUIObject();
        }
    };
    CreateObject("Watch")->AddComponent<Watch>()->seen = &overDuringHold;
    runner.input().HoldFrames(runner.frame() + 1, runner.frame() + 4, {270, 680});
    runner.RunFrames(6);
    EXPECT_TRUE(overDuringHold);
    EXPECT_EQ(rider->framesHeld, 3);
}

TEST_F(UiInputTest, ButtonTintFollowsItsState) {
    Image* image = button->object().GetComponent<Image>();
    runner.RunFrames(2);
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Normal);
    EXPECT_EQ(image->tint(), button->colors.normalColor);

    runner.input().HoldFrames(3, 20, kOnButton);
    runner.RunFrames(15);  // pressed for longer than the fade
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(image->tint(), button->colors.pressedColor);

    runner.RunFrames(15);  // released over it: selected
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Selected);
    EXPECT_EQ(image->tint(), button->colors.selectedColor);

    button->interactable = false;
    runner.RunFrames(10);
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Disabled);
    EXPECT_EQ(image->tint(), button->colors.disabledColor);
    EXPECT_FLOAT_EQ(image->finalColor().a, button->colors.disabledColor.a);
}

TEST_F(UiInputTest, ClickWorksOnACameraCanvas) {
    SceneObject* camObject = CreateObject("Main Camera");
    camObject->tag = "MainCamera";
    Camera* cam = camObject->AddComponent<Camera>();
    camObject->transform().SetEulerAngles({10, 30, 0});
    Canvas* c = canvas->GetComponent<Canvas>();
    c->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    c->worldCamera = cam;
    PressAt(kOnButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rider->framesHeld, 0);
}

TEST_F(UiInputTest, ClickingAButtonCanHideIt) {
    button->onClick.AddListener([this] { button->object().SetActive(false); });
    PressAt(kOnButton);
    EXPECT_EQ(clicks, 1);
    // The next press falls through to the game.
    runner.input().HoldFrames(20, 25, kOnButton);
    runner.RunFrames(12);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rider->framesHeld, 5);
}

}  // namespace
}  // namespace rf::test
