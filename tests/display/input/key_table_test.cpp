// SPDX-License-Identifier: GPL-2.0-or-later
// The whole key table against its rules, stated here independently of the table's own rows.
#include "runtime/display/input/key_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// The US layout as one reads it off the keys: each row's first scan code (set 1), then its keys
// unshifted and shifted.
struct LayoutRow {
  int32_t firstScan;
  const char* plain;
  const char* shifted;
};
constexpr LayoutRow US_LAYOUT[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

std::map<int32_t, int32_t> us_scan_codes() {
  std::map<int32_t, int32_t> scans;
  for (const LayoutRow& row : US_LAYOUT) {
    for (size_t i = 0; i < std::strlen(row.plain); ++i) {
      scans[static_cast<unsigned char>(row.plain[i])] = row.firstScan + static_cast<int32_t>(i);
      scans[static_cast<unsigned char>(row.shifted[i])] = row.firstScan + static_cast<int32_t>(i);
    }
  }
  return scans;
}

// Columns that are read: scan, none, Shift, Ctrl, Alt, Num Lock, Num Lock + Shift.
struct Expected {
  int32_t scan, none, shift, ctrl, alt, numLock, numLockShift;
};

void expect_row(int32_t row, const Expected& e) {
  const KeyTableRow& r = KeyTable[row];
  EXPECT_EQ(r[0], 0) << row;
  EXPECT_EQ(r[1], e.scan) << row;
  EXPECT_EQ(r[2], e.none) << row;
  EXPECT_EQ(r[3], e.shift) << row;
  EXPECT_EQ(r[4], e.ctrl) << row;
  EXPECT_EQ(r[5], e.alt) << row;
  EXPECT_EQ(r[6], e.numLock) << row;
  EXPECT_EQ(r[7], 0) << row;
  EXPECT_EQ(r[8], 0) << row;
  EXPECT_EQ(r[9], e.numLockShift) << row;
}

TEST(KeyTableTest, EveryRowFollowsItsRule) {
  std::set<int32_t> checked;
  auto check = [&](int32_t row, const Expected& e) {
    expect_row(row, e);
    EXPECT_TRUE(KeyTable_Present(row)) << row;
    checked.insert(row);
  };

  // The printable characters.
  const std::map<int32_t, int32_t> scans = us_scan_codes();
  ASSERT_EQ(scans.size(), 94u);
  const std::string ctrlBracket = "[{", ctrlBackslash = "\\|", ctrlClose = "]}", ctrlSix = "6^", ctrlMinus = "-_",
                    ctrlTwo = "2@";
  for (int32_t c = 33; c <= 126; ++c) {
    const int32_t scan = scans.at(c);
    int32_t ctrl = 0;
    if (std::isalpha(c)) ctrl = std::tolower(c) - 'a' + 1;
    if (ctrlBracket.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x1B;
    if (ctrlBackslash.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x1C;
    if (ctrlClose.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x1D;
    if (ctrlSix.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x1E;
    if (ctrlMinus.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x1F;
    if (ctrlTwo.find(static_cast<char>(c)) != std::string::npos) ctrl = 0x0300;
    const bool numberRow = scan >= 2 && scan <= 13;
    check(c, {scan, c, c, ctrl, numberRow ? (scan + 118) * 256 : scan * 256, 0, 0});
  }
  EXPECT_EQ(KeyTable['a'][5], 0x1E00);
  EXPECT_EQ(KeyTable['1'][5], 0x7800);
  EXPECT_EQ(KeyTable['='][5], 0x8300);
  EXPECT_EQ(KeyTable['"'][1], 40);

  // The other characters with keys of their own.
  check(8, {14, 8, 8, 0x7F, 0x0E00, 0, 0});
  check(9, {15, 9, 0x0F00, 0x9400, 0, 0, 0});
  check(13, {28, 13, 13, 10, 0, 0, 0});
  check(27, {1, 27, 27, 27, 0, 0, 0});
  check(32, {57, 32, 32, 32, 0, 0, 0});

  // F1 to F10.
  for (int32_t s = 59; s <= 68; ++s) check(256 + s, {s, s * 256, (s + 25) * 256, (s + 35) * 256, (s + 45) * 256, 0, 0});
  // The cursor block, F11 and F12: (code / 256, scan, Ctrl, Alt); none and Shift are the code.
  struct Extended {
    int32_t high, scan, ctrl, alt;
  };
  const Extended extended[] = {
      {71, 71, 0x7700, 0x9700}, {72, 72, 0x8D00, 0x9800}, {73, 73, 0x8400, 0x9900},  {75, 75, 0x7300, 0x9B00},
      {77, 77, 0x7400, 0x9D00}, {79, 79, 0x7500, 0x9F00}, {80, 80, 0x9100, 0xA000},  {81, 81, 0x7600, 0xA100},
      {82, 82, 0x9200, 0xA200}, {83, 83, 0x9300, 0xA300}, {133, 87, 0x8900, 0x8B00}, {134, 88, 0x8A00, 0x8C00},
  };
  for (const Extended& e : extended) check(256 + e.high, {e.scan, e.high * 256, e.high * 256, e.ctrl, e.alt, 0, 0});

  // Keypad digits and point: without Num Lock they are the cursor-block key of their scan code
  // (keypad 5 has none; its Ctrl is 0x8F00), with Num Lock or Shift the character.
  const std::string keypad = "0123456789.";
  const int32_t keypadScans[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 83};
  for (int32_t k = 0; k < 11; ++k) {
    const int32_t scan = keypadScans[k];
    const int32_t ctrl = scan == 76 ? 0x8F00 : KeyTable[256 + scan][4];
    check(512 + k, {scan, scan * 256, keypad[k], ctrl, 0, keypad[k], scan * 256});
  }
  check(512 + 11, {53, '/', '/', 0x9500, 0xA400, '/', '/'});
  check(512 + 12, {55, '*', '*', 0x9600, 0x3700, '*', '*'});
  check(512 + 13, {74, '-', '-', 0x8E00, 0x4A00, '-', '-'});
  check(512 + 14, {78, '+', '+', 0x9000, 0x4E00, '+', '+'});
  check(512 + 15, {28, 13, 13, 10, 0xA600, 13, 13});

  // Every other row is empty, and not present.
  for (int32_t row = 0; row < KEY_TABLE_ROWS; ++row) {
    if (checked.count(row) != 0) continue;
    for (int32_t column = 0; column < KEY_TABLE_COLUMNS; ++column) EXPECT_EQ(KeyTable[row][column], 0) << row;
    EXPECT_FALSE(KeyTable_Present(row)) << row;
  }
  EXPECT_EQ(checked.size(), 94u + 5u + 22u + 16u);
  EXPECT_FALSE(KeyTable_Present(-1));
  EXPECT_FALSE(KeyTable_Present(KEY_TABLE_ROWS));
}

}  // namespace
