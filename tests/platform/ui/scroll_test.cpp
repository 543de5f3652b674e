// Scroll views: scripted drags move the content, stop at its edges, glide on
// after a flick, and report the normalised position.
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// On the 540x960 screen (scale 0.5) the view is 400x400 pixels, x 70..470,
// y 280..680; its content is 2400 units (1200 pixels) tall, top-aligned.
class UiScrollTest : public UiFixture {
protected:
    void SetUp() override {
        canvas = MakeCanvas();
        SceneObject* viewObject = MakeRect("Scroll", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 800});
        viewObject->AddComponent<Image>()->color = {0.1f, 0.1f, 0.1f, 1};
        view = viewObject->AddComponent<ScrollView>();
        view->horizontal = false;
        view->inertia = false;
        SceneObject* contentObject = CreateObject("Content", &viewObject->transform());
        content = contentObject->AddComponent<UiRect>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 2400};
        view->content = content;
        view->onValueChanged.AddListener([this](glm::vec2 v) { changes.push_back(v.y); });
        rider = CreateObject("Rider")->AddComponent<HoldRecorder>();
    }
    // Holds from `from` and moves `step` pixels a frame for `frames` frames, then releases.
    uint64_t Drag(glm::vec2 from, glm::vec2 step, int frames, uint64_t start = 0) {
        if (start == 0) start = runner.frame() + 2;
        for (int i = 0; i <= frames; ++i)
            runner.input().HoldFrames(start + static_cast<uint64_t>(i), start + static_cast<uint64_t>(i) + 1,
                                      from + step * static_cast<float>(i));
        return start + static_cast<uint64_t>(frames) + 1;  // the release frame
    }
    void RunPast(uint64_t frame, int extra = 2) {
        while (runner.frame() < frame + static_cast<uint64_t>(extra)) runner.RunFrame();
    }

    SceneObject* canvas = nullptr;
    ScrollView* view = nullptr;
    UiRect* content = nullptr;
    HoldRecorder* rider = nullptr;
    std::vector<float> changes;
};

TEST_F(UiScrollTest, StartsAtTheTop) {
    runner.RunFrame();
    EXPECT_NEAR(view->verticalNormalizedPosition(), 1, 1e-4f);
    EXPECT_NEAR(view->horizontalNormalizedPosition(), 0, 1e-4f);  // content as wide as the view
}

TEST_F(UiScrollTest, DragMovesTheContentWithThePointer) {
    // 300 pixels up = 600 units of the 1600 hidden below.
    RunPast(Drag({270, 400}, {0, 25}, 12));
    EXPECT_NEAR(content->anchoredPosition().y, 600, 0.01f);
    EXPECT_NEAR(view->verticalNormalizedPosition(), 1 - 600.0f / 1600, 1e-4f);
    EXPECT_FALSE(view->isDragging());
    ASSERT_FALSE(changes.empty());
    EXPECT_NEAR(changes.back(), 0.625f, 1e-4f);
    // The press was the scroll view's, not the rider's.
    EXPECT_EQ(rider->framesHeld, 0);
    // Without inertia the content rests where it was let go.
    runner.RunFrames(30);
    EXPECT_NEAR(view->verticalNormalizedPosition(), 0.625f, 1e-4f);
}

struct ClampCase {
    const char* name;
    glm::vec2 step;  // pixels a frame, for 10 frames
    float normalized;
};

TEST_F(UiScrollTest, DraggingStopsAtTheEdges) {
    const ClampCase cases[] = {
        {"far up: the bottom shows", {0, 100}, 0},
        {"down at the top: nothing moves", {0, -40}, 1},
        {"sideways: not a horizontal view", {40, 0}, 1},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetVerticalNormalizedPosition(1);
        runner.RunFrame();
        RunPast(Drag({270, 300}, c.step, 10));
        EXPECT_NEAR(view->verticalNormalizedPosition(), c.normalized, 1e-4f);
        EXPECT_NEAR(content->anchoredPosition().y, (1 - c.normalized) * 1600, 0.01f);
        EXPECT_NEAR(content->anchoredPosition().x, 0, 1e-4f);
    }
}

