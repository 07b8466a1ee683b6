// The check after a statement, and the event tables it takes from.
#pragma once

#include <atomic>
#include <cstdint>

// Called by the program after a statement when EventPending is set.
void StatementCheck(int32_t line);

// The event-taking step of StatementCheck: device, key, then timer events.
void Events_Poll();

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
constexpr int32_t KEY_EVENT_SLOTS = 32;
constexpr int32_t DEVICE_EVENT_SLOTS = 256;

extern TimerSlot TimerSlots[TIMER_SLOT_CAPACITY];
extern int32_t TimerSlotCount;
extern std::atomic<int32_t> TimerLock;
extern double TimerNow;

// One timer-thread pass over the slots at the given clock (seconds); used by the thread and tests.
// Returns false when a table-lock request cut the pass short (the pass then starts again).
bool Timer_ScanSlots(double now);

// Runs a handler number with its argument; this program defines none, so it does nothing.
void Events_RunHandler(int32_t handler, int64_t argument);
