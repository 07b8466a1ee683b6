// SPDX-License-Identifier: GPL-2.0-or-later
// The screen and image modes: one row of facts per mode, read by image creation, SCREEN and the
// colour reset.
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
};

// The row of a mode; null for a number that is no mode.
const ScreenModeInfo* Modes_Find(int32_t mode);
