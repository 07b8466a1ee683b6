// SPDX-License-Identifier: GPL-2.0-or-later
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/common/blend.h"
#include "runtime/common/number.h"
#include "runtime/graphics/line.h"
#include "runtime/screen/image.h"
#include "tests/support/screen_fixture.h"

namespace {

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values that don't fit, NaN and
// infinity give INT32_MIN. The case 2147483520 is the largest float below 2^31, and the next one,
// 2147483648, is already out of range.
TEST(Rounding, ToLongTiesToEvenAndOutOfRangeIsIndefinite) {
  struct Case {
    float value;
    int32_t expected;
  };
  constexpr Case CASES[] = {
      {2.5f, 2},
      {3.5f, 4},
      {-2.5f, -2},
      {0.5f, 0},
      {1.5f, 2},
      {-0.5f, 0},
      {-1.5f, -2},
      {2.4999998f, 2},
      {349.5f, 350},
      {348.5f, 348},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, INT32_MIN},
      {2147483648.0f, INT32_MIN},
      {3.0e9f, INT32_MIN},
      {-3.0e9f, INT32_MIN},
      {1.0e30f, INT32_MIN},
  };
  for (const Case& c : CASES) EXPECT_EQ(Number_RoundToLong(c.value), c.expected) << c.value;
  EXPECT_EQ(Number_RoundToLong(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(Number_RoundToLong(std::numeric_limits<float>::infinity()), INT32_MIN);
}

TEST(Rounding, DoubleAndWideConversions) {
  EXPECT_EQ(Number_RoundDoubleToLong(2.5), 2);
  EXPECT_EQ(Number_RoundDoubleToLong(-3.5), -4);
  // The range check applies to the rounded value: 2147483647.4 still fits, while 2147483647.6
  // rounds to 2147483648 and gives INT32_MIN. At the other end -2147483648.4 rounds to INT32_MIN
  // as a proper result.
  EXPECT_EQ(Number_RoundDoubleToLong(2147483647.4), 2147483647);
  EXPECT_EQ(Number_RoundDoubleToLong(2147483647.6), INT32_MIN);
  EXPECT_EQ(Number_RoundDoubleToLong(-2147483648.4), INT32_MIN);
  EXPECT_EQ(Number_RoundToInt64(2.5L), 2);
  EXPECT_EQ(Number_RoundToInt64(5.5L), 6);
  EXPECT_EQ(Number_RoundToInt64(-4611686018427387904.5L), -4611686018427387904LL);
  EXPECT_EQ(Number_RoundToInt64(1.0e19L), INT64_MIN);
  EXPECT_EQ(Number_RoundToInt64(std::numeric_limits<long double>::quiet_NaN()), INT64_MIN);
}

// Makes an 8 x 8 32-bit image the write target. Pixel and SetPixel copy its bytes directly, so the
// tests can set up and read pixels without going through blending.
class BlendTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the image is made in the screen state it
    // prepares.
    ScreenTest::SetUp();
    index_ = Image_New(8, 8, 32);
    ASSERT_NE(index_, 0);
    Image.WriteImage = {index_, &Image.ImageTable[index_]};
  }
  // The 8 is the image width from SetUp, and each pixel has 4 bytes: (1, 1) is at byte 36.
  // Coordinates are not checked and must be 0 to 7.
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t value = 0;
    std::memcpy(&value, Image.ImageTable[index_].pixels + 4 * (x + 8 * y), 4);
    return value;
  }
  void SetPixel(int32_t x, int32_t y, uint32_t value) {
    std::memcpy(Image.ImageTable[index_].pixels + 4 * (x + 8 * y), &value, 4);
  }
  int32_t index_ = 0;
};

