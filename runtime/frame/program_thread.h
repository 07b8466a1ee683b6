// The program thread and the timer thread.
#pragma once

#include <SDL.h>

#include <cstdint>

// Entry point of a program routine, in the shape of an SDL thread function.
using ProgramEntry = int (*)(void*);

extern SDL_Thread* ProgramThread;
extern SDL_Thread* TimerThreadHandle;

// The timer thread's function: passes over the timer slots until StopRequested.
int TimerThread(void* unused);

// Ends the program thread: reports bit 0 of ThreadsEnded, waits for StopRequested, ends itself.
[[noreturn]] void Program_StopThread();
