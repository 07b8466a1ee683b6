// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the font tables, the image table and a screen for the text tests, and reads the
// reference glyph bitmaps straight from the font files (runtime/common/fonts).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/strings/string.h"

// The raw bitmap files: one byte a pixel row, leftmost pixel in bit 7.
struct ReferenceFont {
  std::vector<uint8_t> small;  // cp437-8x8.bin, 8 rows a glyph
  std::vector<uint8_t> tall;   // cp437-8x16.bin, 16 rows a glyph
};
// Loaded once; empty vectors when the files cannot be read.
const ReferenceFont& Reference_Font();
// Pixel (k, r) of a glyph of a reference set with rowsPerGlyph rows: true for foreground.
bool Reference_Pixel(const std::vector<uint8_t>& set, int32_t rowsPerGlyph, int32_t code, int32_t r, int32_t k);

// A BasicString over a copy of some bytes, with no string pool behind it (PRINT only reads).
struct TestText {
  explicit TestText(std::string bytes);
  TestText(const TestText&) = delete;
  TestText& operator=(const TestText&) = delete;
  std::string bytes;
  BasicString record{};
  const BasicString* get() const { return &record; }
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // SCREEN 9 as the scatter program sets it; WriteImage is the 640 x 350 page.
  void ScreenNine();
  // The untouched start-up text screen (SCREEN 0, auto-resize allowed).
  void StartUpScreen();

  // LOCATE row, column, then PRINT text with or without a line end.
  static void LocateAndPrint(int32_t row, int32_t column, const std::string& text, int32_t lineEnd);
  static void Print(const std::string& text, int32_t lineEnd);

  // Attribute of the pixel (x, y) of WriteImage (one byte per pixel).
  static uint8_t Pixel(int32_t x, int32_t y);
  // Fills the whole of WriteImage's pixel buffer with one byte.
  static void FillPage(uint8_t value);
  // How many pixels of the rectangle differ from the glyph of code drawn with the 8 x 14 font of
  // the reference bitmaps, in fore on back, at text cell (row, column) of a SCREEN 9 page.
  static int32_t CellMismatches(int32_t row, int32_t column, int32_t code, uint8_t fore, uint8_t back);
  // Pixels of the rectangle [x0, x1] x [y0, y1] that are not value.
  static int32_t CountNot(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
  // Text page cell (row, column): character and attribute.
  static uint8_t CellChar(int32_t row, int32_t column);
  static uint8_t CellAttribute(int32_t row, int32_t column);
};
