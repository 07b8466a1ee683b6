#include "runtime/frame/statement_check.h"

#include "platform/platform.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/flags.h"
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

EventSlot KeyEventSlots[KEY_EVENT_SLOTS] = {};
int32_t KeyTakeLock = 0;
int32_t DeviceTakeLock = 0;
int32_t AttachedDeviceCount = 0;  // devices of kind 1; none without enumeration
EventSlot* DeviceEventSlots = nullptr;

// An error handler is never installed by this program, so the scans always run.
bool ErrorHandlerRunning = false;

// Takes the first ready slot of a table under its take lock; returns whether one was taken.
bool take_one(EventSlot* slots, int32_t first, int32_t count, int32_t* takeLock) {
  for (int32_t i = first; i < count; ++i) {
    EventSlot& slot = slots[i];
    if (slot.handler == 0 || slot.enabled != 1 || slot.pending == 0) continue;
    if (*takeLock != 0) return false;
    *takeLock = 1;
    --slot.pending;
    Events_RunHandler(slot.handler, slot.argument);
    *takeLock = 0;
    return true;
  }
  return false;
}

}  // namespace

void Events_RunHandler(int32_t, int64_t) {}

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
      Events_RunHandler(slot.handler, slot.argument);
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
