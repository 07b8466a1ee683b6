// SPDX-License-Identifier: GPL-2.0-or-later
// PRINT to WriteImage: the room check before an item, the text itself and the line advance.
#pragma once

#include <cstdint>

#include "runtime/screen/image.h"

struct BasicString;

struct TextState {
  // While either is non-zero every code prints as a glyph, none as a control code: the first is
  // set by the statement that turns control-character handling off, the second is held by the
  // function-key line while it prints its labels. NOTE: neither the statement nor the key line
  // (KEY ON) is here, so both stay 0.
  int32_t controlCharsOff = 0;
  int32_t keyLinePrinting = 0;
};
extern TextState Text;

// Control codes print as control codes again (tests).
void Text_Reset();

// Control codes that PRINT interprets instead of drawing.
constexpr uint8_t TEXT_BELL = 7;
constexpr uint8_t TEXT_TAB = 9;
constexpr uint8_t TEXT_LINE_FEED = 10;
constexpr uint8_t TEXT_HOME = 11;
constexpr uint8_t TEXT_FORM_FEED = 12;
constexpr uint8_t TEXT_CARRIAGE_RETURN = 13;
constexpr uint8_t TEXT_CURSOR_RIGHT = 28;
constexpr uint8_t TEXT_CURSOR_LEFT = 29;
constexpr uint8_t TEXT_CURSOR_UP = 30;
constexpr uint8_t TEXT_CURSOR_DOWN = 31;

// The bell's pause of the program thread after its tone.
constexpr uint32_t TEXT_BELL_PAUSE_MS = 250;
// A tab prints spaces up to and including the next column that is a multiple of this.
constexpr int32_t TEXT_TAB_COLUMNS = 8;
// Width of one byte of an item in a built-in font when checking for room on a graphics page.
constexpr int32_t TEXT_BUILTIN_ADVANCE = 8;

// Moves to a new line first when item does not fit on the rest of the current row.
void Text_NewLineIfNoRoom(const BasicString* item);
// Writes text at the cursor; a non-zero lineEnd ends the line afterwards.
void Text_Print(const BasicString* text, int32_t lineEnd);
// Text_NewLine once the row has moved below the text window: scrolls it and puts the cursor back
// on its bottom row.
void Text_NewLineBelowWindow(ImageRecord* image);

// The line advance: next row, column 1, scrolling the text window when it moves below it. Inline:
// every PRINT that ends its line comes here.
inline void Text_NewLine() {
  ImageRecord* image = Image.WriteImage.record;
  const auto row = static_cast<int16_t>(image->cursorRow + 1);
  image->cursorRow = row;
  image->cursorColumn = 1;
  if (row > image->textBottom) [[unlikely]] Text_NewLineBelowWindow(image);
}
