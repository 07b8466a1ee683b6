#include "tests/support/program_fixture.h"

#include <SDL.h>
#include <pthread.h>

#include <cstdlib>

#include "platform/platform.h"
#include "runtime/frame/conventional_memory.h"
#include "runtime/frame/flags.h"
#include "runtime/frame/startup.h"
#include "runtime/numeric/timer.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/string.h"

namespace {

pthread_t ProgramThreadId{};
bool ProgramRunning = false;
int (*ProgramRoutine)(void*) = nullptr;

void* run_program(void*) {
  ProgramRoutine(nullptr);
  return nullptr;
}

}  // namespace

void ProgramRuntime_Start() {
  SDL_Init(SDL_INIT_TIMER);
  EventPending.store(0);
  StopRequested.store(0);
  ThreadsEnded.store(0);
  ProgramEnded.store(0);
  char name[] = "scatter";
  char* argv[] = {name, nullptr};
  Startup_PrepareRuntime(1, argv);
  TimerStartTicks = SDL_GetTicks();
  TimerStartOfDay = 0;
  Startup_PrepareScreens();
}

void ProgramRuntime_Stop() {
  Screen_ResetState();
  Image_ShutdownTable();
  Str_Shutdown();
  std::free(ConventionalMemory);
  ConventionalMemory = nullptr;
  SDL_Quit();
}

void ProgramRuntime_Launch(int (*routine)(void*)) {
  ProgramRoutine = routine;
  ProgramRunning = pthread_create(&ProgramThreadId, nullptr, run_program, nullptr) == 0;
}

void ProgramRuntime_StopProgram() {
  if (!ProgramRunning) return;
  StopRequested.store(1);
  EventPending.store(1);
  pthread_join(ProgramThreadId, nullptr);
  ProgramRunning = false;
  EventPending.store(0);
  StopRequested.store(0);
}
