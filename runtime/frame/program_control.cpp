// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/program_control.h"

#include "runtime/common/flags.h"
#include "runtime/common/state.h"

ProgramControlState ProgramControl;

void ProgramControl_Break() {
  if (ProgramControl.ExitTrapEnabled != 0) {
    // Adding the bit keeps an EXIT_TRAP_CLOSED mark already set; ProgramEnded stays untouched.
    ProgramControl.ExitTrapFlags.fetch_or(EXIT_TRAP_BREAK, std::memory_order_relaxed);
  } else {
    Flags.ProgramEnded.store(1, std::memory_order_relaxed);
  }
}

void ProgramControl_Pause() {
  Flags.PauseFlags.fetch_or(PAUSE_KEYBOARD, std::memory_order_release);
  // Set after the pause bit, with release order, so a thread that acquires this flag also sees the
  // pause.
  Flags.EventPending.store(1, std::memory_order_release);
}

bool ProgramControl_EndPause() {
  if ((Flags.PauseFlags.load(std::memory_order_relaxed) & PAUSE_KEYBOARD) == 0) return false;
  // Clears the keyboard's bit alone; other pause bits and EventPending stay as they are.
  Flags.PauseFlags.fetch_and(static_cast<uint8_t>(~PAUSE_KEYBOARD), std::memory_order_release);
  return true;
}

void ProgramControl_Reset() { State_Reset(ProgramControl); }
