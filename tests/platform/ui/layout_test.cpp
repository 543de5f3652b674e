// Rectangles: anchors, pivots, nesting, the reference-resolution scaler,
// layout groups and fitters, as the player sees them on screen.
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// Adds nothing to the fixture. Every test sets the screen size itself, since the expected
// rectangles are absolute pixels. A RectF here is the lower-left corner followed by the size, with
// y growing upwards.
class UiLayoutTest : public UiFixture {};

// How a row works out, for "top bar": the anchors span 1080x0, and adding sizeDelta (-100, 200)
// gives 980x200. The pivot (0.5, 1) sits at the middle of the top edge, (540, 1920), so the
// lower-left corner is (540 - 490, 1920 - 200) = (50, 1720).
struct AnchorCase {
    const char* name;
    // Between split anchors sizeDelta is added to the span, so a negative value is a margin; with
    // both anchors at one point it is the size itself. In "left column" the height is 1920 - 200 =
    // 1720, and x is just the position's 30, because both anchors and the pivot are at x 0.
    glm::vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    RectF screen;  // expected, pixels on a 1080x1920 screen (scale 1)
};

TEST_F(UiLayoutTest, AnchorsAndPivotsPlaceRectanglesOnScreen) {
    Input::SetScreenSize(1080, 1920);
    const AnchorCase cases[] = {
        {"stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {{0, 0}, {1080, 1920}}},
        {"stretch with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}, {{20, 30}, {1040, 1860}}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {{0, 0}, {100, 50}}},
        {"top-right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {{970, 1860}, {100, 50}}},
        {"centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {{440, 910}, {200, 100}}},
        {"centre anchor, top-left pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {10, -20}, {200, 100}, {{550, 840}, {200, 100}}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-100, 200}, {{50, 1720}, {980, 200}}},
        {"left column", {0, 0}, {0, 1}, {0, 0.5f}, {30, 0}, {120, -200}, {{30, 100}, {120, 1720}}},
    };
    SceneObject* canvas = MakeCanvas();
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rectangles of earlier cases stay on the canvas. It has no layout group, so siblings do
        // not shift one another.
        SceneObject* o = CreateObject(c.name, &canvas->transform());
        UiRect* r = o->AddComponent<UiRect>();
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->sizeDelta = c.sizeDelta;
        r->SetAnchoredPosition(c.position);
        // Read before any frame has run: screenRect has to follow from the fields just set. The
        // same check after a frame shows that the layout pass leaves the rectangle where it was.
        ExpectRectNear(r->screenRect(), c.screen);
        runner.RunFrame();
        ExpectRectNear(r->screenRect(), c.screen);
    }
}

TEST_F(UiLayoutTest, NestedRectanglesFollowTheirParents) {
    Input::SetScreenSize(1080, 1920);
    SceneObject* canvas = MakeCanvas();
    // A 400x400 panel in the middle; a badge in its top-right corner; a
    // stretched inner area with a 10-unit margin; a dot at the inner area's
    // bottom-left.
    SceneObject* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    SceneObject* badge = MakeRect("Badge", panel, {1, 1}, {1, 1}, {0, 0}, {100, 100});
    SceneObject* inner = CreateObject("Inner", &panel->transform());
    inner->AddComponent<UiRect>()->Stretch(10, 10, 10, 10);
    SceneObject* dot = MakeRect("Dot", inner, {0, 0}, {0.5f, 0.5f}, {0, 0}, {20, 20});

    runner.RunFrame();
    // The panel's centre is the screen's, (540, 960), so its corner is 200 less on each axis. The
    // badge hangs from the panel's top-right corner at (740, 1160).
    ExpectRectNear(RectOf(panel).screenRect(), {{340, 760}, {400, 400}});
    ExpectRectNear(RectOf(badge).screenRect(), {{640, 1060}, {100, 100}});
    ExpectRectNear(RectOf(inner).screenRect(), {{350, 770}, {380, 380}});
    // Centred on the inner area's corner (350, 770), the dot reaches 10 pixels outside its parent;
    // screenRect is not clipped to it.
    ExpectRectNear(RectOf(dot).screenRect(), {{340, 760}, {20, 20}});

    // Moving and resizing the panel carries everything inside along.
    RectOf(panel).SetAnchoredPosition({100, -200});
    RectOf(panel).sizeDelta = {600, 300};
    runner.RunFrame();
    // The centre moves to (640, 760). The left edge stays at 340 because the 100 moved right
    // equals half of the 200 gained in width, so the badge's x is what shows the change here.
    ExpectRectNear(RectOf(panel).screenRect(), {{340, 610}, {600, 300}});
    ExpectRectNear(RectOf(badge).screenRect(), {{840, 810}, {100, 100}});
    ExpectRectNear(RectOf(inner).screenRect(), {{350, 620}, {580, 280}});
    ExpectRectNear(RectOf(dot).screenRect(), {{340, 610}, {20, 20}});

    // A scaled parent scales its children.
    panel->transform().SetLocalScale({0.5f, 0.5f, 1});
    runner.RunFrame();
    // Scaling works about the pivot, here the centre (640, 760): 600x300 becomes 300x150 around
    // it. The badge halves as well and stays in the corner, now at (790, 835).
    ExpectRectNear(RectOf(panel).screenRect(), {{490, 685}, {300, 150}});
    ExpectRectNear(RectOf(badge).screenRect(), {{740, 785}, {50, 50}});
}

// Match 0 takes the scale from the width, 1 from the height. In the last row 2400 / 1920 = 1.25,
// so the button is 500x250 and its top lies 125 pixels below 2400, which puts its lower edge at
// 2025. Values between 0 and 1 are not covered.
struct ScalerCase {
    const char* name;
    glm::ivec2 screen;
    float match;
    float scale;  // pixels per canvas unit
    RectF button;  // a 400x200 button 100 units below the top centre
};

TEST_F(UiLayoutTest, ReferenceResolutionScalesWithTheScreen) {
    const ScalerCase cases[] = {
        {"half-size phone, match width", {540, 960}, 0, 0.5f, {{170, 810}, {200, 100}}},
        {"reference phone", {1080, 1920}, 0, 1, {{340, 1620}, {400, 200}}},
        {"tall phone, match width", {1080, 2400}, 0, 1, {{340, 2100}, {400, 200}}},
        {"tall phone, match height", {1080, 2400}, 1, 1.25f, {{290, 2025}, {500, 250}}},
    };
    // One canvas serves all cases, so each frame has to lay out again for a new screen or match.
    // The match is therefore set in every case.
    SceneObject* canvas = MakeCanvas();
    SceneObject* button = MakeRect("Button", canvas, {0.5f, 1}, {0.5f, 1}, {0, -100}, {400, 200});
    for (const ScalerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input::SetScreenSize(c.screen.x, c.screen.y);
        canvas->GetComponent<CanvasScaler>()->matchWidthOrHeight = c.match;
        runner.RunFrame();
        EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor, c.scale, 1e-4f);
        // Whatever the scale, the canvas itself covers the whole screen.
        ExpectRectNear(RectOf(canvas).screenRect(), {{0, 0}, glm::vec2(c.screen)}, 0.05f);
        ExpectRectNear(RectOf(button).screenRect(), c.button, 0.05f);
    }
}

TEST_F(UiLayoutTest, MovingTheTransformMovesTheElement) {
    Input::SetScreenSize(1080, 1920);
    SceneObject* canvas = MakeCanvas();
    SceneObject* coin = MakeRect("Coin", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
    runner.RunFrame();
    // Overlay canvases use screen pixels as world units, as a coin flying
    // to the counter expects.
    coin->transform().SetPosition({100, 200, 0});
    runner.RunFrame();
    ExpectRectNear(RectOf(coin).screenRect(), {{70, 170}, {60, 60}});
    // The move is taken back into the anchored position, measured from the anchor at the screen's
    // centre: (100 - 540, 200 - 960) = (-440, -760).
    EXPECT_NEAR(RectOf(coin).anchoredPosition().x, 100 - 540, 1e-3f);
    EXPECT_NEAR(RectOf(coin).anchoredPosition().y, 200 - 960, 1e-3f);
    // A later screen change keeps the element on its anchor.
    Input::SetScreenSize(1080, 2400);
    runner.RunFrame();
    // The anchor is now at (540, 1200), so the same offset puts the coin's centre at (100, 440).
    // Had the world position been kept instead, y would still be 170.
    ExpectRectNear(RectOf(coin).screenRect(), {{70, 410}, {60, 60}});
}

TEST_F(UiLayoutTest, CameraCanvasLiesOnAPlaneInFrontOfTheCamera) {
    Input::SetScreenSize(540, 960);
    SceneObject* camObject = CreateObject("Main Camera");
    Camera* cam = camObject->AddComponent<Camera>();
    // Away from the origin, so a canvas plane placed without regard to the camera's position would
    // fail the checks below.
    camObject->transform().SetPosition({2, 3, -10});
    SceneObject* canvas = MakeCanvas();
    Canvas* c = canvas->GetComponent<Canvas>();
    c->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    c->worldCamera = cam;
    c->planeDistance = 50;
    // At scale 0.5 the offset (-20, 40) is (-10, 20) pixels from the lower right corner, which
    // puts the pivot at (530, 20).
    SceneObject* badge = MakeRect("Badge", canvas, {1, 0}, {1, 0}, {-20, 40}, {200, 100});
    runner.RunFrame();
    // Same pixels as on an overlay...
    ExpectRectNear(RectOf(badge).screenRect(), {{430, 20}, {100, 50}}, 0.01f);
    // ...and the element sits in the world where the camera shows it.
    const glm::vec3 world = badge->transform().position();
    // The transform's position is the pivot, not the rectangle's lower-left corner, hence 530 and
    // not 430. The z is the depth from the camera and has to equal planeDistance.
    const glm::vec3 seen = cam->WorldToScreenPoint(world);
    EXPECT_NEAR(seen.x, 530, 0.05f);
    EXPECT_NEAR(seen.y, 20, 0.05f);
    EXPECT_NEAR(seen.z, 50, 1e-3f);
}

TEST_F(UiLayoutTest, HorizontalAndVerticalGroupsPlaceChildren) {
    Input::SetScreenSize(1080, 1920);
    SceneObject* canvas = MakeCanvas();
    SceneObject* row = MakeRect("Row", canvas, {0, 1}, {0, 1}, {0, 1}, {0, 0});
    RectOf(row).SetAnchoredPosition({0, 0});
    RectOf(row).sizeDelta = {600, 100};
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 10;
    // The order is left, right, top, bottom: 20 on the left and 5 at the top.
    h->padding = {20, 0, 5, 0};
    std::vector<SceneObject*> items;
    // The centre anchors and zero positions are overruled by the group; only the sizes count, as
    // it does not control them.
    for (int i = 0; i < 3; ++i) items.push_back(MakeRect("Item" + std::to_string(i), row, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}));
    // An inactive child takes no place.
    MakeRect("Hidden", row, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50})->SetActive(false);
    runner.RunFrame();
    for (int i = 0; i < 3; ++i)
        ExpectRectNear(RectOf(items[static_cast<size_t>(i)]).screenRect(), {{20.0f + 110.0f * static_cast<float>(i), 1920 - 5 - 50}, {100, 50}});

    // Centred, the block of 320 units sits in the middle of the 580 inside
    // the padding, and each item in the middle of the 95 below the top padding.
    h->childAlignment = TextAnchor::MiddleCenter;
    runner.RunFrame();
    // This also catches the hidden child, which comes last and so could not shift the others while
    // they were packed from the left. Counted in, it would make the block 430 wide and the left
    // gap 75 instead of 130.
    ExpectRectNear(RectOf(items[0]).screenRect(), {{20 + 130, 1920 - 5 - 22.5f - 50}, {100, 50}});

    // A column that controls and expands its children's widths.
    SceneObject* column = MakeRect("Column", canvas, {0, 0}, {0, 0}, {0, 0}, {300, 500});
    auto* v = column->AddComponent<VerticalLayoutGroup>();
    v->spacing = 20;
    v->padding = {10, 10, 10, 10};
    v->childControlWidth = true;
    v->childForceExpandWidth = true;
    SceneObject* a = MakeRect("A", column, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 100});
    SceneObject* b = MakeRect("B", column, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 60});
    runner.RunFrame();
    // The width is the column's 300 less 10 on either side, not the child's own 50. Heights are
    // not controlled, so they stay 100 and 60.
    ExpectRectNear(RectOf(a).screenRect(), {{10, 500 - 10 - 100}, {280, 100}});
    ExpectRectNear(RectOf(b).screenRect(), {{10, 500 - 10 - 100 - 20 - 60}, {280, 60}});
    // The sum of children, spacing and padding, 200, whatever the column's own height of 500.
    EXPECT_FLOAT_EQ(v->PreferredSize(Axis::Vertical), 10 + 100 + 20 + 60 + 10);
}

