// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/shutdown.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/platform.h"
#include "runtime/shared/flags.h"
#include "runtime/frame/program_thread.h"
#include "runtime/frame/timer_events.h"

SDL_Cursor* MainCursor = nullptr;

namespace {

constexpr uint32_t SHUTDOWN_POLL_MS = 16;

}  // namespace

void Shutdown_StopProgramThread() {
  // A release: a program thread that then goes on without the renderer's grant (a mode change
  // under way) sees every frame the main loop drew as finished.
  StopRequested.store(1, std::memory_order_release);
  EventPending.store(1, std::memory_order_relaxed);
  if (ProgramThread != nullptr) SDL_WaitThread(ProgramThread, nullptr);
  ProgramThread = nullptr;
}

void Shutdown_Run() {
  Shutdown_StopProgramThread();
  while (ThreadsEnded.load(std::memory_order_relaxed) != (THREADS_ENDED_PROGRAM | THREADS_ENDED_TIMER)) {
    Platform_Sleep(SHUTDOWN_POLL_MS);
  }
  if (TimerThreadHandle != nullptr) SDL_WaitThread(TimerThreadHandle, nullptr);
  // Pending printer pages and open files belong to facilities this program does not use.
  SDL_ShowCursor(0);
  if (MainCursor != nullptr) {
    SDL_FreeCursor(MainCursor);
    MainCursor = nullptr;
  }
  std::exit(0);
}
