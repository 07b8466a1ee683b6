// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>
#include <string.h>

#include "platform/sdl2_lookup.h"

static const char* const SDL2_LIBRARY = "libSDL2-2.0.so.0";

void* Sdl2Lookup_Library(void) { return dlopen(SDL2_LIBRARY, RTLD_NOLOAD | RTLD_NOW); }

// dlsym's object pointer into a function pointer: ISO C has no cast between the two, POSIX
// guarantees the representations agree.
int Sdl2Lookup_Function(void* library, const char* name, void* function, size_t size) {
  void* found = dlsym(library, name);
  memcpy(function, &found, size);
  return found != NULL;
}
