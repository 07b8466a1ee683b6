// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the runtime state that unit tests need, without a window or threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Resets the frame's shared flags and errors between tests.
void TestRuntime_ResetFrame();
// The frame as above, then the exit trap, the keyboard with its part of the BIOS data area (an
// empty key buffer) and the input words, each by its module's own reset.
void TestRuntime_ResetKeyboard();

// The keyboard's state read without taking anything from it: the codes of the keys held, in the
// order they went down; the BIOS buffer's entries from head to tail (character byte, scan byte);
// the bytes waiting at the keyboard port, oldest first.
std::vector<int32_t> TestRuntime_KeysDown();
std::vector<std::pair<int32_t, int32_t>> TestRuntime_BiosKeyBuffer();
std::vector<int32_t> TestRuntime_ScanCodes();

// Answers every message box with the given button and records what was shown.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  int32_t buttons = -1;
  int32_t shown = 0;
};
extern MessageBoxRecord LastMessageBox;
void TestRuntime_AnswerMessageBoxes(int32_t answer);
