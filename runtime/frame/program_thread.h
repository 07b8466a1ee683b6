// SPDX-License-Identifier: GPL-2.0-or-later
// The program thread.
#pragma once

struct SDL_Thread;

// Entry point of a program routine, in the shape of an SDL thread function.
using ProgramEntry = int (*)(void*);

struct ProgramState {
  // The program thread, made by start-up and waited for by the shutdown.
  SDL_Thread* ProgramThread = nullptr;
};
extern ProgramState Program;

// No program thread known (tests; a thread still running is not waited for).
void Program_Reset();

// Ends the program thread: reports bit 0 of ThreadsEnded, waits for StopRequested, ends itself.
[[noreturn]] void Program_StopThread();
