/*
 * Builds the day table from its JSON asset: Load has Read fill and check a local table and hands
 * it out only when LoadDataAsset succeeds, so a caller gets a whole table or none.
 */
#include "shop/everyday_reward_table.h"

#include "platform/assets/data_asset.h"

namespace rf {

void EverydayRewardTable::Read(JsonReader& r, EverydayRewardTable& out) {
    r.Required("dayRewards", out.dayRewards);
    if (out.dayRewards.empty()) r.Fail("dayRewards", "needs at least one day (a due reward is paid from it)");
    if (static_cast<int>(out.dayRewards.size()) > kMaxDays)
        r.Fail("dayRewards", "holds " + std::to_string(out.dayRewards.size()) + " days; the window shows at most " +
                                 std::to_string(kMaxDays));
    // Entries are counted from 0 in the error path, so a bad second day is reported at
    // dayRewards/1.
    for (size_t i = 0; i < out.dayRewards.size(); ++i)
        if (out.dayRewards[i] <= 0) r.Fail("dayRewards/" + std::to_string(i), "must be greater than 0");
    r.Finish();
}

std::optional<EverydayRewardTable> EverydayRewardTable::Load(std::string* error) {
    EverydayRewardTable table;
    if (!LoadDataAsset(kAssetName, [&](JsonReader& r) { Read(r, table); }, error)) return std::nullopt;
    return table;
}

}  // namespace rf
