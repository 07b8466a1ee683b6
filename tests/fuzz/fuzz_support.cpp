// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/fuzz/fuzz_support.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

// Ends a failed fuzz check with a message and an abort, which the fuzzer records as a crash, and
// starts SDL video.
void Fuzz_Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void Fuzz_StartVideo() {
  // The final 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) Fuzz_Fail(SDL_GetError());
}
