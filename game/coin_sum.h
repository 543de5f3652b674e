// Coin balances add up without overflowing: a sum past the largest (or
// below the smallest) int stays there instead of wrapping round.
#pragma once

#include <climits>
#include <cstdint>

namespace rf {

constexpr int AddCoinsSaturating(int balance, int change) {
    const int64_t sum = int64_t{balance} + int64_t{change};
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

constexpr int SubtractCoinsSaturating(int balance, int spend) {
    const int64_t difference = int64_t{balance} - int64_t{spend};
    return difference > INT_MAX ? INT_MAX : difference < INT_MIN ? INT_MIN : static_cast<int>(difference);
}

}  // namespace rf
