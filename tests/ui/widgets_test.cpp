// The shared widgets at their edges: the extended button's tint of all its
// graphics and its frozen off look, the grid that scales its cells, the
// label that takes the free width, the panel that fades its graphics under
// their caps, the spinning icon, the page dots and the world-to-canvas point.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "tests/hud/level_fixture.h"
#include "ui/canvas_helper.h"
#include "ui/extended_button.h"
#include "ui/get_free_space_in_panel.h"
#include "ui/grid_scalar.h"
#include "ui/scroll_indication.h"
#include "ui/sprite_rotation.h"
#include "ui/transparency_panel.h"

namespace rf {
namespace {

// The fixture gives each widget a fresh canvas in the Start scene. The tests hang objects of known
// size under it, then either call the widget directly or run frames, and compare the result with
// sizes worked out by hand.
class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Load("Start");
        canvas = CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // Both anchors sit at the parent's centre, so the given size holds whatever size the parent
    // has.
    SceneObject* Child(SceneObject* parent, const char* name, glm::vec2 size) {
        SceneObject* o = CreateObject(name, &parent->transform());
        RectOf(o).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        return o;
    }

    test::LevelWorld world;
    SceneObject* canvas = nullptr;
};

// ---- ExtendedButton ----

class ExtendedButtonTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        SceneObject* o = Child(canvas, "Switch", {100, 100});
        back = o->AddComponent<Image>();
        icon = Child(o, "Icon", {50, 50})->AddComponent<Image>();
        label = Child(o, "Label", {80, 20})->AddComponent<Text>();
        button = o->AddComponent<ExtendedButton>();
        // The icon and the label have to exist by now, because this gathers the graphics below the
        // button.
        button->OverrideGraphic();
        // Each state gets a colour of its own, so a tint shows which state was applied.
        button->colors.selectedColor = {0.1f, 0.9f, 0.2f, 1};
        button->colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
        button->colors.disabledColor = {0.3f, 0.3f, 0.3f, 0.5f};
        button->colors.fadeDuration = 0.1f;
    }
    // Twice the fade duration, so that a running fade is sure to have ended.
    void Settle() { world.RunSeconds(0.2); }

    Image* back = nullptr;
    Image* icon = nullptr;
    Text* label = nullptr;
    ExtendedButton* button = nullptr;
};

TEST_F(ExtendedButtonTest, TintsEveryChildGraphicWithTheStateColour) {
    ASSERT_EQ(button->allGraphic.size(), 2u) << "the icon and the label, not its own target";
    button->Select();  // pressed last: the selected state
    Settle();
    ASSERT_EQ(button->currentSelectionState(), SelectionState::Selected);
    EXPECT_EQ(icon->tint(), button->colors.selectedColor);
    EXPECT_EQ(label->tint(), button->colors.selectedColor);
    EXPECT_EQ(back->tint(), button->colors.selectedColor) << "and the target, as any button";
    button->colors.colorMultiplier = 2;
    // The second argument asks for an instant change, so the tint can be read without running a
    // frame. The disabled (0.3, 0.3, 0.3, 0.5) times 2 gives (0.6, 0.6, 0.6, 1).
    button->DoStateTransition(SelectionState::Disabled, true);
    EXPECT_EQ(icon->tint(), button->colors.disabledColor * 2.0f) << "instant, times the multiplier";
}

TEST_F(ExtendedButtonTest, TurnedOffKeepsItsLookUntilTurnedBackOn) {
    button->SetTurnedOffColor();
    Settle();
    EXPECT_FALSE(button->doTransition);
    EXPECT_EQ(icon->tint(), button->colors.disabledColor);
    // Instant transitions would show at once if they got through. Both are swallowed while
    // doTransition is false.
    button->DoStateTransition(SelectionState::Pressed, true);
    button->DoStateTransition(SelectionState::Normal, true);
    Settle();
    EXPECT_EQ(icon->tint(), button->colors.disabledColor) << "pressing changes no colour";
    EXPECT_EQ(back->tint(), button->colors.disabledColor);
    button->SetNormalColor();
    Settle();
    EXPECT_TRUE(button->doTransition);
    EXPECT_EQ(icon->tint(), button->colors.normalColor);
    EXPECT_EQ(back->tint(), button->colors.normalColor);
}

