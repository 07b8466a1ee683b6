// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing one character cell at the text cursor of WriteImage.
#pragma once

#include <cstdint>

// Which pixels of a glyph are written (the record's printMode; 3 on creation). Any other value
// draws nothing on a graphics page.
constexpr uint8_t PRINT_MODE_KEEP_BACKGROUND = 1;
constexpr uint8_t PRINT_MODE_ONLY_BACKGROUND = 2;
constexpr uint8_t PRINT_MODE_FILL_BACKGROUND = 3;

// Puts code at WriteImage's cursor: a cell of a text page, or a glyph of a built-in font on a
// graphics page. Moves nothing; the caller makes sure the cell lies inside the page.
void Text_DrawChar(int32_t code);

// Puts count 8-bit codes into the cells from WriteImage's cursor rightwards, one a column, as
// Text_DrawChar at each of those columns would. Moves nothing; the caller makes sure the cells lie
// inside the page.
void Text_DrawRun(const uint8_t* codes, int32_t count);

// Text_DrawRun of count >= 1 codes when the fast fill takes WriteImage (print mode 3, a built-in
// font of 8-pixel cells, one byte a pixel) and the cells end before the last column of the row,
// so that no line advance is owed after any of them; then the cursor moves past them (its column
// goes up by count), as PRINT moves it, and the result is true. Otherwise nothing is drawn or
// moved, and the result is false.
bool Text_PrintRunBeforeEdge(const uint8_t* codes, int32_t count);

// The widest store, in bytes, that the fills of runs may use from now on: 32 (the start value) or 16,
// and never wider than the processor has. Tests lower it to reach each fill on one processor.
void Text_LimitFillStores(int32_t bytes);

// The attribute byte of a text cell for foreground F and background B: F's bits 0 to 3, B from
// bit 4 up and F's bit 4 (blink) in bit 7.
inline uint8_t Text_CellAttribute(uint32_t fore, uint32_t back) {
  return static_cast<uint8_t>(((back * 2 + (fore & 16)) * 8 + (fore & 15)) & 0xFF);
}
