// The soft currency's balance adds and spends without overflowing, and is
// stored as it is held.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/store/key_value_store.h"
#include "shop/soft_manager.h"
#include "tests/support/temp_dir.h"

namespace rf {
namespace {

// Each case sets a balance, applies one add or spend, then compares both the held balance and the
// stored one with the clamped result.
TEST(SoftManagerTest, TheBalanceSaturatesInsteadOfOverflowing) {
    test::TempDir dir;
    ASSERT_TRUE(KeyValueStore::Open(dir.Path()));
    // Spending INT_MIN from INT_MIN + 3 must give exactly 3, so the change cannot simply be
    // negated as an int: -INT_MIN does not fit. From 0 the same spend would reach INT_MAX + 1 and
    // stops at INT_MAX.
    const struct {
        int balance, change, sum;
        bool spend;
    } cases[] = {
        {INT_MAX - 5, 10, INT_MAX, false}, {INT_MAX, INT_MAX, INT_MAX, false}, {INT_MIN + 1, 10, INT_MIN, true},
        {INT_MIN + 3, INT_MIN, 3, true},   {0, INT_MIN, INT_MAX, true},        {100, 25, 125, false},
        {100, 30, 70, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + (c.spend ? " - " : " + ") + std::to_string(c.change));
        SoftManager::SetSoftValue(c.balance);
        if (c.spend)
            SoftManager::loseSoftValue(c.change);
        else
            SoftManager::AddSoftValue(c.change);
        EXPECT_EQ(SoftManager::GetSoftValue(), c.sum);
        EXPECT_EQ(KeyValueStore::GetInt(SoftManager::kKey), c.sum);
    }
    KeyValueStore::Close();
}

}  // namespace
}  // namespace rf
