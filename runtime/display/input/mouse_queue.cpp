// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/mouse_queue.h"

#include <SDL.h>

#include "runtime/common/state.h"

// Keeps pointer records in a ring whose write index names the newest record, not the next free
// slot. The 16-bit indexes wrap by themselves at the ring's 65536 entries, so no masking is
// needed. Start and restart both take the position from SDL.
MouseQueueState MouseQueue;

namespace {

MouseQueueEntry at_pointer(uint32_t buttons) {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return MouseQueueEntry{static_cast<uint16_t>(x), static_cast<uint16_t>(y), buttons, 0, 0};
}

}  // namespace

void MouseQueue_Append(const MouseQueueEntry& entry) {
  const uint16_t write = static_cast<uint16_t>(MouseQueue.MouseQueueWrite.load(std::memory_order_relaxed) + 1);
  // With Read at 0 and Write at 65535 the new index is 0, so Read moves to 1 before record 0 is
  // overwritten.
  if (write == MouseQueue.MouseQueueRead.load(std::memory_order_relaxed)) {
    MouseQueue.MouseQueueRead.store(static_cast<uint16_t>(write + 1), std::memory_order_relaxed);
  }
  MouseQueue.MouseQueue[write] = entry;
  MouseQueue.MouseQueueWrite.store(write, std::memory_order_release);
}

uint32_t MouseQueue_NewestButtons() {
  return MouseQueue.MouseQueue[MouseQueue.MouseQueueWrite.load(std::memory_order_relaxed)].buttons;
}

void MouseQueue_Start() {
  MouseQueue_Reset();
  MouseQueue.MouseQueue[0] = at_pointer(0);
}

void MouseQueue_Restart() {
  MouseQueue_Append(at_pointer(MouseQueue_NewestButtons()));
  MouseQueue.MouseQueueRead.store(MouseQueue.MouseQueueWrite.load(std::memory_order_relaxed),
                                  std::memory_order_relaxed);
}

void MouseQueue_Reset() { State_Reset(MouseQueue); }
