// SPDX-License-Identifier: GPL-2.0-or-later
// The key table, row by row. Only the present rows are written out; every other row is all 0.
#include "runtime/display/input/key_table.h"

#include <cstddef>

namespace {

// One present row: the row, the scan code and the buffer codes of the columns that are read.
struct KeyRow {
  int32_t row;
  int32_t scan;
  int32_t none;
  int32_t shift;
  int32_t ctrl;
  int32_t alt;
  int32_t numLock = 0;
  int32_t numLockShift = 0;
};

// clang-format off

// Characters 33 to 126: the scan code (set 1) of the US-layout key that types the character;
// none and Shift are the character itself; Ctrl is 1 to 26 for the letters of either case, 0x1B
// to 0x1F for [ \ ] 6 - and their shifted forms, 0x0300 for 2 and @; Alt is (scan + 118) * 256
// for the number-row keys (scan 2 to 13) and scan * 256 for the others.
constexpr KeyRow CHARACTER_ROWS[] = {
    // row scan none  shift ctrl    alt
    {'!',   2, '!',  '!',  0,      0x7800},  // 33
    {'"',  40, '"',  '"',  0,      0x2800},  // 34
    {'#',   4, '#',  '#',  0,      0x7A00},  // 35
    {'$',   5, '$',  '$',  0,      0x7B00},  // 36
    {'%',   6, '%',  '%',  0,      0x7C00},  // 37
    {'&',   8, '&',  '&',  0,      0x7E00},  // 38
    {'\'', 40, '\'', '\'', 0,      0x2800},  // 39
    {'(',  10, '(',  '(',  0,      0x8000},  // 40
    {')',  11, ')',  ')',  0,      0x8100},  // 41
    {'*',   9, '*',  '*',  0,      0x7F00},  // 42
    {'+',  13, '+',  '+',  0,      0x8300},  // 43
    {',',  51, ',',  ',',  0,      0x3300},  // 44
    {'-',  12, '-',  '-',  0x1F,   0x8200},  // 45
    {'.',  52, '.',  '.',  0,      0x3400},  // 46
    {'/',  53, '/',  '/',  0,      0x3500},  // 47
    {'0',  11, '0',  '0',  0,      0x8100},  // 48
    {'1',   2, '1',  '1',  0,      0x7800},  // 49
    {'2',   3, '2',  '2',  0x0300, 0x7900},  // 50
    {'3',   4, '3',  '3',  0,      0x7A00},  // 51
    {'4',   5, '4',  '4',  0,      0x7B00},  // 52
    {'5',   6, '5',  '5',  0,      0x7C00},  // 53
    {'6',   7, '6',  '6',  0x1E,   0x7D00},  // 54
    {'7',   8, '7',  '7',  0,      0x7E00},  // 55
    {'8',   9, '8',  '8',  0,      0x7F00},  // 56
    {'9',  10, '9',  '9',  0,      0x8000},  // 57
    {':',  39, ':',  ':',  0,      0x2700},  // 58
    {';',  39, ';',  ';',  0,      0x2700},  // 59
    {'<',  51, '<',  '<',  0,      0x3300},  // 60
    {'=',  13, '=',  '=',  0,      0x8300},  // 61
    {'>',  52, '>',  '>',  0,      0x3400},  // 62
    {'?',  53, '?',  '?',  0,      0x3500},  // 63
    {'@',   3, '@',  '@',  0x0300, 0x7900},  // 64
    {'A',  30, 'A',  'A',  1,      0x1E00},  // 65
    {'B',  48, 'B',  'B',  2,      0x3000},  // 66
    {'C',  46, 'C',  'C',  3,      0x2E00},  // 67
    {'D',  32, 'D',  'D',  4,      0x2000},  // 68
    {'E',  18, 'E',  'E',  5,      0x1200},  // 69
    {'F',  33, 'F',  'F',  6,      0x2100},  // 70
    {'G',  34, 'G',  'G',  7,      0x2200},  // 71
    {'H',  35, 'H',  'H',  8,      0x2300},  // 72
    {'I',  23, 'I',  'I',  9,      0x1700},  // 73
    {'J',  36, 'J',  'J',  10,     0x2400},  // 74
    {'K',  37, 'K',  'K',  11,     0x2500},  // 75
    {'L',  38, 'L',  'L',  12,     0x2600},  // 76
    {'M',  50, 'M',  'M',  13,     0x3200},  // 77
    {'N',  49, 'N',  'N',  14,     0x3100},  // 78
    {'O',  24, 'O',  'O',  15,     0x1800},  // 79
    {'P',  25, 'P',  'P',  16,     0x1900},  // 80
    {'Q',  16, 'Q',  'Q',  17,     0x1000},  // 81
    {'R',  19, 'R',  'R',  18,     0x1300},  // 82
    {'S',  31, 'S',  'S',  19,     0x1F00},  // 83
    {'T',  20, 'T',  'T',  20,     0x1400},  // 84
    {'U',  22, 'U',  'U',  21,     0x1600},  // 85
    {'V',  47, 'V',  'V',  22,     0x2F00},  // 86
    {'W',  17, 'W',  'W',  23,     0x1100},  // 87
    {'X',  45, 'X',  'X',  24,     0x2D00},  // 88
    {'Y',  21, 'Y',  'Y',  25,     0x1500},  // 89
    {'Z',  44, 'Z',  'Z',  26,     0x2C00},  // 90
    {'[',  26, '[',  '[',  0x1B,   0x1A00},  // 91
    {'\\', 43, '\\', '\\', 0x1C,   0x2B00},  // 92
    {']',  27, ']',  ']',  0x1D,   0x1B00},  // 93
    {'^',   7, '^',  '^',  0x1E,   0x7D00},  // 94
    {'_',  12, '_',  '_',  0x1F,   0x8200},  // 95
    {'`',  41, '`',  '`',  0,      0x2900},  // 96
    {'a',  30, 'a',  'a',  1,      0x1E00},  // 97
    {'b',  48, 'b',  'b',  2,      0x3000},  // 98
    {'c',  46, 'c',  'c',  3,      0x2E00},  // 99
    {'d',  32, 'd',  'd',  4,      0x2000},  // 100
    {'e',  18, 'e',  'e',  5,      0x1200},  // 101
    {'f',  33, 'f',  'f',  6,      0x2100},  // 102
    {'g',  34, 'g',  'g',  7,      0x2200},  // 103
    {'h',  35, 'h',  'h',  8,      0x2300},  // 104
    {'i',  23, 'i',  'i',  9,      0x1700},  // 105
    {'j',  36, 'j',  'j',  10,     0x2400},  // 106
    {'k',  37, 'k',  'k',  11,     0x2500},  // 107
    {'l',  38, 'l',  'l',  12,     0x2600},  // 108
    {'m',  50, 'm',  'm',  13,     0x3200},  // 109
    {'n',  49, 'n',  'n',  14,     0x3100},  // 110
    {'o',  24, 'o',  'o',  15,     0x1800},  // 111
    {'p',  25, 'p',  'p',  16,     0x1900},  // 112
    {'q',  16, 'q',  'q',  17,     0x1000},  // 113
    {'r',  19, 'r',  'r',  18,     0x1300},  // 114
    {'s',  31, 's',  's',  19,     0x1F00},  // 115
    {'t',  20, 't',  't',  20,     0x1400},  // 116
    {'u',  22, 'u',  'u',  21,     0x1600},  // 117
    {'v',  47, 'v',  'v',  22,     0x2F00},  // 118
    {'w',  17, 'w',  'w',  23,     0x1100},  // 119
    {'x',  45, 'x',  'x',  24,     0x2D00},  // 120
    {'y',  21, 'y',  'y',  25,     0x1500},  // 121
    {'z',  44, 'z',  'z',  26,     0x2C00},  // 122
    {'{',  26, '{',  '{',  0x1B,   0x1A00},  // 123
    {'|',  43, '|',  '|',  0x1C,   0x2B00},  // 124
    {'}',  27, '}',  '}',  0x1D,   0x1B00},  // 125
    {'~',  41, '~',  '~',  0,      0x2900},  // 126
};

// The other characters that have a key of their own.
constexpr KeyRow CONTROL_ROWS[] = {
    // row scan none shift   ctrl    alt
    {8,  14,  8,   8,      0x7F,   0x0E00},  // Backspace
    {9,  15,  9,   0x0F00, 0x9400, 0},       // Tab
    {13, 28,  13,  13,     10,     0},       // Enter
    {27, 1,   27,  27,     27,     0},       // Escape
    {32, 57,  32,  32,     32,     0},       // Space
};

// Extended codes, row 256 + code / 256. F1 to F10 are code / 256 = s from 59 to 68 with scan
// code s: none s * 256, Shift (s + 25) * 256, Ctrl (s + 35) * 256, Alt (s + 45) * 256.
constexpr KeyRow EXTENDED_ROWS[] = {
    // row      scan none    shift   ctrl    alt
    {256 + 59,  59,  0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {256 + 60,  60,  0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {256 + 61,  61,  0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {256 + 62,  62,  0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {256 + 63,  63,  0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {256 + 64,  64,  0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {256 + 65,  65,  0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {256 + 66,  66,  0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {256 + 67,  67,  0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {256 + 68,  68,  0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {256 + 71,  71,  0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {256 + 72,  72,  0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {256 + 73,  73,  0x4900, 0x4900, 0x8400, 0x9900},  // Page Up
    {256 + 75,  75,  0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {256 + 77,  77,  0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {256 + 79,  79,  0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {256 + 80,  80,  0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {256 + 81,  81,  0x5100, 0x5100, 0x7600, 0xA100},  // Page Down
    {256 + 82,  82,  0x5200, 0x5200, 0x9200, 0xA200},  // Insert
    {256 + 83,  83,  0x5300, 0x5300, 0x9300, 0xA300},  // Delete
    {256 + 133, 87,  0x8500, 0x8500, 0x8900, 0x8B00},  // F11
    {256 + 134, 88,  0x8600, 0x8600, 0x8A00, 0x8C00},  // F12
};

// Keypad keys, row 512 + k. The Num Lock columns apply to the digits and the point only.
constexpr KeyRow KEYPAD_ROWS[] = {
    // row     scan none    shift ctrl    alt     num   num+shift
    {512 + 0,  82,  0x5200, '0',  0x9200, 0,      '0',  0x5200},  // 0
    {512 + 1,  79,  0x4F00, '1',  0x7500, 0,      '1',  0x4F00},  // 1
    {512 + 2,  80,  0x5000, '2',  0x9100, 0,      '2',  0x5000},  // 2
    {512 + 3,  81,  0x5100, '3',  0x7600, 0,      '3',  0x5100},  // 3
    {512 + 4,  75,  0x4B00, '4',  0x7300, 0,      '4',  0x4B00},  // 4
    {512 + 5,  76,  0x4C00, '5',  0x8F00, 0,      '5',  0x4C00},  // 5
    {512 + 6,  77,  0x4D00, '6',  0x7400, 0,      '6',  0x4D00},  // 6
    {512 + 7,  71,  0x4700, '7',  0x7700, 0,      '7',  0x4700},  // 7
    {512 + 8,  72,  0x4800, '8',  0x8D00, 0,      '8',  0x4800},  // 8
    {512 + 9,  73,  0x4900, '9',  0x8400, 0,      '9',  0x4900},  // 9
    {512 + 10, 83,  0x5300, '.',  0x9300, 0,      '.',  0x5300},  // point
    {512 + 11, 53,  '/',    '/',  0x9500, 0xA400, '/',  '/'},     // divide
    {512 + 12, 55,  '*',    '*',  0x9600, 0x3700, '*',  '*'},     // multiply
    {512 + 13, 74,  '-',    '-',  0x8E00, 0x4A00, '-',  '-'},     // minus
    {512 + 14, 78,  '+',    '+',  0x9000, 0x4E00, '+',  '+'},     // plus
    {512 + 15, 28,  13,     13,   10,     0xA600, 13,   13},      // Enter
};

// clang-format on

template <std::size_t N>
constexpr void enter_rows(std::array<KeyTableRow, KEY_TABLE_ROWS>& table, const KeyRow (&rows)[N]) {
  for (const KeyRow& r : rows) {
    KeyTableRow& row = table[static_cast<std::size_t>(r.row)];
    row[KEY_TABLE_SCAN] = r.scan;
    row[KEY_TABLE_NONE] = r.none;
    row[KEY_TABLE_SHIFT] = r.shift;
    row[KEY_TABLE_CTRL] = r.ctrl;
    row[KEY_TABLE_ALT] = r.alt;
    row[KEY_TABLE_NUM_LOCK] = r.numLock;
    row[KEY_TABLE_NUM_LOCK_SHIFT] = r.numLockShift;
  }
}

constexpr std::array<KeyTableRow, KEY_TABLE_ROWS> build_key_table() {
  std::array<KeyTableRow, KEY_TABLE_ROWS> table{};
  enter_rows(table, CHARACTER_ROWS);
  enter_rows(table, CONTROL_ROWS);
  enter_rows(table, EXTENDED_ROWS);
  enter_rows(table, KEYPAD_ROWS);
  return table;
}

}  // namespace

constexpr std::array<KeyTableRow, KEY_TABLE_ROWS> KeyTable = build_key_table();
