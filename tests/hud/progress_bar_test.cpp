// The flip progress bar: markers per medal, the fill after flips, the marks
// it passes, and the reset on restart.
#include <gtest/gtest.h>

#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

using test::LevelDef;

// Drives a level controller and its progress bar on a headless engine and reads the bar at chosen
// frames. Start writes the catalogue, loads the level, builds the rigs and runs one frame; the
// tests then report flips through the controller and step time forward. The catalogue has to be in
// place before that first frame, because the markers come from its medal targets. A fill lasts
// half a second, so the waits are picked to end inside it or just past it.
class ProgressBarTest : public ::testing::Test {
protected:
    // Builds the level with these medals and runs its first frame.
    void Start(const LevelDef& level) {
        world.content.WriteCatalogue({{level}});
        world.Load("Level1");
        rig = test::LevelRig::Build();
        bar = test::BarRig::Build(marker);
        rig.controller->progressBar = bar.bar;
        world.runner.RunFrame();
    }
    // One counted flip, the way the rider reports it.
    void Flip() { rig.controller->PlayerFlip(); }
    // RunSeconds(0.6) is 36 frames at 60 a second, longer than the half-second fill, so one flip's
    // fill has ended before the next flip comes.
    void FlipAndSettle(int count) {
        for (int i = 0; i < count; ++i) {
            Flip();
            world.RunSeconds(0.6);
        }
    }

    // Declared first, so it is destroyed last: the engine, store and content folder outlive the
    // rigs below.
    test::LevelWorld world;
    std::shared_ptr<Prefab> marker = test::BarRig::MarkerPrefab();
    test::LevelRig rig;
    test::BarRig bar;
};

// The largest target, 30, is the bar's full length, so one flip is worth 1/30 and the markers lie
// at 10/30, 20/30 and 30/30.
const LevelDef k102030{"Level1", {10, false, 5}, {20, false, 5}, {30, false, 20}};

TEST_F(ProgressBarTest, MarkersSitAtTheirShareOfTheLargestTarget) {
    Start(k102030);
    ASSERT_EQ(bar.bar->toggles.size(), 3u);
    EXPECT_EQ(bar.bar->maxFlipCount, 30);
    const float expected[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    const char* sprites[] = {"medal_bronze", "medal_silver", "medal_gold"};
    for (size_t i = 0; i < 3; ++i) {
        TargetToggle* m = bar.Marker(i);
        EXPECT_FLOAT_EQ(m->anchorMin.x, expected[i]);
        EXPECT_FLOAT_EQ(m->anchorMax.x, expected[i]);
        ASSERT_NE(m->plank.Get()->sprite, nullptr);
        EXPECT_EQ(m->plank.Get()->sprite->name, sprites[i]);
        EXPECT_FALSE(m->mark.Get()->activeSelf());
    }
    EXPECT_FLOAT_EQ(bar.bar->fill(), 0.0f);
    // The template goes once the markers are made.
    world.runner.RunFrame();
    EXPECT_EQ(bar.bar->toggle.Get(), nullptr);
}

TEST_F(ProgressBarTest, FirstFlipFillsToOneThirtiethInHalfASecond) {
    Start(k102030);
    Flip();
    EXPECT_TRUE(bar.bar->isFilling());
    // These 15 frames end about half way through the fill; the 18 frames further down bring the
    // total to 0.55 s, past its end at 0.5 s.
    world.RunSeconds(0.25);
    EXPECT_GT(bar.bar->fill(), 0.0f);
    EXPECT_LT(bar.bar->fill(), 1.0f / 30.0f);
    world.RunSeconds(0.3);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 1.0f / 30.0f);
    EXPECT_FALSE(bar.bar->isFilling());
    EXPECT_EQ(rig.controller->flipCount, 1);
}

TEST_F(ProgressBarTest, TenthFlipShowsTheBronzeMarkWhenTheFillReachesIt) {
    Start(k102030);
    FlipAndSettle(9);
    EXPECT_FALSE(bar.Marker(0)->mark.Get()->activeSelf());
    Flip();
    // The fill runs from 9/30 to 10/30 and is near 0.32 after these 15 frames. The mark waits for
    // the fill, although the flip count is already 10.
    world.RunSeconds(0.25);
    EXPECT_FALSE(bar.Marker(0)->mark.Get()->activeSelf()) << "the fill is still below a third";
    world.RunSeconds(0.3);
    EXPECT_TRUE(bar.Marker(0)->mark.Get()->activeSelf());
    EXPECT_FALSE(bar.Marker(1)->mark.Get()->activeSelf());
}

TEST_F(ProgressBarTest, FlipsBeyondTheLargestTargetKeepTheBarFull) {
    Start(k102030);
    FlipAndSettle(32);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 1.0f);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(bar.Marker(i)->mark.Get()->activeSelf());
}

