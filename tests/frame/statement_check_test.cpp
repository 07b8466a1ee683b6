// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/statement_check.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/timer_events.h"
#include "tests/support/frame_threads.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Checks what happens between two statements: a stop request comes first, a pause holds the
// thread, and a pending error is reported before timer events are taken. Cases that block or end
// the caller run StatementCheck on a probe thread, which the test steers through the atomic flags
// and then joins. Timer cases fill slots directly and pass clock values to TimerEvents_ScanSlots,
// so no real time has to pass.
class StatementCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestRuntime_ResetFrame();
    // Yes is the default answer here, so a reported error lets the calling thread go on; the No
    // test sets its own.
    TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_YES);
    TimerEvents_Reset();
  }
  void TearDown() override {
    TestRuntime_ResetFrame();
    TimerEvents_Reset();
  }
  // Makes a slot ready without going through the runtime's own calls. The last argument presets
  // whether the timer has already fired and waits to be taken.
  static void arm_timer(int32_t index, double interval, double last, uint8_t pending) {
    TimerSlot& slot = TimerEvents.TimerSlots[index];
    slot.used = 1;
    slot.handler = 1;
    slot.enabled = 1;
    slot.interval = interval;
    slot.last = last;
    slot.pending.store(pending);
    // The count is one past the highest armed index and never shrinks here, so slots may be armed
    // in any order and still be covered.
    if (TimerEvents.TimerSlotCount <= index) TimerEvents.TimerSlotCount = index + 1;
  }
};

TEST_F(StatementCheckTest, ClearsTheFlagsAndGoesOnWhenNothingIsPending) {
  Flags.EventPending.store(1);
  Flags.RetryStatement = 1;
  StatementCheck(12);
  EXPECT_EQ(Flags.EventPending.load(), 0);
  EXPECT_EQ(Flags.RetryStatement, 0);
  EXPECT_EQ(LastMessageBox.shown, 0);
}

TEST_F(StatementCheckTest, StopRequestEndsTheCallingThreadBeforeAnythingElse) {
  Error.PendingError.store(5);
  Flags.StopRequested.store(1);
  Flags.EventPending.store(1);
  // The check ends the thread that calls it, so it must not run on the test's own thread.
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [] { StatementCheck(3); });
  ProbeThread_Join(&probe);
  EXPECT_EQ(probe.finishedNormally.load(), 0);
  EXPECT_EQ(Flags.ThreadsEnded.load() & THREADS_ENDED_PROGRAM, THREADS_ENDED_PROGRAM);
  // The stop came first: the pending error was never reported.
  EXPECT_EQ(LastMessageBox.shown, 0);
}

TEST_F(StatementCheckTest, PauseHoldsTheThreadUntilCleared) {
  Flags.PauseFlags.store(PAUSE_KEYBOARD);
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [] { StatementCheck(3); });
  // Held across several of its polls.
  EXPECT_TRUE(ProbeThread_HeldAsleep(&probe, 5));
  Flags.PauseFlags.store(0);
  EXPECT_TRUE(Poll_Until([&] { return probe.done.load() != 0; }));
  ProbeThread_Join(&probe);
  EXPECT_EQ(probe.finishedNormally.load(), 1);
}

TEST_F(StatementCheckTest, StopWhilePausedEndsTheThread) {
  Flags.PauseFlags.store(PAUSE_KEYBOARD | PAUSE_TONE);
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [] { StatementCheck(3); });
  EXPECT_TRUE(ProbeThread_HeldAsleep(&probe, 5));
  // The pause bits stay set, so the thread can only have left its wait because of the stop
  // request.
  Flags.StopRequested.store(1);
  EXPECT_TRUE(Poll_Until([&] { return probe.done.load() != 0; }));
  ProbeThread_Join(&probe);
  EXPECT_EQ(probe.finishedNormally.load(), 0);
  EXPECT_EQ(Flags.ThreadsEnded.load() & THREADS_ENDED_PROGRAM, THREADS_ENDED_PROGRAM);
}

TEST_F(StatementCheckTest, ErrorIsReportedBeforeEventsAndTheEventWaitsForTheNextCheck) {
  arm_timer(1, 1.0, 5.0, 1);
  Error_Raise(5);
  StatementCheck(46);
  EXPECT_EQ(LastMessageBox.shown, 1);
  EXPECT_EQ(LastMessageBox.text, "Line:46\nIllegal function call\nContinue?");
  EXPECT_EQ(Error.ErrorLine, 46u);
  EXPECT_EQ(Error.PendingError.load(), 0u);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 1);
  // Yes never asks for a repeat.
  EXPECT_EQ(Flags.RetryStatement, 0);
  StatementCheck(47);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 0);
  EXPECT_EQ(LastMessageBox.shown, 1);
}

