// SPDX-License-Identifier: GPL-2.0-or-later
// STR$: the text form of numbers, each a new temporary BasicString.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/strings/string.h"

// Rooms reserved in the text pool per type.
constexpr int32_t NUMBER_TEXT_ROOM_SINGLE = 16;
constexpr int32_t NUMBER_TEXT_ROOM_DOUBLE = 32;
constexpr int32_t NUMBER_TEXT_ROOM_INT64 = 20;
constexpr int32_t NUMBER_TEXT_ROOM_UINT64 = 21;
constexpr int32_t NUMBER_TEXT_ROOM_INT32 = 11;
constexpr int32_t NUMBER_TEXT_ROOM_INT16 = 6;
constexpr int32_t NUMBER_TEXT_ROOM_INT8 = 4;

// Texts for values the digit steps cannot describe (the sign rule applies to infinities).
constexpr const char* NUMBER_TEXT_INFINITY = " INF";
constexpr const char* NUMBER_TEXT_MINUS_INFINITY = "-INF";
constexpr const char* NUMBER_TEXT_NAN = " NAN";

// Str_FromSingle's general form, for every value. Never inlined, so that the inline part stays
// small where it is inlined.
[[gnu::noinline]] BasicString* Str_FromSingleInPool(float value);

// Whole values below this have their text made by NumberText_SmallWhole.
constexpr uint32_t NUMBER_TEXT_SMALL_WHOLE_LIMIT = 10000;

// The two digits of every value below 100.
struct NumberTextDigitPairs {
  char pairs[200];
};
constexpr NumberTextDigitPairs NumberText_MakeDigitPairs() {
  NumberTextDigitPairs table{};
  for (int32_t i = 0; i < 100; ++i) {
    table.pairs[2 * i] = static_cast<char>('0' + i / 10);
    table.pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}
inline constexpr NumberTextDigitPairs NUMBER_TEXT_DIGIT_PAIRS = NumberText_MakeDigitPairs();

// Values below this (every screen coordinate) take their text from one entry of a table.
constexpr uint32_t NUMBER_TEXT_TABLE_LIMIT = 1000;

// " " and the digits of every value below NUMBER_TEXT_TABLE_LIMIT as the bytes of one word, the first
// text byte lowest.
struct NumberTextSmallTexts {
  uint32_t words[NUMBER_TEXT_TABLE_LIMIT];
};
constexpr NumberTextSmallTexts NumberText_MakeSmallTexts() {
  NumberTextSmallTexts table{};
  for (uint32_t value = 0; value < NUMBER_TEXT_TABLE_LIMIT; ++value) {
    const uint32_t digits[3] = {value / 100, value / 10 % 10, value % 10};
    uint32_t word = ' ';
    uint32_t shift = 8;
    for (int32_t i = 0; i < 3; ++i) {
      // No leading zeros; the units digit always.
      if (shift == 8 && digits[i] == 0 && i < 2) continue;
      word |= static_cast<uint32_t>('0' + digits[i]) << shift;
      shift += 8;
    }
    table.words[value] = word;
  }
  return table;
}
inline constexpr NumberTextSmallTexts NUMBER_TEXT_SMALL_TEXTS = NumberText_MakeSmallTexts();

// " " and the digits of a value below NUMBER_TEXT_SMALL_WHOLE_LIMIT as the bytes of one word, the
// first text byte lowest; *length gets the text's length. Below NUMBER_TEXT_TABLE_LIMIT one table
// load; above it four digits with leading zeros from one division, then the zeros shifted out: no
// loop a digit.
[[gnu::always_inline]] inline uint64_t NumberText_SmallWhole(uint32_t value, int32_t* length) {
  const uint32_t digits = static_cast<uint32_t>(value >= 10) + static_cast<uint32_t>(value >= 100) +
                          static_cast<uint32_t>(value >= 1000) + 1;
  *length = static_cast<int32_t>(digits) + 1;
  if (value < NUMBER_TEXT_TABLE_LIMIT) [[likely]] {
    return NUMBER_TEXT_SMALL_TEXTS.words[value];
  }
  const uint32_t high = value / 100;
  uint16_t highPair = 0;
  uint16_t lowPair = 0;
  std::memcpy(&highPair, NUMBER_TEXT_DIGIT_PAIRS.pairs + 2 * high, sizeof highPair);
  std::memcpy(&lowPair, NUMBER_TEXT_DIGIT_PAIRS.pairs + 2 * (value - high * 100), sizeof lowPair);
  const uint32_t fourDigits = highPair | static_cast<uint32_t>(lowPair) << 16;
  return ' ' | static_cast<uint64_t>(fourDigits >> (8 * (4 - digits))) << 8;
}

// At most 7 significant digits; exponent letter E. Inline for small whole numbers (screen
// coordinates, counters): a space and their digits, as the fixed notation writes them.
[[gnu::always_inline]] inline BasicString* Str_FromSingle(float value) {
  // -0 is 0 here too, and NaN fails the test.
  if (value >= 0.0f && value < static_cast<float>(NUMBER_TEXT_SMALL_WHOLE_LIMIT)) [[likely]] {
    const auto whole = static_cast<uint32_t>(value);
    if (static_cast<float>(whole) == value) [[likely]] {
      int32_t length = 0;
      const uint64_t text = NumberText_SmallWhole(whole, &length);
      // Written straight into the new string's text, whose room holds the whole word.
      static_assert(NUMBER_TEXT_ROOM_SINGLE >= static_cast<int32_t>(sizeof text));
      return Str_NewWritten(NUMBER_TEXT_ROOM_SINGLE, 1, length,
                            [text](char* to) { std::memcpy(to, &text, sizeof text); });
    }
  }
  return Str_FromSingleInPool(value);
}
// At most 16 significant digits (15 when the 16th would be a 9); exponent letter D.
BasicString* Str_FromDouble(double value);
// Converted to double precision first.
BasicString* Str_FromExtended(long double value);
// Space or '-', then the decimal digits.
BasicString* Str_FromInt64(int64_t value);
BasicString* Str_FromInt32(int32_t value);
BasicString* Str_FromInt16(int16_t value);
BasicString* Str_FromInt8(int8_t value);
// A space, then the decimal digits.
BasicString* Str_FromUInt64(uint64_t value);
BasicString* Str_FromUInt32(uint32_t value);
BasicString* Str_FromUInt16(uint16_t value);
BasicString* Str_FromUInt8(uint8_t value);

// The texts themselves, written into out (room for 32 bytes); return the length.
// Used by the Str_ forms above; tests check texts through them without the pool.
int32_t NumberText_Single(float value, char* out);
int32_t NumberText_Double(double value, char* out);