TEST_F(ProgressBarTest, SecondQuickFlipStartsFromTheFillReached) {
    Start(k102030);
    Flip();
    world.RunSeconds(0.25);
    const float reached = bar.bar->fill();
    Flip();
    // No frame runs between the flip and this check, so the new fill takes its first step inside
    // the flip call: (1/60) / 0.5 = 1/30 of the way from the reached value to 2/30.
    EXPECT_FLOAT_EQ(bar.bar->fill(), reached + (2.0f / 30.0f - reached) * (1.0f / 60.0f) / 0.5f);
    world.RunSeconds(0.55);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 2.0f / 30.0f);
}

TEST_F(ProgressBarTest, RestartEmptiesTheBarAndHidesTheMarks) {
    Start(k102030);
    FlipAndSettle(12);
    ASSERT_TRUE(bar.Marker(0)->mark.Get()->activeSelf());
    Flip();
    // Six frames leave the thirteenth flip's fill unfinished, so the restart has a running fill to
    // drop.
    world.RunSeconds(0.1);
    rig.controller->onRestart.Invoke();
    EXPECT_FLOAT_EQ(bar.bar->fill(), 0.0f);
    EXPECT_FALSE(bar.bar->isFilling());
    EXPECT_FALSE(bar.Marker(0)->mark.Get()->activeSelf());
    EXPECT_EQ(bar.bar->toggles.size(), 3u);
    world.RunSeconds(0.6);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 0.0f) << "the dropped fill does not come back";
    // Zeroed by hand so that the next flip counts as the first and aims at 1/30; from a count of
    // 13 it would aim at 14/30.
    rig.controller->flipCount = 0;
    Flip();
    world.RunSeconds(0.6);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 1.0f / 30.0f);
}

// A medal with a target of 0 gets no marker, so the two marker fields are positions among the
// markers made, not medal numbers. The last marker has the largest target and sits at 1: in NoGold
// that is 20/20.
struct MarkerCase {
    const char* label;
    LevelDef level;
    size_t markers;
    float lastAnchor;
    int scaledMarker;  // -1: none
    int gemMarker;     // -1: none
};

// The base already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ProgressBarMarkerTest : public ProgressBarTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ProgressBarMarkerTest, MarkersShowWhatTheLevelAsks) {
    const MarkerCase& c = GetParam();
    Start(c.level);
    ASSERT_EQ(bar.bar->toggles.size(), c.markers);
    EXPECT_FLOAT_EQ(bar.Marker(c.markers - 1)->anchorMin.x, c.lastAnchor);
    for (size_t i = 0; i < c.markers; ++i) {
        TargetToggle* m = bar.Marker(i);
        // Compared as int so that -1 matches no marker.
        const bool scaled = static_cast<int>(i) == c.scaledMarker;
        EXPECT_EQ(m->needToWin.Get()->activeSelf(), scaled) << "marker " << i;
        EXPECT_FLOAT_EQ(m->transform().localScale().x, scaled ? 1.2f : 1.0f) << "marker " << i;
        EXPECT_EQ(m->gem.Get()->activeSelf(), static_cast<int>(i) == c.gemMarker) << "marker " << i;
    }
}

const MarkerCase kMarkerCases[] = {
    {"NoGold", {"Level1", {10, false, 0}, {20, false, 0}, {0, false, 0}}, 2, 1.0f, 0, -1},
    {"SilverNeeded", {"Level1", {10, false, 0}, {20, true, 0}, {30, false, 20}}, 3, 1.0f, 1, 2},
    {"BonusOnBronzeOnly", {"Level1", {10, false, 5}, {20, false, 0}, {30, false, 0}}, 3, 1.0f, 0, -1},
    // The gem index counts medals while the markers start at silver here, so
    // the silver bonus shows on the gold marker.
    {"NoBronzeGoldNeeded", {"Level1", {0, false, 0}, {20, false, 5}, {40, true, 0}}, 2, 1.0f, -1, 1},
};

// The label becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarMarkerTest, ::testing::ValuesIn(kMarkerCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProgressBarTest, LevelOutsideTheCatalogueLeavesTheBarAsItIs) {
    world.content.WriteCatalogue({{k102030}});
    // Level2 is in the build list, so the scene loads, but the catalogue written above holds only
    // Level1.
    world.Load("Level2");
    rig = test::LevelRig::Build();
    bar = test::BarRig::Build(marker);
    rig.controller->progressBar = bar.bar;
    world.runner.RunFrames(2);
    EXPECT_TRUE(bar.bar->toggles.empty());
    EXPECT_NE(bar.bar->toggle.Get(), nullptr);
    EXPECT_EQ(bar.bar->maxFlipCount, 0);
    // With no target the first flip fills the bar.
    Flip();
    world.RunSeconds(0.1);
    EXPECT_FLOAT_EQ(bar.bar->fill(), 1.0f);
}

}  // namespace
}  // namespace rf
