// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/statement_check.h"

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"
#include "runtime/frame/errors.h"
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

struct EventsState {
  // NOTE: the key slots are filled by ON KEY event trapping and the device slots by the
  // game-device enumeration; this program uses neither, so both stay empty and the scans find
  // nothing.
  EventSlot keyEventSlots[KEY_EVENT_SLOTS] = {};
  int32_t keyTakeLock = 0;
  int32_t deviceTakeLock = 0;
  int32_t attachedDeviceCount = 0;  // devices of kind 1; none without enumeration
  EventSlot* deviceEventSlots = nullptr;
  // NOTE: set while an ON ERROR handler runs; this program installs none, so the scans always
  // run.
  bool errorHandlerRunning = false;
};
EventsState Events;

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
  if (Events.errorHandlerRunning) return;
  // After each take the scan starts again from the beginning.
  while (
      take_one(Events.deviceEventSlots, 0, Events.attachedDeviceCount * DEVICE_EVENT_SLOTS, &Events.deviceTakeLock)) {
  }
  while (take_one(Events.keyEventSlots, 1, KEY_EVENT_SLOTS, &Events.keyTakeLock)) {
  }
  for (int32_t i = 0; i < TimerEvents.TimerSlotCount; ++i) {
    TimerSlot& slot = TimerEvents.TimerSlots[i];
    if (slot.used && slot.handler != 0 && slot.enabled == 1 && slot.pending == 1) {
      slot.pending = 2;
      run_handler(slot.handler, slot.argument);
      slot.pending = 0;
    }
  }
}

void StatementCheck(int32_t line) {
  Flags.EventPending.store(0, std::memory_order_relaxed);
  Flags.RetryStatement = 0;
  // A stop request wins over a pause, so a paused program still ends promptly.
  while (Flags.PauseFlags.load(std::memory_order_relaxed) != 0 ||
         Flags.StopRequested.load(std::memory_order_relaxed) != 0) {
    if (Flags.StopRequested.load(std::memory_order_relaxed) != 0) Program_StopThread();
    Platform_Sleep(PAUSE_POLL_MS);
  }
  if (Error.PendingError.load(std::memory_order_relaxed) != 0) {
    Error.ErrorLine = static_cast<uint32_t>(line);
    Error_Report();
    // The dialog never asks for the statement to be repeated, so RetryStatement stays clear.
    return;
  }
  Events_Poll();
}

void Events_Reset() { State_Reset(Events); }
