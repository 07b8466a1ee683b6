// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/glyph_data.h"

#include "runtime/common/glyph_rows.h"

namespace {

constexpr int32_t GLYPH_ROW_PIXELS = 8;
constexpr uint8_t GLYPH_INK = 255;

template <int32_t ROWS>
struct GlyphPixels {
  uint8_t bytes[FONT_GLYPH_COUNT * ROWS * GLYPH_ROW_PIXELS];
};

// Each bit of the row bytes becomes one byte, left pixel (bit 7) first.
template <int32_t ROWS>
constexpr GlyphPixels<ROWS> expand_rows(const uint8_t (&rows)[FONT_GLYPH_COUNT][ROWS]) {
  GlyphPixels<ROWS> pixels{};
  for (int32_t code = 0; code < FONT_GLYPH_COUNT; ++code) {
    for (int32_t r = 0; r < ROWS; ++r) {
      for (int32_t k = 0; k < GLYPH_ROW_PIXELS; ++k) {
        const bool ink = (rows[code][r] & (0x80 >> k)) != 0;
        pixels.bytes[(code * ROWS + r) * GLYPH_ROW_PIXELS + k] = ink ? GLYPH_INK : 0;
      }
    }
  }
  return pixels;
}

// Expanded by the compiler: the program carries the finished tables and does no work for them.
constexpr GlyphPixels<8> PIXELS_8X8 = expand_rows(FONT_GLYPH_ROWS_8X8);
constexpr GlyphPixels<16> PIXELS_8X16 = expand_rows(FONT_GLYPH_ROWS_8X16);
static_assert(sizeof PIXELS_8X8.bytes == GLYPHS_8X8_SIZE);
static_assert(sizeof PIXELS_8X16.bytes == GLYPHS_8X16_SIZE);

}  // namespace

const uint8_t (&FONT_GLYPHS_8X8)[GLYPHS_8X8_SIZE] = PIXELS_8X8.bytes;
const uint8_t (&FONT_GLYPHS_8X16)[GLYPHS_8X16_SIZE] = PIXELS_8X16.bytes;
