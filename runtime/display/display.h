// SPDX-License-Identifier: GPL-2.0-or-later
// The display renderer: turns DisplayImage into window pixels.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageRecord;

// One pass: set the video mode when needed, draw the page, present.
void Display_Render();
// The same between the main loop's own renders (while the program starts): FrameCount, and so the
// blink phases, stay with the passes; a palette page that has not changed presents nothing.
// Before the window is first shown it only answers a render-lock request, and shows the page only
// once one was answered (the program has made its own screen).
void Display_RenderBetweenPasses();

// The text cursor and blink phases last drawn.
struct SavedCursorState {
  int32_t column = -1;  // 0-based; -1 before the first text frame
  int32_t row = -1;
  int32_t cursorPhase = 0;
  int32_t textPhase = 0;
  // The cell rows the cursor filled there (count 0: it was not drawn).
  int32_t firstRow = 0;
  int32_t rowCount = 0;
};

constexpr int32_t DISPLAY_PALETTE_ENTRIES = 256;
// The copies of what was last drawn start with one byte, so that no page matches them.
constexpr size_t DISPLAY_DRAWN_COPY_START_SIZE = 1;

// The renderer's process-wide state, every member at its start value.
struct DisplayRendererState {
  // Incremented at the start of every pass; bit 2 is the cursor blink phase, bit 3 the text one.
  uint32_t FrameCount = 0;
  // Character and attribute bytes, and palette entries, last drawn for a text page.
  std::vector<uint8_t> PrevCells = std::vector<uint8_t>(DISPLAY_DRAWN_COPY_START_SIZE);
  uint32_t SavedTextPalette[DISPLAY_PALETTE_ENTRIES] = {};
  // Pixel bytes and palette entries last drawn for a palette page.
  std::vector<uint8_t> PrevPixels = std::vector<uint8_t>(DISPLAY_DRAWN_COPY_START_SIZE);
  uint32_t SavedPalette[DISPLAY_PALETTE_ENTRIES] = {};
  SavedCursorState savedCursor;
  // What this pass read of the shown page: a text page's cells, a palette page's pixels, a row of
  // a 32-bit page.
  std::vector<uint8_t> shownCells;
  std::vector<uint8_t> shownPixels;
  std::vector<uint32_t> shownRow;
  // The frame holds exactly SavedPalette[PrevPixels] (the last drawing was a palette page's), so
  // that a pass may convert only the pixels that changed since.
  bool frameFromPalette = false;
  // A render-lock request has been granted: the program has made its own screen.
  bool lockGranted = false;
  // Frames presented so far (the tests and the benchmark read it).
  uint32_t presentCount = 0;
};
extern DisplayRendererState Display;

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

// Puts the renderer's state back to its start (tests); the window is the video module's
// (VideoMode_Reset), the shared display words DisplayState_Reset's.
void Display_Reset();
