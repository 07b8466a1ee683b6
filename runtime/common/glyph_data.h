// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in glyph bitmaps as constant data; start-up copies them into Glyphs8x8 and Glyphs8x16.
#pragma once

#include <cstdint>

#include "runtime/common/fonts.h"

// One byte per pixel (0 or 255), 8 bytes a row, left pixel first; expanded at compile time from the
// row bytes of glyph_rows.h.
extern const uint8_t (&FONT_GLYPHS_8X8)[GLYPHS_8X8_SIZE];
extern const uint8_t (&FONT_GLYPHS_8X16)[GLYPHS_8X16_SIZE];
