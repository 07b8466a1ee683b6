// TIMER: seconds since local midnight, from SDL's tick count and the start-up time base.
#pragma once

#include <cstdint>

constexpr uint32_t TIMER_MS_PER_DAY = 86400000;
constexpr double TIMER_TICKS_PER_SECOND = 18.2;

// The time base, taken once at start-up: SDL's tick count and the local time of day (milliseconds
// since midnight, 0 when the local time cannot be had) at one instant.
extern uint32_t TimerStartTicks;
extern uint32_t TimerStartOfDay;

// Takes the time base from a clock with millisecond resolution, so that no start waits for the
// calendar second to turn: TIMER then gives the values a base taken on a second boundary gives.
void Timer_TakeBase();

// The BIOS clock's ticks since local midnight (18.2 a second, truncated) at an SDL tick count,
// for the time base (startTicks, startOfDay).
uint32_t Timer_BiosTicks(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay);

// SDL's tick count now. Exact on every call, but the clock is read only when the count could
// have moved since this thread last read it: a cycle-counter deadline, kept per thread and
// recalibrated against the clock, says when. Without a steady cycle counter every call reads
// the clock.
uint32_t Timer_Ticks();

// Test seam: when set, Timer_Ticks returns what this gives, on every call, instead of SDL's
// tick count.
using TimerTickReader = uint32_t (*)();
extern TimerTickReader TimerTickReaderHook;

// TIMER or TIMER(accuracy); `given` is 0 without the argument.
double Timer_Seconds(double accuracy, int32_t given);

// The same at a given SDL tick count (Timer_Seconds passes the current one).
double Timer_SecondsAt(uint32_t sdlTicks, double accuracy, int32_t given);
