// SPDX-License-Identifier: GPL-2.0-or-later
// TIMER: seconds since local midnight, from SDL's tick count and the start-up time base.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/frame/errors.h"

constexpr uint32_t TIMER_MS_PER_DAY = 86400000;
constexpr double TIMER_TICKS_PER_SECOND = 18.2;

// Sets the time base. TIMER's value is kept while the count stands, worked out for the base of its
// last reading: setting the base drops the calling thread's deadline, so that thread's next TIMER
// reads afresh. A thread whose deadline is running sees a new base from its next reading on
// (within a millisecond), so the base is set before other threads read TIMER, as start-up does.
void Timer_SetBase(uint32_t startTicks, uint32_t startOfDay);

// Takes the time base from a clock with millisecond resolution, so that no start waits for the
// calendar second to turn: TIMER then gives the values a base taken on a second boundary gives.
void Timer_TakeBase();

// The BIOS clock's ticks since local midnight (18.2 a second, truncated) at an SDL tick count,
// for the time base (startTicks, startOfDay).
uint32_t Timer_BiosTicks(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay);

// Test seam: when set, Timer_Ticks returns what this gives, on every call, instead of SDL's
// tick count. It is looked at only where the clock would be read, and no reading through it sets a
// deadline: set it before the threads that read TIMER start, or follow it with Timer_SetBase on
// the thread that reads.
using TimerTickReader = uint32_t (*)();

struct TimerState {
  // The time base, taken once at start-up: SDL's tick count and the local time of day
  // (milliseconds since midnight, 0 when the local time cannot be had) at one instant.
  uint32_t TimerStartTicks = 0;
  uint32_t TimerStartOfDay = 0;
  // Timer_Ticks reads this instead of SDL's tick count when set (tests).
  TimerTickReader tickReaderHook = nullptr;
};
extern TimerState Timer;

// No time base, no test seam (tests). TimerClock, one per thread, is left as it is.
void Timer_Reset();

// What the calling thread last read of SDL's tick count, and TIMER without an argument at that
// count. Per thread, so no thread sees another's half-written deadline; only this module writes
// it. The count stands while (cycle count - validFrom) < validCycles, unsigned, so a counter that
// went back (a machine that slept, another core) always reads the clock again.
struct TimerThreadClock {
  uint64_t validFrom = 0;
  uint64_t validCycles = 0;
  uint32_t ticks = 0;
  // TIMER without an argument at `ticks` for the time base (plainStartTicks, plainStartOfDay); the
  // value stands with the count, since Timer_SetBase drops the deadline.
  bool plainKnown = false;
  uint32_t plainStartTicks = 0;
  uint32_t plainStartOfDay = 0;
  double plainValue = 0.0;
};
extern constinit thread_local TimerThreadClock TimerClock;

// The reading paths of Timer_Ticks and Timer_Seconds, for when the count could have moved.
uint32_t Timer_ReadTicks();
double Timer_ReadSeconds(double accuracy, int32_t given);

// The deadline is the one test: a reading through the test seam leaves none.
inline bool Timer_CountStands(const TimerThreadClock& clock) {
  return __builtin_expect(Platform_CycleCount() - clock.validFrom < clock.validCycles, 1);
}

// SDL's tick count now. Exact on every call, but the clock is read only when the count could
// have moved since this thread last read it: a cycle-counter deadline, recalibrated against the
// clock, says when. Without a steady cycle counter every call reads the clock.
inline uint32_t Timer_Ticks() {
  const TimerThreadClock& clock = TimerClock;
  return Timer_CountStands(clock) ? clock.ticks : Timer_ReadTicks();
}

// TIMER or TIMER(accuracy); `given` is 0 without the argument.
inline double Timer_Seconds(double accuracy, int32_t given) {
  const TimerThreadClock& clock = TimerClock;
  if (given == 0 && !Error_IsPending() && Timer_CountStands(clock)) [[likely]] {
    return clock.plainValue;
  }
  return Timer_ReadSeconds(accuracy, given);
}

// The same at a given SDL tick count (Timer_Seconds passes the current one).
double Timer_SecondsAt(uint32_t sdlTicks, double accuracy, int32_t given);
