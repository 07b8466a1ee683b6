// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/shutdown.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"
#include "runtime/frame/program_thread.h"
#include "runtime/frame/timer_events.h"

ShutdownState Shutdown;

namespace {

constexpr uint32_t SHUTDOWN_POLL_MS = 16;

}  // namespace

void Shutdown_Reset() {
  if (Shutdown.MainCursor != nullptr) SDL_FreeCursor(Shutdown.MainCursor);
  State_Reset(Shutdown);
}

void Shutdown_StopProgramThread() {
  // A release: a program thread that then goes on without the renderer's grant (a mode change
  // under way) sees every frame the main loop drew as finished.
  Flags.StopRequested.store(1, std::memory_order_release);
  Flags.EventPending.store(1, std::memory_order_relaxed);
  if (Program.ProgramThread != nullptr) SDL_WaitThread(Program.ProgramThread, nullptr);
  Program.ProgramThread = nullptr;
}

void Shutdown_Run() {
  Shutdown_StopProgramThread();
  while (Flags.ThreadsEnded.load(std::memory_order_relaxed) != (THREADS_ENDED_PROGRAM | THREADS_ENDED_TIMER)) {
    Platform_Sleep(SHUTDOWN_POLL_MS);
  }
  if (TimerEvents.threadHandle != nullptr) SDL_WaitThread(TimerEvents.threadHandle, nullptr);
  // Pending printer pages and open files belong to facilities this program does not use.
  SDL_ShowCursor(0);
  if (Shutdown.MainCursor != nullptr) {
    SDL_FreeCursor(Shutdown.MainCursor);
    Shutdown.MainCursor = nullptr;
  }
  std::exit(0);
}
