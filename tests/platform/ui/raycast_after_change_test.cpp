// The UI ray cast reuses the layout of the last pass while nothing it reads
// has changed: a change made between two ray casts of one frame (a panel
// moved, shown, resized, reordered, relabelled) is seen by the second.
#include <functional>

#include "platform/ui/event_system.h"
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// On the 540x960 screen (scale 0.5): the button is 200x80 pixels centred at
// (270, 180); the panel starts 200x100 pixels centred at (270, 780).
constexpr glm::vec2 kOnButton{270, 180};
constexpr glm::vec2 kRightOfButton{420, 180};

class UiRaycastAfterChangeTest : public UiFixture {
protected:
    void SetUp() override {
        canvas = MakeCanvas();
        button = MakeButton("Start", canvas, {0, -600}, {400, 160}, &clicks);
        panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 600}, {400, 200});
        panel->AddComponent<Image>();
        runner.RunFrames(2);
    }
    // The name of the topmost object hit at `where`, or "" for none.
    static std::string TopAt(glm::vec2 where) {
        const std::vector<UiRaycastHit> hits = UiRaycastAll(where);
        return hits.empty() ? "" : hits.front().object->name();
    }

    SceneObject* canvas = nullptr;
    Button* button = nullptr;
    SceneObject* panel = nullptr;
    int clicks = 0;
};

using Change = std::function<void(SceneObject& button, SceneObject& panel)>;
struct ChangeCase {
    const char* name;
    Change prepare;  // before the frames that lay the canvas out
    glm::vec2 where;
    const char* before;  // the top hit before the change
    Change change;
    const char* after;  // the top hit right after it, in the same frame
};

TEST_F(UiRaycastAfterChangeTest, AChangeBetweenTwoRayCastsOfAFrameIsSeen) {
    const Change nothing = [](SceneObject&, SceneObject&) {};
    const Change panelOverButton = [](SceneObject&, SceneObject& p) { RectOf(p).SetAnchoredPosition({0, -600}); };
    const ChangeCase cases[] = {
        {"panel moved by its transform over the button", nothing, kOnButton, "Start",
         [](SceneObject&, SceneObject& p) { p.transform().SetLocalPosition({0, -600, 0}); }, "Panel"},
        {"panel moved by its anchored position", nothing, kOnButton, "Start", panelOverButton, "Panel"},
        {"panel shown over the button",
         [](SceneObject&, SceneObject& p) {
             RectOf(p).SetAnchoredPosition({0, -600});
             p.SetActive(false);
         },
         kOnButton, "Start", [](SceneObject&, SceneObject& p) { p.SetActive(true); }, "Panel"},
        {"panel raised above a button it covers", panelOverButton, kOnButton, "Panel",
         [](SceneObject&, SceneObject& p) { p.transform().SetAsFirstSibling(); }, "Start"},
        {"button widened", nothing, kRightOfButton, "", [](SceneObject& b, SceneObject&) { RectOf(b).sizeDelta.SetAt(0, 800); },
         "Start"},
        {"button hidden", nothing, kOnButton, "Start", [](SceneObject& b, SceneObject&) { b.SetActive(false); }, ""},
        {"button stretched by its scale", nothing, kRightOfButton, "",
         [](SceneObject& b, SceneObject&) { b.transform().SetLocalScale({2, 1, 1}); }, "Start"},
        {"button turned a quarter", nothing, {270, 260}, "",
         [](SceneObject& b, SceneObject&) { b.transform().SetLocalEulerAngles({0, 0, 90}); }, "Start"},
        {"image no longer a target", nothing, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) { b.GetComponent<Image>()->raycastTarget = false; }, ""},
        {"group lets ray casts through", nothing, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) { b.AddComponent<CanvasGroup>()->blocksRaycasts = false; }, ""},
        {"screen resized", nothing, {400, 360}, "",
         [](SceneObject&, SceneObject&) { Input::SetScreenSize(540 * 2, 960 * 2); }, "Start"},
        {"image disabled", nothing, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) { b.GetComponent<Image>()->SetEnabled(false); }, ""},
        {"button destroyed", nothing, kOnButton, "Start", [](SceneObject& b, SceneObject&) { Destroy(&b); }, ""},
        {"button anchored to the top", nothing, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) {
             RectOf(b).anchorMin = {0.5f, 1};
             RectOf(b).anchorMax = {0.5f, 1};
         },
         ""},
        {"cover made over the button", nothing, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) {
             SceneObject* cover = CreateObject("Cover", b.transform().parent());
             cover->AddComponent<UiRect>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -600}, {200, 200});
             cover->AddComponent<Image>();
         },
         "Cover"},
        {"panel brought onto the canvas over the button",
         [](SceneObject&, SceneObject& p) {
             RectOf(p).SetAnchoredPosition({0, -600});
             p.transform().SetParent(nullptr, false);
         },
         kOnButton, "Start",
         [](SceneObject& b, SceneObject& p) { p.transform().SetParent(b.transform().parent(), false); }, "Panel"},
        {"button's own group lets ray casts through",
         [](SceneObject& b, SceneObject&) { b.AddComponent<CanvasGroup>(); }, kOnButton, "Start",
         [](SceneObject& b, SceneObject&) { b.GetComponent<CanvasGroup>()->blocksRaycasts = false; }, ""},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input::SetScreenSize(540, 960);
        Destroy(canvas);
        runner.RunFrame();
        canvas = MakeCanvas();
        button = MakeButton("Start", canvas, {0, -600}, {400, 160}, &clicks);
        panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 600}, {400, 200});
        panel->AddComponent<Image>();
        c.prepare(button->object(), *panel);
        runner.RunFrames(2);
        EXPECT_EQ(TopAt(c.where), c.before);
        EXPECT_EQ(TopAt(c.where), c.before) << "a second ray cast with nothing changed";
        c.change(button->object(), *panel);
        EXPECT_EQ(TopAt(c.where), c.after);
        runner.RunFrame();
        EXPECT_EQ(TopAt(c.where), c.after) << "and on the next frame";
    }
}

