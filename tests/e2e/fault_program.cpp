// SPDX-License-Identifier: GPL-2.0-or-later
// The scatter program on the real runtime, with the runtime's own allocations and thread
// creations counted so that a test can refuse one of them:
//   SCATTER_FAIL_ALLOCATION=N   the Nth malloc, calloc or realloc of the runtime's own code
//                               returns null, as when memory has run out
//   SCATTER_FAIL_THREAD=N       the Nth thread the runtime asks SDL for is refused
// At a normal exit the program writes "allocations A threads T" to standard output: how many of
// each it made. The calls are caught at link time (the linker's --wrap, whose names the wrappers
// below must carry), so they are only the runtime's and this program's, never those of SDL or
// the system's libraries.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "program/scatter.h"
#include "runtime/startup/startup.h"

namespace {

// The call number to refuse, from the environment; 0 = none.
int64_t refused_call(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoll(value) : 0;
}

struct Counter {
  const char* variable;
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> refused{-1};  // -1 until read from the environment

  // Counts one call; true when this is the call to refuse.
  bool Refuse() {
    int64_t target = refused.load(std::memory_order_relaxed);
    if (target < 0) {
      target = refused_call(variable);
      refused.store(target, std::memory_order_relaxed);
    }
    return calls.fetch_add(1, std::memory_order_relaxed) + 1 == target;
  }
};

// Allocations come first, during static initialisation, before main: constant-initialised.
Counter Allocations{"SCATTER_FAIL_ALLOCATION"};
Counter Threads{"SCATTER_FAIL_THREAD"};

void report_counts() {
  std::printf("allocations %lld threads %lld\n", static_cast<long long>(Allocations.calls.load()),
              static_cast<long long>(Threads.calls.load()));
  std::fflush(stdout);
}

}  // namespace

extern "C" {
void* __real_malloc(size_t bytes);
void* __real_calloc(size_t count, size_t bytes);
void* __real_realloc(void* block, size_t bytes);
SDL_Thread* __real_SDL_CreateThread(int (*entry)(void*), void* data);

void* __wrap_malloc(size_t bytes) { return Allocations.Refuse() ? nullptr : __real_malloc(bytes); }
void* __wrap_calloc(size_t count, size_t bytes) { return Allocations.Refuse() ? nullptr : __real_calloc(count, bytes); }
void* __wrap_realloc(void* block, size_t bytes) {
  return Allocations.Refuse() ? nullptr : __real_realloc(block, bytes);
}
SDL_Thread* __wrap_SDL_CreateThread(int (*entry)(void*), void* data) {
  if (Threads.Refuse()) {
    SDL_SetError("refused by the test");
    return nullptr;
  }
  return __real_SDL_CreateThread(entry, data);
}
}

int main(int argc, char** argv) {
  std::atexit(report_counts);
  return Runtime_Main(argc, argv, ScatterProgram);
}
