// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ime_fixture.h"

#include <cstdlib>

#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/ime_events.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"
#include "tests/support/runtime_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Allocations still to succeed before the one that fails. With 2, two succeed, the third fails and
// the count moves on to -1, so the later ones succeed again.
int32_t AllocationsBeforeFailure = -1;

void* failing_allocator(size_t bytes) {
  if (AllocationsBeforeFailure-- == 0) return nullptr;
  return std::malloc(bytes);
}

void append_utf8(std::string* out, uint32_t value) {
  if (value < 0x80) {
    *out += static_cast<char>(value);
  } else if (value < 0x800) {
    *out += static_cast<char>(0xC0 | (value >> 6));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out += static_cast<char>(0xE0 | (value >> 12));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (value >> 18));
    *out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

}  // namespace

void PrintTo(const ImeTestMessage& message, std::ostream* out) {
  *out << "{type " << message.type << ", \"" << message.text << "\", cursor " << message.cursor << ", clause "
       << message.clauseStart << "+" << message.clauseLength << "}";
}

std::vector<ImeTestMessage> ImeTest_Queue() {
  std::vector<ImeTestMessage> messages;
  for (const ImeMessage* m = InputMethod.queueHead; m != nullptr; m = m->next) {
    messages.push_back({m->type, ImeTest_Text(m->editingString), m->cursor, m->clauseStart, m->clauseLength});
  }
  return messages;
}

std::string ImeTest_Text(const char16_t* text) {
  // Null gets a marker text of its own, so that a test can tell it from an empty string.
  if (text == nullptr) return ImeTest_NULL;
  std::string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t value = text[i];
    // Reading text[i + 1] stays within the string: text[i] is not zero, so the next unit is at
    // worst the terminator, which fails the range check.
    if (value >= 0xD800 && value < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      // The extra step of i passes over the second half.
      value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // A surrogate without its partner arrives here unchanged and is written as three bytes, so it
    // stays visible in a test's output instead of being dropped.
    append_utf8(&out, value);
  }
  return out;
}

void ImeTest_FailAllocation(int32_t index) {
  AllocationsBeforeFailure = index;
  // A negative index removes the hook altogether; otherwise the hook stays in place after the
  // failure and passes requests on to malloc.
  InputMethod.allocateHook = index < 0 ? nullptr : failing_allocator;
}

bool ImeTest_LeaksFound() {
#if defined(__SANITIZE_ADDRESS__)
  // The recoverable check reports leaks and lets the process go on, so a test can fail by itself
  // and the check can be run more than once.
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

void ImeTest::SetUp() {
  StringsTest::SetUp();
  ResetAll();
}

void ImeTest::TearDown() {
  ResetAll();
  StringsTest::TearDown();
}

void ImeTest::ResetAll() {
  TestRuntime_ResetKeyboard();
  InputMethod_ResetState();
  ImeEvents_Reset();
  Composition_Reset();
}

std::vector<int32_t> ImeTest_Hits() {
  std::vector<int32_t> hits;
  // A hit of 0 means that the queue is empty. Reading removes the hits, so a second call returns
  // only newer ones.
  for (int32_t hit = Keyboard_ReadHit(); hit != 0; hit = Keyboard_ReadHit()) hits.push_back(hit);
  return hits;
}