TEST_F(UiRaycastAfterChangeTest, ALayoutGroupsChildrenAreHitWhereTheGroupPutsThem) {
    // A row of two buttons: the row's children are placed by the group, so a
    // reorder, a child shown and a label that widens a fitted child move them.
    SceneObject* row = MakeRect("Row", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 200});
    HorizontalLayoutGroup* group = row->AddComponent<HorizontalLayoutGroup>();
    group->childControlWidth = true;
    int leftClicks = 0, rightClicks = 0;
    Button* left = MakeButton("Left", row, {0, 0}, {100, 200}, &leftClicks);
    Button* right = MakeButton("Right", row, {0, 0}, {100, 200}, &rightClicks);
    for (Button* b : {left, right}) b->object().AddComponent<LayoutElement>()->preferredWidth = 500;
    runner.RunFrames(2);
    // The row spans x 20..520 pixels at y 480: left 20..270, right 270..520.
    constexpr glm::vec2 kLeftHalf{140, 480}, kRightHalf{400, 480};
    EXPECT_EQ(TopAt(kLeftHalf), "Left");
    EXPECT_EQ(TopAt(kRightHalf), "Right");

    right->transform().SetAsFirstSibling();
    EXPECT_EQ(TopAt(kLeftHalf), "Right") << "reordered";
    EXPECT_EQ(TopAt(kRightHalf), "Left");

    left->object().GetComponent<LayoutElement>()->preferredWidth = 900;
    EXPECT_EQ(TopAt({400, 480}), "Left") << "the left one, now second, widened to 90 % of the row";

    left->object().SetActive(false);
    EXPECT_EQ(TopAt(kRightHalf), "") << "the one left is as wide as it asks, from the left edge";
    EXPECT_EQ(TopAt(kLeftHalf), "Right");

    // A tap in the same frame goes where the row now puts the button.
    runner.input().TapAtFrame(runner.frame() + 1, kLeftHalf);
    runner.RunFrames(4);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(leftClicks, 0);
}

