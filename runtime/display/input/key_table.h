// SPDX-License-Identifier: GPL-2.0-or-later
// The key table: for each key code the PC scan code of its key and the BIOS keyboard-buffer code
// it leaves under each modifier state.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t KEY_TABLE_ROWS = 536;
constexpr int32_t KEY_TABLE_COLUMNS = 10;

// Columns. 0, 7 and 8 are not read. A buffer code of 0 means "no code"; a code with any of bits
// 8 to 15 set is an extended entry (character byte 0, scan byte = code / 256), otherwise it is
// the character byte.
constexpr int32_t KEY_TABLE_SCAN = 1;
constexpr int32_t KEY_TABLE_NONE = 2;
constexpr int32_t KEY_TABLE_SHIFT = 3;
constexpr int32_t KEY_TABLE_CTRL = 4;
constexpr int32_t KEY_TABLE_ALT = 5;
constexpr int32_t KEY_TABLE_NUM_LOCK = 6;        // keypad digits and point with Num Lock
constexpr int32_t KEY_TABLE_NUM_LOCK_SHIFT = 9;  // the same with Shift

// Rows 0 to 255 are character codes, 256 + (code / 256) the extended codes, 512 + k keypad key
// k (0 to 9 the digits, 10 point, 11 divide, 12 multiply, 13 minus, 14 plus, 15 Enter); rows 528
// to 535 are not used. A row is present when its KEY_TABLE_NONE column is not 0.
constexpr int32_t KEY_TABLE_EXTENDED_ROWS = 256;
constexpr int32_t KEY_TABLE_KEYPAD_ROWS = 512;

using KeyTableRow = std::array<int32_t, KEY_TABLE_COLUMNS>;
extern const std::array<KeyTableRow, KEY_TABLE_ROWS> KeyTable;

inline bool KeyTable_Present(int32_t row) {
  return row >= 0 && row < KEY_TABLE_ROWS && KeyTable[row][KEY_TABLE_NONE] != 0;
}
