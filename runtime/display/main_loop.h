// SPDX-License-Identifier: GPL-2.0-or-later
// The main thread's loop: pacing, the clock tick, rendering and input.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// Entered once by start-up; never returns.
[[noreturn]] void MainLoop_Run();

// One pass of the loop.
void MainLoop_Pass();
// The input side of a pass: key repeat after the window's focus, the lock keys, SDL's events.
void MainLoop_InputPass();

// The main loop's process-wide state, every member at its start value.
struct MainLoopState {
  // The simulated vertical retrace: RetraceSeen is set on every normal pass, RetraceActive from
  // just before the pass's 1 ms sleep until its render step is done. NOTE: their reader is the
  // statement that reads the video status port (0x3DA), which this program does not use.
  std::atomic<uint8_t> RetraceSeen{0};
  std::atomic<uint8_t> RetraceActive{0};
  // 1 asks the loop to park (it answers 2 and waits for 0). NOTE: set by the game-device
  // enumeration, which this program does not use.
  std::atomic<int32_t> EventLoopPause{0};
  // Non-zero suspends the loop's work (it answers -1). NOTE: set by SHELL, which this program
  // does not use.
  std::atomic<int32_t> ShellWait{0};
  // SDL's key repeat is on; 1 after start-up, off while the window has no focus.
  int32_t KeyRepeatOn = 0;
  // Flipped at every normal pass: 1 marks a render pass, 0 an input pass; the first pass renders.
  int32_t renderPass = 0;
  // While the program starts, the passes' sleeps go a millisecond at a time with a render between
  // (see START_FRAMES_MS), from startFramesFrom (SDL ticks) on.
  bool startFrames = false;
  uint32_t startFramesFrom = 0;
};
extern MainLoopState MainLoop;

// SDL's key repeat while the window has the focus: the first repeat after this delay, then one
// every interval.
constexpr int KEY_REPEAT_DELAY_MS = 500;
constexpr int KEY_REPEAT_INTERVAL_MS = 30;
// Turns SDL's key repeat on or off and records it in KeyRepeatOn.
void MainLoop_SetKeyRepeat(bool on);

// Handles one SDL event; a quit event without an exit trap runs the shutdown.
void MainLoop_HandleEvent(const SDL_Event& event);

// Start-up: SDL's key repeat on (KeyRepeatOn) and its Unicode translation on.
void MainLoop_Start();
// Puts the state above back to its start (tests).
void MainLoop_Reset();