TEST_F(UiRaycastAfterChangeTest, TurningWhatCannotBeHitLeavesTheHittableListAlone) {
    // A badge that is no ray-cast target, and a target under a veil whose
    // group lets ray casts through: turning or scaling either changes no hit.
    SceneObject* badge = MakeRect("Badge", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -360}, {100, 100});
    badge->AddComponent<Image>()->raycastTarget = false;
    SceneObject* veil = MakeRect("Veil", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 160}, {400, 200});
    CanvasGroup* veilGroup = veil->AddComponent<CanvasGroup>();
    veilGroup->blocksRaycasts = false;
    SceneObject* ghost = MakeRect("Ghost", veil, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    ghost->AddComponent<Image>();
    // A group over nothing that could be hit.
    SceneObject* shade = MakeRect("Shade", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 840}, {400, 100});
    CanvasGroup* shadeGroup = shade->AddComponent<CanvasGroup>();
    MakeRect("ShadeText", shade, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100})->AddComponent<Text>()->raycastTarget =
        false;
    runner.RunFrames(2);
    // The badge sits at (270, 300) pixels, 50 wide; the veil at (270, 560).
    constexpr glm::vec2 kRightOfBadge{330, 300}, kOnVeil{270, 560};
    EXPECT_EQ(TopAt(kRightOfBadge), "");
    EXPECT_EQ(TopAt(kOnVeil), "");
    EXPECT_FALSE(Canvas::UpdateCanvasesIfChanged()) << "nothing changed";

    const uint64_t passes = Canvas::layoutPasses();
    badge->transform().SetLocalScale({3, 1, 1});
    veil->transform().SetLocalEulerAngles({0, 0, 10});
    ghost->transform().SetLocalScale({1.5f, 1.5f, 1});
    EXPECT_EQ(TopAt(kOnVeil), "");
    EXPECT_EQ(Canvas::layoutPasses(), passes) << "the hittable list was kept";
    shadeGroup->blocksRaycasts = false;
    shadeGroup->interactable = false;
    EXPECT_FALSE(Canvas::UpdateCanvasesIfChanged()) << "a group over nothing hittable changed nothing";
    EXPECT_EQ(Canvas::layoutPasses(), passes);

    // Made a target, the badge is hit where its scale puts it; the veil,
    // blocking again, shows the ghost under it turned and scaled.
    badge->GetComponent<Image>()->raycastTarget = true;
    EXPECT_EQ(TopAt(kRightOfBadge), "Badge");
    veilGroup->blocksRaycasts = true;
    EXPECT_EQ(TopAt(kOnVeil), "Ghost");
    EXPECT_EQ(TopAt({270 + 140, 560}), "Ghost") << "within the ghost scaled by one and a half";

    // A turn of a target now moves what is hit, in the same frame.
    const uint64_t before = Canvas::layoutPasses();
    badge->transform().SetLocalEulerAngles({0, 0, 90});
    EXPECT_EQ(TopAt(kRightOfBadge), "");
    EXPECT_EQ(TopAt({270, 360}), "Badge");
    EXPECT_GT(Canvas::layoutPasses(), before);
    runner.RunFrame();
    EXPECT_EQ(TopAt({270, 360}), "Badge") << "and on the next frame";
}

TEST_F(UiRaycastAfterChangeTest, ATapHitsAPanelShownInTheFrameOfThePress) {
    // A component that shows a panel over the button while the pointer is
    // down, as a popup would; the press and release land on the panel's
    // own button, not on the one it covers.
    int closeClicks = 0;
    SceneObject* popup = MakeRect("Popup", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -600}, {600, 300});
    popup->AddComponent<Image>();
    MakeButton("Close", popup, {0, 0}, {400, 160}, &closeClicks);
    popup->SetActive(false);
    struct ShowOnPress : SceneComponent {
        SceneObject* popup = nullptr;
        void OnFrame() override {
            if (Input::GetPointerDown()) popup->SetActive(true);
        }
    };
    CreateObject("Shower")->AddComponent<ShowOnPress>()->popup = popup;
    runner.RunFrames(2);
    EXPECT_EQ(TopAt(kOnButton), "Start");
    runner.input().HoldFrames(runner.frame() + 1, runner.frame() + 3, kOnButton);
    runner.RunFrames(5);
    EXPECT_EQ(TopAt(kOnButton), "Close");
    // The press itself began on the Start button (the popup came after the
    // event system had routed it), and was released over the popup: neither clicks.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(closeClicks, 0);
    runner.input().TapAtFrame(runner.frame() + 1, kOnButton);
    runner.RunFrames(4);
    EXPECT_EQ(closeClicks, 1);
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace rf::test
