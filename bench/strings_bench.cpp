// SPDX-License-Identifier: GPL-2.0-or-later
// STR$ of a single against the one C-library conversion it is judged by, and the string work
// of one PRINT of the scatter program against a plain std::string build of the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "runtime/strings/number_text.h"
#include "runtime/strings/string.h"
#include "tests/support/bring_up.h"

namespace {

const char FIFTEEN_SPACES[] = "               ";

// The string pools over conventional memory, brought up once per process.
void bring_up_strings() {
  static const bool up = [] {
    BringUp_Start(BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS);
    return true;
  }();
  (void)up;
}

// Baseline: one "% .6E" of the value widened to double.
void BM_SnprintfScientific(benchmark::State& state, float value) {
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "% .6E", static_cast<double>(value)));
    benchmark::ClobberMemory();
  }
}

// STR$ of the value; the temporary is freed in the same turn so the pool stays still.
void BM_StrFromSingle(benchmark::State& state, float value) {
  bring_up_strings();
  for (auto _ : state) {
    BasicString* s = Str_FromSingle(value);
    benchmark::DoNotOptimize(s->text);
    Str_Free(s);
  }
}

BENCHMARK_CAPTURE(BM_SnprintfScientific, whole_399, 399.0f);
BENCHMARK_CAPTURE(BM_StrFromSingle, whole_399, 399.0f);
BENCHMARK_CAPTURE(BM_SnprintfScientific, pi, 3.14159265f);
BENCHMARK_CAPTURE(BM_StrFromSingle, pi, 3.14159265f);
BENCHMARK_CAPTURE(BM_SnprintfScientific, tiny_1_5e_7, 1.5e-7f);
BENCHMARK_CAPTURE(BM_StrFromSingle, tiny_1_5e_7, 1.5e-7f);
BENCHMARK_CAPTURE(BM_SnprintfScientific, large_12345678, 12345678.0f);
BENCHMARK_CAPTURE(BM_StrFromSingle, large_12345678, 12345678.0f);

// Baseline: the same text built the everyday way, a std::string from snprintf plus " ".
void BM_PrintPatternStdString(benchmark::State& state) {
  int32_t x = 0;
  for (auto _ : state) {
    char number[32];
    std::snprintf(number, sizeof number, "% d", x);
    std::string work = std::string(number) + " ";
    benchmark::DoNotOptimize(work.data());
    x = x == 399 ? 0 : x + 1;
  }
}

// One PRINT STR$(X) + " ": working string, one-space literal, STR$, join, assign, free, free temps.
void BM_PrintPatternCycle(benchmark::State& state) {
  bring_up_strings();
  const uint32_t mark = Strings.TempCount;
  float x = 0.0f;
  for (auto _ : state) {
    BasicString* work = Str_New(0, 0);
    BasicString* space = Str_FromText(" ");
    Str_Assign(work, Str_Concat(Str_FromSingle(x), space));
    benchmark::DoNotOptimize(work->text);
    Str_Free(work);
    Str_FreeTemps(mark, 0);
    x = x == 399.0f ? 0.0f : x + 1.0f;
  }
}

// One PRINT of the fifteen-space literal (line 41).
void BM_PrintPatternLiteralCycle(benchmark::State& state) {
  bring_up_strings();
  const uint32_t mark = Strings.TempCount;
  for (auto _ : state) {
    BasicString* work = Str_New(0, 0);
    Str_Assign(work, Str_FromTextLength(FIFTEEN_SPACES, 15));
    benchmark::DoNotOptimize(work->text);
    Str_Free(work);
    Str_FreeTemps(mark, 0);
  }
}

BENCHMARK(BM_PrintPatternStdString);
BENCHMARK(BM_PrintPatternCycle);
BENCHMARK(BM_PrintPatternLiteralCycle);

}  // namespace
