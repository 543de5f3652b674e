// The shipped catalogue: thirty levels in three worlds, each level loads, its
// arcs come down on their targets and its route reaches the horse; each
// world brings its own pieces and colours, and the medals rise.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "game/level_data.h"
#include "tools/level/level_checks.h"
#include "tools/level/level_solver.h"

namespace rf {
namespace {

// Sets an empty content folder before loading, so that one set earlier in the process is not the
// one read. A failed load is reported with EXPECT, because ASSERT cannot be used in a function
// that returns a value; callers therefore check for null themselves.
std::shared_ptr<LevelsInfo> Shipped() {
    SetContentDir({});
    std::string error;
    auto info = LevelsInfo::Load(&error);
    EXPECT_NE(info, nullptr) << error;
    return info;
}

// Runs while gtest registers the parameterised tests, before any test body. A failed load gives an
// empty list, and null scenes are left out.
std::vector<std::string> ShippedNames() {
    std::vector<std::string> names;
    if (const auto info = Shipped())
        for (const auto& s : info->AllScenes())
            if (!s.IsNull()) names.push_back(s.sceneName);
    return names;
}

TEST(ShippedCatalogue, ThreeWorldsOfTenLevelsWithTheirOwnColours) {
    const auto info = Shipped();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->worlds.size(), 3u);
    const std::vector<std::string> names{"Prairie", "Canyon", "Mesa"};
    std::set<std::vector<float>> colours;
    for (size_t w = 0; w < 3; ++w) {
        const WorldScriptable& world = info->worlds[w];
        EXPECT_EQ(world.name, names[w]);
        EXPECT_EQ(world.scenes.size(), 10u) << world.name;
        ASSERT_FALSE(world.sceneryColors.empty()) << world.name;
        // The colours are flattened to floats because vectors of floats can be ordered in a
        // std::set, while glm::vec3 has no operator<. Worlds may share single colours; what must
        // differ is the whole sequence.
        std::vector<float> flat;
        for (const glm::vec3& c : world.sceneryColors) flat.insert(flat.end(), {c.r, c.g, c.b});
        colours.insert(flat);
    }
    EXPECT_EQ(colours.size(), 3u) << "every world has its own scenery colours";
    // The first levels stay where the game's flow expects them.
    EXPECT_EQ(info->GetSceneIndex("level_01"), 0);
    EXPECT_EQ(info->WorldOfCatalogueIndex(info->GetSceneIndex("level_02")), 0);
    // Level numbers do not follow the worlds: level_03 belongs to the second one.
    EXPECT_EQ(info->WorldOfCatalogueIndex(info->GetSceneIndex("level_03")), 1);
    EXPECT_GE(info->complimentList.size(), 8u);
}

TEST(ShippedCatalogue, MedalsRiseAndOneOfThemPassesTheLevel) {
    const auto info = Shipped();
    ASSERT_NE(info, nullptr);
    for (const auto& scene : info->AllScenes()) {
        // The entries run from the lowest medal to gold. Flip counts must rise strictly from above
        // zero: 1, 2, 3 passes and 1, 1, 3 does not. Whether the middle medal is needed for the
        // win is left open.
        const auto m = scene.levelConditions.WinConditions();
        EXPECT_GT(m[0].flipCount, 0) << scene.sceneName;
        EXPECT_LT(m[0].flipCount, m[1].flipCount) << scene.sceneName;
        EXPECT_LT(m[1].flipCount, m[2].flipCount) << scene.sceneName;
        EXPECT_TRUE(m[0].needForWin) << scene.sceneName << ": some medal must unlock the next level";
        EXPECT_FALSE(m[2].needForWin) << scene.sceneName << ": gold is the extra, not the way on";
    }
    EXPECT_TRUE(CheckCatalogue().empty());
}

// Gold asks more as the worlds go on: the hardest level of a world asks
// more than the easiest level of the world after it... at least on average.
TEST(ShippedCatalogue, LaterWorldsAskForMoreFlipsOnAverage) {
    const auto info = Shipped();
    ASSERT_NE(info, nullptr);
    std::vector<double> mean;
    for (const WorldScriptable& w : info->worlds) {
        double sum = 0;
        for (const auto& s : w.scenes) sum += s.levelConditions.flipCountGold.flipCount;
        // Only the means are compared, so a single later level may ask less than an earlier one. A
        // world without scenes gives 0.0 / 0.0, a NaN, which fails the comparisons below.
        mean.push_back(sum / static_cast<double>(w.scenes.size()));
    }
    ASSERT_EQ(mean.size(), 3u);
    EXPECT_LT(mean[0], mean[1]);
    EXPECT_LT(mean[1], mean[2]);
}

TEST(ShippedCatalogue, EachWorldBringsItsPieces) {
    const auto info = Shipped();
    ASSERT_NE(info, nullptr);
    int catapultLevels = 0;
    for (size_t w = 0; w < info->worlds.size(); ++w) {
        for (const auto& scene : info->worlds[w].scenes) {
            const std::optional<LevelData> level = LoadLevelData(scene.sceneName);
            ASSERT_TRUE(level) << scene.sceneName;
            bool multiBounce = false;
            // One pad with two or more bounces is enough to mark the level.
            for (const LevelData::Pad& p : level->pads) multiBounce |= p.bounces.size() > 1;
            // The first three levels predate the worlds' rules: level_02 shows a
            // ramp early and level_03 a catapult.
            if (scene.sceneName <= "level_03") continue;
            // The name check above compares text, which matches number order only while the
            // numbers are zero-padded: level_10 sorts after level_03.
            if (w == 0) {
                EXPECT_TRUE(level->ramps.empty() && level->catapults.empty() && level->touchableBoxes.empty())
                    << scene.sceneName << ": the first world has pads only";
                EXPECT_FALSE(multiBounce) << scene.sceneName;
            } else if (w == 1) {
                // Either piece satisfies the second world: a pad that bounces more than once, or a
                // ramp.
                EXPECT_TRUE(multiBounce || !level->ramps.empty()) << scene.sceneName;
                EXPECT_TRUE(level->catapults.empty()) << scene.sceneName;
            } else {
                EXPECT_FALSE(level->touchableBoxes.empty()) << scene.sceneName << ": the third world has obstacles";
                catapultLevels += level->catapults.empty() ? 0 : 1;
            }
        }
    }
    // Counted in the third world alone, and without the skipped early levels. With ten levels
    // there, up to two may do without a catapult.
    EXPECT_GE(catapultLevels, 8);
}

class ShippedLevel : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLevel, LoadsAndEveryArcLandsOnItsTarget) {
    std::string error;
    const std::optional<LevelData> level = LoadLevelData(GetParam(), &error);
    ASSERT_TRUE(level) << error;
    const std::vector<ArcCheck> checks = CheckArcs(*level);
    // With no arcs the loop below would pass without checking anything.
    ASSERT_FALSE(checks.empty());
    for (const ArcCheck& c : checks) EXPECT_TRUE(c.landed) << c.problem;
    // Each problem becomes its own failure, so one run shows the full list for the level.
    for (const std::string& p : CheckLevel(*level)) ADD_FAILURE() << p;
}

TEST_P(ShippedLevel, TheRouteUsesEveryLaunchAndEndsOnTheHorse) {
    const std::optional<LevelData> level = LoadLevelData(GetParam());
    ASSERT_TRUE(level);
    const Route route = TraceRoute(*level);
    EXPECT_TRUE(route.reachesHorse);
    EXPECT_TRUE(route.problems.empty());
    // A route can reach the horse and still pass some launch by; matching the number of arcs rules
    // that out.
    EXPECT_EQ(route.steps.size(), ArcsOf(*level).size());
    // back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(route.steps.empty());
    EXPECT_EQ(route.steps.back().to.kind, ArcTarget::Kind::Horse);
}

// The level name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores; gtest rejects others.
INSTANTIATE_TEST_SUITE_P(Catalogue, ShippedLevel, ::testing::ValuesIn(ShippedNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace rf
