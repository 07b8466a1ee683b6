// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/strings/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/common/number.h"

namespace {

// The constants that tell single from double precision text.
struct FloatForm {
  int32_t digits;       // significant digits of the scientific text
  int32_t fixedMaxExp;  // fixed notation when e <= this ...
  int32_t fixedMinGap;  // ... and e - n >= this
  char letter;          // exponent letter
  double fastLimit;     // whole values below this print as their digits directly
};

constexpr FloatForm NUMBER_FORM_SINGLE = {7, 6, -8, 'E', 1e7};
// Below 1e15 a whole value has at most 15 digits, so its 16th digit is 0 and the
// re-rounding rule cannot apply.
constexpr FloatForm NUMBER_FORM_DOUBLE = {16, 15, -17, 'D', 1e15};

// The digits of the scientific text: mantissa digits and the decimal exponent.
struct Scientific {
  char digit[17];
  int32_t exponent;
};

// Writes value's scientific form with count significant digits, rounded as the C library's
// "%.*E" rounds (exactly, ties to even); to_chars is specified to give the same text.
void scientific_digits(double magnitude, int32_t count, Scientific* out) {
  char text[48];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, count - 1);
  // text: d[.ddd]e(+|-)dd[d]
  const char* c = text;
  out->digit[0] = *c++;
  if (*c == '.') ++c;
  for (int32_t i = 1; i < count; ++i) out->digit[i] = *c++;
  ++c;  // 'e'
  const bool negative = *c++ == '-';
  int32_t e = 0;
  for (; c < r.ptr; ++c) e = e * 10 + (*c - '0');
  out->exponent = negative ? -e : e;
}

int32_t write_unsigned(uint64_t value, char* out) {
  int32_t n = 1;
  for (uint64_t rest = value; rest >= 10; rest /= 10) ++n;
  for (int32_t i = n - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return n;
}

int32_t write_text(const char* text, char* out) {
  const auto n = static_cast<int32_t>(std::strlen(text));
  std::memcpy(out, text, static_cast<size_t>(n));
  return n;
}

int32_t float_text(double value, const FloatForm& form, char* out) {
  if (std::isnan(value)) return write_text(NUMBER_TEXT_NAN, out);
  if (std::isinf(value)) return write_text(value < 0 ? NUMBER_TEXT_MINUS_INFINITY : NUMBER_TEXT_INFINITY, out);
  if (value == 0) return write_text(" 0", out);  // negative zero too
  const bool negative = std::signbit(value);
  const double magnitude = negative ? -value : value;
  out[0] = negative ? '-' : ' ';
  // Whole values that fixed notation shows digit for digit (the scatter program's coordinates).
  if (magnitude < form.fastLimit && magnitude == Number_Floor(magnitude)) {
    return 1 + write_unsigned(static_cast<uint64_t>(magnitude), out + 1);
  }

  Scientific sci;
  scientific_digits(magnitude, form.digits, &sci);
  if (form.digits == 16 && sci.digit[15] == '9') {
    // Re-rounding: a 16th digit of 9 is taken as noise of the binary value.
    Scientific rounded;
    scientific_digits(magnitude, 15, &rounded);
    rounded.digit[15] = '0';
    // NOTE: fixed notation formats the value itself, to k decimals. At exponent 15 that is
    // the units digit, the 16th: the value then shows its first 16 digits, 9 included
    // (1499999999999999.25 gives 1499999999999999). Everywhere else both agree.
    if (!(rounded.exponent == 15 && sci.exponent == 15)) sci = rounded;
  }
  int32_t n = form.digits;
  while (n > 0 && sci.digit[n - 1] == '0') --n;
  if (n == 0) return write_text(" 0", out);
  const int32_t e = sci.exponent;

  int32_t length = 1;
  if (e <= form.fixedMaxExp && e - n >= form.fixedMinGap) {
    if (e >= 0) {
      // Integer part: the first e + 1 digits, zeros where the significant ones ran out.
      for (int32_t i = 0; i <= e; ++i) out[length++] = i < n ? sci.digit[i] : '0';
      if (n > e + 1) {
        out[length++] = '.';
        for (int32_t i = e + 1; i < n; ++i) out[length++] = sci.digit[i];
      }
    } else {
      // Below 1: no zero before the point.
      out[length++] = '.';
      for (int32_t i = 0; i < -e - 1; ++i) out[length++] = '0';
      for (int32_t i = 0; i < n; ++i) out[length++] = sci.digit[i];
    }
    return length;
  }

  out[length++] = sci.digit[0];
  if (n > 1) {
    out[length++] = '.';
    for (int32_t i = 1; i < n; ++i) out[length++] = sci.digit[i];
  }
  out[length++] = form.letter;
  out[length++] = e < 0 ? '-' : '+';
  const int32_t a = e < 0 ? -e : e;
  if (a > 99) out[length++] = static_cast<char>('0' + a / 100);
  out[length++] = static_cast<char>('0' + a / 10 % 10);
  out[length++] = static_cast<char>('0' + a % 10);
  return length;
}

int32_t signed_text(int64_t value, char* out) {
  out[0] = value < 0 ? '-' : ' ';
  // Negated in unsigned arithmetic so that the most negative value stays defined.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return 1 + write_unsigned(magnitude, out + 1);
}

int32_t unsigned_text(uint64_t value, char* out) {
  out[0] = ' ';
  return 1 + write_unsigned(value, out + 1);
}

// A new temporary with the given room; its length becomes the text's.
BasicString* new_number_string(int32_t room, const char* text, int32_t length) {
  BasicString* s = Str_New(room, 1);
  Str_CopyText(s->text, text, length);
  s->length = length;
  return s;
}

BasicString* signed_string(int64_t value, int32_t room) {
  char text[24];
  return new_number_string(room, text, signed_text(value, text));
}

BasicString* unsigned_string(uint64_t value, int32_t room) {
  char text[24];
  return new_number_string(room, text, unsigned_text(value, text));
}

}  // namespace

