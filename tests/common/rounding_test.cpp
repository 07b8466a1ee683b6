// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/common/number.h"

namespace {

// INT's floor against the system library's, bit for bit (signed zeros too), at its edges.
TEST(NumberFloor, GivesTheSystemLibrarysFloor) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  // 4503599627370495.5 is 2^52 - 0.5, the largest double with a fraction; beyond it each double is
  // whole. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is stored as
  // 9007199254740992.
  const double values[] = {
      0.0,
      -0.0,
      0.5,
      -0.5,
      1.0,
      -1.0,
      2.5,
      -2.5,
      std::nextafter(1.0, 0.0),
      std::nextafter(-1.0, 0.0),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      4503599627370495.5,
      -4503599627370495.5,
      9007199254740993.0,
      -9007199254740993.0,
      1e300,
      -1e300,
      INF,
      -INF,
      8.9999995231628418,
      3.9999997615814209,
  };
  for (const double value : values) {
    // The bits are compared because == takes -0.0 and 0.0 as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(Number_Floor(value)), std::bit_cast<uint64_t>(std::floor(value))) << value;
  }
  // NaN has many bit patterns, so being one is enough.
  EXPECT_TRUE(std::isnan(Number_Floor(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
