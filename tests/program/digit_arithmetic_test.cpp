// SPDX-License-Identifier: GPL-2.0-or-later
// INT(RND * factor) as the program takes it, in double precision, against the extended product
// stored as a double and against the digit in integers, for every value RND can give and each of
// the program's factors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/common/number.h"

namespace {

TEST(DigitArithmetic, DoubleProductIsTheExtendedProductForEveryRndValue) {
  Platform_SetExtendedPrecision();
  for (const float factor : {9.0f, 4.0f, 10.0f}) {
    SCOPED_TRACE(factor);
    int64_t differing = 0;
    int64_t wrongDigits = 0;
    for (uint32_t k = 0; k < (1u << 24); ++k) {
      // RND's value for state k: k / 2^24 as a single.
      const float rnd = std::ldexp(static_cast<float>(k), -24);
      const double extended = static_cast<double>(static_cast<long double>(rnd) * factor);
      const double product = static_cast<double>(rnd) * static_cast<double>(factor);
      differing += std::bit_cast<uint64_t>(extended) != std::bit_cast<uint64_t>(product);
      const auto digit = static_cast<uint32_t>(Number_Floor(product));
      wrongDigits += digit != ((uint64_t{k} * static_cast<uint32_t>(factor)) >> 24);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(wrongDigits, 0);
  }
}

}  // namespace
