// The portable maths functions (portable_math.h) and the C library names
// that lead to them.
//
// How: a float argument is exact in double. The argument is reduced with
// exact or near-exact steps (Cody-Waite against pi/2 split in three parts for
// moderate angles, Payne-Hanek against the bits of 2/pi beyond, ln 2 split in
// two for exp and log), a Taylor series of the reduced argument is summed in
// double to about 2^-53 relative, and the double is rounded to float once.
// Every step is a single IEEE operation on doubles or integers, so every
// compiler and machine that rounds doubles to nearest without fusing
// (-ffp-contract=off, which both builds use) gets the same bits.
//
// The C names: Bullet's sources call sinf, cosf, atan2f, asinf, acosf and
// powf through btSin and the like (and GCC merges sinf and cosf of one angle
// into sincosf), and glm's quaternion code calls sinf, cosf and acosf. This
// file defines those names (and the rest of the float family the game might
// reach) as the portable functions:
//   - natively, Bullet is the system's shared library. A function the
//     executable defines comes first in the dynamic linker's search, and the
//     static linker exports it because the shared libraries import it, so the
//     executable's sinf serves Bullet's calls as well as the game's;
//     `nm -D build/release/rodeoflip | grep sinf` shows it exported.
//   - in the web build Bullet and the C library are static archives; this
//     object comes in for the engine's own calls, and its definitions settle
//     the names before the C library's archive is searched.
// So this file must not include <cmath> or <math.h>, whose declarations of
// these names carry the C library's own attributes; sqrt is the compiler's
// built-in (a single correctly rounded instruction on every target).
#include "platform/core/portable_math.h"

#include <bit>
#include <cstdint>

