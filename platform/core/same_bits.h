// Whether two plain values hold the same bits: what "nothing changed" means
// for a pose or a uniform (-0 and 0 differ, a NaN equals itself), where a
// change must be seen exactly and redone work must be skipped exactly.
#pragma once

#include <cstring>

namespace rf {

template <class V>
bool SameBits(const V& a, const V& b) {
    return std::memcmp(&a, &b, sizeof(V)) == 0;
}

}  // namespace rf
