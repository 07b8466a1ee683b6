// SPDX-License-Identifier: GPL-2.0-or-later
// SDL 2's functions for the C files that reach past the SDL 1.2 layer (input_events_linux.c,
// window_frame_linux.c): looked up in the copy the layer has already loaded, never linked.
#pragma once

#include <stddef.h>

// The SDL 2 library the process has loaded, or null while none is (before the SDL 1.2 layer has
// started its video).
void* Sdl2Lookup_Library(void);

// Stores the address of the function `name` of library (or of RTLD_DEFAULT) in *function, a
// function pointer of `size` bytes; 1 when found, else 0 with null stored.
int Sdl2Lookup_Function(void* library, const char* name, void* function, size_t size);
