// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/frame_threads.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// How many times the thread has gone to sleep by itself (its voluntary context switches); -1
// once it is gone.
int64_t voluntary_sleeps(int32_t threadId) {
  std::ifstream status("/proc/self/task/" + std::to_string(threadId) + "/status");
  const std::string name = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    // The name must stand at position 0: the nonvoluntary_ctxt_switches line contains the same
    // words further in and must not be counted.
    if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size()));
  }
  return -1;
}

// Sets done from a destructor, so that it is also set when body leaves by unwinding the stack, as
// glibc's pthread_exit does. In that case finishedNormally stays 0.
struct ThreadExitMark {
  ProgramThreadProbe* probe;
  ~ThreadExitMark() { probe->done.store(1); }
};

void* run_probe(void* argument) {
  auto* probe = static_cast<ProgramThreadProbe*>(argument);
  probe->threadId.store(static_cast<int32_t>(syscall(SYS_gettid)));
  ThreadExitMark mark{probe};
  probe->body();
  probe->finishedNormally.store(1);
  return nullptr;
}

}  // namespace

void ProbeThread_Start(ProgramThreadProbe* probe, std::function<void()> body) {
  probe->body = std::move(body);
  pthread_create(&probe->thread, nullptr, run_probe, probe);
}

void ProbeThread_Join(ProgramThreadProbe* probe) { pthread_join(probe->thread, nullptr); }

bool Poll_Until(const std::function<bool()>& condition, int32_t timeoutMs) {
  for (int32_t waited = 0; waited < timeoutMs; ++waited) {
    if (condition()) return true;
    usleep(1000);
  }
  // One last look after the deadline; with a timeout of 0 it is the only one.
  return condition();
}

bool ProbeThread_HeldAsleep(ProgramThreadProbe* probe, int32_t sleeps) {
  if (!Poll_Until([&] { return probe->threadId.load() != 0; })) return false;
  const int32_t threadId = probe->threadId.load();
  const int64_t first = voluntary_sleeps(threadId);
  if (first < 0) return false;
  const auto slept = [&] { return voluntary_sleeps(threadId) >= first + sleeps; };
  Poll_Until([&] { return probe->done.load() != 0 || slept(); });
  // Both are read again because the wait may have ended by its deadline or by the thread's end. A
  // thread that is gone counts -1, which is below any target when sleeps is not negative.
  return slept() && probe->done.load() == 0;
}

void Spin_Yield() { sched_yield(); }