namespace rf::pmath {
namespace {

// ---- bits and constants ---------------------------------------------------------------

uint32_t BitsOf(float x) { return std::bit_cast<uint32_t>(x); }
float FloatOf(uint32_t u) { return std::bit_cast<float>(u); }
uint64_t BitsOf(double x) { return std::bit_cast<uint64_t>(x); }
double DoubleOf(uint64_t u) { return std::bit_cast<double>(u); }

// NaNs are handled by their bits, before any arithmetic: the WebAssembly
// machine may change a NaN's sign or payload in an operation, x86 does not.
bool IsNaN(float x) { return (BitsOf(x) & 0x7fffffffu) > 0x7f800000u; }
bool IsInf(float x) { return (BitsOf(x) & 0x7fffffffu) == 0x7f800000u; }
bool SignBit(float x) { return (BitsOf(x) >> 31) != 0; }
float Quieted(float nan) { return FloatOf(BitsOf(nan) | 0x00400000u); }
float Invalid() { return FloatOf(0x7fc00000u); }
float Infinity(bool negative) { return FloatOf(negative ? 0xff800000u : 0x7f800000u); }
float Zero(bool negative) { return FloatOf(negative ? 0x80000000u : 0u); }

// 2^k, exactly, for -1022 <= k <= 1023.
double Pow2(int k) { return DoubleOf(static_cast<uint64_t>(k + 1023) << 52); }

double Sqrt(double x) { return __builtin_sqrt(x); }
double Abs(double x) { return x < 0 ? -x : x; }

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double kInvPio2 = 0x1.45f306dc9c883p-1;
// pi/2 = kPio2a + kPio2b + kPio2c: the first two have at most 32 significant
// bits, so n * kPio2a and n * kPio2b are exact for n < 2^21.
constexpr double kPio2a = 0x1.921fb544p+0;
constexpr double kPio2b = 0x1.0b4611a6p-34;
constexpr double kPio2c = 0x1.3198a2e037073p-69;
// ln 2 = kLn2a + kLn2b, kLn2a with 32 significant bits.
constexpr double kLn2a = 0x1.62e42feep-1;
constexpr double kLn2b = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kTanPio8 = 0x1.a827999fcef32p-2;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// The binary digits of 2/pi after the point, 32 to a word, behind one word
// of zeros (the digits "before the point" that a small exponent reaches).
constexpr uint32_t kTwoOverPi[] = {0x00000000, 0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599,
                                   0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0};

// ---- the series -------------------------------------------------------------------------

// sin r and cos r for |r| <= pi/4 (a little beyond is fine): Taylor series to
// r^17 and r^18, whose first left-out terms are below 2^-60 of the sum.
double SinSeries(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6 +
        z * (1.0 / 120 +
             z * (-1.0 / 5040 +
                  z * (1.0 / 362880 +
                       z * (-1.0 / 39916800 +
                            z * (1.0 / 6227020800.0 +
                                 z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
    return r + r * z * p;
}
double CosSeries(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 2 +
        z * (1.0 / 24 +
             z * (-1.0 / 720 +
                  z * (1.0 / 40320 +
                       z * (-1.0 / 3628800 +
                            z * (1.0 / 479001600 +
                                 z * (-1.0 / 87178291200.0 +
                                      z * (1.0 / 20922789888000.0 + z * (-1.0 / 6402373705728000.0))))))));
    return 1.0 + z * p;
}

// atan t for 0 <= t <= 1: to |t| <= tan(pi/8) by atan t = pi/4 + atan((t-1)/(t+1)),
// halved once (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))), then the series to u^23.
double AtanSeries(double t) {
    double base = 0;
    if (t > kTanPio8) {
        t = (t - 1) / (t + 1);
        base = kPio4;
    }
    const double u = t / (1 + Sqrt(1 + t * t));
    const double z = u * u;
    const double p =
        -1.0 / 3 +
        z * (1.0 / 5 +
             z * (-1.0 / 7 +
                  z * (1.0 / 9 +
                       z * (-1.0 / 11 +
                            z * (1.0 / 13 +
                                 z * (-1.0 / 15 +
                                      z * (1.0 / 17 + z * (-1.0 / 19 + z * (1.0 / 21 + z * (-1.0 / 23))))))))));
    return base + 2 * (u + u * z * p);
}

// atan2 for finite y and x, not both zero (a zero y is the caller's).
double Atan2Double(double y, double x) {
    const double ay = Abs(y), ax = Abs(x);
    double a = ay <= ax ? AtanSeries(ay / ax) : kPio2 - AtanSeries(ax / ay);
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

// e^t for -200 <= t <= 200: t = k ln 2 + r, |r| <= ln 2 / 2 (the first step
// exact: k * kLn2a is exact and t lies within a factor of two of it), then the
// series of e^r to r^13 and the exact scaling by 2^k.
double ExpDouble(double t) {
    const int k = static_cast<int>(t * kInvLn2 + (t < 0 ? -0.5 : 0.5));
    const double kd = k;
    const double r = (t - kd * kLn2a) - kd * kLn2b;
    const double p =
        1 + r * (1 + r * (1.0 / 2 +
                          r * (1.0 / 6 +
                               r * (1.0 / 24 +
                                    r * (1.0 / 120 +
                                         r * (1.0 / 720 +
                                              r * (1.0 / 5040 +
                                                   r * (1.0 / 40320 +
                                                        r * (1.0 / 362880 +
                                                             r * (1.0 / 3628800 +
                                                                  r * (1.0 / 39916800 +
                                                                       r * (1.0 / 479001600 +
                                                                            r * (1.0 / 6227020800.0)))))))))))));
    return p * Pow2(k);
}

// ln x for a normal positive double x: x = 2^e m, sqrt(1/2) <= m < sqrt(2),
// ln m = 2 atanh s with s = (m - 1) / (m + 1) (both exact), the series to s^23.
double LogDouble(double x) {
    const uint64_t u = BitsOf(x);
    int e = static_cast<int>((u >> 52) & 0x7ff) - 1023;
    double m = DoubleOf((u & 0x000fffffffffffffull) | (uint64_t{1023} << 52));
    if (m > kSqrt2) {
        m *= 0.5;
        e += 1;
    }
    const double s = (m - 1) / (m + 1);
    const double z = s * s;
    const double p =
        1.0 / 3 +
        z * (1.0 / 5 +
             z * (1.0 / 7 +
                  z * (1.0 / 9 +
                       z * (1.0 / 11 +
                            z * (1.0 / 13 +
                                 z * (1.0 / 15 + z * (1.0 / 17 + z * (1.0 / 19 + z * (1.0 / 21 + z * (1.0 / 23))))))))));
    const double logm = 2 * s + 2 * s * z * p;
    const double ed = e;
    return ed * kLn2a + (ed * kLn2b + logm);
}

// ---- reducing an angle ---------------------------------------------------------------

// For a finite float a >= 0: r and q with a = r + q pi/2 (mod 2 pi), |r| <= pi/4
// (a hair beyond when a is within rounding of an odd multiple of pi/4), q in 0..3.
double Reduce(float a, int* quadrant) {
    if (a < 0x1p20f) {
        // Cody-Waite: n < 2^20, so n times each of the first two parts is
        // exact, and so is a less the first (both are multiples of 2^-31,
        // less than 1 apart): only the small last steps round.
        const double x = a;
        const int64_t n = static_cast<int64_t>(x * kInvPio2 + 0.5);
        const double nd = static_cast<double>(n);
        *quadrant = static_cast<int>(n & 3);
        return ((x - nd * kPio2a) - nd * kPio2b) - nd * kPio2c;
    }
    // Payne-Hanek: a = m 2^e with m a 24-bit integer, and a * 2/pi mod 4 is
    // m times 128 digits of 2/pi starting at digit e - 1 (earlier digits add
    // multiples of 4; later ones less than 2^-100), read in fixed point.
    const uint32_t bits = BitsOf(a);
    const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    const int e = static_cast<int>(bits >> 23) - 127 - 23;  // >= -3 here
    const int first = e - 1 + 31;  // digit e-1's place in kTwoOverPi, counting its leading zero word
    const int word = first / 32, shift = first % 32;
    uint32_t window[4];
    for (int j = 0; j < 4; ++j) {
        const uint64_t two = (uint64_t{kTwoOverPi[word + j]} << 32) | kTwoOverPi[word + j + 1];
        window[j] = static_cast<uint32_t>(two >> (32 - shift));
    }
    // m * window: 152 bits in five 32-bit limbs, the most significant first;
    // the value is limbs / 2^126, so bits 127-126 are the quadrant.
    uint64_t limb[5];
    uint64_t carry = 0;
    for (int j = 3; j >= 0; --j) {
        const uint64_t t = m * window[j] + carry;
        limb[j + 1] = t & 0xffffffffu;
        carry = t >> 32;
    }
    limb[0] = carry;
    int q = static_cast<int>((limb[1] >> 30) & 3);
    // The fraction (bits 125-0) as a 128-bit fixed-point number hi:lo / 2^128.
    uint64_t hi = ((limb[1] & 0x3fffffffu) << 34) | (limb[2] << 2) | (limb[3] >> 30);
    uint64_t lo = ((limb[3] & 0x3fffffffu) << 34) | (limb[4] << 2);
    bool negative = false;
    if (hi >> 63) {  // the fraction is 1/2 or more: the next quadrant, less the rest
        q += 1;
        negative = true;
        lo = ~lo + 1;
        hi = ~hi + (lo == 0 ? 1 : 0);
    }
    int scale = 0;  // the fraction is (hi:lo << scale) / 2^128
    if (hi == 0) {
        hi = lo;
        lo = 0;
        scale = 64;
    }
    const int lead = std::countl_zero(hi);
    if (lead > 0) hi = (hi << lead) | (lo >> (64 - lead));
    const double fraction = static_cast<double>(hi >> 11) * Pow2(-53 - lead - scale);
    *quadrant = q & 3;
    return (negative ? -fraction : fraction) * kPio2;
}

// sin and cos of a finite float, in double, by quadrant.
void SinCosDouble(float x, double* s, double* c) {
    int q = 0;
    const double r = Reduce(SignBit(x) ? -x : x, &q);
    const double sr = SinSeries(r), cr = CosSeries(r);
    double sine = 0, cosine = 0;
    switch (q) {
        case 0: sine = sr, cosine = cr; break;
        case 1: sine = cr, cosine = -sr; break;
        case 2: sine = -sr, cosine = -cr; break;
        default: sine = -cr, cosine = sr; break;
    }
    *s = SignBit(x) ? -sine : sine;
    *c = cosine;
}

// The one rounding to float; past the largest float (and half its last
// place) an infinity, as IEEE rounding gives, without an out-of-range cast.
float ToFloat(double d) {
    if (Abs(d) >= 0x1.ffffffp127) return Infinity(d < 0);
    return static_cast<float>(d);
}

// Whether a finite float is an integer, and an odd one.
bool IsInteger(float y) {
    const float a = SignBit(y) ? -y : y;
    if (a >= 0x1p23f) return true;
    return static_cast<float>(static_cast<int32_t>(a)) == a;
}
bool IsOddInteger(float y) {
    const float a = SignBit(y) ? -y : y;
    if (a >= 0x1p24f) return false;  // every float from 2^24 on is even
    const int32_t i = static_cast<int32_t>(a);
    return static_cast<float>(i) == a && (i & 1) != 0;
}

}  // namespace

// ---- the functions ----------------------------------------------------------------------

float Sin(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (IsInf(x)) return Invalid();
    double s, c;
    SinCosDouble(x, &s, &c);
    return static_cast<float>(s);
}

float Cos(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (IsInf(x)) return Invalid();
    double s, c;
    SinCosDouble(x, &s, &c);
    return static_cast<float>(c);
}

void SinCos(float x, float* sine, float* cosine) {
    if (IsNaN(x) || IsInf(x)) {
        *sine = *cosine = IsNaN(x) ? Quieted(x) : Invalid();
        return;
    }
    double s, c;
    SinCosDouble(x, &s, &c);
    *sine = static_cast<float>(s);
    *cosine = static_cast<float>(c);
}

float Tan(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (IsInf(x)) return Invalid();
    double s, c;
    SinCosDouble(x, &s, &c);
    return ToFloat(s / c);
}

float Atan(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (x == 0) return x;  // keeps the zero's sign
    if (IsInf(x)) return static_cast<float>(SignBit(x) ? -kPio2 : kPio2);
    const double a = Abs(x);
    const double r = a <= 1 ? AtanSeries(a) : kPio2 - AtanSeries(1 / a);
    return static_cast<float>(SignBit(x) ? -r : r);
}

float Atan2(float y, float x) {
    if (IsNaN(y)) return Quieted(y);
    if (IsNaN(x)) return Quieted(x);
    const bool yNeg = SignBit(y), xNeg = SignBit(x);
    if (y == 0) {  // atan2(+-0, x): +-0 for x = +0 or more, +-pi for x = -0 or less
        if (!xNeg) return y;
        return static_cast<float>(yNeg ? -kPi : kPi);
    }
    if (IsInf(y) && IsInf(x)) {
        const double a = xNeg ? 3 * kPio4 : kPio4;
        return static_cast<float>(yNeg ? -a : a);
    }
    // An infinity otherwise works through: atan(0) or pi/2 - atan(0).
    return static_cast<float>(Atan2Double(y, x));
}

float Asin(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (x == 0) return x;
    if (x > 1 || x < -1) return Invalid();
    const double d = x;
    return static_cast<float>(Atan2Double(d, Sqrt((1 - d) * (1 + d))));
}

float Acos(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (x > 1 || x < -1) return Invalid();
    const double d = x;
    const double s = Sqrt((1 - d) * (1 + d));
    if (s == 0) return static_cast<float>(d > 0 ? 0.0 : kPi);
    return static_cast<float>(Atan2Double(s, d));
}

float Exp(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (x > 89) return Infinity(false);  // e^88.73 is past the largest float
    if (x < -110) return 0;              // e^-103.98 is half the least one
    return ToFloat(ExpDouble(x));
}

float Log(float x) {
    if (IsNaN(x)) return Quieted(x);
    if (x == 0) return Infinity(true);
    if (x < 0) return Invalid();
    if (IsInf(x)) return x;
    return static_cast<float>(LogDouble(x));
}

float Pow(float x, float y) {
    if (y == 0) return 1;  // even for a NaN x
    if (x == 1) return 1;  // even for a NaN y
    if (IsNaN(x)) return Quieted(x);
    if (IsNaN(y)) return Quieted(y);
    // Exponents a compiler may rewrite as exact operations (x*x, 1/x, sqrt x)
    // when it sees them written out: the same results here, so that a
    // rewritten call and a call that reaches this function agree.
    if (y == 1) return x;
    if (y == 2) return x * x;
    if (y == -1) return 1 / x;
    if (y == 0.5f && !IsInf(x) && x != 0) return x < 0 ? Invalid() : static_cast<float>(Sqrt(x));
    const bool xNeg = SignBit(x);
    const float ax = xNeg ? -x : x;
    if (IsInf(y)) {
        if (ax == 1) return 1;
        return (ax < 1) == SignBit(y) ? Infinity(false) : 0.0f;
    }
    const bool odd = IsOddInteger(y);
    if (x == 0) return SignBit(y) ? Infinity(xNeg && odd) : Zero(xNeg && odd);
    if (IsInf(x)) return SignBit(y) ? Zero(xNeg && odd) : Infinity(xNeg && odd);
    if (xNeg && !IsInteger(y)) return Invalid();
    const double t = static_cast<double>(y) * LogDouble(ax);
    const bool negative = xNeg && odd;
    if (t > 200) return Infinity(negative);
    if (t < -200) return Zero(negative);
    const double r = ExpDouble(t);
    return ToFloat(negative ? -r : r);
}

}  // namespace rf::pmath

// ---- the C library's names ----------------------------------------------------------------
// (see the top of the file: these serve Bullet's and glm's calls)

extern "C" {
float sinf(float x) { return rf::pmath::Sin(x); }
float cosf(float x) { return rf::pmath::Cos(x); }
void sincosf(float x, float* s, float* c) { rf::pmath::SinCos(x, s, c); }
float tanf(float x) { return rf::pmath::Tan(x); }
float asinf(float x) { return rf::pmath::Asin(x); }
float acosf(float x) { return rf::pmath::Acos(x); }
float atanf(float x) { return rf::pmath::Atan(x); }
float atan2f(float y, float x) { return rf::pmath::Atan2(y, x); }
float expf(float x) { return rf::pmath::Exp(x); }
float logf(float x) { return rf::pmath::Log(x); }
float powf(float x, float y) { return rf::pmath::Pow(x, y); }
}
