// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/statement_check.h"

#include "platform/platform.h"
#include "runtime/frame/errors.h"
#include "runtime/shared/flags.h"
#include "runtime/frame/program_thread.h"
#include "runtime/frame/timer_events.h"

namespace {

constexpr uint32_t PAUSE_POLL_MS = 10;

// Device and key event slots: filled by facilities this program does not use.
struct EventSlot {
  int32_t handler;
  int64_t argument;
  uint8_t enabled;
  uint8_t pending;  // a count
};

// NOTE: the key slots are filled by ON KEY event trapping and the device slots by the game-device
// enumeration; this program uses neither, so both stay empty and the scans find nothing.
EventSlot KeyEventSlots[KEY_EVENT_SLOTS] = {};
int32_t KeyTakeLock = 0;
int32_t DeviceTakeLock = 0;
int32_t AttachedDeviceCount = 0;  // devices of kind 1; none without enumeration
EventSlot* DeviceEventSlots = nullptr;

// NOTE: set while an ON ERROR handler runs; this program installs none, so the scans always run.
bool ErrorHandlerRunning = false;

// Runs a handler number with its argument. NOTE: handlers come with event trapping (ON TIMER,
// ON KEY and the device events), which this program does not use, so there is none to run.
void run_handler(int32_t, int64_t) {}

// Takes the first ready slot of a table under its take lock; returns whether one was taken.
bool take_one(EventSlot* slots, int32_t first, int32_t count, int32_t* takeLock) {
  for (int32_t i = first; i < count; ++i) {
    EventSlot& slot = slots[i];
    if (slot.handler == 0 || slot.enabled != 1 || slot.pending == 0) continue;
    if (*takeLock != 0) return false;
    *takeLock = 1;
    --slot.pending;
    run_handler(slot.handler, slot.argument);
    *takeLock = 0;
    return true;
  }
  return false;
}

}  // namespace

void Events_Poll() {
  if (ErrorHandlerRunning) return;
  // After each take the scan starts again from the beginning.
  while (take_one(DeviceEventSlots, 0, AttachedDeviceCount * DEVICE_EVENT_SLOTS, &DeviceTakeLock)) {
  }
  while (take_one(KeyEventSlots, 1, KEY_EVENT_SLOTS, &KeyTakeLock)) {
  }
  for (int32_t i = 0; i < TimerSlotCount; ++i) {
    TimerSlot& slot = TimerSlots[i];
    if (slot.used && slot.handler != 0 && slot.enabled == 1 && slot.pending == 1) {
      slot.pending = 2;
      run_handler(slot.handler, slot.argument);
      slot.pending = 0;
    }
  }
}

void StatementCheck(int32_t line) {
  EventPending.store(0, std::memory_order_relaxed);
  RetryStatement = 0;
  // A stop request wins over a pause, so a paused program still ends promptly.
  while (PauseFlags.load(std::memory_order_relaxed) != 0 || StopRequested.load(std::memory_order_relaxed) != 0) {
    if (StopRequested.load(std::memory_order_relaxed) != 0) Program_StopThread();
    Platform_Sleep(PAUSE_POLL_MS);
  }
  if (PendingError.load(std::memory_order_relaxed) != 0) {
    ErrorLine = static_cast<uint32_t>(line);
    Error_Report();
    // The dialog never asks for the statement to be repeated, so RetryStatement stays clear.
    return;
  }
  Events_Poll();
}
