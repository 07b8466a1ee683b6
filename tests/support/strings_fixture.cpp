// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/strings_fixture.h"

#include <cstdlib>
#include <sstream>

#include "runtime/common/conventional_memory.h"
#include "tests/support/runtime_fixture.h"

// Gives each string test newly initialised string pools, and helpers that read the pool's records
// directly to check its structure. The conventional memory block must exist before Str_Init runs;
// it is made once and kept across tests, while the strings are reset after each one.
void StringsTest::SetUp() {
  TestRuntime_ResetFrame();
  // Start-up zeroes this block before it makes the strings; a test makes it once per process.
  if (ConventionalMemory.ConventionalMemory == nullptr) ConventionalMemory_Start();
  Str_Init();
}

void StringsTest::TearDown() { Str_Reset(); }

std::string StrTest_Text(const BasicString* s) {
  // An empty string returns before its text pointer is used.
  if (s->length == 0) return std::string();
  return std::string(s->text, static_cast<size_t>(s->length));
}

int64_t StrTest_Offset(const BasicString* s) { return s->text - Strings.pool.start; }

::testing::AssertionResult StrTest_PoolInvariants() {
  const StringTextPool& p = Strings.pool;
  if (p.used < 0 || p.used > p.size) return ::testing::AssertionFailure() << "used " << p.used << " size " << p.size;
  if (p.count == 0 && p.used != 0) return ::testing::AssertionFailure() << "empty list with used " << p.used;
  if (p.count < 0 || p.count > p.capacity + 1) return ::testing::AssertionFailure() << "count " << p.count;
  // End of the last live text seen. After a text at offset 0 with length 5, the next may start at
  // 5 or later; gaps are allowed, overlaps are not.
  int64_t previousEnd = 0;
  for (int32_t i = 0; i < p.count; ++i) {
    const BasicString* s = p.list[i];
    // A freed entry still occupies its position, so the index check below counts it although it
    // has no text to check.
    if (s == STR_FREE_ENTRY) continue;
    if (s == nullptr) return ::testing::AssertionFailure() << "null entry " << i;
    const int64_t start = s->text - p.start;
    const int64_t end = start + s->length;
    if (s->listIndex != i) return ::testing::AssertionFailure() << "entry " << i << " has index " << s->listIndex;
    if (start < previousEnd) {
      return ::testing::AssertionFailure()
             << "entry " << i << " at " << start << " overlaps or precedes " << previousEnd;
    }
    if (end > p.used)
      return ::testing::AssertionFailure() << "entry " << i << " ends at " << end << " above used " << p.used;
    if (s->inLowMemory || s->readOnly || s->fixedLength)
      return ::testing::AssertionFailure() << "entry " << i << " flags";
    previousEnd = end;
  }
  return ::testing::AssertionSuccess();
}

// With 10 records taken from the chunk and 3 on the free count, 7 are in use.
int64_t StrTest_RecordsInUse() { return Strings.records.nextInChunk - static_cast<int64_t>(Strings.records.freeCount); }

// The record borrows the buffer without copying it, so the buffer must outlive every use of the
// record.
BasicString StrTest_FixedLength(char* buffer, int32_t length) {
  BasicString s{};
  s.text = buffer;
  s.length = length;
  s.fixedLength = 1;
  return s;
}
