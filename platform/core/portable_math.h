// The maths functions the simulation uses, computed the same way on every
// build, so that an attempt plays out bit for bit alike natively and in the
// browser (replays and the bot's schedules carry over from one to the other).
//
// Each C library computes sinf, atan2f, powf and the rest its own way, and
// their last bits differ: the native build's and the web build's libraries
// are not the same. These functions are the game's own: the argument is
// reduced and the result evaluated in double precision with plain
// arithmetic (IEEE operations, no fused multiply-add, no table of the C
// library), then rounded once to float. Every build gets the same bits, and
// the result is within half an ulp plus a hair (2^-20 ulp) of the exact
// value: in practice the correctly rounded float.
//
//   Sin, Cos, SinCos, Tan   any float; large arguments are reduced exactly
//                           against 2/pi, so sin(1e30f) is right too
//   Asin, Acos, Atan, Atan2 the C functions' ranges and signed zeros
//   Exp, Log, Pow           the C functions' special cases (pow(x, 0) == 1,
//                           pow(-8, 1/3.0f) is NaN, ...)
//
// A NaN argument comes back as the same NaN, quieted; an invalid argument
// (sin of an infinity, log of a negative number) gives the positive quiet NaN.
//
// Call these, not std::sin and the like, in code whose results feed the
// simulation: the compilers know the C library's names as built-ins and may
// fold or rewrite such calls, and each folds its own way. Bullet and glm,
// whose calls cannot be changed, reach the same functions through the C
// names, which portable_math.cpp defines (see there). The header includes
// nothing, so that file can define those names without the C library's own
// declarations in the way.
#pragma once

namespace rf::pmath {

float Sin(float x);
float Cos(float x);
void SinCos(float x, float* sine, float* cosine);  // the same bits as Sin(x) and Cos(x)
float Tan(float x);
float Asin(float x);  // [-pi/2, pi/2]
float Acos(float x);  // [0, pi]
float Atan(float x);
float Atan2(float y, float x);  // [-pi, pi]
float Exp(float x);
float Log(float x);  // natural
float Pow(float x, float y);

}  // namespace rf::pmath
