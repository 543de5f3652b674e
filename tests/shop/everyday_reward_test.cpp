// The daily reward as a player meets it in a level: the window opening at the
// load of a due day with that day raised, the streak across calendar days
// (the next day, a missed day, New Year, beyond the table, a year later), a
// stored date that does not read, collecting once and only once, and the
// coins paid, flown to the counter and stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/game_controller.h"
#include "game/level_screens.h"
#include "hud/tween_coin.h"
#include "platform/animator/animator.h"
#include "platform/core/input.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "shop/everyday_reward.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

// The shipped table: 25, 40, 60, 80, 100, 150, 250.
const std::vector<int> kTable = {25, 40, 60, 80, 100, 150, 250};
const LocalDateTime kNoon{2026, 6, 10, 12, 0, 0};

// What the stored streak holds before a start; unset keys are absent.
struct Stored {
    std::optional<std::string> lastDay;
    std::optional<std::string> rewardDay;
    std::optional<int> count;
    std::optional<int> getted;
    std::optional<int> needToReset;

    void Write() const {
        if (lastDay) KeyValueStore::SetString("lastDay", *lastDay);
        if (rewardDay) KeyValueStore::SetString("rewardDay", *rewardDay);
        if (count) KeyValueStore::SetInt("rewardDayCount", *count);
        if (getted) KeyValueStore::SetInt("everyDayRewardGetted", *getted);
        if (needToReset) KeyValueStore::SetInt("needToResetReward", *needToReset);
    }
};

class EverydayRewardTest : public test::LevelSceneFixture {
protected:
    // The player opens the game at `moment` (its first level loads).
    void StartAt(const LocalDateTime& moment) {
        clock.Set(moment);
        Load("level_01");
    }
    // The app goes to the background and comes back (the controller saves).
    void LeaveAndReturn() {
        engine.FocusChanged(false);
        engine.FocusChanged(true);
    }
    EverydayRewardController& Reward() { return *EverydayRewardController::instance.Get(); }
    bool WindowOpen() {
        SceneObject* w = Reward().everydayRewardPanel.Get();
        return w && w->activeInHierarchy();
    }
    Button& CollectButton() { return *Reward().getRewardButton.Get(); }
    EverydayRewardPanel& Day(size_t i) { return *Reward().rewardPanels.at(i).Get(); }
    bool Shows(size_t day, const char* part) {
        SceneObject* o = Day(day).object().FindDescendant(part);
        return o && o->activeSelf();
    }
    bool ShowsCollected(size_t day) { return Shows(day, "Collected"); }
    bool ShowsToday(size_t day) { return Shows(day, "Today"); }
    int FlyingCoins() {
        int n = 0;
        for (SceneObject* root : engine.scenes().activeScene().roots())
            n += static_cast<int>(root->GetComponentsInChildren<TweenCoin>(true).size());
        return n;
    }

    LocalClockHold clock{kNoon};
};

std::string At(const LocalDateTime& t) { return t.ToText(); }

// Captures every line, information lines too (the tests' main keeps only
// warnings and errors).
class InfoLog : public LogCapture {
public:
    InfoLog() { Log::SetMinimumLevel(LogLevel::Info); }
    ~InfoLog() { Log::SetMinimumLevel(LogLevel::Warning); }
};

// How many times the log says a reward was given.
int Paid(const LogCapture& log) {
    int n = 0;
    for (const LogLine& line : log.Lines()) n += line.level == LogLevel::Info && line.text == "EverydayReward: Give Reward";
    return n;
}

