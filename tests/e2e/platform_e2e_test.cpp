// SPDX-License-Identifier: GPL-2.0-or-later
// The platform layer's view of the keyboard at start-up, read from a real X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

class KeyLockE2eTest : public E2eTest {
 protected:
  // Starts the test program, which writes what start-up read of the key locks, and ends it.
  std::string read_locks(const std::string& name) {
    const std::string marker = TempPath(name);
    ChildProcess program;
    Start(&program, ERRORTEST_EXE, {"locks", marker}, {});
    EXPECT_TRUE(File_WaitExists(marker, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(program);
    Process_Signal(program, SIGTERM);
    EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0);
    return File_Read(marker);
  }
};

// Digits: Caps, Num, Scroll on; Scroll, left Shift, right Shift, left Ctrl, right Ctrl, left Alt,
// right Alt held.
TEST_F(KeyLockE2eTest, StartUpReadsTogglesAndHeldModifiersFromTheServer) {
  EXPECT_EQ(read_locks("none"), "0000000000");

  ASSERT_EQ(Xdotool_Run(server, {"key", "Caps_Lock"}), 0);
  ASSERT_EQ(Xdotool_Run(server, {"key", "Num_Lock"}), 0);
  EXPECT_EQ(read_locks("toggled"), "1100000000");

  // xdotool holds left Shift from a process of its own until the program has seen it, so the
  // key is down however the server treats keys of a client that has gone.
  ChildProcess holder;
  Start(&holder, "/usr/bin/xdotool", {"keydown", "Shift_L", "sleep", "60", "keyup", "Shift_L"}, {});
  std::string held;
  for (int32_t attempt = 0; attempt < 40 && held != "1100100000"; ++attempt) {
    held = read_locks("held" + std::to_string(attempt));
  }
  EXPECT_EQ(held, "1100100000");
  Process_Kill(&holder);
  ASSERT_EQ(Xdotool_Run(server, {"keyup", "Shift_L"}), 0);

  ASSERT_EQ(Xdotool_Run(server, {"key", "Caps_Lock"}), 0);
  EXPECT_EQ(read_locks("released"), "0100000000");
}

}  // namespace
