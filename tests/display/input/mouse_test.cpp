// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop's mouse rules, fed with SDL events as the loop takes them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/main_loop.h"

namespace {

// Feeds hand-built SDL events through MainLoop_HandleEvent and then reads the MouseQueue ring and
// its indices directly. The queue is global, so SetUp resets it before each test. The write index
// names the newest record and the read index the oldest one kept. A button event adds one record
// and a motion adds two, so the tests know which index to check after each call.
class MouseTest : public ::testing::Test {
 protected:
  // As start-up leaves the queue (both indices 0, one motion skipped), with record 0 at a
  // pointer at (100, 50).
  void SetUp() override {
    MouseQueue_Reset();
    MouseQueue.MouseQueue[0] = MouseQueueEntry{100, 50, 0, 0, 0};
  }

  // buttons is SDL's mask of held buttons, as SDL_BUTTON(1) builds it, not a button number.
  static void motion(uint16_t x, uint16_t y, int16_t dx, int16_t dy, uint8_t buttons) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    event.motion.state = buttons;
    MainLoop_HandleEvent(event);
  }
  // number is SDL's button number, not a mask: number n stands for bit n - 1 of a record.
  static void button(bool down, uint8_t number, uint16_t x, uint16_t y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = number;
    event.button.x = x;
    event.button.y = y;
    MainLoop_HandleEvent(event);
  }
  // The cast wraps the index as the ring does, so 65,536 would name record 0.
  static const MouseQueueEntry& record(int32_t index) { return MouseQueue.MouseQueue[static_cast<uint16_t>(index)]; }
  static void expect_record(int32_t index, uint16_t x, uint16_t y, uint32_t buttons, int16_t dx, int16_t dy) {
    const MouseQueueEntry& r = record(index);
    EXPECT_EQ(r.x, x) << index;
    EXPECT_EQ(r.y, y) << index;
    EXPECT_EQ(r.buttons, buttons) << index;
    EXPECT_EQ(r.movementX, dx) << index;
    EXPECT_EQ(r.movementY, dy) << index;
  }
};

TEST_F(MouseTest, ResetLeavesTheQueueAsAtStartUp) {
  // Moves the write index, uses up the skip and fills records 1 and 2, so the reset has something
  // to undo.
  motion(110, 60, 10, 10, SDL_BUTTON(1));
  MouseQueue_Reset();
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 0);
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), 0);
  EXPECT_EQ(MouseQueue.MouseMotionSkip, 1);
  expect_record(0, 0, 0, 0, 0, 0);
  expect_record(1, 0, 0, 0, 0, 0);
}

TEST_F(MouseTest, FirstMotionRecordsNoMovementAndEachMotionEndsAtRest) {
  // The pending skip drops the movement of 10, 10 but keeps the position.
  motion(110, 60, 10, 10, 0);
  EXPECT_EQ(MouseQueue.MouseMotionSkip, 0);
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 2);
  expect_record(1, 110, 60, 0, 0, 0);
  expect_record(2, 110, 60, 0, 0, 0);
  // The skip is spent, so record 3 carries -3, 4. Record 4 repeats the position and buttons with
  // zero movement.
  motion(107, 64, -3, 4, SDL_BUTTON(1));
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 4);
  expect_record(3, 107, 64, 1, -3, 4);
  expect_record(4, 107, 64, 1, 0, 0);
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), 0);
}

TEST_F(MouseTest, ButtonsSetAndClearTheirBitsOnTheNewestRecord) {
  button(true, SDL_BUTTON_LEFT, 1, 2);
  expect_record(1, 1, 2, 0x01, 0, 0);
  button(true, SDL_BUTTON_WHEELDOWN, 3, 4);  // button 5: bit 4
  expect_record(2, 3, 4, 0x11, 0, 0);
  button(true, SDL_BUTTON_RIGHT, 3, 4);
  expect_record(3, 3, 4, 0x15, 0, 0);
  button(false, SDL_BUTTON_LEFT, 5, 6);
  expect_record(4, 5, 6, 0x14, 0, 0);
  // A release clears its bit rather than flipping it, and still adds a record.
  button(false, SDL_BUTTON_LEFT, 5, 6);  // already up
  expect_record(5, 5, 6, 0x14, 0, 0);
  button(false, SDL_BUTTON_WHEELDOWN, 5, 6);
  button(false, SDL_BUTTON_RIGHT, 5, 6);
  expect_record(7, 5, 6, 0, 0, 0);
}

TEST_F(MouseTest, AFullQueueDropsTheOldestRecord) {
  // Without this the motion at the end would lose its movement of 1, 1.
  MouseQueue.MouseMotionSkip = 0;
  // Record 0 and 65,535 more fill the ring.
  for (int32_t i = 1; i < MOUSE_QUEUE_SIZE; ++i) button(true, 1, static_cast<uint16_t>(i), 0);
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 65535);
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), 0);
  // The write index wraps from 65,535 to 0, where the reader stands, so the read index is pushed
  // on to 1.
  button(true, 1, 7, 7);
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 0);
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), 1);
  expect_record(0, 7, 7, 1, 0, 0);
  // Two records, two pushes: writing 1 moves the read index to 2, writing 2 moves it to 3.
  motion(8, 8, 1, 1, 1);
  EXPECT_EQ(MouseQueue.MouseQueueWrite.load(), 2);
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), 3);
  expect_record(1, 8, 8, 1, 1, 1);
}

}  // namespace
