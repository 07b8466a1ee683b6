// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/program_control.h"

#include <gtest/gtest.h>

#include "runtime/common/flags.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Checks break and pause through the shared flags they change, all on the test's own thread. The
// frame flags and the exit trap are reset by separate calls, so the fixture makes both before and
// after each test.
class ProgramControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestRuntime_ResetFrame();
    ProgramControl_Reset();
  }
  void TearDown() override {
    TestRuntime_ResetFrame();
    ProgramControl_Reset();
  }
};

TEST_F(ProgramControlTest, BreakEndsTheProgramUnlessTheExitTrapTakesIt) {
  EXPECT_EQ(ProgramControl.ExitTrapEnabled, 0);
  EXPECT_EQ(ProgramControl.ExitTrapFlags.load(), 0);
  ProgramControl_Break();
  EXPECT_EQ(Flags.ProgramEnded.load(), 1);
  EXPECT_EQ(ProgramControl.ExitTrapFlags.load(), 0);

  // Clears the ProgramEnded left by the first break, so that the 0 expected below proves the trap
  // took the second one.
  TestRuntime_ResetFrame();
  ProgramControl.ExitTrapEnabled = 1;
  ProgramControl.ExitTrapFlags.store(EXIT_TRAP_CLOSED);
  ProgramControl_Break();
  EXPECT_EQ(Flags.ProgramEnded.load(), 0);
  // Bit 1 joins the closing's bit 0.
  EXPECT_EQ(ProgramControl.ExitTrapFlags.load(), 3);

  ProgramControl_Reset();
  EXPECT_EQ(ProgramControl.ExitTrapEnabled, 0);
  EXPECT_EQ(ProgramControl.ExitTrapFlags.load(), 0);
}

TEST_F(ProgramControlTest, PauseHoldsUntilEndedAndLeavesTheToneBitAlone) {
  EXPECT_FALSE(ProgramControl_EndPause());
  ProgramControl_Pause();
  EXPECT_EQ(Flags.PauseFlags.load(), 1);
  EXPECT_EQ(Flags.EventPending.load(), 1);
  // Pauses do not nest: a second one leaves the same bit set, and a single EndPause releases both.
  ProgramControl_Pause();
  EXPECT_EQ(Flags.PauseFlags.load(), 1);
  EXPECT_TRUE(ProgramControl_EndPause());
  EXPECT_EQ(Flags.PauseFlags.load(), 0);
  EXPECT_FALSE(ProgramControl_EndPause());

  // Bit 1, waiting for a tone, is not the keyboard's: it neither ends nor counts as a pause here.
  Flags.PauseFlags.store(2);
  EXPECT_FALSE(ProgramControl_EndPause());
  // The keyboard bit is added to the tone bit, 2 | 1 = 3, and ending the pause takes only bit 0
  // away again, leaving 2.
  ProgramControl_Pause();
  EXPECT_EQ(Flags.PauseFlags.load(), 3);
  EXPECT_TRUE(ProgramControl_EndPause());
  EXPECT_EQ(Flags.PauseFlags.load(), 2);
}

}  // namespace
