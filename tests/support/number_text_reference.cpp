// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/number_text_reference.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The documented steps written with snprintf: the independent formulation.
std::string NumberTextReference(double value, bool single) {
  const int32_t digits = single ? 7 : 16;
  char sci[64];
  std::snprintf(sci, sizeof sci, single ? "% .6E" : "% .15E", value);
  std::string text = sci;
  // Length with three exponent digits. For a single, " 1.500000E+000" is 14 characters: sign
  // place, digit, point, six digits, E, exponent sign and three digits.
  const size_t full = single ? 14 : 23;
  // Libraries that write two exponent digits get a '0' in front of them.
  if (text.size() == full - 1) text = text.substr(0, full - 3) + "0" + text.substr(full - 3);
  // Index 17 is the 16th digit. When it is 9 the value is rounded to 15 digits instead:
  // 1.234567890123459 becomes 1.23456789012346 with a 0 after it, which the count below drops.
  if (!single && text[17] == '9') {
    std::snprintf(sci, sizeof sci, "% .14E", value);
    std::string again = sci;
    if (again.size() == full - 2) again = again.substr(0, full - 4) + "0" + again.substr(full - 4);
    // "% .14E" has one digit fewer: put a '0' in the 16th place.
    text = again.substr(0, 17) + "0" + again.substr(17);
  }
  // n becomes the number of digits left without trailing zeros: 1.500000 starts at 7 and ends at
  // 2. Only zero itself reaches 0.
  int32_t n = digits;
  for (int32_t i = digits + 1; i >= 1; --i) {
    if (text[static_cast<size_t>(i)] == '.') continue;
    if (text[static_cast<size_t>(i)] != '0') break;
    --n;
  }
  if (n == 0) return " 0";
  const size_t signAt = single ? 10 : 19;
  int32_t e = std::stoi(text.substr(signAt + 1, 3));
  if (text[signAt] == '-') e = -e;
  if (e <= (single ? 6 : 15) && e - n >= (single ? -8 : -17)) {
    // Decimals needed to show all n digits: 1.5 has n = 2 and e = 0, so one. For 1500000, n - e -
    // 1 is 2 - 6 - 1 = -5, which becomes none.
    int32_t k = n - e - 1;
    if (k < 0) k = 0;
    char format[16];
    if (single) {
      std::snprintf(format, sizeof format, "%% .%df", k);
    } else {
      std::snprintf(format, sizeof format, "%% .%02df", k);
    }
    char fixed[512];
    std::snprintf(fixed, sizeof fixed, format, value);
    std::string out = fixed;
    // Drops the zero before the point but keeps the sign place: " 0.5" becomes " .5".
    if (out[1] == '0') out = out.substr(0, 1) + out.substr(2);
    return out;
  }
  std::string out = text.substr(0, 2);
  if (n > 1) {
    out += '.';
    out.append(text, 3, static_cast<size_t>(n - 1));
  }
  out += single ? 'E' : 'D';
  out += text[signAt];
  const std::string exponent = text.substr(signAt + 1, 3);
  // The exponent keeps at least two digits and shows the third only when needed: 1E-8 as a single
  // gives " 1E-08".
  out += std::abs(e) <= 99 ? exponent.substr(1) : exponent;
  return out;
}

std::string NumberTextLibrary(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