TEST_F(EverydayRewardTest, TheWindowShowsEveryDayOfTheTableWithItsCaptionAndCoins) {
    Stored{.lastDay = At(kNoon.AddDays(-1))}.Write();
    StartAt(kNoon);
    EverydayRewardController& reward = Reward();
    EXPECT_EQ(reward.dayRewards, kTable);
    ASSERT_EQ(reward.rewardPanels.size(), kTable.size());
    ASSERT_EQ(reward.canvasGroups.size(), kTable.size());
    for (size_t i = 0; i < kTable.size(); ++i) {
        EXPECT_EQ(Day(i).dayText->text, std::to_string(i + 1) + " day");
        EXPECT_EQ(Day(i).coinsText->text, std::to_string(kTable[i]));
        EXPECT_TRUE(Day(i).object().activeInHierarchy());
        EXPECT_NE(reward.canvasGroups[i].Get(), nullptr);
    }
    EXPECT_TRUE(WindowOpen());
    EXPECT_TRUE(CollectButton().IsInteractable());
    EXPECT_EQ(CollectButton().object().FindDescendant("Label")->GetComponent<Text>()->text, "COLLECT 25");
}

// One start of the game after a stored streak: what the controller makes of it.
struct StartCase {
    const char* name;
    Stored stored;
    LocalDateTime now;
    int count;                  // currentDayEveryday after the load
    EverydayRewardState state;
    int coins;                  // the reward on offer or last due; 0 for none
    bool needToReset;
};

