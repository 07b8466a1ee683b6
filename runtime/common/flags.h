// SPDX-License-Identifier: GPL-2.0-or-later
// Process-wide words through which the main, program and timer threads meet. Each is polled
// by the other side; relaxed atomics keep the per-statement test a single plain load.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t THREADS_ENDED_PROGRAM = 1;
constexpr int32_t THREADS_ENDED_TIMER = 2;
constexpr uint8_t PAUSE_KEYBOARD = 1;
constexpr uint8_t PAUSE_TONE = 2;

struct FlagsState {
  // Something needs StatementCheck's attention (an error, an event, a pause or a stop).
  std::atomic<int32_t> EventPending{0};
  // The statement just run is to run again; only the program thread touches it. NOTE: set only
  // when an ON ERROR handler asks for RESUME; this program installs none, so it is only ever
  // cleared.
  int32_t RetryStatement = 0;
  // Bit 0: paused from the keyboard (the Pause key or Ctrl+Num Lock; the program's control sets it
  // and the next key clears it); bit 1: waiting for a tone to finish. NOTE: bit 1 belongs to a sound facility this
  // program does not have, so nothing sets it.
  std::atomic<uint8_t> PauseFlags{0};
  // The main thread asks the program and timer threads to end.
  std::atomic<uint8_t> StopRequested{0};
  // Bit 0: the program thread has reached its end; bit 1: the timer thread has ended.
  std::atomic<int32_t> ThreadsEnded{0};
  // The program is over and the process is to shut down.
  std::atomic<uint8_t> ProgramEnded{0};
  // Set once both working threads exist; page-changing statements then use the render handshake.
  std::atomic<int32_t> ProgramThreadStarted{0};
  // Number of the last line label passed.
  double CurrentLine = 0.0;
};
extern FlagsState Flags;

// Every word back to its start value (start-up's state; tests).
void Flags_Reset();

// The fast path after every statement: one relaxed load.
inline bool Frame_EventPending() { return Flags.EventPending.load(std::memory_order_relaxed) != 0; }
