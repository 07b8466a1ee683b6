// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the input method's tests: the queue as plain records, UTF-16 text as UTF-8, an
// allocator that fails on demand, and the sanitizer's leak check on request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/strings_fixture.h"

// One queued message; text is ImeTest_NULL for a null string.
struct ImeTestMessage {
  int32_t type = 0;
  std::string text;
  int32_t cursor = 0;
  int32_t clauseStart = 0;
  int32_t clauseLength = 0;
  bool operator==(const ImeTestMessage&) const = default;
};
void PrintTo(const ImeTestMessage& message, std::ostream* out);
inline constexpr const char* ImeTest_NULL = "<null>";

// The queue from head to tail, without taking anything from it.
std::vector<ImeTestMessage> ImeTest_Queue();
// UTF-8 of a zero-terminated UTF-16 string (ImeTest_NULL for null).
std::string ImeTest_Text(const char16_t* text);
// The module's allocation numbered `index` from now on (0 the next) fails, the others succeed;
// -1 puts the system allocator back.
void ImeTest_FailAllocation(int32_t index);
// Under the sanitizers: whether memory that nothing points to is left (reported on standard
// error). Elsewhere false.
bool ImeTest_LeaksFound();

// The keyboard as start-up leaves it, the input method's module, its Linux events and the
// composition state at their start, for each test and after it.
class ImeTest : public StringsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void ResetAll();
};

// The key hits queued since the last call: presses positive, releases negative.
std::vector<int32_t> ImeTest_Hits();
// The KeyCode of a character outside code page 437, as the key hits give it.
constexpr int32_t ImeTest_Unicode(uint32_t character) { return 0x40000000 + static_cast<int32_t>(character); }
