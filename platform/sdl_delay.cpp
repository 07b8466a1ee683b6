// SPDX-License-Identifier: GPL-2.0-or-later
// SDL_Delay as the program exports it: every wait goes through the platform's own sleep, so
// 0 ms yields. NOTE: a definition in the executable takes precedence over the shared SDL
// library's, for calls from the program and for libraries bound to the executable's symbol.
#include <SDL.h>

#include "platform/platform.h"

extern "C" void SDL_Delay(Uint32 ms) { Platform_Sleep(ms); }
