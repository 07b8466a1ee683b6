// SPDX-License-Identifier: GPL-2.0-or-later
// STR$ of arbitrary bit patterns of every type against the independent formulation of the
// number-text tests (snprintf), through the pool forms as a program calls them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/conventional_memory.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"
#include "tests/support/number_text_reference.h"

namespace {

std::string text_of(const BasicString* s) {
  return s->length > 0 ? std::string(s->text, static_cast<size_t>(s->length)) : std::string();
}

// Infinities and NaN have texts of their own; every finite value goes through the steps.
std::string reference(double value, bool single) {
  if (std::isnan(value)) return NUMBER_TEXT_NAN;
  if (std::isinf(value)) return value < 0 ? NUMBER_TEXT_MINUS_INFINITY : NUMBER_TEXT_INFINITY;
  return NumberTextReference(value, single);
}

void check(BasicString* s, const std::string& expected, const char* what) {
  Fuzz_Check(s != nullptr && s->temporary != 0, what);
  if (text_of(s) != expected) {
    std::fprintf(stderr, "'%s' instead of '%s'\n", text_of(s).c_str(), expected.c_str());
    Fuzz_Fail(what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BringUp_Start(BRING_UP_FRAME | BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t mark = Strings.TempCount;
  while (input.remaining_bytes() > 0) {
    const uint64_t bits = input.ConsumeIntegral<uint64_t>();
    float single = 0;
    const auto low = static_cast<uint32_t>(bits);
    std::memcpy(&single, &low, sizeof single);
    double wide = 0;
    std::memcpy(&wide, &bits, sizeof wide);
    check(Str_FromSingle(single), reference(static_cast<double>(single), true), "single");
    check(Str_FromDouble(wide), reference(wide, false), "double");
    // An extended value is converted to double first; the product reaches past double's range
    // and precision.
    const long double extended = static_cast<long double>(wide) * static_cast<long double>(single);
    check(Str_FromExtended(extended), reference(static_cast<double>(extended), false), "extended");
    const auto v = static_cast<int64_t>(bits);
    check(Str_FromInt64(v), NumberTextLibrary("% " PRId64, v), "int64");
    check(Str_FromInt32(static_cast<int32_t>(v)), NumberTextLibrary("% d", static_cast<int32_t>(v)), "int32");
    check(Str_FromInt16(static_cast<int16_t>(v)), NumberTextLibrary("% d", static_cast<int16_t>(v)), "int16");
    check(Str_FromInt8(static_cast<int8_t>(v)), NumberTextLibrary("% d", static_cast<int8_t>(v)), "int8");
    check(Str_FromUInt64(bits), NumberTextLibrary(" %" PRIu64, bits), "uint64");
    check(Str_FromUInt32(low), NumberTextLibrary(" %u", low), "uint32");
    check(Str_FromUInt16(static_cast<uint16_t>(bits)), NumberTextLibrary(" %u", static_cast<uint16_t>(bits)), "uint16");
    check(Str_FromUInt8(static_cast<uint8_t>(bits)), NumberTextLibrary(" %u", static_cast<uint8_t>(bits)), "uint8");
    Str_FreeTemps(mark, 0);
  }
  return 0;
}