TEST_F(UiScrollTest, NormalisedPositionCanBeSet) {
    const float values[] = {0.5f, 0, 1, 0.25f};
    for (float v : values) {
        SCOPED_TRACE(v);
        view->SetVerticalNormalizedPosition(v);
        runner.RunFrame();
        EXPECT_NEAR(view->verticalNormalizedPosition(), v, 1e-4f);
        EXPECT_NEAR(content->anchoredPosition().y, (1 - v) * 1600, 0.01f);
    }
}

TEST_F(UiScrollTest, AFlickGlidesOnAndSlowsDown) {
    view->inertia = true;
    const uint64_t release = Drag({270, 300}, {0, 20}, 5);  // 100 px in 5 frames
    RunPast(release, 0);
    const float atRelease = view->verticalNormalizedPosition();
    EXPECT_GT(view->velocity.y, 100);
    runner.RunFrames(10);
    const float later = view->verticalNormalizedPosition();
    EXPECT_LT(later, atRelease);  // still moving up (towards the bottom of the content)
    runner.RunFrames(600);
    EXPECT_EQ(view->velocity, glm::vec2(0));
    const float rest = view->verticalNormalizedPosition();
    EXPECT_LT(rest, later);
    EXPECT_GE(rest, 0);
    runner.RunFrames(10);
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), rest);

    // A hard flick stops at the edge.
    RunPast(Drag({270, 300}, {0, 60}, 5), 300);
    EXPECT_NEAR(view->verticalNormalizedPosition(), 0, 1e-4f);
    EXPECT_EQ(view->velocity, glm::vec2(0));
}

TEST_F(UiScrollTest, ElasticContentSpringsBack) {
    view->movementType = ScrollView::MovementType::Elastic;
    const uint64_t release = Drag({270, 300}, {0, -30}, 8);  // pulled down past the top
    while (runner.frame() < release - 1) runner.RunFrame();
    EXPECT_GT(view->verticalNormalizedPosition(), 1.01f);
    EXPECT_LT(content->anchoredPosition().y, 0);
    EXPECT_GT(content->anchoredPosition().y, -480);  // less than the 480 units pulled
    runner.RunFrames(90);
    EXPECT_NEAR(view->verticalNormalizedPosition(), 1, 1e-3f);
}

TEST_F(UiScrollTest, ADragOverAButtonDoesNotClickIt) {
    int clicks = 0;
    SceneObject* row = MakeRect("Row", &content->object(), {0.5f, 1}, {0.5f, 1}, {0, -100}, {600, 200});
    row->AddComponent<Image>();
    row->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // The row is 300x100 pixels, 50 below the view's top: y 530..630.
    runner.input().TapAtFrame(3, {270, 600});
    runner.RunFrames(6);
    EXPECT_EQ(clicks, 1);
    RunPast(Drag({270, 600}, {0, 8}, 6));
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(content->anchoredPosition().y, 96, 0.01f);
    EXPECT_EQ(rider->framesHeld, 0);
}

TEST_F(UiScrollTest, ContentIsClippedToTheView) {
    SceneObject* row = MakeRect("Row", &content->object(), {0.5f, 1}, {0.5f, 1}, {0, -700}, {600, 200});
    row->AddComponent<Image>()->color = {1, 0, 0, 1};
    runner.RunFrame();
    const UiDrawCommand* red = nullptr;
    for (const UiDrawCommand& c : UiDrawList::Current().commands())
        for (const UiVertex& v : c.vertices)
            if (v.color == glm::vec4(1, 0, 0, 1)) red = &c;
    ASSERT_NE(red, nullptr);
    EXPECT_NEAR(red->clipRect.x, 70, 0.01f);
    EXPECT_NEAR(red->clipRect.y, 280, 0.01f);
    EXPECT_NEAR(red->clipRect.z, 400, 0.01f);
    EXPECT_NEAR(red->clipRect.w, 400, 0.01f);
    // Presses outside the view do not reach what is scrolled out of it.
    view->SetVerticalNormalizedPosition(1);
    row->transform().SetPosition({270, 800, 0});  // its top edge; the row spans y 700..800, above the view
    EXPECT_TRUE(PointerOverUI::IsScreenPointOverUIObject({270, 500}));
    EXPECT_FALSE(PointerOverUI::IsScreenPointOverUIObject({270, 750}));
}

}  // namespace
}  // namespace rf::test
