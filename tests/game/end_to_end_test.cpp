// Whole attempts, from the start tap to the outcome, as the sim command plays
// them: every level won with scripted holds and lost by death and by fall.
//
// The hold windows were found by playing the levels and sit inside ranges
// that give the same outcome when their ends move by a few frames.
// level_01 has no death of its own: its pads catch the rider whatever its
// spin, and a spinning rider falls into the next pad first (a fallen rider
// then dies on the ground, but the attempt was lost to the fall).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "scenes/level_scene.h"
#include "tools/level/attempt.h"

namespace rf {
namespace {

struct EndToEndCase {
    const char* name;
    const char* level;
    std::vector<HoldWindow> holds;  // seconds after the start tap
    AttemptOutcome outcome;
    int minFlips;
};

// "level_" and the level's place in the game's build list, as the publisher
// facade is told it on a first run.
std::string LevelNameOf(const char* level) {
    Engine engine;
    if (!InstallGameScenes(LevelSceneOptions::ForLevelTools())) return "";
    return GameController::LevelNameFor(engine.scenes().IndexOf(level));
}

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

class EndToEndTest : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEndTest, PlaysTheAttemptToItsOutcome) {
    const EndToEndCase& c = GetParam();
    const std::string levelName = LevelNameOf(c.level);
    ASSERT_NE(levelName, "");
    const AttemptResult r = PlayAttempt(c.level, c.holds);
    ASSERT_EQ(r.error, "");
    EXPECT_STREQ(AttemptOutcomeName(r.outcome), AttemptOutcomeName(c.outcome));
    EXPECT_GE(r.flips, c.minFlips);
    EXPECT_GT(r.frames, 60u);

    // One start and one end reported, both under the level's name; the end
    // carries the flips of the attempt.
    int started = 0, finished = 0;
    for (const auto& e : r.events) {
        if (e.kind == "OnGameStarted") {
            ++started;
            EXPECT_EQ(e.name, levelName);
        }
        if (e.kind == "OnGameFinished") {
            ++finished;
            EXPECT_EQ(e.name, levelName);
            EXPECT_EQ(e.complete, c.outcome == AttemptOutcome::Finish);
            EXPECT_EQ(e.score, r.flips);
        }
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
}

using O = AttemptOutcome;

INSTANTIATE_TEST_SUITE_P(
    Levels, EndToEndTest,
    ::testing::Values(
        // level_01: four pads to the horse.
        EndToEndCase{"Level01WonGliding", "level_01", {}, O::Finish, 0},
        EndToEndCase{"Level01WonFlipping", "level_01", {{1.0, 1.8}}, O::Finish, 1},
        EndToEndCase{"Level01LostByFall", "level_01", {{2.0, 2.8}}, O::Fall, 0},
        // level_02: a ramp between the second and third pads, a deadly block below.
        EndToEndCase{"Level02WonWithoutAFlip", "level_02", {{0.3, 0.5}}, O::Finish, 0},
        EndToEndCase{"Level02WonFlipping", "level_02", {{0.8, 1.8}}, O::Finish, 1},
        // Now that the whole body turns, where a pad meets it (and so each
        // kick's spin) depends on how far it has turned: level_02's deaths
        // come from small differences in the hold and lie scattered. This
        // window is one whose ends moved by a frame either way still die.
        EndToEndCase{"Level02LostByDeath", "level_02", {{2.85, 3.02}}, O::Death, 0},
        EndToEndCase{"Level02LostByFall", "level_02", {{2.0, 2.8}}, O::Fall, 0},
        // level_03: a catapult after the second pad.
        EndToEndCase{"Level03WonGliding", "level_03", {}, O::Finish, 0},
        EndToEndCase{"Level03WonFlipping", "level_03", {{1.2, 2.0}}, O::Finish, 1},
        EndToEndCase{"Level03LostByDeath", "level_03", {{3.2, 3.8}}, O::Death, 0},
        EndToEndCase{"Level03LostByFall", "level_03", {{2.0, 2.8}}, O::Fall, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndToEndErrorTest, AnUnknownLevelIsAnErrorNamingIt) {
    const AttemptResult r = PlayAttempt("nowhere", {});
    EXPECT_EQ(r.outcome, AttemptOutcome::Error);
    EXPECT_NE(r.error.find("\"nowhere\""), std::string::npos) << r.error;
    EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace rf