TEST_F(ExtendedButtonTest, WithoutColourTintOnlyTheOrdinaryTransitionRuns) {
    // The child tinting depends on the colour tint mode too: in any other mode the icon keeps its
    // plain white.
    button->transition = Selectable::Transition::None;
    button->DoStateTransition(SelectionState::Pressed, true);
    EXPECT_EQ(icon->tint(), glm::vec4(1));
}

// ---- GridScalar ----

struct GridCase {
    const char* label;
    GridLayoutGroup::Constraint constraint;
    int count, children;
    bool square;
    int rows, columns;          // after the pass
    glm::vec2 cell, rectSize;   // after the pass
};

// Runs the widget fixture once for each grid case, with the canvas built anew each time.
class GridScalarTest : public WidgetsTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridScalarTest, CellsFollowTheSpaceAndTheConstraint) {
    const GridCase& c = GetParam();
    SceneObject* o = Child(canvas, "Grid", {300, 400});
    for (int i = 0; i < c.children; ++i) Child(o, "Cell", {10, 10});
    SceneObject* hidden = Child(o, "Hidden", {10, 10});
    // An inactive child must not take a cell. In the row of five it would otherwise make a sixth
    // column.
    hidden->SetActive(false);
    auto* grid = o->AddComponent<GridScalar>();
    grid->constraint = c.constraint;
    grid->constraintCount = c.count;
    grid->sqareSize = c.square;
    // Starting counts. The constraint replaces the one it can work out from the children, and the
    // other keeps the value given here.
    grid->ColumnCount = 3;
    grid->RowCount = 4;
    grid->padding = {10, 10, 5, 5};
    grid->spacing = {10, 20};
    // Seven children in three columns need 3 rows, and a cell is (300 - 20 - 20) / 3 = 86.667
    // wide. Square cells need a height of 260 + 40 + 10 = 310; without squares the height stays
    // and a cell is (400 - 10 - 40) / 3 = 116.667 tall. With four rows it is (400 - 10 - 60) / 4 =
    // 82.5, which the flexible grid takes because it is below 86.667.
    grid->UpdateCellSize();
    EXPECT_EQ(grid->RowCount, c.rows);
    EXPECT_EQ(grid->ColumnCount, c.columns);
    EXPECT_NEAR(grid->cellSize.x, c.cell.x, 1e-3f);
    EXPECT_NEAR(grid->cellSize.y, c.cell.y, 1e-3f);
    EXPECT_NEAR(RectOf(o).size().x, c.rectSize.x, 1e-3f);
    EXPECT_NEAR(RectOf(o).size().y, c.rectSize.y, 1e-3f);
    // The square pass rewrites the constraint itself: one row of five comes out as five fixed
    // columns. Code that reads the constraint after a pass does not find what was set before it.
    if (c.square) {
        EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::FixedColumnCount) << "then counts rows";
        EXPECT_EQ(grid->constraintCount, c.columns);
    }
}