TEST_F(EverydayRewardTest, EachStartReadsTheStreakByCalendarDays) {
    const LocalDateTime eve{2026, 12, 31, 23, 59, 0};
    const LocalDateTime newYear{2027, 1, 1, 0, 1, 0};
    const std::vector<StartCase> cases = {
        {"a fresh install", {}, kNoon, 0, EverydayRewardState::Idle, 0, false},
        {"the day after the first start", {.lastDay = At(kNoon.AddDays(-1))}, kNoon, 1, EverydayRewardState::Offer,
         25, false},
        {"the third day in a row",
         {.lastDay = At(kNoon.AddDays(-1)), .rewardDay = At(kNoon.AddDays(-1)), .count = 2, .getted = 1},
         kNoon, 3, EverydayRewardState::Offer, 60, false},
        {"a second start the same day, collected",
         {.lastDay = At(kNoon), .rewardDay = At(kNoon), .count = 2, .getted = 1},
         {2026, 6, 10, 18, 0, 0}, 2, EverydayRewardState::Collected, 40, false},
        {"a second start the same day, not collected yet", {.lastDay = At(kNoon), .count = 2, .getted = 0},
         {2026, 6, 10, 18, 0, 0}, 2, EverydayRewardState::Offer, 40, false},
        {"a missed day after collecting",
         {.lastDay = At(kNoon.AddDays(-2)), .rewardDay = At(kNoon.AddDays(-2)), .count = 3, .getted = 1},
         kNoon, 0, EverydayRewardState::Idle, 0, false},
        {"a missed week after collecting",
         {.lastDay = At(kNoon.AddDays(-8)), .rewardDay = At(kNoon.AddDays(-8)), .count = 5, .getted = 1},
         kNoon, 0, EverydayRewardState::Idle, 0, false},
        {"a missed day with a reward left pending",
         {.lastDay = At(kNoon.AddDays(-3)), .rewardDay = At(kNoon.AddDays(-4)), .count = 2, .getted = 0},
         kNoon, 2, EverydayRewardState::Offer, 40, true},
        {"a missed day before any reward", {.lastDay = At(kNoon.AddDays(-2)), .count = 0}, kNoon, 0,
         EverydayRewardState::Idle, 0, false},
        {"a pending reward still waits the day after",
         {.lastDay = At(kNoon.AddDays(-1)), .rewardDay = At(kNoon.AddDays(-5)), .count = 2, .getted = 0,
          .needToReset = 1},
         kNoon, 2, EverydayRewardState::Offer, 40, true},
        {"31 December to 1 January",
         {.lastDay = At(eve), .rewardDay = At(eve), .count = 4, .getted = 1}, newYear, 5,
         EverydayRewardState::Offer, 100, false},
        {"day 9 of a 7-day table",
         {.lastDay = At(kNoon.AddDays(-1)), .rewardDay = At(kNoon.AddDays(-1)), .count = 8, .getted = 1},
         kNoon, 9, EverydayRewardState::Offer, 25, false},
        {"the last day of the table",
         {.lastDay = At(kNoon.AddDays(-1)), .rewardDay = At(kNoon.AddDays(-1)), .count = 6, .getted = 1},
         kNoon, 7, EverydayRewardState::Offer, 250, false},
        {"a year later on the same day of the year",
         {.lastDay = At(kNoon.AddDays(-365)), .rewardDay = At(kNoon.AddDays(-365)), .count = 3, .getted = 1},
         kNoon, 0, EverydayRewardState::Idle, 0, false},
        {"a reward day that does not read counts as never collected",
         {.lastDay = At(kNoon), .rewardDay = "10.06.2026 12:00", .count = 2, .getted = 1}, kNoon, 2,
         EverydayRewardState::Offer, 40, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore::DeleteAll();
        c.stored.Write();
        InfoLog log;
        StartAt(c.now);
        EverydayRewardController& reward = Reward();
        EXPECT_EQ(reward.currentDayEveryday, c.count);
        EXPECT_EQ(reward.state(), c.state);
        EXPECT_EQ(reward.CurrentPrizeCoins(), c.coins);
        EXPECT_EQ(reward.needToReset, c.needToReset);
        EXPECT_TRUE(log.Contains(LogLevel::Info, "EverydayReward: Current everyday day = " + std::to_string(c.count)));
        const bool offer = c.state == EverydayRewardState::Offer;
        EXPECT_EQ(WindowOpen(), offer);
        EXPECT_EQ(CollectButton().interactable, offer);
        if (c.state != EverydayRewardState::Idle) {
            EXPECT_EQ(reward.rewardGetted, c.state == EverydayRewardState::Collected);
        }
        // Days before the current one show as collected, the current one
        // carries the "TODAY" tag, and is collected once it was taken.
        for (size_t i = 0; i < reward.rewardPanels.size(); ++i) {
            const int day = static_cast<int>(i);
            const bool current = c.state != EverydayRewardState::Idle && day == reward.currentPrize;
            EXPECT_EQ(ShowsToday(i), current) << "day " << i + 1;
            EXPECT_EQ(ShowsCollected(i),
                      day < reward.currentPrize || (current && c.state == EverydayRewardState::Collected))
                << "day " << i + 1;
        }
    }
}

TEST_F(EverydayRewardTest, AStoredDateThatDoesNotReadStartsTheStreakAgainAndLosesNoCoins) {
    const char* unreadable[] = {"", "12/06/2026 12:00:00", "2026-06-09", "2026-02-30T12:00:00", "yesterday"};
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        KeyValueStore::DeleteAll();
        Stored{.lastDay = text, .rewardDay = At(kNoon.AddDays(-2)), .count = 4, .getted = 0}.Write();
        KeyValueStore::SetInt("CollectedCoins", 340);
        InfoLog log;
        StartAt(kNoon);
        EverydayRewardController& reward = Reward();
        EXPECT_EQ(reward.state(), EverydayRewardState::Idle);
        EXPECT_EQ(reward.currentDayEveryday, 0);
        EXPECT_FALSE(WindowOpen());
        EXPECT_FALSE(CollectButton().interactable);
        for (size_t i = 0; i < reward.rewardPanels.size(); ++i) EXPECT_FALSE(ShowsCollected(i) || ShowsToday(i));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"lastDay\""));
        EXPECT_FALSE(log.Contains("EverydayReward: Current everyday day"));

        reward.GetReward();  // nothing is on offer: nothing is paid
        LeaveAndReturn();
        EXPECT_EQ(Controller().coins, 340);
        EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 340);
        EXPECT_EQ(KeyValueStore::GetString("lastDay"), At(kNoon)) << "the next save writes today";
        EXPECT_EQ(KeyValueStore::GetInt("rewardDayCount", -1), 0);

        StartAt(kNoon.AddDays(1));
        EXPECT_EQ(Reward().state(), EverydayRewardState::Offer) << "the next day starts the streak again";
        EXPECT_EQ(Reward().CurrentPrizeCoins(), kTable[0]);
    }
}

