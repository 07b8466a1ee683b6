// SPDX-License-Identifier: GPL-2.0-or-later
// The screen and image modes: one row of facts per mode, read by image creation, SCREEN, COLOR,
// PALETTE and the renderer. Every image record holds its row (ImageRecord::modeRow).
#pragma once

#include <cstdint>

#include "runtime/screen/palette_tables.h"

// How PALETTE's colour number becomes a palette entry.
enum class PaletteColorForm : uint8_t {
  // The mode has no palette; PALETTE is refused.
  NONE,
  // 6-bit red, green and blue in bytes 0, 1 and 2 (the top two bits of each byte clear), each
  // widened to 8 bits; the entry has no alpha byte.
  VGA_COMPONENTS,
  // 0 to 63: that entry of EgaPalette64.
  EGA_NUMBER,
  // 0 to 15: that one of DefaultPalette256's first sixteen.
  VGA_NUMBER,
  // 0 to 8: a pseudo-colour number, kept as it is.
  PSEUDO_NUMBER,
};

// What one of COLOR's arguments changes.
enum class ColorEffect : uint8_t {
  // foreColor, or backColor ANDed with the rule's backMask.
  FIELD,
  // The colour attribute 0 shows: its palette entry takes the value as PALETTE 0, value would.
  ATTRIBUTE_ZERO,
  // Palette entries 1 to 3 take one of two sets of three colours, by the value's lowest bit.
  PALETTE_SET,
};

// COLOR in a mode: each given argument must be at most its largest value (compared unsigned),
// and only when every one passes do they take effect.
struct ModeColorRule {
  uint32_t foreMax;
  ColorEffect fore;
  uint32_t backMax;
  ColorEffect back;
  uint32_t backMask;
  bool borderAccepted;
};

// PALETTE in a mode: the largest attribute (after AND 255) and how the colour is read.
struct ModePaletteRule {
  uint32_t attributeMax;
  PaletteColorForm form;
};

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
  PaletteDefault defaultPalette;
  ModeColorRule color;
  ModePaletteRule palette;
};

// The row of a mode; null for a number that is no mode.
const ScreenModeInfo* Modes_Find(int32_t mode);
