// A player's road through the shop, played headless from a fresh install on
// a store on disk: earn coins with a gold on the first level, buy the
// sheriff's hat with them, restart, relaunch, and find the rider wearing it.
// The run prints what it read back from the store at each step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/game_controller.h"
#include "game/player_controller.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "scenes/shop_hud.h"
#include "shop/scin.h"
#include "shop/shop_panel.h"
#include "tests/game/game_fixture.h"

namespace rf {
namespace {

std::string HatWorn() {
    PlayerController* rider = PlayerController::instance.Get();
    SceneObject* hat = rider ? rider->hat.Get() : nullptr;
    const Scin* scin = hat ? hat->GetComponent<Scin>() : nullptr;
    if (!scin) return "";
    for (const Weak<ScinElement>& w : scin->scins)
        if (const ScinElement* e = w.Get(); e && e->object().activeSelf() && e->item) return e->item->name;
    return "";
}

void Say(const std::string& line) { std::printf("[shop run] %s\n", line.c_str()); }

class ShopRunTest : public test::LevelSceneFixture {};

TEST_F(ShopRunTest, EarnBuyRestartRelaunchAndWearIt) {
    Load("level_01");
    Say("fresh install: coins " + std::to_string(Controller().coins) + ", hat worn " + HatWorn() +
        ", Merch1 \"" + KeyValueStore::GetString("Merch1") + "\"");
    EXPECT_EQ(Controller().coins, 0);

    // A gold on level_01 with the bot's holds (seconds after the tap).
    const std::vector<std::pair<double, double>> holds{{0.467, 1.933}, {2.233, 3.783}, {4.250, 5.850}, {6.133, 7.617}};
    const uint64_t tap = runner.frame() + 1;
    for (const auto& [start, end] : holds)
        runner.input().HoldFrames(tap + static_cast<uint64_t>(std::llround(start * 60)),
                                  tap + static_cast<uint64_t>(std::llround(end * 60)));
    int flipsAtFinish = -1;
    Controller().onLevelFinish.AddListener([&] { flipsAtFinish = Controller().flipCount; });
    Tap();
    // The flight, the results panel's coins and the horse's run, which restarts the level.
    runner.RunFrames(60 * 16);
    Say("after a gold on level_01: " + std::to_string(flipsAtFinish) + " flips at the finish, coins " +
        std::to_string(Controller().coins) + ", stored CollectedCoins " +
        std::to_string(KeyValueStore::GetInt("CollectedCoins")));
    EXPECT_GE(flipsAtFinish, 5);  // the gold of level_01
    ASSERT_EQ(KeyValueStore::GetInt("CollectedCoins"), 25);

    std::string why;
    ASSERT_TRUE(OpenLevelShop(1, "Hat_Sheriff", &why)) << why;
    Button& buy = *ShopPanel::instance->buyButton.Get();
    ASSERT_TRUE(buy.interactable);
    buy.Click();
    ShopPanel::instance->Disactivate();
    Say("bought Hat_Sheriff for 25: coins " + std::to_string(Controller().coins) + ", hat worn " + HatWorn() +
        ", Merch1 \"" + KeyValueStore::GetString("Merch1") + "\", Merch1IsItemOpenedHat_Sheriff " +
        std::to_string(KeyValueStore::GetInt("Merch1IsItemOpenedHat_Sheriff")));
    EXPECT_EQ(HatWorn(), "Hat_Sheriff");

    Controller().Restart();
    runner.RunFrames(5);
    Say("after a restart: coins " + std::to_string(Controller().coins) + ", hat worn " + HatWorn());
    EXPECT_EQ(HatWorn(), "Hat_Sheriff");
    EXPECT_EQ(Controller().coins, 0);

    KeyValueStore::Close();
    ASSERT_TRUE(KeyValueStore::Open(store.path()));
    Say("relaunch: store read back from disk: Merch1 \"" + KeyValueStore::GetString("Merch1") +
        "\", Merch1IsItemOpenedHat_Sheriff " + std::to_string(KeyValueStore::GetInt("Merch1IsItemOpenedHat_Sheriff")) +
        ", CollectedCoins " + std::to_string(KeyValueStore::GetInt("CollectedCoins")));
    Load("level_01");
    Say("after the relaunch: the rider wears " + HatWorn());
    EXPECT_EQ(HatWorn(), "Hat_Sheriff");
    EXPECT_EQ(KeyValueStore::GetString("Merch1"), "Hat_Sheriff");
}

}  // namespace
}  // namespace rf
