// The daily reward's window as the builder lays it out on a 540 x 960 phone
// screen: every day of the table inside the window in centred rows of four,
// none over another, the collect button below them, the amounts in readable
// type; and a day table that cannot be read leaving a window with no days
// that offers nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/headless/headless.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/daily_reward_hud.h"
#include "shop/everyday_reward.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

// Builds the daily reward window from a day table given as text, with the clock held at one noon,
// then measures the window on screen. Each build writes the table and the last day played first,
// creates the controller and the window, and runs frames before anything is read. One test goes
// through tables of several sizes, clearing the objects between them; the other feeds in a table
// that is refused and checks that no coins can come of it.
const LocalDateTime kNoon{2026, 6, 10, 12, 0, 0};

class DailyRewardHudTest : public ::testing::Test {
protected:
    // The window over a bare level controller, the day before played.
    EverydayRewardController* Build(const std::string& table) {
        content.Write("EverydayRewards.json", table);
        // The last day played is 9 June, the day before the held clock, which makes a reward due.
        KeyValueStore::SetString("lastDay", kNoon.AddDays(-1).ToText());
        engine.BeginBuild();
        controller = CreateObject("GameController")->AddComponent<GameController>();
        reward = BuildDailyRewardWindow(*controller);
        engine.EndBuild();
        // The rectangles and the reward's state are read only after these frames, once start-up
        // and layout have run.
        runner.RunFrames(30);
        return reward;
    }
    void Clear() {
        // Both objects have to go before the next table is built, or two controllers and two
        // windows would stand side by side.
        Destroy(&controller->object());
        Destroy(&reward->object());
        runner.RunFrames(1);
    }
    static RectF Screen(SceneObject& o) { return RectOf(o).screenRect(); }
    static float Area(const RectF& r) { return r.width() * r.height(); }
    // Half a pixel of slack for rounding: an edge at -0.4 counts as inside a border at 0, one at
    // -0.6 does not.
    static bool Inside(const RectF& inner, const RectF& outer) {
        return inner.min.x >= outer.min.x - 0.5f && inner.min.y >= outer.min.y - 0.5f &&
               inner.max().x <= outer.max().x + 0.5f && inner.max().y <= outer.max().y + 0.5f;
    }

    // Members are built in this order and destroyed in reverse, so the store, the content folder
    // and the held clock are in place before the engine and outlive it.
    test::StoreScope store;
    test::ContentScope content;
    GameController* controller = nullptr;
    EverydayRewardController* reward = nullptr;
    LocalClockHold clock{kNoon};
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(DailyRewardHudTest, EveryDayFitsTheWindowOnAPhoneScreenInCentredRows) {
    // One, three, five, seven and eight days cover a short single row, a full row with a
    // remainder, and two full rows; 9999 tries a four-digit amount.
    const std::vector<std::string> tables = {"[10]", "[10, 20, 30]", "[10, 20, 30, 40, 50]",
                                             "[25, 40, 60, 80, 100, 150, 250]",
                                             "[25, 40, 60, 80, 100, 150, 250, 9999]"};
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        ASSERT_NE(Build("{\"dayRewards\": " + table + "}"), nullptr);
        ASSERT_EQ(reward->state(), EverydayRewardState::Offer);
        SceneObject* window = reward->everydayRewardPanel.Get();
        ASSERT_TRUE(window && window->activeInHierarchy());
        ASSERT_EQ(Input::screenWidth(), 540);
        ASSERT_EQ(Input::screenHeight(), 960);
        const RectF screen{{0, 0}, {540, 960}};
        SceneObject* box = window->FindDescendant("Window");
        const RectF boxRect = Screen(*box);
        EXPECT_TRUE(Inside(boxRect, screen));
        EXPECT_GT(boxRect.width(), 540 * 0.8f) << "the window takes most of the width";

        const size_t n = reward->rewardPanels.size();
        // One panel for each day; the loops below index both lists with the same number.
        ASSERT_EQ(n, reward->dayRewards.size());
        std::vector<RectF> days;
        for (size_t i = 0; i < n; ++i) days.push_back(Screen(reward->rewardPanels[i]->object()));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(Inside(days[i], boxRect)) << "day " << i + 1;
            // Starting at i + 1 takes each pair once, 28 pairs for eight days. Panels that merely
            // touch share no area and pass.
            for (size_t j = i + 1; j < n; ++j)
                EXPECT_EQ(Area(days[i].Intersect(days[j])), 0.0f) << "days " << i + 1 << " and " << j + 1;
            EXPECT_GE(reward->rewardPanels[i]->coinsText->fontSizeUsedForBestFit(), 40)
                << "the amount of day " << i + 1 << " in full-size type";
        }
        // Rows of four, each centred in the window.
        for (size_t row = 0; row * 4 < n; ++row) {
            const RectF& first = days[row * 4];
            // The last row may be short: with seven days, row 1 starts at index 4 and ends at
            // min(7, 8) - 1 = 6.
            const RectF& last = days[std::min(n, row * 4 + 4) - 1];
            // Midway between the centres of the first and last panels is the middle of the row,
            // however many panels it has.
            EXPECT_NEAR((first.center().x + last.center().x) / 2, boxRect.center().x, 1.0f) << "row " << row + 1;
            EXPECT_NEAR(first.center().y, last.center().y, 0.5f);
        }
        // The collect button, in the window, clear of the days.
        const RectF button = Screen(reward->getRewardButton->object());
        EXPECT_TRUE(Inside(button, boxRect));
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(Area(button.Intersect(days[i])), 0.0f) << "day " << i + 1;
        // The label shows the first day's amount: the table starting with 25 gives "COLLECT 25".
        EXPECT_EQ(reward->getRewardButton->object().FindDescendant("Label")->GetComponent<Text>()->text,
                  "COLLECT " + std::to_string(reward->dayRewards[0]));
        Clear();
    }
}

TEST_F(DailyRewardHudTest, ADayTableThatDoesNotReadLeavesAWindowWithNoDaysThatOffersNothing) {
    // Must exist before the build, which is when the table is read and the error logged.
    LogCapture log;
    // The path in the message counts from zero, so /dayRewards/1 is the 0. One bad entry refuses
    // the whole table, the valid 10 included.
    Build(R"({"dayRewards": [10, 0]})");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "EverydayRewards.json: /dayRewards/1: must be greater than 0"));
    EXPECT_TRUE(reward->rewardPanels.empty());
    EXPECT_EQ(reward->state(), EverydayRewardState::Idle) << "a due day, but nothing to pay";
    EXPECT_FALSE(reward->everydayRewardPanel->activeInHierarchy());
    EXPECT_FALSE(reward->getRewardButton->interactable);
    const int coins = GameController::instance->coins;
    // Called directly, going round the disabled button, so the reward itself has to refuse to pay.
    reward->GetReward();
    EXPECT_EQ(GameController::instance->coins, coins);
}

}  // namespace
}  // namespace rf
