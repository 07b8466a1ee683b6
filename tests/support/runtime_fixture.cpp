// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/runtime_fixture.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/display/key_events.h"
#include "runtime/display/keyboard.h"
#include "runtime/frame/conventional_memory.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/flags.h"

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
  EventPending.store(0);
  RetryStatement = 0;
  PauseFlags.store(0);
  StopRequested.store(0);
  ThreadsEnded.store(0);
  ProgramEnded.store(0);
  PendingError.store(0);
  ErrorLine = 0;
  LastMessageBox = MessageBoxRecord{};
}

void TestRuntime_AnswerMessageBoxes(int32_t answer) {
  MessageBoxAnswer = answer;
  PlatformMessageBoxHook = record_message_box;
}

void TestRuntime_ResetKeyboard() {
  TestRuntime_ResetFrame();
  std::memset(ConventionalMemory + BIOS_DATA_AREA, 0, 0x100);
  ConventionalMemory[BIOS_KEYBOARD_HEAD] = BIOS_KEYBOARD_FIRST;
  ConventionalMemory[BIOS_KEYBOARD_TAIL] = BIOS_KEYBOARD_FIRST;
  Keyboard_Reset();
  KeyEvents_Reset();
}
