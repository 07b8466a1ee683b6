// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/program_fixture.h"

#include <SDL.h>
#include <pthread.h>

#include "runtime/common/flags.h"
#include "runtime/numeric/timer.h"
#include "tests/support/bring_up.h"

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
  BringUp_Start(BRING_UP_RUNTIME);
  Timer_SetBase(SDL_GetTicks(), 0);
}

void ProgramRuntime_Stop() {
  BringUp_Stop(BRING_UP_RUNTIME);
  SDL_Quit();
}

void ProgramRuntime_Launch(int (*routine)(void*)) {
  ProgramRoutine = routine;
  // Remembers whether a thread really exists, so that ProgramRuntime_StopProgram joins only one
  // that was created. The routine is stored before this because the new thread reads it at once.
  ProgramRunning = pthread_create(&ProgramThreadId, nullptr, run_program, nullptr) == 0;
}

void ProgramRuntime_StopProgram() {
  if (!ProgramRunning) return;
  // The request is stored before the event flag, so a thread that sees EventPending set by this
  // call also finds StopRequested set.
  Flags.StopRequested.store(1);
  Flags.EventPending.store(1);
  pthread_join(ProgramThreadId, nullptr);
  ProgramRunning = false;
}
