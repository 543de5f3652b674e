// The bot and the catalogue check: it wins a small level with flips and its
// schedule replays to the same result; validate passes a good catalogue and
// fails one with a broken level, a level it cannot finish or a gold it cannot
// earn, both through the library and as `rodeoflip validate`'s exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "game/level_catalogue.h"
#include "platform/assets/data_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"
#include "tools/level/attempt.h"
#include "tools/level/bot_report.h"
#include "tools/level/level_files.h"
#include "tools/level/level_layout.h"

namespace rf {
namespace {

// A content folder of its own: small levels made with the level tools.
class BotCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "levels");
        std::filesystem::create_directories(dir / "worlds");
        SetContentDir(dir.Path());
        LevelsInfo::ForgetLoaded();
        PadLayout layout;
        layout.padCount = 3;
        level = *MakePadLevel(layout);
        std::ofstream(dir / "LevelsInfo.json") << R"({"complimentList": ["Wow!"], "worlds": ["w"]})";
    }
    void TearDown() override {
        SetContentDir({});
        LevelsInfo::ForgetLoaded();
    }
    void WriteLevel(const std::string& name, const LevelData& l) { ASSERT_TRUE(WriteLevelFile(l, dir / "levels" / (name + ".json"))); }
    void World(const std::vector<std::pair<std::string, int>>& scenes) {  // name, gold flips
        std::string text = R"({"name": "Test", "scenes": [)";
        for (size_t i = 0; i < scenes.size(); ++i) {
            text += (i ? "," : "") + std::string(R"({"sceneName": ")") + scenes[i].first +
                    R"(", "levelConditions": {"flipCountBronze": {"flipCount": 1, "needForWin": true},
                       "flipCountSerebro": {"flipCount": 2}, "flipCountGold": {"flipCount": )" +
                    std::to_string(scenes[i].second) + "}}}";
        }
        std::ofstream(dir / "worlds" / "w.json") << text + "]}";
        LevelsInfo::ForgetLoaded();
    }
    static BotOptions Quick() {
        BotOptions o;
        o.maxTries = 50;
        return o;
    }
    test::TempDir dir;
    LevelData level;
};

TEST_F(BotCatalogue, TheBotWinsASmallLevelWithFlipsAndItsScheduleReplays) {
    WriteLevel("tiny", level);
    World({{"tiny", 3}});
    const BotReport r = RunBot("tiny", Quick());
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.plain.outcome, AttemptOutcome::Finish);
    ASSERT_EQ(r.best.outcome, AttemptOutcome::Finish);
    EXPECT_TRUE(r.replayMatches);
    EXPECT_GE(r.best.flips, 3) << "three arcs hold a flip each at least";
    EXPECT_GT(r.best.flips, r.plain.flips);
    ASSERT_FALSE(r.best.holds.empty());
    for (const HoldWindow& h : r.best.holds) EXPECT_LT(h.start, h.end);

    // The schedule is plain data: played again from scratch it does the same.
    const AttemptResult again = PlayAttempt("tiny", r.best.holds);
    EXPECT_EQ(again.outcome, AttemptOutcome::Finish);
    EXPECT_EQ(again.flips, r.best.flips);
}

// Tries run ahead of their turn on spare cores count for nothing: one job
// or several find the same schedule with the same tries, on a level that
// wins and on one whose every way leads nowhere (the search's copies and
// dead ends).
TEST_F(BotCatalogue, TheSearchIsTheSameOnOneJobAndOnSeveral) {
    LevelData far = level;
    far.horse.position.x += 8;  // the last arc comes down on the ground
    WriteLevel("tiny", level);
    WriteLevel("far", far);
    World({{"tiny", 3}, {"far", 3}});
    for (const char* name : {"tiny", "far"}) {
        SCOPED_TRACE(name);
        BotOptions one = Quick();
        one.maxTries = 12;  // enough to win the small level, and for a few dead ends on the other
        BotOptions several = one;
        several.jobs = 4;
        const BotReport a = RunBot(name, one);
        const BotReport b = RunBot(name, several);
        EXPECT_GT(a.tries, 0);
        EXPECT_EQ(a.tries, b.tries);
        EXPECT_EQ(a.error, b.error);
        EXPECT_EQ(a.best.outcome, b.best.outcome);
        EXPECT_EQ(a.best.flips, b.best.flips);
        ASSERT_EQ(a.best.holds.size(), b.best.holds.size());
        for (size_t i = 0; i < a.best.holds.size(); ++i) {
            EXPECT_EQ(a.best.holds[i].start, b.best.holds[i].start);
            EXPECT_EQ(a.best.holds[i].end, b.best.holds[i].end);
        }
    }
}

