#include "tests/support/frame_threads.h"

#include <unistd.h>

namespace {

struct ThreadExitMark {
  ProgramThreadProbe* probe;
  ~ThreadExitMark() { probe->done.store(1); }
};

void* run_probe(void* argument) {
  auto* probe = static_cast<ProgramThreadProbe*>(argument);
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
  return condition();
}
