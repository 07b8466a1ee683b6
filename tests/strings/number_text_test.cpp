// SPDX-License-Identifier: GPL-2.0-or-later
// STR$ texts: the documented edge cases, and random values against a formulation of the
// same steps written with the C library's own conversions.
#include "runtime/strings/number_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/strings/string.h"
#include "tests/support/number_text_reference.h"
#include "tests/support/strings_fixture.h"

namespace {

using NumberTextTest = StringsTest;

// One row of the table: a label for failure messages, a way to make the string, the exact text
// wanted with its sign column, and the pool room the result must take.
struct TextCase {
  const char* name;
  // A callable instead of a ready string, so that the allocation happens inside the test, after it
  // has read the temporary count and the pool's used bytes.
  std::function<BasicString*()> make;
  const char* expected;
  // The room depends on the type and not on the value: a single takes 16 bytes even for " 0". For
  // the integers it is the longest text, so 6 holds "-32768", 11 holds "-2147483648" and 21 holds
  // a space and the 20 digits of the largest uint64_t.
  int32_t room;
};

float single_third() { return 1.0f / 3.0f; }

// The rows sit on both sides of each change of notation. A single stays fixed while seven digits
// are enough: 1E-07 is " .0000001", but 1.5E-07 would need eight decimals and takes an exponent.
// Doubles have 16 digits and write D for the exponent. One whose 16th digit is 9 is rounded again:
// 4.35 * 100 is 434.99999999999994, which is 434.9999999999999 in 16 digits and " 435" in the end.
const std::vector<TextCase>& text_cases() {
  static const std::vector<TextCase> cases = {
      // Single precision.
      {"0", [] { return Str_FromSingle(0.0f); }, " 0", 16},
      {"-0", [] { return Str_FromSingle(-0.0f); }, " 0", 16},
      {"5", [] { return Str_FromSingle(5.0f); }, " 5", 16},
      {"-5", [] { return Str_FromSingle(-5.0f); }, "-5", 16},
      {"123", [] { return Str_FromSingle(123.0f); }, " 123", 16},
      {"399", [] { return Str_FromSingle(399.0f); }, " 399", 16},
      {"2.5", [] { return Str_FromSingle(2.5f); }, " 2.5", 16},
      {"0.5", [] { return Str_FromSingle(0.5f); }, " .5", 16},
      {"-0.25", [] { return Str_FromSingle(-0.25f); }, "-.25", 16},
      {"0.1", [] { return Str_FromSingle(0.1f); }, " .1", 16},
      {"1/3", [] { return Str_FromSingle(single_third()); }, " .3333333", 16},
      {"3.14159265", [] { return Str_FromSingle(3.14159265f); }, " 3.141593", 16},
      {"0.001", [] { return Str_FromSingle(0.001f); }, " .001", 16},
      {"1E-07", [] { return Str_FromSingle(1e-7f); }, " .0000001", 16},
      {"1.5E-07", [] { return Str_FromSingle(1.5e-7f); }, " 1.5E-07", 16},
      {"1E-08", [] { return Str_FromSingle(1e-8f); }, " 1E-08", 16},
      {"1000000", [] { return Str_FromSingle(1000000.0f); }, " 1000000", 16},
      {"1234567", [] { return Str_FromSingle(1234567.0f); }, " 1234567", 16},
      {"1E+07", [] { return Str_FromSingle(1e7f); }, " 1E+07", 16},
      {"1.5E+07", [] { return Str_FromSingle(1.5e7f); }, " 1.5E+07", 16},
      {"12345678", [] { return Str_FromSingle(12345678.0f); }, " 1.234568E+07", 16},
      {"16777216", [] { return Str_FromSingle(16777216.0f); }, " 1.677722E+07", 16},
      {"1E+38", [] { return Str_FromSingle(1e38f); }, " 1E+38", 16},
      {"999999.9375", [] { return Str_FromSingle(999999.9375f); }, " 999999.9", 16},
      // Double precision.
      {"d 0.5", [] { return Str_FromDouble(0.5); }, " .5", 32},
      {"d 1/3", [] { return Str_FromDouble(1.0 / 3.0); }, " .3333333333333333", 32},
      {"d 0.1+0.2", [] { return Str_FromDouble(0.1 + 0.2); }, " .3", 32},
      {"d 4.35*100", [] { return Str_FromDouble(4.35 * 100); }, " 435", 32},
      {"d 1E+15", [] { return Str_FromDouble(1e15); }, " 1000000000000000", 32},
      {"d 1E+16", [] { return Str_FromDouble(1e16); }, " 1D+16", 32},
      {"d 1.5E-18", [] { return Str_FromDouble(1.5e-18); }, " 1.5D-18", 32},
      {"d 1E+100", [] { return Str_FromDouble(1e100); }, " 1D+100", 32},
      {"d 1E-100", [] { return Str_FromDouble(1e-100); }, " 1D-100", 32},
      {"d 0.9999999999999999", [] { return Str_FromDouble(0.9999999999999999); }, " 1", 32},
      {"x 0.5", [] { return Str_FromExtended(0.5L); }, " .5", 32},
      // Integers.
      {"i16 0", [] { return Str_FromInt16(0); }, " 0", 6},
      {"i16 -32768", [] { return Str_FromInt16(-32768); }, "-32768", 6},
      {"u8 255", [] { return Str_FromUInt8(255); }, " 255", 4},
      {"i8 -1", [] { return Str_FromInt8(-1); }, "-1", 4},
      {"i8 0", [] { return Str_FromInt8(0); }, " 0", 4},
      {"u8 0", [] { return Str_FromUInt8(0); }, " 0", 4},
      {"i32 0", [] { return Str_FromInt32(0); }, " 0", 11},
      {"i32 min", [] { return Str_FromInt32(std::numeric_limits<int32_t>::min()); }, "-2147483648", 11},
      {"u32 max", [] { return Str_FromUInt32(std::numeric_limits<uint32_t>::max()); }, " 4294967295", 11},
      {"u16 max", [] { return Str_FromUInt16(65535); }, " 65535", 6},
      {"i64 min", [] { return Str_FromInt64(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808", 20},
      {"i64 0", [] { return Str_FromInt64(0); }, " 0", 20},
      {"u64 max", [] { return Str_FromUInt64(std::numeric_limits<uint64_t>::max()); }, " 18446744073709551615", 21},
      // Our own texts for the values the digit steps do not describe.
      {"inf", [] { return Str_FromSingle(std::numeric_limits<float>::infinity()); }, " INF", 16},
      {"-inf", [] { return Str_FromSingle(-std::numeric_limits<float>::infinity()); }, "-INF", 16},
      {"nan", [] { return Str_FromSingle(std::numeric_limits<float>::quiet_NaN()); }, " NAN", 16},
      {"-nan", [] { return Str_FromSingle(-std::numeric_limits<float>::quiet_NaN()); }, " NAN", 16},
      {"d inf", [] { return Str_FromDouble(std::numeric_limits<double>::infinity()); }, " INF", 32},
      {"d -inf", [] { return Str_FromDouble(-std::numeric_limits<double>::infinity()); }, "-INF", 32},
      {"d nan", [] { return Str_FromDouble(std::numeric_limits<double>::quiet_NaN()); }, " NAN", 32},
      {"x huge", [] { return Str_FromExtended(1e4000L); }, " INF", 32},
  };
  return cases;
}

// Every whole value up to the largest small one, through STR$ itself (its inline path and the
// whole form just past it), against the C library's own "% d".
TEST_F(NumberTextTest, SmallWholeSinglesGiveTheLibraryTexts) {
  // The limit itself is included, because the last value of the inline path is where an off-by-one
  // would show.
  for (int32_t value = 0; value <= static_cast<int32_t>(NUMBER_TEXT_SMALL_WHOLE_LIMIT); ++value) {
    // Remembers how many temporaries exist, so that the release at the end of the round drops just
    // the string made here and the pool does not fill up over the loop.
    const uint32_t mark = Strings.TempCount;
    BasicString* s = Str_FromSingle(static_cast<float>(value));
    // The space flag in "% d" puts a blank where a minus would stand, which is the sign column
    // STR$ gives to values that are not negative.
    ASSERT_EQ(StrTest_Text(s), NumberTextLibrary("% d", value)) << value;
    Str_FreeTemps(mark, 0);
  }
}

TEST_F(NumberTextTest, DocumentedCasesGiveTheirTexts) {
  for (const TextCase& c : text_cases()) {
    const uint32_t mark = Strings.TempCount;
    // Must be read before the string is made, since the room check below compares against this
    // starting point.
    const int32_t used = Strings.pool.used;
    BasicString* s = c.make();
    EXPECT_EQ(StrTest_Text(s), c.expected) << c.name;
    EXPECT_EQ(s->temporary, 1) << c.name;
    // Exactly one new temporary: a helper string left behind by a conversion would fail here even
    // if the text were right.
    EXPECT_EQ(Strings.TempCount, mark + 1) << c.name;
    // Each result takes its type's room plus the spare bytes.
    EXPECT_EQ(Strings.pool.used, used + c.room + STR_SPARE_BYTES) << c.name;
    // Releasing at the end of the round gives the next row a fresh baseline for both the count and
    // the pool.
    Str_FreeTemps(mark, 0);
  }
}

// The conversion returns the number of characters written, and the string is built from that
// count, so no terminating zero is needed in the buffer.
std::string single_text(float value) {
  char out[32];
  return std::string(out, static_cast<size_t>(NumberText_Single(value, out)));
}

std::string double_text(double value) {
  char out[32];
  return std::string(out, static_cast<size_t>(NumberText_Double(value, out)));
}

// Singles near every switch: powers of ten and their neighbours, and 7-digit carries.
std::vector<float> single_boundaries() {
  std::vector<float> values;
  // From the subnormal range up to the largest power of ten a float can hold, so each exponent is
  // tried on both sides of the power.
  for (int32_t p = -45; p <= 38; ++p) {
    const float base = std::pow(10.0f, static_cast<float>(p));
    for (float v : {base, base * 1.5f, base * 9.9999995f, base * 1.2345678f}) {
      // Products that overflow, such as 1E+38 times 9.9999995, are left out. Stepping down from
      // the smallest subnormals can still reach zero, so zero with either sign may enter the list.
      if (!std::isfinite(v) || v == 0.0f) continue;
      float x = v;
      // Four steps towards zero, then nine values upwards: four below v, v itself and four above.
      // This also covers a last-bit error in the result of pow.
      for (int32_t i = 0; i < 4; ++i) x = std::nextafter(x, 0.0f);
      for (int32_t i = 0; i < 9 && std::isfinite(x); ++i) {
        values.push_back(x);
        values.push_back(-x);
        x = std::nextafter(x, std::numeric_limits<float>::infinity());
      }
    }
  }
  // Exact 7-digit ties of the binary value (half-way in the 8th digit).
  for (float v : {1234567.5f, 8388606.5f, 8388607.5f, 0.5f, 0.125f, 0.0009765625f, 1.00000005f}) values.push_back(v);
  // The ends of the range: the smallest subnormal, the smallest normal number and the largest
  // finite one.
  values.push_back(std::numeric_limits<float>::denorm_min());
  values.push_back(std::numeric_limits<float>::min());
  values.push_back(std::numeric_limits<float>::max());
  return values;
}

// Works on a plain character buffer and not on pool strings, so it needs no fixture. It has its
// own suite name because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(NumberTextProperty, SinglesMatchTheLibraryFormulation) {
  // The fixed seed gives the same values on each run, so a mismatch can be reproduced.
  std::mt19937 rng(7);
  std::vector<float> values = single_boundaries();
  for (int32_t i = 0; i < 100000; ++i) {
    // Random bit patterns spread the values over all exponents, subnormals included, where a
    // random range would hardly reach the small ones. Infinities and NaNs are dropped; their texts
    // are checked in the table.
    const uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  // Values of the size the program prints, with fractions.
  for (int32_t i = 0; i < 20000; ++i) values.push_back(static_cast<float>(rng() % 4000000) / 1000.0f);
  // Whole values, which take a direct path.
  for (int32_t i = -400; i <= 400; ++i) values.push_back(static_cast<float>(i));
  // Reaches past 1E+07, where whole singles change to an exponent, and past 16777216, where the
  // cast to float must round odd numbers.
  for (int32_t i = 0; i < 20000; ++i) values.push_back(static_cast<float>(rng() % 20000000));
  int32_t mismatches = 0;
  for (float v : values) {
    // Widening a float to double is exact, so the reference sees the same value; the flag is true
    // for singles and false for doubles.
    const std::string expected = NumberTextReference(static_cast<double>(v), true);
    const std::string actual = single_text(v);
    // The counter moves only when the texts differ. The first ten are reported in full, and the
    // check after the loop still fails on the total.
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << v << " gives '" << actual << "', expected '" << expected << "'";
    }
    // The longest form is a sign, one digit, the point, six decimals and a four-character
    // exponent, as in " 1.234568E+07": 1 + 1 + 1 + 6 + 4 = 13.
    ASSERT_LE(actual.size(), 13u);
  }
  EXPECT_EQ(mismatches, 0);
}

// Doubles near every switch and near the re-rounding boundary (16th digit 9).
std::vector<double> double_boundaries() {
  std::vector<double> values;
  // Starts below the smallest normal double, so that subnormals, which have fewer significant
  // bits, are covered too.
  for (int32_t p = -320; p <= 308; ++p) {
    const double base = std::pow(10.0, static_cast<double>(p));
    for (double v : {base, base * 1.5, base * 9.99999999999999, base * 1.234567890123456}) {
      if (!std::isfinite(v) || v == 0.0) continue;
      double x = v;
      for (int32_t i = 0; i < 4; ++i) x = std::nextafter(x, 0.0);
      for (int32_t i = 0; i < 9 && std::isfinite(x); ++i) {
        values.push_back(x);
        values.push_back(-x);
        x = std::nextafter(x, std::numeric_limits<double>::infinity());
      }
    }
  }
  // Values whose 16-digit form ends in 8, 9 or carries: a few ulps around n.d5 / 100 style products.
  for (int32_t i = 1; i < 2000; ++i) {
    // Multiplying by 0.01 and then by 100 can miss the whole number by a few last bits. Three
    // steps down and seven values upwards give the product and three neighbours on each side.
    double x = static_cast<double>(i) * 0.01 * 100;
    for (int32_t j = 0; j < 3; ++j) x = std::nextafter(x, 0.0);
    for (int32_t j = 0; j < 7; ++j) {
      values.push_back(x);
      x = std::nextafter(x, 1e300);
    }
  }
  values.push_back(0.9999999999999999);
  // Doubles above 2^53 are even numbers, so this literal is stored as 1E+16, the first power of
  // ten written with an exponent.
  values.push_back(9999999999999999.0);
  values.push_back(999999999999999.9);
  // Below 2^53 and therefore exact: sixteen whole digits, the last one a 9.
  values.push_back(1234567890123459.0);
  values.push_back(1499999999999999.25);  // exponent 15: fixed notation keeps the 16th digit
  values.push_back(std::numeric_limits<double>::denorm_min());
  values.push_back(std::numeric_limits<double>::max());
  return values;
}

TEST(NumberTextProperty, DoublesMatchTheLibraryFormulation) {
  std::mt19937_64 rng(11);
  std::vector<double> values = double_boundaries();
  for (int32_t i = 0; i < 100000; ++i) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (int32_t i = 0; i < 20000; ++i) values.push_back(static_cast<double>(rng() % 100000000000ull) / 10000.0);
  // Goes up to 2E+16, so about half the values lie beyond the change to an exponent at 1E+16.
  for (int32_t i = 0; i < 20000; ++i) values.push_back(static_cast<double>(rng() % 20000000000000000ull));
  int32_t mismatches = 0;
  int32_t rerounded = 0;
  for (double v : values) {
    const std::string expected = NumberTextReference(v, false);
    const std::string actual = double_text(v);
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << v << " gives '" << actual << "', expected '" << expected << "'";
    }
    char sci[64];
    // Position 0 holds the sign or blank, 1 the first digit, 2 the point and 3 to 17 the fifteen
    // decimals, so index 17 is the 16th significant digit. The double just below 1 prints as "
    // 9.999999999999999E-01" and is counted.
    std::snprintf(sci, sizeof sci, "% .15E", v);
    if (sci[17] == '9') ++rerounded;
    // Sign, digit, point, fifteen decimals and a five-character exponent such as D+100: 1 + 1 + 1
    // + 15 + 5 = 23.
    ASSERT_LE(actual.size(), 23u);
  }
  EXPECT_EQ(mismatches, 0);
  // About one random value in ten ends in 9, so the count should be far above this floor; it fails
  // if a change to the value lists stops reaching that step.
  EXPECT_GT(rerounded, 1000);  // the re-rounding boundary was well exercised
}

TEST_F(NumberTextTest, IntegersMatchTheLibraryFormats) {
  std::mt19937_64 rng(5);
  for (int32_t i = 0; i < 20000; ++i) {
    // Random widths, so that short and long numbers of both signs all appear.
    const uint64_t bits = rng() >> (rng() % 64);
    // Complementing every second value turns short numbers into small negative ones: bits of 5
    // become -6 as int64_t and a number close to the maximum as uint64_t.
    const uint64_t u = i % 2 == 0 ? bits : ~bits;
    const auto v = static_cast<int64_t>(u);
    const uint32_t mark = Strings.TempCount;
    ASSERT_EQ(StrTest_Text(Str_FromInt64(v)), NumberTextLibrary("% " PRId64, v));
    // The narrower types keep the low bits of the same value, and the expected text is made with
    // the same cast, so both sides see one number.
    ASSERT_EQ(StrTest_Text(Str_FromInt32(static_cast<int32_t>(v))), NumberTextLibrary("% d", static_cast<int32_t>(v)));
    ASSERT_EQ(StrTest_Text(Str_FromInt16(static_cast<int16_t>(v))), NumberTextLibrary("% d", static_cast<int16_t>(v)));
    ASSERT_EQ(StrTest_Text(Str_FromInt8(static_cast<int8_t>(v))), NumberTextLibrary("% d", static_cast<int8_t>(v)));
    // The blank stands outside the conversion here, because printf's space flag applies to signed
    // conversions only.
    ASSERT_EQ(StrTest_Text(Str_FromUInt64(u)), NumberTextLibrary(" %" PRIu64, u));
    ASSERT_EQ(StrTest_Text(Str_FromUInt32(static_cast<uint32_t>(u))),
              NumberTextLibrary(" %u", static_cast<uint32_t>(u)));
    ASSERT_EQ(StrTest_Text(Str_FromUInt16(static_cast<uint16_t>(u))),
              NumberTextLibrary(" %u", static_cast<uint16_t>(u)));
    ASSERT_EQ(StrTest_Text(Str_FromUInt8(static_cast<uint8_t>(u))), NumberTextLibrary(" %u", static_cast<uint8_t>(u)));
    // Frees the eight temporaries of this round together.
    Str_FreeTemps(mark, 0);
  }
}

}  // namespace

// Every whole number below 10000 and its neighbours: a space, then the decimal digits as the
// standard library writes them.
TEST_F(NumberTextTest, SmallWholeSinglesAreASpaceAndTheirDigits) {
  // The bounds are written out, so this range stays the same if NUMBER_TEXT_SMALL_WHOLE_LIMIT
  // changes. It runs from one digit to five.
  for (int32_t v = 0; v <= 10001; ++v) {
    const uint32_t mark = Strings.TempCount;
    BasicString* s = Str_FromSingle(static_cast<float>(v));
    std::string expected(1, ' ');
    expected += std::to_string(v);
    ASSERT_EQ(StrTest_Text(s), expected) << v;
    Str_FreeTemps(mark, 0);
  }
  // Values close to the small whole numbers that need other handling: a fraction near the top, a
  // fraction without its leading zero, a minus in the sign column, and an eight-digit number that
  // takes an exponent.
  const struct {
    float value;
    const char* text;
  } neighbours[] = {{9999.5f, " 9999.5"}, {0.5f, " .5"}, {-1.0f, "-1"}, {1e7f, " 1E+07"}};
  for (const auto& c : neighbours) {
    const uint32_t mark = Strings.TempCount;
    EXPECT_EQ(StrTest_Text(Str_FromSingle(c.value)), c.text) << c.text;
    Str_FreeTemps(mark, 0);
  }
}