TEST_F(UiLayoutTest, GridFillsRowsFromTheCorner) {
    Input::SetScreenSize(1080, 1920);
    SceneObject* canvas = MakeCanvas();
    SceneObject* grid = MakeRect("Grid", canvas, {0, 0}, {0, 0}, {0, 0}, {500, 500});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 80};
    g->spacing = {10, 20};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    std::vector<SceneObject*> cells;
    // The 1x1 size is deliberately unlike cellSize: the grid sizes its cells itself.
    for (int i = 0; i < 7; ++i) cells.push_back(MakeRect("Cell" + std::to_string(i), grid, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1, 1}));
    runner.RunFrame();
    // Columns first, then rows: 7 cells in 3 columns need a third row, holding only cell 6.
    EXPECT_EQ(g->CellCounts(), glm::ivec2(3, 3));
    ExpectRectNear(RectOf(cells[0]).screenRect(), {{0, 500 - 80}, {100, 80}});
    ExpectRectNear(RectOf(cells[4]).screenRect(), {{110, 500 - 100 - 80}, {100, 80}});
    ExpectRectNear(RectOf(cells[6]).screenRect(), {{0, 500 - 200 - 80}, {100, 80}});
    EXPECT_FLOAT_EQ(g->PreferredSize(Axis::Vertical), 3 * 80 + 2 * 20);

    // Flexible: as many 100-unit columns as fit in 500 with 10 between them.
    g->constraint = GridLayoutGroup::Constraint::Flexible;
    runner.RunFrame();
    // Four columns take 4 * 100 + 3 * 10 = 430; a fifth would need 540. Cell 5 is thus second in
    // the second row, where cell 4 was before.
    EXPECT_EQ(g->CellCounts(), glm::ivec2(4, 2));
    ExpectRectNear(RectOf(cells[5]).screenRect(), {{110, 500 - 100 - 80}, {100, 80}});

    // From the lower right corner, centred.
    g->startCorner = GridLayoutGroup::Corner::LowerRight;
    g->childAlignment = TextAnchor::MiddleCenter;
    runner.RunFrame();
    // 4 columns take 430 of 500 (35 either side), 2 rows take 180 (160 either side).
    ExpectRectNear(RectOf(cells[0]).screenRect(), {{35 + 330, 160}, {100, 80}});
}

TEST_F(UiLayoutTest, FitterGrowsContentWithItsChildren) {
    Input::SetScreenSize(1080, 1920);
    SceneObject* canvas = MakeCanvas();
    // Too low at 10 units for its rows, so the height checked below has to come from the fitter.
    // With the pivot at the top, it grows downwards.
    SceneObject* content = MakeRect("Content", canvas, {0, 1}, {0, 1}, {0, 1}, {400, 10});
    auto* v = content->AddComponent<VerticalLayoutGroup>();
    v->spacing = 10;
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 5; ++i) MakeRect("Row" + std::to_string(i), content, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100});
    runner.RunFrame();
    EXPECT_NEAR(RectOf(content).size().y, 5 * 100 + 4 * 10, 1e-3f);
    // A layout element's preferred height wins over the rectangle's.
    SceneObject* tall = MakeRect("Tall", content, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100});
    // Needed for the preferred height to reach the child: without control over heights the group
    // leaves rectangles at their own size, as in the row and column test.
    v->childControlHeight = true;
    tall->AddComponent<LayoutElement>()->preferredHeight = 300;
    runner.RunFrame();
    EXPECT_NEAR(RectOf(tall).size().y, 300, 1e-3f);
}

}  // namespace
}  // namespace rf::test