// Width 300 - 20 padding - 10 x (columns - 1) spacing; height 400 - 10 - 20 x (rows - 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, GridScalarTest,
    ::testing::Values(
        // Three columns, seven children: three rows; square cells of the cell width, the height grown to fit.
        GridCase{"ThreeColumnsSevenChildren", GridLayoutGroup::Constraint::FixedColumnCount, 3, 7, true, 3, 3,
                 {86.6667f, 86.6667f}, {300, 86.6667f * 3 + 10 + 40}},
        GridCase{"ThreeColumnsNotSquare", GridLayoutGroup::Constraint::FixedColumnCount, 3, 7, false, 3, 3,
                 {86.6667f, 116.6667f}, {300, 400}},
        // No children still gives one row.
        GridCase{"NoChildrenOneRow", GridLayoutGroup::Constraint::FixedColumnCount, 3, 0, false, 1, 3,
                 {86.6667f, 390}, {300, 400}},
        // One row of five: five columns, square cells of the height of a row of four
        // (the row count is the scene's), the width grown to fit.
        GridCase{"OneRowOfFive", GridLayoutGroup::Constraint::FixedRowCount, 1, 5, true, 4, 5, {82.5f, 82.5f},
                 {82.5f * 5 + 20 + 40, 400}},
        GridCase{"FlexibleTakesTheSmallerSide", GridLayoutGroup::Constraint::Flexible, 0, 4, true, 4, 3,
                 {82.5f, 82.5f}, {300, 400}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WidgetsTest, GridScalarRunsBeforeEachLayoutPass) {
    SceneObject* o = Child(canvas, "Grid", {300, 100});
    for (int i = 0; i < 3; ++i) Child(o, "Cell", {10, 10});
    auto* grid = o->AddComponent<GridScalar>();
    grid->constraint = GridLayoutGroup::Constraint::FixedRowCount;
    grid->constraintCount = 1;
    grid->RowCount = 1;
    // Nothing calls UpdateCellSize here, so the layout has to. Three frames, because a pass
    // changes the width and the constraint that the next pass reads, and an unstable result would
    // drift.
    world.runner.RunFrames(3);
    EXPECT_FLOAT_EQ(grid->cellSize.x, 100);
    EXPECT_FLOAT_EQ(RectOf(o).size().x, 300) << "three squares of the height, stable from frame to frame";
    // The third cell starts at 200 and is placed by its centre, 50 further on.
    EXPECT_FLOAT_EQ(RectOf(o->transform().GetChild(2)->object()).anchoredPosition().x, 250);
}

// ---- GetFreeSpaceInPanel ----

TEST_F(WidgetsTest, FreeSpaceIsWhatTheSiblingsLeave) {
    SceneObject* row = Child(canvas, "Row", {600, 80});
    SceneObject* a = Child(row, "A", {200, 80});
    Child(row, "B", {150, 80});
    SceneObject* hiddenSibling = Child(row, "Hidden", {500, 80});
    // Were the hidden 500 counted, no space would be left. Only A and B count: 600 - 200 - 150 =
    // 250.
    hiddenSibling->SetActive(false);
    SceneObject* labelObj = Child(row, "Label", {10, 10});
    Text* label = labelObj->AddComponent<Text>();
    label->text = "A LONG CAPTION THAT NEEDS ROOM";
    // Best fit lets the font shrink from 40 down to 8, and the overflow setting keeps the text on
    // one line, so its width is what has to fit.
    label->bestFit = true;
    label->maxSize = 40;
    label->minSize = 8;
    label->horizontalOverflow = Text::HorizontalOverflow::Overflow;
    auto* fit = labelObj->AddComponent<GetFreeSpaceInPanel>();
    fit->textSize = 40;
    ASSERT_EQ(fit->text.Get(), label) << "found on creation";

    // The content needs more than the 250 left: it gets the 250 and a smaller font.
    fit->GetFreeSpace();
    EXPECT_FLOAT_EQ(RectOf(labelObj).size().x, 250);
    EXPECT_FLOAT_EQ(RectOf(labelObj).size().y, 80) << "the parent's height";
    EXPECT_LT(label->fontSize, 40);

    // Short content takes only what it needs, unless told to take it all.
    label->text = "OK";
    fit->GetFreeSpace();
    EXPECT_LT(RectOf(labelObj).size().x, 250);
    // The font is back at textSize after having been shrunk, so a pass starts from the full size
    // and not from the result of the one before.
    EXPECT_EQ(label->fontSize, 40);
    fit->forceGetAllSpace = true;
    fit->GetFreeSpace();
    EXPECT_FLOAT_EQ(RectOf(labelObj).size().x, 250);

    // Siblings that take the whole width, or more, leave nothing.
    RectOf(a).SetSize({450, 80});
    fit->GetFreeSpace();
    EXPECT_FLOAT_EQ(RectOf(labelObj).size().x, 0);
    RectOf(a).SetSize({700, 80});
    // The second overflow runs without font fitting, so that path is held to zero as well.
    fit->adaptFontSize = false;
    fit->GetFreeSpace();
    EXPECT_FLOAT_EQ(RectOf(labelObj).size().x, 0);
}

// ---- TransparencyPanel ----

TEST_F(WidgetsTest, TransparencyPanelFadesUnderEachGraphicsCap) {
    SceneObject* root = Child(canvas, "Panel", {100, 100});
    Image* shadow = root->AddComponent<Image>();
    // Set before AddGraphics, since the alpha found at that moment becomes the cap of the graphic.
    shadow->color = {0, 0, 0, 0.5f};
    Image* face = Child(root, "Face", {10, 10})->AddComponent<Image>();
    face->color = {1, 0, 0, 1};
    SceneObject* hiddenObj = Child(root, "Hidden", {10, 10});
    Image* hidden = hiddenObj->AddComponent<Image>();
    hiddenObj->SetActive(false);
    SceneObject* keptObj = Child(root, "Kept", {10, 10});
    Image* kept = keptObj->AddComponent<Image>();
    auto* fade = root->AddComponent<TransparencyPanel>();
    fade->AddGraphics();
    fade->AddGraphics();  // nothing twice
    // The shadow, the face, the hidden image and the kept one. The second AddGraphics found them
    // all listed already.
    ASSERT_EQ(fade->savedGraphics.size(), 4u) << "inactive ones included";
    // Added after the graphics were gathered, so the list is consulted when the alpha is applied.
    // It names objects, not graphics.
    fade->ignoreList.emplace_back(keptObj);

    fade->SetAlpha(1);
    EXPECT_FLOAT_EQ(shadow->color.a, 0.5f) << "never above its cap";
    EXPECT_FLOAT_EQ(face->color.a, 1);
    EXPECT_FLOAT_EQ(hidden->color.a, 1);
    EXPECT_EQ(kept->color, glm::vec4(1)) << "ignored";
    // The cap is a limit and not a factor: the shadow gets the smaller of 0.3 and 0.5, which is
    // 0.3, and not their product 0.15.
    fade->alpha(0.3f);
    EXPECT_FLOAT_EQ(shadow->color.a, 0.3f);
    EXPECT_EQ(glm::vec3(face->color), glm::vec3(1, 0, 0)) << "colour kept";

    // Driven directly, it applies on the next frame; with a gradient, the colour follows.
    fade->useColorGradient = true;
    // Blue at 0 and green at 1. A transparency of 0.5 falls midway between them, so green and blue
    // both come out at 0.5.
    fade->colorGradient.keys = {{0, {0, 0, 1}}, {1, {0, 1, 0}}};
    fade->transparency = 0.5f;
    world.runner.RunFrame();
    EXPECT_FLOAT_EQ(fade->lastTrancparency, 0.5f);
    EXPECT_NEAR(face->color.g, 0.5f, 1e-5f);
    EXPECT_NEAR(face->color.b, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(face->color.a, 0.5f);
    // From here on, changing the field alone does nothing: the frame passes and the face keeps the
    // 0.5 applied before.
    fade->SetAlwaysUpdate(false);
    fade->transparency = 0.1f;
    world.runner.RunFrame();
    EXPECT_FLOAT_EQ(face->color.a, 0.5f) << "not re-applied";
    fade->ClearGraphics();
    EXPECT_TRUE(fade->savedGraphics.empty());
}

TEST(MaskableSettings, HoldsAGraphicAndItsCap) {
    MaskableSettings empty;
    EXPECT_EQ(empty.mask.Get(), nullptr);
    // A cap of 1 limits nothing, so an entry that was never filled in does not dim its graphic.
    EXPECT_FLOAT_EQ(empty.maxTransparency, 1);
}

// ---- SpriteRotation ----

TEST_F(WidgetsTest, SpriteRotationTurnsByTheFixedStepEachFrame) {
    SceneObject* o = Child(canvas, "Spinner", {10, 10});
    o->AddComponent<SpriteRotation>()->speed = 50;
    // If the step were scaled by time, the icon would turn only a quarter as far at this setting.
    Time::SetTimeScale(0.25f);
    world.runner.RunFrames(10);
    // Put back before the checks, because the scale is global and would carry over into later
    // tests.
    Time::SetTimeScale(1);
    // Ten frames, each of them speed times the fixed step, in degrees.
    const float expected = 10 * 50 * Time::fixedDeltaTime();
    const glm::vec3 e = glm::degrees(glm::eulerAngles(o->transform().localRotation()));
    EXPECT_NEAR(e.z, expected, 1e-3f) << "whatever the time scale";
    EXPECT_NEAR(e.x, 0, 1e-4f);
}

// ---- ScrollIndication ----

TEST_F(WidgetsTest, ScrollIndicationMakesOneDotAPage) {
    struct Case {
        int pages;
        int dots;  // shown: the active one and the clones
    };
    // One page needs no clone, four need three, and zero pages still show the active dot.
    for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{0, 1}}) {
        SCOPED_TRACE(c.pages);
        SceneObject* bar = Child(canvas, "Dots", {200, 20});
        SceneObject* templ = Prefab::Make("Dot", [](SceneObject& d) { d.AddComponent<Image>(); })->Instantiate(
            &bar->transform());
        SceneObject* active = Child(bar, "Active", {20, 20});
        auto* dots = bar->AddComponent<ScrollIndication>();
        dots->disableNode = templ;
        dots->activeNode = active;
        // The template is hidden in the first frame, so that frame runs before Init makes the
        // clones.
        world.runner.RunFrame();
        EXPECT_FALSE(templ->activeSelf()) << "the template hides";
        dots->Init(c.pages);
        EXPECT_EQ(dots->numberPage, c.pages);
        int shown = 0;
        for (Transform* t : bar->transform().children()) shown += t->object().activeSelf();
        EXPECT_EQ(shown, c.dots);
        // The hidden template stays among the children: four pages give the active dot, three
        // clones and the template, five in all.
        EXPECT_EQ(bar->transform().childCount(), c.dots + 1);
        // The last page puts the active dot at the last index, which is 4 among those five
        // children.
        dots->SetActivePage(c.dots);
        EXPECT_EQ(active->transform().GetSiblingIndex(), c.dots);
        // The bar is removed, and the frame lets that take effect before the next case builds its
        // own.
        Destroy(bar);
        world.runner.RunFrame();
    }
}