TEST_F(BotCatalogue, NeedsNoEngineAndNoStoreOfItsCaller) {
    WriteLevel("tiny", level);
    World({{"tiny", 3}});
    {
        Engine engine;
        EXPECT_NE(RunBot("tiny").error.find("engine"), std::string::npos);
    }
    LogCapture log;
    EXPECT_FALSE(RunBot("nowhere").error.empty());
}

TEST_F(BotCatalogue, ValidateFailsABrokenLevelAnUnfinishableOneAndAnUnearnedGold) {
    WriteLevel("tiny", level);
    WriteLevel("greedy", level);
    LevelData far = level;
    far.horse.position.x += 8;  // the last arc comes down on the ground
    WriteLevel("far", far);
    std::ofstream(dir / "levels" / "broken.json") << R"({"pads": [{"position": [0, 3], "colour": 1, "bounces": [{}]}],
                                                        "horse": {"position": [10, 1.5]}})";
    World({{"tiny", 3}, {"greedy", 99}, {"far", 3}, {"broken", 3}});

    ValidateOptions options;
    options.jobs = 2;
    options.bot = Quick();
    int calls = 0;
    options.onLevelDone = [&](int done, int total, const LevelVerdict&) {
        ++calls;
        EXPECT_EQ(done, calls);
        EXPECT_EQ(total, 4);
    };
    LogCapture log;
    const CatalogueReport report = ValidateCatalogue(options);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(report.levels.size(), 4u);
    const LevelVerdict& tiny = report.levels[0];
    const LevelVerdict& greedy = report.levels[1];
    const LevelVerdict& farOff = report.levels[2];
    const LevelVerdict& broken = report.levels[3];
    EXPECT_EQ(tiny.level, "tiny");
    EXPECT_TRUE(tiny.ok()) << (tiny.problems.empty() ? "" : tiny.problems[0]);
    EXPECT_EQ(tiny.medals, 3);

    EXPECT_TRUE(greedy.won);
    EXPECT_FALSE(greedy.goldEarned);
    EXPECT_FALSE(greedy.ok());

    EXPECT_FALSE(farOff.won);
    EXPECT_EQ(farOff.medals, 0);
    EXPECT_FALSE(farOff.problems.empty());

    EXPECT_FALSE(broken.won);
    bool named = false;
    for (const std::string& p : broken.problems)
        named |= p.find("broken.json: /pads/0/colour: unknown field") != std::string::npos;
    EXPECT_TRUE(named);

    const std::string table = FormatCatalogueReport(report);
    for (const char* text : {"tiny", "greedy", "gold not earned", "far", "FAILED", "broken.json: /pads/0/colour",
                             "1 of 4 levels", "the catalogue FAILS"})
        EXPECT_NE(table.find(text), std::string::npos) << text << " in\n" << table;
}

// The executable: run as CI runs it, on a content folder of its own.
int RunValidate(const std::filesystem::path& content, std::string& out) {
    const std::string command = "RODEOFLIP_CONTENT_DIR='" + content.string() + "' '" RF_BINARY_DIR "/rodeoflip' validate --quiet 2>&1";
    const test::CommandRun run = test::RunCommand(command);
    out += run.output;
    return run.exitCode;
}

TEST_F(BotCatalogue, TheValidateCommandExitsNonZeroOnABrokenLevel) {
    WriteLevel("tiny", level);
    World({{"tiny", 3}});
    std::string out;
    EXPECT_EQ(RunValidate(dir.Path(), out), 0) << out;
    EXPECT_NE(out.find("1 of 1 levels won with gold"), std::string::npos) << out;

    std::ofstream(dir / "levels" / "broken.json") << R"({"pads": [], "horse": {"position": [10, 1.5]}})";
    World({{"tiny", 3}, {"broken", 3}});
    out.clear();
    EXPECT_EQ(RunValidate(dir.Path(), out), 1) << out;
    EXPECT_NE(out.find("broken.json: /pads: a level needs at least one pad"), std::string::npos) << out;
    EXPECT_NE(out.find("1 of 2 levels"), std::string::npos) << out;
}

}  // namespace
}  // namespace rf