TEST_F(BlendTest, TablesAreBuiltWithTheFirst32BitImage) {
  ASSERT_NE(Blend.BlendTable, nullptr);
  ASSERT_NE(Blend.AlphaTable, nullptr);
  // Independent form of each entry, in double precision; the tables use singles, so allow
  // for values next to a tie.
  std::mt19937 random(7);
  for (int32_t i = 0; i < 20000; ++i) {
    const uint32_t a = random() & 255;
    const uint32_t s = random() & 255;
    const uint32_t d = random() & 255;
    const double ideal = (a * static_cast<double>(s) + (255.0 - a) * d) / 255.0;
    // The index is alpha, source, destination from high byte to low. Rounding may be off by 0.5,
    // and 0.001 is added for single precision.
    ASSERT_LE(std::fabs(Blend.BlendTable[(a << 16) | (s << 8) | d] - ideal), 0.5 + 1e-3) << a << " " << s << " " << d;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (uint32_t j = 0; j < 256; ++j) {
      const double ideal = (1.0 - (1.0 - i / 255.0) * (1.0 - j / 255.0)) * 255.0;
      ASSERT_LE(std::fabs(Blend.AlphaTable[i * 256 + j] - ideal), 0.5 + 1e-3) << i << " " << j;
      // Swapping the two alphas must give exactly the same byte, so no tolerance is used here.
      ASSERT_EQ(Blend.AlphaTable[i * 256 + j], Blend.AlphaTable[j * 256 + i]);
    }
    EXPECT_EQ(Blend.AlphaTable[i], i);
    EXPECT_EQ(Blend.AlphaTable[255 * 256 + i], 255);
  }
  // (64 * 200 + 191 * 100) / 255 is about 125.1, which is stored as 125.
  EXPECT_EQ(Blend.BlendTable[(64u << 16) | (200u << 8) | 100u], 125);
}

TEST_F(BlendTest, AlphaZeroKeepsAndAlpha255Replaces) {
  SetPixel(1, 1, 0xFF102030);
  Image_PutPixel(1, 1, 0x00FFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0xFF102030u);
  Image_PutPixel(1, 1, 0xFFABCDEF);
  EXPECT_EQ(Pixel(1, 1), 0xFFABCDEFu);
}

TEST_F(BlendTest, HalfAlphasAverageWithoutTables) {
  const uint32_t halves[] = {127, 128};
  for (uint32_t a : halves) {
    SetPixel(2, 2, 0x40204060);
    Image_PutPixel(2, 2, a << 24 | 0xA0C0E0);
    // Each component the mean of the two; alpha 1 - (1 - 64/255)(1 - a/255), times 255.
    const uint32_t alpha = a == 128 ? 160 : 159;
    // Red is the mean of 0x20 and 0xA0, 0x60. The result alpha is about 159.1 for 127 and 159.9
    // for 128, hence 159 and 160.
    EXPECT_EQ(Pixel(2, 2), alpha << 24 | 0x6080A0u) << a;
  }
  // The low bits are dropped before the sum, so the carries stay in their component.
  SetPixel(3, 3, 0xFF010101);
  Image_PutPixel(3, 3, 0x80010101);
  // 1 halves to 0 on both sides, so the sum is 0 although the exact mean is 1.
  EXPECT_EQ(Pixel(3, 3), 0xFF000000u);
}

TEST_F(BlendTest, OtherAlphasBlendEachComponent) {
  SetPixel(0, 0, 0xFF646464);
  Image_PutPixel(0, 0, 0x40C8C8C8);
  EXPECT_EQ(Pixel(0, 0), 0xFF7D7D7Du);  // 200 over 100 at 64/255: 125.1
  SetPixel(0, 1, 0x00000000);
  Image_PutPixel(0, 1, 0x33FF0000);
  // Red 255 * 0.2 = 51; alpha 1 - (1)(1 - 0.2) = 0.2 -> 51.
  EXPECT_EQ(Pixel(0, 1), 0x33330000u);
}

// With blending on, alpha 0 would keep the old pixel. Here the colour is stored with its zero
// alpha.
TEST_F(BlendTest, BlendOffWritesColoursAsTheyAre) {
  Image.ImageTable[index_].blendOff = 1;
  SetPixel(4, 4, 0xFF102030);
  Image_PutPixel(4, 4, 0x00ABCDEF);
  EXPECT_EQ(Pixel(4, 4), 0x00ABCDEFu);
}

TEST_F(BlendTest, LineAndFilledBoxBlendOn32BitImages) {
  for (int32_t x = 0; x < 8; ++x) SetPixel(x, 5, 0xFF000000);
  Graphics_Line(0, 5, 7, 5, 0x80FEFEFE, LINE_BOX_NONE, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  // 0xFE halves to 0x7F over black. A pixel drawn twice would come out brighter, so this also
  // shows that the line visits each one once.
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 5), 0xFF7F7F7Fu) << x;
  Graphics_Line(0, 0, 1, 1, 0x00FFFFFF, LINE_BOX_FILLED, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  // The box has alpha 0 and must leave the pixel at 0.
  EXPECT_EQ(Pixel(0, 0), 0u);
  Graphics_Line(0, 0, 1, 1, 0xFF0000FF, LINE_BOX_FILLED, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(Pixel(2, 1), 0u);
}

}  // namespace
