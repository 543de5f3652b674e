// The portable maths functions: the same bits as the table every build is
// held to, within their bound of a high-precision reference over many
// arguments, the C library's rules on zeros, infinities and NaNs, and the C
// names (which Bullet's shared library imports) leading to them process-wide.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/portable_math.h"
#include "tests/platform/core/portable_math_cases.h"

namespace rf {
namespace {

using portable_math_cases::BitsOf;
using portable_math_cases::FloatOf;

std::string Hex(float f) {
    char text[48];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(f), BitsOf(f));
    return text;
}

TEST(PortableMathTest, EveryKnownValueComesOutBitForBit) {
    int checked = 0;
    for (const portable_math_cases::KnownValue& v : portable_math_cases::kKnownValues) {
        const float got = portable_math_cases::Evaluate(v);
        EXPECT_EQ(BitsOf(got), v.result) << v.function << "(" << Hex(FloatOf(v.x)) << ", " << Hex(FloatOf(v.y))
                                         << ") gave " << Hex(got) << ", expected " << Hex(FloatOf(v.result));
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// Error of `got` against the exact value `ref`, in units in the last place of
// the float nearest `ref`.
long double UlpError(float got, long double ref) {
    const long double a = std::fabs(ref);
    int e = 0;
    std::frexp(static_cast<double>(a), &e);  // a = f 2^e, 0.5 <= f < 1
    const long double ulp = std::ldexp(1.0L, std::max(e - 24, -149));
    return std::fabs(static_cast<long double>(got) - ref) / ulp;
}

TEST(PortableMathTest, ResultsAreWithinHalfAnUlpAndAHairOfALongDoubleReference) {
    const long double bound = 0.5L + std::ldexp(1.0L, -20);
    std::mt19937 rng(20261225);
    // Arguments of two kinds: any float at all (random bits) and ones of the
    // sizes a game meets (a few units either side of zero).
    auto anyFloat = [&] {
        for (;;) {
            const float f = FloatOf(static_cast<uint32_t>(rng()));
            if (!std::isnan(f) && !std::isinf(f)) return f;
        }
    };
    auto gameFloat = [&] {
        const float unit = static_cast<float>(rng() % 1000000) / 1000000.0f;
        return std::ldexp(unit, static_cast<int>(rng() % 14) - 8) * ((rng() & 1) ? 1.0f : -1.0f);
    };
    struct Unary {
        const char* name;
        float (*f)(float);
        long double (*ref)(long double);
        float lo, hi;  // the arguments tried: those drawn, less any outside [lo, hi]; asin and acos
                       // take each drawn argument's remainder of 1
    };
    const float inf = INFINITY;
    const Unary unary[] = {
        {"sin", pmath::Sin, sinl, -inf, inf},   {"cos", pmath::Cos, cosl, -inf, inf},
        {"tan", pmath::Tan, tanl, -inf, inf},   {"asin", pmath::Asin, asinl, -1, 1},
        {"acos", pmath::Acos, acosl, -1, 1},    {"atan", pmath::Atan, atanl, -inf, inf},
        {"exp", pmath::Exp, expl, -103, 88.72f}, {"log", pmath::Log, logl, 0x1p-149f, inf},
    };
    for (const Unary& u : unary) {
        long double worst = 0;
        float worstAt = 0;
        int n = 0;
        for (int i = 0; i < 60000; ++i) {
            float x = i % 2 ? anyFloat() : gameFloat();
            if (u.hi == 1) x = std::fmod(x, 1.0f);
            if (x < u.lo || x > u.hi) continue;
            const long double err = UlpError(u.f(x), u.ref(x));
            if (err > worst) worst = err, worstAt = x;
            ++n;
        }
        EXPECT_GT(n, 20000) << u.name;
        EXPECT_LE(worst, bound) << u.name << " is " << static_cast<double>(worst) << " ulp off at " << Hex(worstAt);
    }
    struct Binary {
        const char* name;
        float (*f)(float, float);
        long double (*ref)(long double, long double);
    };
    const Binary binary[] = {{"atan2", pmath::Atan2, atan2l}, {"pow", pmath::Pow, powl}};
    for (const Binary& b : binary) {
        long double worst = 0;
        float worstX = 0, worstY = 0;
        int n = 0;
        for (int i = 0; i < 60000; ++i) {
            float x, y;
            if (std::string_view(b.name) == "atan2") {
                x = i % 2 ? anyFloat() : gameFloat();
                y = i % 2 ? anyFloat() : gameFloat();
            } else {  // bases of all sizes, exponents whose powers mostly stay finite
                x = std::ldexp(static_cast<float>(rng() % 1000000) / 1000000.0f, static_cast<int>(rng() % 40) - 20);
                y = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / static_cast<float>(1 + rng() % 300);
                if (i % 3 == 0) x = -x, y = std::round(y);
            }
            const long double ref = b.ref(x, y);
            if (std::isnan(ref) || std::fabs(ref) > 3.4e38L || std::fabs(ref) < 1e-38L) continue;
            const long double err = UlpError(b.f(x, y), ref);
            if (err > worst) worst = err, worstX = x, worstY = y;
            ++n;
        }
        EXPECT_GT(n, 15000) << b.name;  // of 60000: the rest overflow, underflow or are NaN
        EXPECT_LE(worst, bound) << b.name << " is " << static_cast<double>(worst) << " ulp off at (" << Hex(worstX)
                                << ", " << Hex(worstY) << ")";
    }
}

// The same class of result as the C library's rules give: NaN or not, the
// sign, and the value (infinite, zero or the rounded reference).
void ExpectSameKind(float got, long double ref, const std::string& what) {
    if (std::isnan(ref)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << Hex(got) << ", a NaN expected";
        return;
    }
    const float want = static_cast<float>(ref);
    EXPECT_EQ(BitsOf(got), BitsOf(want)) << what << " gave " << Hex(got) << ", expected " << Hex(want);
}

TEST(PortableMathTest, ZerosInfinitiesAndNaNsFollowTheCLibrarysRules) {
    const float inf = INFINITY, nan = NAN;
    const std::vector<float> special = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -2.0f, 3.0f, -3.0f,
                                        2.5f, -2.5f, 1e-45f, -1e30f, inf, -inf, nan};
    for (float x : special) {
        const std::string at = "(" + Hex(x) + ")";
        ExpectSameKind(pmath::Sin(x), sinl(x), "sin" + at);
        ExpectSameKind(pmath::Cos(x), cosl(x), "cos" + at);
        ExpectSameKind(pmath::Tan(x), tanl(x), "tan" + at);
        ExpectSameKind(pmath::Asin(x), asinl(x), "asin" + at);
        ExpectSameKind(pmath::Acos(x), acosl(x), "acos" + at);
        ExpectSameKind(pmath::Atan(x), atanl(x), "atan" + at);
        ExpectSameKind(pmath::Exp(x), expl(x), "exp" + at);
        ExpectSameKind(pmath::Log(x), logl(x), "log" + at);
        for (float y : special) {
            const std::string pair = "(" + Hex(x) + ", " + Hex(y) + ")";
            ExpectSameKind(pmath::Atan2(x, y), atan2l(x, y), "atan2" + pair);
            ExpectSameKind(pmath::Pow(x, y), powl(x, y), "pow" + pair);
        }
    }
    // A NaN comes back as itself, quieted; an invalid argument as the positive quiet NaN.
    EXPECT_EQ(BitsOf(pmath::Sin(FloatOf(0xffc01234u))), 0xffc01234u);
    EXPECT_EQ(BitsOf(pmath::Pow(FloatOf(0x7f800001u), 2.0f)), 0x7fc00001u);
    EXPECT_EQ(BitsOf(pmath::Log(-1.0f)), 0x7fc00000u);
    EXPECT_EQ(BitsOf(pmath::Acos(2.0f)), 0x7fc00000u);
}

// Exponents a compiler may rewrite as exact operations give those
// operations' results bit for bit, so a rewritten call agrees with one that
// reaches Pow.
TEST(PortableMathTest, PowOfTwoMinusOneAndAHalfIsTheExactOperation) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const float x = std::ldexp(static_cast<float>(rng() % 16777216) + 1.0f, static_cast<int>(rng() % 60) - 40);
        EXPECT_EQ(BitsOf(pmath::Pow(x, 2.0f)), BitsOf(x * x)) << Hex(x);
        EXPECT_EQ(BitsOf(pmath::Pow(-x, 2.0f)), BitsOf(x * x)) << Hex(x);
        EXPECT_EQ(BitsOf(pmath::Pow(x, -1.0f)), BitsOf(1.0f / x)) << Hex(x);
        EXPECT_EQ(BitsOf(pmath::Pow(x, 0.5f)), BitsOf(std::sqrt(x))) << Hex(x);
    }
}

