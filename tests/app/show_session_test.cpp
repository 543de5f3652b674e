// A new player's first two launches, as the built executable plays them on one
// data directory (tests/tools/session/scripts/show/): the first installs
// fresh, wins two levels, buys a hat, collects the next morning's daily
// reward and closes; the second launches again and checks the balance. The
// journals say what each launch did, and add up to the balance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

class ShowSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_ << " is not built"; }

    // One launch: `rodeoflip --data-dir D run --script S --now T --events E`.
    std::vector<nlohmann::json> Launch(const std::string& script, const std::string& now, const std::string& events) {
        const std::filesystem::path journal = files_.Path() / events;
        const std::string command = "'" + binary_ + "' --data-dir '" + data_.Path().string() + "' run --script '" +
                                    (scripts_ / script).string() + "' --now " + now + " --events '" +
                                    journal.string() + "' 2>&1";
        const test::CommandRun run = test::RunCommand(command);
        EXPECT_EQ(run.exitCode, 0) << script << ":\n" << run.output;
        std::vector<nlohmann::json> lines;
        std::ifstream in(journal);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    static std::vector<nlohmann::json> Of(const std::vector<nlohmann::json>& journal, const std::string& kind,
                                          const std::string& key = "") {
        std::vector<nlohmann::json> out;
        for (const auto& e : journal)
            if (e["kind"] == kind && (key.empty() || e.value("key", "") == key)) out.push_back(e);
        return out;
    }

    const std::string binary_ = RF_BINARY_DIR "/rodeoflip";
    const std::filesystem::path scripts_ =
        std::filesystem::path(RF_CONTENT_DIR).parent_path() / "tests" / "tools" / "session" / "scripts" / "show";
    test::TempDir data_, files_;
};

TEST_F(ShowSessionTest, ANewPlayersFirstTwoLaunchesAddUpToTheBalance) {
    const std::vector<nlohmann::json> first = Launch("1-first-launch.txt", "2026-12-30T20:00:00", "first.jsonl");
    ASSERT_FALSE(HasFailure());

    // Two levels won.
    std::vector<std::string> won;
    for (const auto& e : Of(first, "OnGameFinished"))
        if (e["complete"].get<bool>()) won.push_back(e["name"]);
    EXPECT_EQ(won.size(), 2u);
    // The balance moves in whole steps from nothing: the wins' medals, the
    // hat's 25 coins paid, the daily reward.
    const std::vector<nlohmann::json> coins = Of(first, "store", "CollectedCoins");
    ASSERT_FALSE(coins.empty());
    EXPECT_TRUE(coins.front()["from"].is_null());
    bool paid = false;
    for (const auto& e : coins)
        if (!e["from"].is_null() && e["from"].get<int>() - e["to"].get<int>() == 25) paid = true;
    EXPECT_TRUE(paid) << "the hat's price left the balance";
    const std::vector<nlohmann::json> opened = Of(first, "store", "Merch1IsItemOpenedHat_Sheriff");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back()["to"], 1) << "the hat bought is the player's";
    // The daily reward came the next morning, over the third level.
    const std::vector<nlohmann::json> reward = Of(first, "store", "everyDayRewardGetted");
    ASSERT_FALSE(reward.empty());
    EXPECT_EQ(reward.back()["to"], 1);
    const int balance = coins.back()["to"].get<int>();

    // The second launch: straight into the player's level, nothing asked
    // again, nothing paid again; its script checks the balance itself.
    const std::vector<nlohmann::json> second = Launch("2-relaunch.txt", "2026-12-31T09:05:00", "second.jsonl");
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> scenes;
    for (const auto& e : Of(second, "scene")) scenes.push_back(e["name"]);
    EXPECT_EQ(scenes, (std::vector<std::string>{"Start", "level_04"}));
    EXPECT_TRUE(Of(second, "store", "CollectedCoins").empty()) << "the balance was not touched";
    std::ifstream script(scripts_ / "2-relaunch.txt");
    const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("expect CollectedCoins " + std::to_string(balance) + "\n"), std::string::npos)
        << "the relaunch checks the balance the first launch left: " << balance;
}

}  // namespace
}  // namespace rf
