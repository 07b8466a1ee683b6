// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/program_thread.h"

#include <cstdint>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"

ProgramState Program;

namespace {

constexpr uint32_t STOP_POLL_MS = 16;

}  // namespace

void Program_Reset() { State_Reset(Program); }

void Program_StopThread() {
  Flags.ThreadsEnded.fetch_or(THREADS_ENDED_PROGRAM, std::memory_order_relaxed);
  while (Flags.StopRequested.load(std::memory_order_relaxed) == 0) Platform_Sleep(STOP_POLL_MS);
  // NOTE: SDL_KillThread does nothing on this SDL, so the thread ends itself; the loop after it
  // is only reached if the platform cannot end a thread.
  Platform_ExitThread();
}
