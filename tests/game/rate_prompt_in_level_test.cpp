// The level controller asks for the rate-the-game pop-up when a level whose
// build index is a multiple of 15 is won, and the player sees it over the level.
#include <gtest/gtest.h>

#include "game/game_controller.h"
#include "platform/services/device.h"
#include "platform/services/rate_prompt.h"
#include "tests/hud/hud_rigs.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

TEST(RatePromptInLevelTest, WinningEveryFifteenthSceneShowsThePrompt) {
    // Build indices: 0 "Start", 1 "Map", then Level2 .. Level16.
    std::vector<std::string> levels;
    for (int i = 2; i <= 16; ++i) levels.push_back("Level" + std::to_string(i));
    struct Case {
        const char* level;
        bool prompt;
    };
    for (const Case& c : {Case{"Level14", false}, Case{"Level15", true}, Case{"Level16", false}}) {
        SCOPED_TRACE(c.level);
        RatePopup::ResetCount();
        test::LevelWorld world(levels);
        world.content.WriteCatalogue({{{c.level, {10, false, 0}, {20, false, 0}, {30, false, 0}}}});
        world.Load(c.level);
        test::LevelRig rig = test::LevelRig::Build();
        world.runner.RunFrame();
        rig.controller->BeginGame();
        rig.controller->LevelFinish();
        world.runner.RunFrame();
        EXPECT_EQ(RatePopup::shownCount(), c.prompt ? 1 : 0);
        EXPECT_EQ(RatePrompt::Current() != nullptr, c.prompt);
    }
}

}  // namespace
}  // namespace rf
