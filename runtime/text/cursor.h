// SPDX-License-Identifier: GPL-2.0-or-later
// The text cursor of WriteImage: LOCATE, VIEW PRINT, CSRLIN and POS, and the text geometry.
#pragma once

#include <cstdint>

// Presence bits of Text_Locate, one per argument the statement gave.
constexpr int32_t LOCATE_ROW = 1;
constexpr int32_t LOCATE_COLUMN = 2;
constexpr int32_t LOCATE_CURSOR = 4;
constexpr int32_t LOCATE_START = 8;
constexpr int32_t LOCATE_STOP = 16;

// pendingWrap values.
constexpr uint8_t TEXT_WRAP_NONE = 0;
// PRINT ended in the last column without a line end; the line advance is owed to the next output.
constexpr uint8_t TEXT_WRAP_PENDING = 1;
// As 1, and a LOCATE without row and column ran since: the renderer shows the cursor on the next row.
constexpr uint8_t TEXT_WRAP_PENDING_LOCATED = 2;

// The start-up screen may grow to this size when LOCATE goes below it.
constexpr int32_t TEXT_AUTO_COLUMNS = 80;
constexpr int32_t TEXT_AUTO_ROWS = 50;
constexpr int32_t TEXT_AUTO_FONT = 8;
// The part of TextVideoMemory kept across that growth: 80 x 25 cells of two bytes.
constexpr int32_t TEXT_AUTO_KEPT_BYTES = 4000;
constexpr int32_t TEXT_CURSOR_LINE_MAX = 31;

// LOCATE row, column, cursor, start, stop; present = LOCATE_* bits of the arguments given.
void Text_Locate(int32_t row, int32_t column, int32_t cursor, int32_t start, int32_t stop, int32_t present);
// VIEW PRINT [top TO bottom]; present is non-zero when the two rows were given.
void Text_ViewPrint(int32_t top, int32_t bottom, int32_t present);
// CSRLIN: the row the next character goes to, counting an owed line advance.
int32_t Text_CursorRow();
// POS: the column the next character goes to, counting an owed line advance.
int32_t Text_CursorColumn();
