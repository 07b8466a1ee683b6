// Font tables, the built-in glyph bitmaps and the code page to Unicode map.
#pragma once

#include <cstdint>

constexpr int32_t FONT_TABLE_SIZE = 1024;
constexpr int32_t FONT_FIXED_WIDTH = 16;
constexpr int32_t FONT_UNICODE = 32;

// Indexed by font id; ids below 32 are built in (8, 9, 14, 15, 16, 17), 32 and up are loaded.
extern int32_t FontCellWidth[FONT_TABLE_SIZE];
extern int32_t FontCellHeight[FONT_TABLE_SIZE];
extern int32_t FontFlags[FONT_TABLE_SIZE];

// One byte per pixel (0 or 255), 8 bytes a row; glyph c at 64 * c and 128 * c.
constexpr int32_t GLYPHS_8X8_SIZE = 16384;
constexpr int32_t GLYPHS_8X16_SIZE = 32768;
extern uint8_t Glyphs8x8[GLYPHS_8X8_SIZE];
extern uint8_t Glyphs8x16[GLYPHS_8X16_SIZE];

extern uint16_t CodePageToUnicode[256];

// Sets the entries of the built-in fonts in the font tables (start-up).
void Font_InitTables();
// Copies the constant glyph tables into Glyphs8x8 and Glyphs8x16 (start-up).
void Font_LoadGlyphs();
