// SPDX-License-Identifier: GPL-2.0-or-later
// Timer events: the slot table and the timer thread that passes over it.
#pragma once

#include <atomic>
#include <cstdint>

struct SDL_Thread;

// One record of the timer-slot table.
struct TimerSlot {
  uint8_t used;
  int32_t handler;
  int64_t argument;
  uint8_t enabled;               // 0 off; 1 on; 2 stopped (fires, not taken)
  std::atomic<uint8_t> pending;  // 0 nothing; 1 fired (timer thread); 2 being taken (program thread)
  double interval;
  double last;  // seconds on the timer clock; 0.0 = not started
};

constexpr int32_t TIMER_SLOT_CAPACITY = 256;

struct TimerEventsState {
  TimerSlot TimerSlots[TIMER_SLOT_CAPACITY] = {};
  int32_t TimerSlotCount = 1;
  std::atomic<int32_t> TimerLock{0};
  // The timer thread, made by start-up and waited for by the shutdown.
  SDL_Thread* threadHandle = nullptr;
  // The timer clock of the last pass, in seconds.
  double TimerNow = 0.0;
};
extern TimerEventsState TimerEvents;

// The slot table empty, no timer thread known (tests; a thread still running is not waited for).
void TimerEvents_Reset();

// The timer thread's function: passes over the timer slots until StopRequested.
int TimerThread(void* unused);

// One timer-thread pass over the slots at the given clock (seconds); used by the thread and tests.
// Returns false when a table-lock request cut the pass short (the pass then starts again).
bool TimerEvents_ScanSlots(double now);
