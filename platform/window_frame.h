// SPDX-License-Identifier: GPL-2.0-or-later
// The frame drawn straight into SDL 2's window surface, in plain values. Written in the common
// part of C and C++: window_frame_linux.c, its one implementation, is C so that it alone sees
// SDL 2's video headers (whose type names match SDL 1.2's, with other layouts); the runtime sees
// this file through platform/platform.h.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The pixels of SDL 2's window surface when the frame can be drawn there itself: the SDL 1.2
// layer's window is an X11 one presented by SDL 2's software renderer, and its surface is
// width x height pixels of 0x00RRGGBB with rows width pixels apart. Presenting that surface
// (Platform_PresentWindowFrame) then shows what the SDL 1.2 layer would show for the same
// pixels in its screen surface, without its two whole-window copies through a texture with an
// alpha channel. Null otherwise (another driver or renderer, a scaled or resized window, no
// SDL 2): the frame goes through the SDL 1.2 screen surface as before.
// NOTE: ask before every frame. The pixels belong to SDL 2 and last until its window is
// resized or replaced, which a video-mode change of the SDL 1.2 layer may do; the same answer
// twice means the same memory, which still holds the last frame drawn into it.
uint32_t* Platform_WindowFramePixels(int32_t width, int32_t height);

// Shows the whole window surface of the last Platform_WindowFramePixels that gave pixels, as a
// whole-window update of the SDL 1.2 layer does. 0 when SDL 2 refused, else 1.
int32_t Platform_PresentWindowFrame(void);

#ifdef __cplusplus
}
#endif