TEST_F(EverydayRewardTest, CollectingPaysTheDayOnceFliesTheCoinsAndStoresThem) {
    KeyValueStore::SetInt("CollectedCoins", 100);
    Stored{.lastDay = At(kNoon.AddDays(-1)), .rewardDay = At(kNoon.AddDays(-1)), .count = 1, .getted = 1}.Write();
    StartAt(kNoon);
    ASSERT_EQ(Reward().state(), EverydayRewardState::Offer);
    ASSERT_EQ(Reward().CurrentPrizeCoins(), 40);
    ASSERT_EQ(Controller().coins, 100);

    InfoLog log;
    CollectButton().Click();
    EXPECT_EQ(Controller().coins, 140);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), 140);
    EXPECT_EQ(Reward().state(), EverydayRewardState::Collected);
    EXPECT_FALSE(CollectButton().interactable);
    EXPECT_TRUE(ShowsCollected(1));
    EXPECT_TRUE(ShowsToday(1));
    EXPECT_EQ(Paid(log), 1);
    EXPECT_GT(FlyingCoins(), 0) << "coins fly from the day to the counter";

    // A second press, or a direct call, pays nothing.
    CollectButton().Click();
    Reward().GetReward();
    EXPECT_EQ(Controller().coins, 140);
    EXPECT_EQ(Paid(log), 1);

    // The window closes a second after collecting, with its closing motion.
    Animator* anim = Reward().panelAnimator.Get();
    runner.RunFrames(55);
    EXPECT_TRUE(WindowOpen());
    runner.RunFrames(10);
    EXPECT_EQ(anim->currentStateName(), "Hide");
    runner.RunFrames(30);
    EXPECT_FALSE(WindowOpen());
    runner.RunFrames(240);
    EXPECT_EQ(FlyingCoins(), 0) << "every coin reached the counter";
    SceneObject& counter = Controller().collectedCoinsPanel->object();
    EXPECT_EQ(counter.FindDescendant("Count")->GetComponent<Text>()->text, "140");

    // Stored at once, before any focus loss: the day, the streak and the coins.
    const std::filesystem::path dir = store.path();
    KeyValueStore::Close();
    KeyValueStore::Open(dir);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), 140);
    EXPECT_EQ(KeyValueStore::GetString("rewardDay"), At(kNoon));
    EXPECT_EQ(KeyValueStore::GetString("lastDay"), At(kNoon));
    EXPECT_EQ(KeyValueStore::GetInt("rewardDayCount", 0), 2);
    EXPECT_EQ(KeyValueStore::GetInt("everyDayRewardGetted", 0), 1);
    EXPECT_EQ(KeyValueStore::GetInt("needToResetReward", -1), 0);

    // Starting again the same day offers nothing and pays nothing.
    StartAt({2026, 6, 10, 20, 0, 0});
    EXPECT_EQ(Reward().state(), EverydayRewardState::Collected);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(Controller().coins, 140);
}

TEST_F(EverydayRewardTest, TheOpenWindowTakesEveryPressUntilItsButtonIsTappedAndItCloses) {
    Stored{.lastDay = At(kNoon.AddDays(-1))}.Write();
    StartAt(kNoon);
    ASSERT_TRUE(WindowOpen());
    auto tap = [this](SceneObject& control) {
        runner.input().TapAtFrame(runner.frame() + 1, RectOf(control).screenRect().center());
        runner.RunFrames(3);
    };
    // The start control lies under the window: tapping it starts nothing,
    // and a hold on the screen is no hold of the rider.
    SceneObject& start = Controller().startJumpButton->object();
    tap(start);
    runner.RunFrames(30);
    EXPECT_FALSE(Controller().IsGameStarted());
    runner.input().SetHeld(true);
    runner.RunFrames(2);
    EXPECT_TRUE(Input::pointerCapturedByUI());
    runner.input().SetHeld(false);
    runner.RunFrames(2);

    // The collect button takes a tap: the day is paid and the day panels stop
    // taking part (their canvas groups switched off) while the window closes.
    tap(CollectButton().object());
    EXPECT_EQ(Reward().state(), EverydayRewardState::Collected);
    EXPECT_EQ(Controller().coins, kTable[0]);
    for (const Weak<CanvasGroup>& g : Reward().canvasGroups) EXPECT_FALSE(g->enabled());
    runner.RunFrames(120);
    ASSERT_FALSE(WindowOpen());

    // With the window gone the start tap starts the level.
    tap(start);
    runner.RunFrames(30);
    EXPECT_TRUE(Controller().IsGameStarted());
}

