// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/timer_events.h"

#include <SDL.h>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"

TimerEventsState TimerEvents;

namespace {

constexpr int32_t PASSES_PER_REST = 4;

}  // namespace

void TimerEvents_Reset() { State_Reset(TimerEvents); }

int TimerThread(void*) {
  int32_t passes = 0;
  for (;;) {
    // The grant is a release (this thread's reads of the table come before the allocator's
    // change), and a free lock is read with acquire (the changed table is seen whole).
    if (TimerEvents.TimerLock.load(std::memory_order_relaxed) == 1)
      TimerEvents.TimerLock.store(2, std::memory_order_release);
    if (TimerEvents.TimerLock.load(std::memory_order_acquire) != 0) {
      // The table is being grown: leave it alone until the allocator frees the lock.
      Platform_Sleep(0);
    } else {
      TimerEvents.TimerNow = SDL_GetTicks() * 0.001;
      // A lock request mid-scan starts the pass again at once, so the allocator is answered
      // without waiting for this pass's rest.
      if (!TimerEvents_ScanSlots(TimerEvents.TimerNow)) continue;
      if (++passes == PASSES_PER_REST) {
        passes = 0;
        Platform_Sleep(1);
      } else {
        Platform_Sleep(0);
      }
    }
    if (Flags.StopRequested.load(std::memory_order_relaxed) != 0) {
      Flags.ThreadsEnded.fetch_or(THREADS_ENDED_TIMER, std::memory_order_relaxed);
      return 0;
    }
  }
}

bool TimerEvents_ScanSlots(double now) {
  for (int32_t i = 0; i < TimerEvents.TimerSlotCount; ++i) {
    TimerSlot& slot = TimerEvents.TimerSlots[i];
    if (slot.used && slot.handler != 0 && slot.enabled != 0 && slot.pending == 0 && now - slot.last > slot.interval) {
      if (slot.last == 0.0) {
        // The first event comes one interval after the timer was first seen.
        slot.last = now;
      } else {
        slot.last += slot.interval;
        // A timer that fell a whole interval behind drops the missed events.
        double behind = now - slot.last;
        if (behind < 0) behind = -behind;
        if (behind >= slot.interval) slot.last = now;
        slot.pending = 1;
        Flags.EventPending.store(1, std::memory_order_relaxed);
      }
    }
    if (TimerEvents.TimerLock.load(std::memory_order_relaxed) == 1) return false;
  }
  return true;
}
