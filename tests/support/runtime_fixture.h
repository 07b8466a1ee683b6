// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the runtime state that unit tests need, without a window or threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Resets the frame's shared flags and errors between tests.
void TestRuntime_ResetFrame();
// The frame as above, then the keyboard, its key rules and the BIOS data area as start-up leaves
// them (an empty key buffer).
void TestRuntime_ResetKeyboard();

// Answers every message box with the given button and records what was shown.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  int32_t buttons = -1;
  int32_t shown = 0;
};
extern MessageBoxRecord LastMessageBox;
void TestRuntime_AnswerMessageBoxes(int32_t answer);
