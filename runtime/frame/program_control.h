// SPDX-License-Identifier: GPL-2.0-or-later
// What the keys that control the program do to it: Break ends it, or only marks the exit trap
// while the program takes Break itself; Pause holds it at its next statement check until the
// next key. The keyboard decides which presses these are (Keyboard_ProgramKey) and calls here.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t EXIT_TRAP_CLOSED = 1;
constexpr int32_t EXIT_TRAP_BREAK = 2;

struct ProgramControlState {
  // Set while the program intercepts closing the window and Ctrl+Break (the exit-trap function).
  int32_t ExitTrapEnabled = 0;
  // Bit 0 (EXIT_TRAP_CLOSED): the window was closed; bit 1 (EXIT_TRAP_BREAK): Ctrl+Break was
  // pressed; each only while ExitTrapEnabled.
  std::atomic<int32_t> ExitTrapFlags{0};
};
extern ProgramControlState ProgramControl;

// Main thread. Break: the exit trap's mark while it is enabled, otherwise the program is over
// (the main loop then shuts the process down).
void ProgramControl_Break();
// Main thread. Holds the program: the statement check then waits until the pause ends.
void ProgramControl_Pause();
// Main thread. Ends a pause from the keyboard; whether there was one (the key that ends it does
// nothing else).
bool ProgramControl_EndPause();

// Puts the exit trap back to its start (start-up and tests).
void ProgramControl_Reset();
