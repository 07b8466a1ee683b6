// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/runtime_fixture.h"

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/flags.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/program_control.h"

// Puts the shared frame, keyboard and input state back to rest between tests, and stands in for
// the platform's message box with a recorder. Once a test installs the recorder, each box shown
// through the hook overwrites LastMessageBox and returns the chosen answer. A frame reset clears
// that record but leaves both the hook and the answer in place.
MessageBoxRecord LastMessageBox;

namespace {

int32_t MessageBoxAnswer = MESSAGE_BOX_YES;

int32_t record_message_box(const char* caption, const char* text, int32_t buttons) {
  LastMessageBox.caption = caption;
  LastMessageBox.text = text;
  LastMessageBox.buttons = buttons;
  ++LastMessageBox.shown;
  return MessageBoxAnswer;
}

}  // namespace

void TestRuntime_ResetFrame() {
  Flags_Reset();
  Error_Reset();
  LastMessageBox = MessageBoxRecord{};
}

void TestRuntime_AnswerMessageBoxes(int32_t answer) {
  MessageBoxAnswer = answer;
  PlatformMessageBoxHook = record_message_box;
}

void TestRuntime_ResetKeyboard() {
  TestRuntime_ResetFrame();
  ProgramControl_Reset();
  Keyboard_Reset();
  Input_Reset();
}

std::vector<int32_t> TestRuntime_KeysDown() {
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < Keyboard.KeyDownList.count.load(); ++i) codes.push_back(Keyboard.KeyDownList.codes[i].load());
  return codes;
}

std::vector<std::pair<int32_t, int32_t>> TestRuntime_BiosKeyBuffer() {
  std::vector<std::pair<int32_t, int32_t>> entries;
  // Head and tail are read as single-byte offsets from BIOS_DATA_AREA; equal offsets mean an empty
  // buffer. Only the local copy advances, so the keys stay queued.
  uint8_t at = ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_HEAD];
  while (at != ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_TAIL]) {
    entries.push_back({ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + at],
                       ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + at + 1]});
    // Entries take two bytes, and the offset wraps to the first slot on reaching the end, so a run
    // of keys may straddle the buffer's end.
    at = static_cast<uint8_t>(at + 2 == BIOS_KEYBOARD_END ? BIOS_KEYBOARD_FIRST : at + 2);
  }
  return entries;
}

std::vector<int32_t> TestRuntime_ScanCodes() {
  return std::vector<int32_t>(Keyboard.ScanCodeQueue.bytes,
                              Keyboard.ScanCodeQueue.bytes + Keyboard.ScanCodeQueue.count);
}
