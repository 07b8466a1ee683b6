// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions of floating-point values to integers: to the nearest, ties to even, and INT's floor.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Nearest integer, ties to even (the processor's rounding mode, which the runtime leaves at
// its default). Values outside the signed 32-bit range and NaN give INT32_MIN, the
// processor's own "integer indefinite", so a far point can never wrap into the page.
inline int32_t Number_RoundToLong(float value) {
#if defined(__SSE__) || defined(_M_X64)
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(value));
#endif
}

inline int32_t Number_RoundDoubleToLong(double value) {
#if defined(__SSE2__) || defined(_M_X64)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// The same to 64 bits from the widest floating type; out of range and NaN give INT64_MIN.
inline int64_t Number_RoundToInt64(long double value) {
  if (!(value >= -9223372036854775808.0L && value < 9223372036854775808.0L)) return INT64_MIN;
  return static_cast<int64_t>(std::nearbyint(value));
}

// INT: the floor of a double, the value the system library's floor gives (signed zeros,
// infinities and NaNs included). Where the processor has SSE4.1, chosen at run time, it is the
// one rounding instruction toward minus infinity (inexact not signalled, as floor does not).
inline double Number_Floor(double value) {
#if defined(__x86_64__) && !defined(__SSE4_1__)
  if (__builtin_cpu_supports("sse4.1")) [[likely]] {
    double result;
    asm("roundsd $9, %1, %0" : "=x"(result) : "x"(value));
    return result;
  }
#endif
  return std::floor(value);
}
