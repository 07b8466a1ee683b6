// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/mouse_queue.h"

#include <SDL.h>

MouseQueueEntry MouseQueue[MOUSE_QUEUE_SIZE] = {};
std::atomic<uint16_t> MouseQueueWrite{0};
std::atomic<uint16_t> MouseQueueRead{0};
int32_t MouseMotionSkip = 1;

namespace {

MouseQueueEntry at_pointer(uint32_t buttons) {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return MouseQueueEntry{static_cast<uint16_t>(x), static_cast<uint16_t>(y), buttons, 0, 0};
}

}  // namespace

void MouseQueue_Append(const MouseQueueEntry& entry) {
  const uint16_t write = static_cast<uint16_t>(MouseQueueWrite.load(std::memory_order_relaxed) + 1);
  if (write == MouseQueueRead.load(std::memory_order_relaxed)) {
    MouseQueueRead.store(static_cast<uint16_t>(write + 1), std::memory_order_relaxed);
  }
  MouseQueue[write] = entry;
  MouseQueueWrite.store(write, std::memory_order_release);
}

uint32_t MouseQueue_NewestButtons() { return MouseQueue[MouseQueueWrite.load(std::memory_order_relaxed)].buttons; }

void MouseQueue_Start() {
  MouseQueue[0] = at_pointer(0);
  MouseQueueWrite.store(0, std::memory_order_relaxed);
  MouseQueueRead.store(0, std::memory_order_relaxed);
}

void MouseQueue_Restart() {
  MouseQueue_Append(at_pointer(MouseQueue_NewestButtons()));
  MouseQueueRead.store(MouseQueueWrite.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
