// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse queue: a ring of pointer records that the main loop fills and the program's mouse
// statements read.
#pragma once

#include <atomic>
#include <cstdint>

struct MouseQueueEntry {
  uint16_t x;
  uint16_t y;
  uint32_t buttons;
  int16_t movementX;
  int16_t movementY;
};

constexpr int32_t MOUSE_QUEUE_SIZE = 65536;

struct MouseQueueState {
  MouseQueueEntry MouseQueue[MOUSE_QUEUE_SIZE] = {};
  std::atomic<uint16_t> MouseQueueWrite{0};
  std::atomic<uint16_t> MouseQueueRead{0};
  // Motion events whose movement still counts as 0 (set around a video-mode change).
  int32_t MouseMotionSkip = 1;
};
extern MouseQueueState MouseQueue;

// Appends a record, dropping the oldest when the ring is full.
void MouseQueue_Append(const MouseQueueEntry& entry);
// The buttons of the newest record.
uint32_t MouseQueue_NewestButtons();
// Start-up: from the reset queue, record 0 at the pointer, no buttons down.
void MouseQueue_Start();
// After a video-mode change: the queue starts afresh at the pointer, keeping the newest buttons.
void MouseQueue_Restart();
// The queue back at its start, every record clear (start-up and tests).
void MouseQueue_Reset();