TEST_F(StatementCheckTest, NoEndsTheProgramThread) {
  TestRuntime_AnswerMessageBoxes(MESSAGE_BOX_NO);
  Error_Raise(5);
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [] { StatementCheck(46); });
  // Answering No sets ProgramEnded first, and the thread then marks itself as ended while it is
  // still waiting.
  EXPECT_TRUE(Poll_Until([] { return Flags.ProgramEnded.load() != 0; }));
  EXPECT_TRUE(Poll_Until([] { return (Flags.ThreadsEnded.load() & THREADS_ENDED_PROGRAM) != 0; }));
  // The thread waits for the main thread's stop request before it ends itself.
  EXPECT_EQ(probe.done.load(), 0);
  // Without this request the join would never return, because the thread waits for it.
  Flags.StopRequested.store(1);
  ProbeThread_Join(&probe);
  EXPECT_EQ(probe.finishedNormally.load(), 0);
}

// All three slots have fired, but only slot 1 is both enabled with 1 and has a handler. The other
// two keep their pending mark instead of losing the event.
TEST_F(StatementCheckTest, OnlyEnabledTimersWithHandlersAreTaken) {
  arm_timer(1, 1.0, 5.0, 1);
  arm_timer(2, 1.0, 5.0, 1);
  TimerEvents.TimerSlots[2].enabled = 2;  // stopped: fires, is not taken
  arm_timer(3, 1.0, 5.0, 1);
  TimerEvents.TimerSlots[3].handler = 0;
  StatementCheck(1);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 0);
  EXPECT_EQ(TimerEvents.TimerSlots[2].pending.load(), 1);
  EXPECT_EQ(TimerEvents.TimerSlots[3].pending.load(), 1);
}

TEST_F(StatementCheckTest, TimerFiresFirstOneIntervalAfterItWasSeen) {
  // A last of 0.0 stands for a timer not seen yet: the first scan only stores its time, 10.0, and
  // fires nothing.
  arm_timer(1, 2.0, 0.0, 0);
  TimerEvents_ScanSlots(10.0);
  EXPECT_EQ(TimerEvents.TimerSlots[1].last, 10.0);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 0);
  EXPECT_EQ(Flags.EventPending.load(), 0);
  TimerEvents_ScanSlots(12.0);  // not more than one interval yet
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 0);
  TimerEvents_ScanSlots(12.001);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 1);
  // The clock moves on by one interval, 10.0 + 2.0, and not to the scan time 12.001, so small
  // delays do not add up.
  EXPECT_EQ(TimerEvents.TimerSlots[1].last, 12.0);
  EXPECT_EQ(Flags.EventPending.load(), 1);
}

TEST_F(StatementCheckTest, LateTimerFiresOnceAndResetsItsClock) {
  arm_timer(1, 1.0, 10.0, 0);
  TimerEvents_ScanSlots(15.5);
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 1);
  // At 15.5 the timer is 5.5 seconds behind. One step would give 11.0, still far in the past, so
  // the clock jumps to the scan time and the missed intervals are dropped.
  EXPECT_EQ(TimerEvents.TimerSlots[1].last, 15.5);
  // While the event waits to be taken the timer does not fire again.
  TimerEvents_ScanSlots(20.0);
  EXPECT_EQ(TimerEvents.TimerSlots[1].last, 15.5);
  TimerEvents.TimerSlots[1].pending.store(0);
  TimerEvents_ScanSlots(16.6);
  // 16.6 is 1.1 after 15.5, so the timer fires normally again and its clock steps by one interval
  // to 16.5.
  EXPECT_EQ(TimerEvents.TimerSlots[1].last, 16.5);
}

TEST_F(StatementCheckTest, TimerScanStopsWhenTheTableLockIsRequested) {
  arm_timer(1, 1.0, 10.0, 0);
  arm_timer(2, 1.0, 10.0, 0);
  TimerEvents.TimerLock.store(1);
  // The false result tells the caller that the scan was cut short. Both timers are overdue at
  // 20.0, so only the lock can have kept them from firing.
  EXPECT_FALSE(TimerEvents_ScanSlots(20.0));
  TimerEvents.TimerLock.store(0);
  // A growing table is left alone from the first slot on.
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 0);
  EXPECT_EQ(TimerEvents.TimerSlots[2].pending.load(), 0);
  EXPECT_TRUE(TimerEvents_ScanSlots(20.0));
  EXPECT_EQ(TimerEvents.TimerSlots[1].pending.load(), 1);
  EXPECT_EQ(TimerEvents.TimerSlots[2].pending.load(), 1);
}

}  // namespace
