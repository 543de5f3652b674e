// The skin shop's swipe pager: where a release snaps (the nearest page,
// halves to the even neighbour, never before the first page or beyond the
// last), a real swipe of the finger across the shop scene, the slide to the
// page and the page dots, and showing a page at once.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/shop/soft_shop_rig.h"
#include "ui/scroll_indication.h"

namespace rf {
namespace {

class SoftPagerTest : public test::SoftShopTestBase {
protected:
    // The pointer pressed at `from` and dragged by `dx` pixels over `steps`
    // frames, then released.
    void Swipe(glm::vec2 from, float dx, int steps = 20) {
        ScriptedInput& in = runner.input();
        for (int i = 0; i <= steps; ++i) {
            in.SetHeld(true, from + glm::vec2(dx * static_cast<float>(i) / static_cast<float>(steps), 0));
            runner.RunFrame();
        }
        in.SetHeld(false, from + glm::vec2(dx, 0));
        runner.RunFrame();
    }
    float PageWidth() { return pager()->root.Get()->size().x; }
    float PixelsPerUnit() {
        UiRect* r = pager()->root.Get();
        return glm::length(r->LocalToScreen({1, 0}) - r->LocalToScreen({0, 0}));
    }
    int ActiveDot() { return pager()->indic.Get()->activeNode.Get()->transform().GetSiblingIndex(); }
};

TEST(SoftPagerSnap, AReleaseSnapsToTheNearestPageWithinThePages) {
    constexpr float W = 1000;
    struct Case {
        float pageWidths;  // local x of the release, in page widths (initPos at 0)
        int index;
    };
    const Case cases[] = {
        {0, 0},
        {-0.4f, 0},
        {-0.5f, -1},   // (x + W) / W = 0.5 rounds to the even 0: page 1
        {-1.4f, -1},   // page 1
        {-1.5f, -1},   // -0.5 rounds to the even 0
        {-1.6f, -2},
        {-2.0f, -2},   // the last of three pages
        {-2.6f, -2},   // beyond the last: the last
        {-9.0f, -2},
        {0.7f, 0},     // before the first: the first
        {3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageWidths);
        EXPECT_EQ(PageShop::SnapIndex(c.pageWidths * W, W, 3), c.index);
    }
    EXPECT_EQ(PageShop::SnapIndex(-1.4f * W, W, 1), 0) << "one page: always that page";
}

TEST(SoftPagerSnap, ShowingAPageAtOnceKeepsWithinThePages) {
    struct Case {
        int page, index;
    };
    for (const Case c : {Case{0, 0}, Case{1, -1}, Case{2, -2}, Case{5, -2}, Case{-3, 0}}) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(PageShop::ForcedIndex(c.page, 3), c.index);
    }
}

TEST_F(SoftPagerTest, ASwipeOfOneAndFourTenthsPagesShowsTheSecondPage) {
    struct Case {
        float pageWidths;  // the finger's travel, in page widths (left is negative)
        int index;
    };
    for (const Case c : {Case{-1.4f, -1}, Case{-3.2f, -2}, Case{-0.3f, 0}, Case{0.8f, 0}}) {
        SCOPED_TRACE(c.pageWidths);
        KeyValueStore::DeleteAll();
        Open();
        const glm::vec3 initPos = pager()->initPos;
        EXPECT_FLOAT_EQ(initPos.x, 0) << "page 0 shows with the pager at x = 0";
        const float dx = c.pageWidths * PageWidth() * PixelsPerUnit();
        Swipe({400, 600}, dx);
        EXPECT_EQ(pager()->index, c.index);
        EXPECT_EQ(ActiveDot(), std::abs(c.index) + 1) << "the dots follow";
        RunSeconds(1);
        EXPECT_NEAR(pager()->transform().localPosition().x, initPos.x + PageWidth() * static_cast<float>(c.index),
                    0.01f)
            << "slid onto the page";
    }
}

TEST_F(SoftPagerTest, TheFingerDragsThePagerAsFarAsItMoves) {
    Open();
    ScriptedInput& in = runner.input();
    in.SetHeld(true, {400, 600});
    runner.RunFrame();
    in.SetHeld(true, {300, 600});
    runner.RunFrame();
    EXPECT_NEAR(pager()->transform().localPosition().x, -100 / PixelsPerUnit(), 0.01f);
    in.SetHeld(false, {300, 600});
    runner.RunFrame();
}

TEST_F(SoftPagerTest, APagerInVoidModeIgnoresTheFinger) {
    Open();
    pager()->SetModeVoid();
    Swipe({400, 600}, -300);
    EXPECT_EQ(pager()->index, 0);
    EXPECT_FLOAT_EQ(pager()->transform().localPosition().x, 0);
}

TEST_F(SoftPagerTest, ThePagesAreCountedAndTheDotsMadeOnce) {
    Open();
    EXPECT_EQ(pager()->buttonsContainers.size(), 3u);
    ScrollIndication* dots = pager()->indic.Get();
    EXPECT_EQ(dots->numberPage, 3);
    int shown = 0;
    for (Transform* t : dots->transform().children()) shown += t->object().activeSelf();
    EXPECT_EQ(shown, 3) << "one dot a page";
    manager()->Init(manager()->pageList);
    runner.RunFrames(2);
    EXPECT_EQ(pager()->buttonsContainers.size(), 3u) << "the pages built again replace the old ones";
    shown = 0;
    for (Transform* t : dots->transform().children()) shown += t->object().activeSelf();
    EXPECT_EQ(shown, 3) << "the dots are made the first time only";
}

}  // namespace
}  // namespace rf
