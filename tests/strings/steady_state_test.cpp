// SPDX-License-Identifier: GPL-2.0-or-later
// The scatter program's PRINT pattern, run a million times, must not grow anything.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/strings/number_text.h"
#include "runtime/strings/string.h"
#include "tests/support/strings_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const char FIFTEEN_SPACES[] = "               ";

// Bytes the process holds from the heap right now.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator replaces malloc, whose statistics then stay empty.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

struct PoolSnapshot {
  int32_t used;
  int32_t count;
  int32_t size;
  uint32_t tempCount;
  int32_t recordsHandedOut;
  int32_t freeRecords;
  size_t heap;
};

PoolSnapshot snapshot() {
  return PoolSnapshot{Strings.pool.used,           Strings.pool.count,        Strings.pool.size, Strings.TempCount,
                      Strings.records.nextInChunk, Strings.records.freeCount, heap_in_use()};
}

using SteadyStateTest = StringsTest;

TEST_F(SteadyStateTest, PrintPatternAMillionTimesLeavesPoolsListsAndHeapUnchanged) {
  // Expected texts come from the C library: STR$ of a whole coordinate, then the space.
  std::vector<std::string> expected(400);
  for (int32_t x = 0; x < 400; ++x) {
    char text[16];
    std::snprintf(text, sizeof text, "% d ", x);
    expected[static_cast<size_t>(x)] = text;
  }
  const std::string fifteen = FIFTEEN_SPACES;
  const uint32_t mark = Strings.TempCount;
  int64_t wrongTexts = 0;
  PoolSnapshot after1000{};
  constexpr int32_t CYCLES = 1000000;
  for (int32_t i = 0; i < CYCLES; ++i) {
    // One PRINT: working string, value, assign, (print), free, free the statement's temporaries.
    BasicString* work = Str_New(0, 0);
    const int32_t x = i % 400;
    BasicString* value = nullptr;
    if (i % 3 == 0) {
      value = Str_FromTextLength(FIFTEEN_SPACES, 15);
    } else {
      BasicString* space = Str_FromText(" ");
      value = Str_Concat(Str_FromSingle(static_cast<float>(x)), space);
    }
    Str_Assign(work, value);
    const std::string& want = i % 3 == 0 ? fifteen : expected[static_cast<size_t>(x)];
    if (work->length != static_cast<int32_t>(want.size()) || std::memcmp(work->text, want.data(), want.size()) != 0) {
      ++wrongTexts;
    }
    Str_Free(work);
    Str_FreeTemps(mark, 0);
    if (i == 999) after1000 = snapshot();
  }
  const PoolSnapshot end = snapshot();
  EXPECT_EQ(wrongTexts, 0);
  EXPECT_EQ(end.used, after1000.used);
  EXPECT_EQ(end.count, after1000.count);
  EXPECT_EQ(end.size, after1000.size);
  EXPECT_EQ(end.tempCount, after1000.tempCount);
  EXPECT_EQ(end.tempCount, mark);
  EXPECT_EQ(end.recordsHandedOut, after1000.recordsHandedOut);
  EXPECT_EQ(end.freeRecords, after1000.freeRecords);
  EXPECT_EQ(end.heap, after1000.heap);
}

}  // namespace
