// The daily reward's day table: the coins paid on each day of a streak of
// consecutive days, from content/EverydayRewards.json. Read strictly: a bad
// or missing file logs one line "<file>: <JSON path>: <reason>" and gives no
// table.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rf {

class JsonReader;

struct EverydayRewardTable {
    static constexpr const char* kAssetName = "EverydayRewards";
    static constexpr int kMaxDays = 8;  // the window shows up to two rows of four days

    std::vector<int> dayRewards;  // coins for streak day 1, 2, ... (entry 0 is day 1)

    static void Read(JsonReader& r, EverydayRewardTable& out);
    // Reads content/EverydayRewards.json; none (with the error line) when it is bad.
    static std::optional<EverydayRewardTable> Load(std::string* error = nullptr);
};

}  // namespace rf