TEST_F(EverydayRewardTest, AStreakAsAPlayerPlaysItDayByDay) {
    // Each step: the day the player starts the game, whether a reward is then
    // offered and its coins, and whether the player collects it.
    struct Step {
        int day;  // days after the first start
        int offered;  // 0: nothing offered
        bool collect;
    };
    const std::vector<Step> steps = {
        {0, 0, false},    // first start: nothing yet
        {1, 25, true},    // day 1 of the streak
        {2, 40, true},    // day 2
        {3, 60, false},   // day 3 offered, left
        {5, 60, true},    // a day missed: day 3 still waits, and is collected
        {6, 25, true},    // collecting it restarted the streak: day 1 again
        {8, 0, false},    // a day missed after collecting: the streak breaks
        {9, 25, false},   // and starts again the day after
    };
    KeyValueStore::SetInt("CollectedCoins", 0);
    int coins = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("day " + std::to_string(s.day));
        StartAt(kNoon.AddDays(s.day));
        EXPECT_EQ(Reward().state() == EverydayRewardState::Offer ? Reward().CurrentPrizeCoins() : 0, s.offered);
        EXPECT_EQ(WindowOpen(), s.offered > 0);
        if (s.collect) {
            CollectButton().Click();
            coins += s.offered;
        }
        EXPECT_EQ(Controller().coins, coins);
        runner.RunFrames(120);
        LeaveAndReturn();
        if (s.day == 5) {
            EXPECT_EQ(Reward().currentDayEveryday, 0) << "collecting the pending reward restarts the streak";
            EXPECT_FALSE(Reward().needToReset);
        }
    }
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", 0), 25 + 40 + 60 + 25);
}

TEST_F(EverydayRewardTest, TheStreakIsSavedWhenTheAppQuitsAndReadBackAtTheNextStart) {
    KeyValueStore::SetInt("CollectedCoins", 70);
    Stored{.lastDay = At(kNoon.AddDays(-1))}.Write();
    StartAt(kNoon);
    ASSERT_EQ(Reward().state(), EverydayRewardState::Offer);
    engine.Quit();  // left without collecting
    const std::filesystem::path dir = store.path();
    KeyValueStore::Close();
    KeyValueStore::Open(dir);
    EXPECT_EQ(KeyValueStore::GetString("lastDay"), At(kNoon));
    EXPECT_EQ(KeyValueStore::GetInt("rewardDayCount", -1), 1);
    EXPECT_EQ(KeyValueStore::GetInt("everyDayRewardGetted", -1), 0);
    EXPECT_EQ(KeyValueStore::GetInt("needToResetReward", -1), 0);
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 70);
    EXPECT_FALSE(KeyValueStore::HasKey("rewardDay")) << "written only by collecting";

    StartAt({2026, 6, 10, 21, 0, 0});  // back the same evening: the day still waits
    EXPECT_EQ(Reward().state(), EverydayRewardState::Offer);
    EXPECT_EQ(Reward().CurrentPrizeCoins(), kTable[0]);
}

TEST_F(EverydayRewardTest, TestModeOffersItsDayAtEveryStart) {
    Stored{.lastDay = At(kNoon), .rewardDay = At(kNoon), .count = 1, .getted = 1}.Write();
    StartAt(kNoon);
    EverydayRewardController& reward = Reward();
    reward.isDebug = true;
    reward.inited = false;
    reward.Load();
    EXPECT_EQ(reward.state(), EverydayRewardState::Offer);
    EXPECT_EQ(reward.currentDayEveryday, 3);
    EXPECT_EQ(reward.CurrentPrizeCoins(), kTable[2]);
    reward.Save();
    EXPECT_EQ(KeyValueStore::GetInt("rewardDayCount", 0), 3);
}

}  // namespace
}  // namespace rf
