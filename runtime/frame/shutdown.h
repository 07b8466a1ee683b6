// SPDX-License-Identifier: GPL-2.0-or-later
// The shutdown sequence.
#pragma once

struct SDL_Cursor;

struct ShutdownState {
  // The window's arrow cursor: made by start-up, freed by the shutdown; null while there is none.
  SDL_Cursor* MainCursor = nullptr;
};
extern ShutdownState Shutdown;

// Frees the cursor if there is one (tests).
void Shutdown_Reset();

// Asks the program thread to stop and waits until it has ended (it stops at its next statement
// check, or when a dialog it shows is answered). Nothing when there is none.
void Shutdown_StopProgramThread();
// Stops both threads, waits for them, exits with code 0.
[[noreturn]] void Shutdown_Run();
