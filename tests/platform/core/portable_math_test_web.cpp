// The web build's check of the portable maths functions, run under node
// (tools/web/cross-build-check): every known value of the table the native
// test holds them to, bit for bit. Prints each mismatch and a summary line;
// exits 1 when a value differs.
#include <cstdio>

#include "tests/platform/core/portable_math_cases.h"

int main() {
    using namespace rf::portable_math_cases;
    int total = 0, differ = 0;
    for (const KnownValue& v : kKnownValues) {
        const uint32_t got = BitsOf(Evaluate(v));
        ++total;
        if (got == v.result) continue;
        ++differ;
        std::printf("%s(0x%08x, 0x%08x): 0x%08x, expected 0x%08x\n", v.function, v.x, v.y, got, v.result);
    }
    std::printf("%d of %d known maths values the same on the web build\n", total - differ, total);
    return differ ? 1 : 0;
}