int32_t NumberText_Single(float value, char* out) {
  return float_text(static_cast<double>(value), NUMBER_FORM_SINGLE, out);
}

int32_t NumberText_Double(double value, char* out) { return float_text(value, NUMBER_FORM_DOUBLE, out); }

BasicString* Str_FromSingleInPool(float value) {
  char text[32];
  return new_number_string(NUMBER_TEXT_ROOM_SINGLE, text, NumberText_Single(value, text));
}

BasicString* Str_FromDouble(double value) {
  char text[32];
  return new_number_string(NUMBER_TEXT_ROOM_DOUBLE, text, NumberText_Double(value, text));
}

BasicString* Str_FromExtended(long double value) { return Str_FromDouble(static_cast<double>(value)); }

BasicString* Str_FromInt64(int64_t value) { return signed_string(value, NUMBER_TEXT_ROOM_INT64); }
BasicString* Str_FromInt32(int32_t value) { return signed_string(value, NUMBER_TEXT_ROOM_INT32); }
BasicString* Str_FromInt16(int16_t value) { return signed_string(value, NUMBER_TEXT_ROOM_INT16); }
BasicString* Str_FromInt8(int8_t value) { return signed_string(value, NUMBER_TEXT_ROOM_INT8); }
BasicString* Str_FromUInt64(uint64_t value) { return unsigned_string(value, NUMBER_TEXT_ROOM_UINT64); }
BasicString* Str_FromUInt32(uint32_t value) { return unsigned_string(value, NUMBER_TEXT_ROOM_INT32); }
BasicString* Str_FromUInt16(uint16_t value) { return unsigned_string(value, NUMBER_TEXT_ROOM_INT16); }
BasicString* Str_FromUInt8(uint8_t value) { return unsigned_string(value, NUMBER_TEXT_ROOM_INT8); }
