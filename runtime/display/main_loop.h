// The main thread's loop: pacing, the clock tick, rendering and input.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// Entered once by start-up; never returns.
[[noreturn]] void MainLoop_Run();

// One pass of the loop (tests drive it directly).
void MainLoop_Pass();
// The input side of a pass: key repeat after the window's focus, the lock keys, SDL's events.
void MainLoop_InputPass();

struct MouseQueueEntry {
  uint16_t x;
  uint16_t y;
  uint32_t buttons;
  int16_t movementX;
  int16_t movementY;
};

constexpr int32_t MOUSE_QUEUE_SIZE = 65536;
extern MouseQueueEntry MouseQueue[MOUSE_QUEUE_SIZE];
extern std::atomic<uint16_t> MouseQueueWrite;
extern std::atomic<uint16_t> MouseQueueRead;
extern int32_t MouseMotionSkip;

// Appends a record, dropping the oldest when the ring is full.
void MouseQueue_Append(const MouseQueueEntry& entry);

extern std::atomic<uint8_t> RetraceSeen;
extern std::atomic<uint8_t> RetraceActive;
extern std::atomic<int32_t> EventLoopPause;
extern std::atomic<int32_t> ShellWait;
extern int32_t KeyRepeatOn;
extern int32_t RenderPass;

// Milliseconds of the day and BIOS ticks (18.2 a second) for an SDL tick count.
uint32_t MainLoop_TicksOfDay(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay);

// Handles one SDL event; a quit event without an exit trap runs the shutdown.
void MainLoop_HandleEvent(const SDL_Event& event);
