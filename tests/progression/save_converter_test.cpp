// Carrying an older save over: the old soft-currency coins become the coin
// balance only when there is none, and every old character flag opens its
// character under the shop's key, without touching the old keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/store/key_value_store.h"
#include "progression/save_converter.h"
#include "tests/hud/level_fixture.h"

namespace rf {
namespace {

TEST(SaveConverterTest, TheOldCoinsBecomeTheBalanceOnlyWhenThereIsNone) {
    struct Case {
        const char* name;
        std::optional<int> soft, collected;
        std::optional<int> expected;  // "CollectedCoins" afterwards; nullopt: still absent
    };
    const Case cases[] = {
        {"empty store", {}, {}, {}},
        {"old coins only", 250, {}, 250},
        {"old coins of 0", 0, {}, 0},
        {"a balance already there", 250, 40, 40},
        {"a balance and no old coins", {}, 40, 40},
    };
    for (const Case& c : cases) {
        test::StoreScope store;
        if (c.soft) KeyValueStore::SetInt("SoftCurrencie", *c.soft);
        if (c.collected) KeyValueStore::SetInt("CollectedCoins", *c.collected);
        SaveConverter::Convert();
        SaveConverter::Convert();  // every start runs it again; nothing changes
        EXPECT_EQ(KeyValueStore::HasKey("CollectedCoins"), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), *c.expected) << c.name;
        }
        if (c.soft) {
            EXPECT_EQ(KeyValueStore::GetInt("SoftCurrencie", -1), *c.soft) << c.name << ": old key kept";
        }
    }
}

TEST(SaveConverterTest, EachOldCharacterFlagOpensExactlyItsCharacter) {
    for (const SaveConverter::Row& row : SaveConverter::kUnlockRows) {
        test::StoreScope store;
        // Whatever the old flag held, its presence is what counts.
        KeyValueStore::SetString(row.oldKey, "anything");
        SaveConverter::Convert();
        for (const SaveConverter::Row& other : SaveConverter::kUnlockRows) {
            if (&other == &row)
                EXPECT_EQ(KeyValueStore::GetInt(other.newKey, 0), 1) << row.oldKey;
            else
                EXPECT_FALSE(KeyValueStore::HasKey(other.newKey)) << row.oldKey << " opened " << other.newKey;
        }
        EXPECT_TRUE(KeyValueStore::HasKey(row.oldKey)) << "old keys are never deleted";
    }
}

TEST(SaveConverterTest, TheKeysAreSpelledAsTheShopReadsThem) {
    // Two of the new keys differ from their old key's spelling; a slip here
    // would lose a bought character.
    test::StoreScope store;
    KeyValueStore::SetInt("govenor", 1);
    KeyValueStore::SetInt("pirate_seaman", 1);
    SaveConverter::Convert();
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Govenor_02", 0), 1);
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Pirate_Seamn_01", 0), 1);
}

TEST(SaveConverterTest, RunsOnItsFirstFrame) {
    test::LevelWorld world;
    world.Load("Start");
    KeyValueStore::SetInt("SoftCurrencie", 75);
    KeyValueStore::SetInt("skeleton_03", 1);
    world.engine.BeginBuild();
    CreateObject("SaveConverter")->AddComponent<SaveConverter>();
    world.engine.EndBuild();
    EXPECT_FALSE(KeyValueStore::HasKey("CollectedCoins")) << "nothing before the first frame";
    world.runner.RunFrame();
    EXPECT_EQ(KeyValueStore::GetInt("CollectedCoins", -1), 75);
    EXPECT_EQ(KeyValueStore::GetInt("Merch0IsItemOpenedCharacter_Skeleton_03", 0), 1);
}

}  // namespace
}  // namespace rf
