// SPDX-License-Identifier: GPL-2.0-or-later
// The display renderer: turns DisplayImage into window pixels.
#pragma once

#include <SDL.h>

#include <cstdint>

struct ImageRecord;

// One pass: set the video mode when needed, draw the page, present.
void Display_Render();
// The same between the main loop's own renders (while the program starts): FrameCount, and so the
// blink phases, stay with the passes; a palette page that has not changed presents nothing.
// Before the window is first shown it only answers a render-lock request, and shows the page only
// once one was answered (the program has made its own screen).
void Display_RenderBetweenPasses();

// Incremented at the start of every pass; bit 2 is the cursor blink phase, bit 3 the text one.
extern uint32_t FrameCount;

// The text cursor and blink phases last drawn.
struct SavedCursorState {
  int32_t column;  // 0-based; -1 before the first text frame
  int32_t row;
  int32_t cursorPhase;
  int32_t textPhase;
  // The cell rows the cursor filled there (count 0: it was not drawn).
  int32_t firstRow;
  int32_t rowCount;
};
extern SavedCursorState SavedCursor;

// Frames presented so far (the tests and the benchmark read it).
extern uint32_t PresentCount;

// The rows of a text cell that the cursor fills for the cursor shape (start, stop) in a font of
// the given height; count 0 draws nothing.
struct CursorRows {
  int32_t first;
  int32_t count;
};
CursorRows Display_CursorRows(int32_t start, int32_t stop, int32_t fontHeight);

// The drawing steps, each into FrameBuffer at the view offset and scale. They run inside a
// pass; tests call them on a FrameBuffer of their own.
// A page of one byte per pixel through its palette; 0 when nothing changed and nothing was drawn.
int32_t Display_DrawPalette(const ImageRecord& page);
// A 32-bit page, copied whole.
void Display_DrawCopy(const ImageRecord& page);
// ShadowFrame into the surface's channel order (WindowWidth x WindowHeight pixels).
void Display_ConvertFrame(SDL_Surface* surface);

// Puts the renderer, the window and the shared display words back to their start state (tests).
void Display_ResetRenderer();
