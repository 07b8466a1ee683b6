// SPDX-License-Identifier: GPL-2.0-or-later
// The screen and image modes: one row of facts per mode, read by image creation, SCREEN and the
// renderer. Every image record holds its row (ImageRecord::modeRow).
#pragma once

#include <cstdint>

struct ScreenModeInfo {
  int32_t mode;
  // The pixel format, the font and the colours a record of the mode starts with.
  uint8_t bitsPerPixel;
  uint8_t bytesPerPixel;
  uint32_t font;
  uint32_t foreColor;
  uint32_t backColor;
  // SCREEN accepts the mode; 32 and 256 are modes of images only.
  bool screen;
  // SCREEN's page in pixels; 0 by 0 for the text screen, whose size comes from WIDTH.
  int32_t screenWidth;
  int32_t screenHeight;
  // Page 0 lives in the fixed store GraphicsVideoMemory instead of a buffer of its own.
  bool fixedStore;
  // The old text size (columns x rows) that gives the new page font 8; 0 rows: never.
  int32_t font8Columns;
  int32_t font8Rows;
  // A text page: the buffer holds (character, attribute) cells, and width and height count cells.
  bool textPage;
  // Elements are attributes shown through a palette of IMAGE_PALETTE_ENTRIES colours; without
  // one they are 0xAARRGGBB colours themselves, blended into by alpha.
  bool paletted;
  // Attributes 0 to 3 show blinking pseudo-colours: palette entries PALETTE_PSEUDO_FIRST_ENTRY on
  // hold their numbers, and the renderer writes the colours into entries 0 to 3.
  bool pseudoColors;
};

// The row of a mode; null for a number that is no mode.
const ScreenModeInfo* Modes_Find(int32_t mode);
