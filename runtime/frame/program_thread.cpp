#include "runtime/frame/program_thread.h"

#include "platform/platform.h"
#include "runtime/frame/flags.h"
#include "runtime/frame/statement_check.h"

SDL_Thread* ProgramThread = nullptr;
SDL_Thread* TimerThreadHandle = nullptr;

namespace {

constexpr uint32_t STOP_POLL_MS = 16;
constexpr int32_t PASSES_PER_REST = 4;

}  // namespace

int TimerThread(void*) {
  int32_t passes = 0;
  for (;;) {
    if (TimerLock.load(std::memory_order_relaxed) == 1) TimerLock.store(2, std::memory_order_relaxed);
    if (TimerLock.load(std::memory_order_relaxed) != 0) {
      // The table is being grown: leave it alone until the allocator frees the lock.
      Platform_Sleep(0);
    } else {
      TimerNow = SDL_GetTicks() * 0.001;
      // A lock request mid-scan starts the pass again at once, so the allocator is answered
      // without waiting for this pass's rest.
      if (!Timer_ScanSlots(TimerNow)) continue;
      if (++passes == PASSES_PER_REST) {
        passes = 0;
        Platform_Sleep(1);
      } else {
        Platform_Sleep(0);
      }
    }
    if (StopRequested.load(std::memory_order_relaxed) != 0) {
      ThreadsEnded.fetch_or(THREADS_ENDED_TIMER, std::memory_order_relaxed);
      return 0;
    }
  }
}

void Program_StopThread() {
  ThreadsEnded.fetch_or(THREADS_ENDED_PROGRAM, std::memory_order_relaxed);
  while (StopRequested.load(std::memory_order_relaxed) == 0) Platform_Sleep(STOP_POLL_MS);
  // NOTE: SDL_KillThread does nothing on this SDL, so the thread ends itself; the loop after it
  // is only reached if the platform cannot end a thread.
  Platform_ExitThread();
}