// The engine defines the C library's float functions as the portable ones:
// calls through those names (the game's, glm's, and those of Bullet's shared
// library, which the dynamic linker binds to the first definition in the
// process, the executable's) give the same bits.
TEST(PortableMathTest, TheCNamesLeadToThePortableFunctionsProcessWide) {
    using Unary = float (*)(float);
    using Binary = float (*)(float, float);
    // volatile: the compiler must call through the pointers, not fold the calls.
    Unary volatile names[] = {sinf, cosf, tanf, asinf, acosf, atanf, expf, logf};
    const Unary portable[] = {pmath::Sin, pmath::Cos, pmath::Tan, pmath::Asin, pmath::Acos, pmath::Atan, pmath::Exp, pmath::Log};
    const char* symbols[] = {"sinf", "cosf", "tanf", "asinf", "acosf", "atanf", "expf", "logf"};
    Binary volatile atan2Name = atan2f;
    Binary volatile powName = powf;
    void (*volatile sincosName)(float, float*, float*) = sincosf;
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const float x = std::ldexp(static_cast<float>(rng() % 2000000) / 1000000.0f - 1.0f, static_cast<int>(rng() % 10) - 3);
        const float y = static_cast<float>(rng() % 2000) / 100.0f - 10.0f;
        for (size_t f = 0; f < std::size(portable); ++f)
            EXPECT_EQ(BitsOf(names[f](x)), BitsOf(portable[f](x))) << symbols[f] << "(" << Hex(x) << ")";
        EXPECT_EQ(BitsOf(atan2Name(y, x)), BitsOf(pmath::Atan2(y, x)));
        EXPECT_EQ(BitsOf(powName(std::fabs(x), y)), BitsOf(pmath::Pow(std::fabs(x), y)));
        float s = 0, c = 0, ps = 0, pc = 0;
        sincosName(x, &s, &c);
        pmath::SinCos(x, &ps, &pc);
        EXPECT_EQ(BitsOf(s), BitsOf(ps));
        EXPECT_EQ(BitsOf(c), BitsOf(pc));
    }
    // What every shared library of the process is bound to: the same functions.
    for (size_t f = 0; f < std::size(portable); ++f)
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbols[f]), reinterpret_cast<void*>(names[f])) << symbols[f];
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "atan2f"), reinterpret_cast<void*>(atan2Name));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "powf"), reinterpret_cast<void*>(powName));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "sincosf"), reinterpret_cast<void*>(sincosName));
}

}  // namespace
}  // namespace rf