// ---- CanvasHelper ----

TEST_F(WidgetsTest, WorldToUISpaceLandsWhereTheCameraSeesThePoint) {
    SceneObject* camObj = CreateObject("Main Camera");
    // The helper is handed no camera, so the tag marks this one as the main camera.
    camObj->tag = "MainCamera";
    Camera* cam = camObj->AddComponent<Camera>();
    camObj->transform().SetPosition({0, 2, -10});
    // This local hides the fixture's world for the rest of the test.
    const glm::vec3 world{1.5f, 3, 4};
    const glm::vec3 screen = cam->WorldToScreenPoint(world);
    Canvas* c = canvas->GetComponent<Canvas>();
    // The result is a world position on the canvas, not a pixel. It is therefore taken into canvas
    // space and then to the screen before it is compared with what the camera gives.
    const glm::vec3 onCanvas = CanvasHelper::WorldToUISpace(c, world);
    // Back to the screen through the canvas: the same pixel.
    const glm::vec2 local = glm::vec2(canvas->transform().InverseTransformPoint(onCanvas));
    const glm::vec2 pixel = RectOf(canvas).LocalToScreen(local);
    EXPECT_NEAR(pixel.x, screen.x, 0.01f);
    EXPECT_NEAR(pixel.y, screen.y, 0.01f);
    // Without a canvas nothing is computed, so the point comes back unchanged and can be compared
    // exactly.
    EXPECT_EQ(CanvasHelper::WorldToUISpace(nullptr, world), world) << "no canvas: the point itself";
}

}  // namespace
}  // namespace rf
