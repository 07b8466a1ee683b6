// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the whole runtime without a window and runs a program routine on a thread of its
// own, as start-up does, so tests and benchmarks can watch the real program.
#pragma once

#include <cstdint>

// Start-up's state without SDL video: strings, images, palettes, fonts, SCREEN 0.
void ProgramRuntime_Start();
// Gives everything back (after the program thread has ended).
void ProgramRuntime_Stop();

// Runs the routine on a new thread.
void ProgramRuntime_Launch(int (*routine)(void*));
// Asks the program thread to stop, as the shutdown does, and waits until it has ended. The flags
// stay as the stop left them, for the test to read; ProgramRuntime_Stop puts them back.
void ProgramRuntime_StopProgram();
