// SPDX-License-Identifier: GPL-2.0-or-later
// Font tables, the built-in glyph bitmaps and the code page to Unicode map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/common/code_page.h"

constexpr int32_t FONT_TABLE_SIZE = 1024;
constexpr int32_t FONT_FIXED_WIDTH = 16;
constexpr int32_t FONT_UNICODE = 32;

// One byte per pixel (0 or 255), FONT_GLYPH_WIDTH bytes a row; glyph c at
// FONT_SMALL_GLYPH_BYTES * c and FONT_TALL_GLYPH_BYTES * c.
constexpr int32_t FONT_GLYPH_WIDTH = 8;
constexpr int32_t FONT_SMALL_GLYPH_BYTES = 64;
constexpr int32_t FONT_TALL_GLYPH_BYTES = 128;
constexpr int32_t GLYPHS_8X8_SIZE = 16384;
constexpr int32_t GLYPHS_8X16_SIZE = 32768;
// Built-in font ids are below this; 32 to 1023 are fonts loaded by the program.
constexpr int32_t FONT_FIRST_LOADED = 32;

// Where the glyphs of a built-in font id start: glyph c's first drawn row is at
// first + stride * c. Null for ids that are not built in. Filled by Font_InitTables.
struct FontGlyphSource {
  const uint8_t* first;
  int32_t stride;
};

struct FontState {
  // Indexed by font id; ids below 32 are built in (8, 9, 14, 15, 16, 17), 32 and up are loaded.
  int32_t FontCellWidth[FONT_TABLE_SIZE] = {};
  int32_t FontCellHeight[FONT_TABLE_SIZE] = {};
  int32_t FontFlags[FONT_TABLE_SIZE] = {};
  uint8_t Glyphs8x8[GLYPHS_8X8_SIZE] = {};
  uint8_t Glyphs8x16[GLYPHS_8X16_SIZE] = {};
  // Counts the loads of Glyphs8x8 and Glyphs8x16 and the settings of the built-in fonts' tables,
  // so that what was made from them before can be told from what they hold now.
  uint32_t glyphsVersion = 0;
  // The Unicode character drawn for each 8-bit code with a loaded font; the keyboard reads it in
  // reverse. Writable: statements may change entries.
  std::array<uint16_t, 256> CodePageToUnicode = FONT_CODE_PAGE_UNICODE;
  FontGlyphSource glyphSources[FONT_FIRST_LOADED] = {};
};
extern FontState Font;

// The first drawn row of glyph code (0 to 255) of built-in font id font, FontCellHeight[font]
// rows of 8 bytes; null when font is not a built-in font. The double-width ids 9, 15 and 17
// give the glyphs of 8, 14 and 16 (each column is shown twice).
inline const uint8_t* Font_BuiltinGlyph(uint32_t font, uint32_t code) {
  if (font >= static_cast<uint32_t>(FONT_FIRST_LOADED)) return nullptr;
  const FontGlyphSource& source = Font.glyphSources[font];
  if (source.first == nullptr) return nullptr;
  return source.first + static_cast<size_t>(source.stride) * code;
}

// Every table back to its start values: no font, no glyph loaded (tests).
void Font_Reset();
// Sets the entries of the built-in fonts in the font tables (start-up).
void Font_InitTables();
// Copies the constant glyph tables into Glyphs8x8 and Glyphs8x16 (start-up).
void Font_LoadGlyphs();
