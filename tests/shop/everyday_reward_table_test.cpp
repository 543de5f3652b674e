// The daily reward's day table: the shipped file reads, and a bad one is
// refused with one error line naming the file, the field and the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "shop/everyday_reward_table.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

// No ContentScope is set up here, so Load reads the table that ships with the game. Each day has
// to pay strictly more than the one before; i = 1 compares day 2 with day 1.
TEST(EverydayRewardTableTest, TheShippedTableHasAWeekOfGrowingRewards) {
    const std::optional<EverydayRewardTable> table = EverydayRewardTable::Load();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->dayRewards.size(), 7u);
    for (size_t i = 1; i < table->dayRewards.size(); ++i)
        EXPECT_GT(table->dayRewards[i], table->dayRewards[i - 1]) << "day " << i + 1;
}

TEST(EverydayRewardTableTest, ABadTableIsRefusedNamingTheFileAndTheField) {
    struct Case {
        std::string text;
        std::string error;  // after "<file>: "
    };
    // Positions in a path count from 0, so the 0 in [10, 0, 30] is reported at /dayRewards/1. The
    // upper limit is the window's 8 days, so 9 entries are refused.
    const std::vector<Case> cases = {
        {R"({})", "/dayRewards: missing required field"},
        {R"({"dayRewards": []})", "/dayRewards: needs at least one day"},
        {R"({"dayRewards": [10, 0, 30]})", "/dayRewards/1: must be greater than 0"},
        {R"({"dayRewards": [10, -5]})", "/dayRewards/1: must be greater than 0"},
        {R"({"dayRewards": [10, 2.5]})", "/dayRewards/1: expected an integer"},
        {R"({"dayRewards": "10, 20"})", "/dayRewards: expected an array"},
        {R"({"dayRewards": [1,2,3,4,5,6,7,8,9]})", "/dayRewards: holds 9 days; the window shows at most 8"},
        {R"({"dayRewards": [10], "dayReward": [20]})", "/dayReward: unknown field"},
        {R"({"dayRewards": [10], "dayRewards": [20]})", "the key appears twice"},
        {R"({"dayRewards": [10,})", "not valid JSON"},
    };
    for (const Case& c : cases) {
        // Each row gets its own content and its own log capture, so an error line left by an
        // earlier row cannot satisfy this one.
        test::ContentScope content;
        content.Write("EverydayRewards.json", c.text);
        LogCapture log;
        std::string error;
        EXPECT_FALSE(EverydayRewardTable::Load(&error)) << c.text;
        const std::string file = DataAssetPath(EverydayRewardTable::kAssetName).string();
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the file's path.
        EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(log.Contains(LogLevel::Error, error)) << "one error line with the same text";
    }
}

TEST(EverydayRewardTableTest, AMissingTableIsAnErrorToo) {
    // The empty scope stands in front of the shipped table, so Load finds no file to open.
    test::ContentScope content;
    LogCapture log;
    std::string error;
    EXPECT_FALSE(EverydayRewardTable::Load(&error));
    EXPECT_NE(error.find("EverydayRewards.json: cannot open the file"), std::string::npos) << error;
}

}  // namespace
}  // namespace rf
