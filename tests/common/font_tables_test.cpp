// SPDX-License-Identifier: GPL-2.0-or-later
// The glyph tables against the bitmap files in runtime/common/fonts, the font tables and the code page.
#include <iconv.h>

#include <cstring>

#include "runtime/common/fonts.h"
#include "runtime/common/glyph_data.h"
#include "tests/support/text_fixture.h"

namespace {

class FontTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_InitTables();
    Font_LoadGlyphs();
    // 256 codes at one byte a row make 256 * 8 = 2048 and 256 * 16 = 4096. A fatal failure in
    // SetUp keeps the test body from running, so a short set is not indexed past its end.
    ASSERT_EQ(Reference_Font().small.size(), 2048u);
    ASSERT_EQ(Reference_Font().tall.size(), 4096u);
  }
};

// Glyph pixels of a one-byte-per-pixel table that disagree with the bitmap file.
int32_t table_mismatches(const uint8_t* table, const std::vector<uint8_t>& set, int32_t rows) {
  int32_t wrong = 0;
  for (int32_t code = 0; code < 256; ++code) {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t k = 0; k < 8; ++k) {
        const uint8_t expected = Reference_Pixel(set, rows, code, r, k) ? 255 : 0;
        // Glyph code starts at code * rows * 8: for code 65, 16 rows, r 2 and k 3 the byte is 8320
        // + 16 + 3 = 8339. A pixel must be exactly 0 or 255; a 1 counts as wrong.
        if (table[code * rows * 8 + r * 8 + k] != expected) ++wrong;
      }
    }
  }
  return wrong;
}

TEST_F(FontTablesTest, EveryGlyphOfBothSetsMatchesTheBitmapFiles) {
  EXPECT_EQ(table_mismatches(FONT_GLYPHS_8X8, Reference_Font().small, 8), 0);
  EXPECT_EQ(table_mismatches(FONT_GLYPHS_8X16, Reference_Font().tall, 16), 0);
  // Start-up's writable copies hold the same bytes.
  EXPECT_EQ(table_mismatches(Font.Glyphs8x8, Reference_Font().small, 8), 0);
  EXPECT_EQ(table_mismatches(Font.Glyphs8x16, Reference_Font().tall, 16), 0);
}

TEST_F(FontTablesTest, FourteenRowFontIsRowsOneToFourteenOfTheSixteenRowGlyphs) {
  int32_t wrong = 0;
  for (int32_t code = 0; code < 256; ++code) {
    const uint8_t* glyph = Font_BuiltinGlyph(14, static_cast<uint32_t>(code));
    ASSERT_NE(glyph, nullptr);
    for (int32_t r = 0; r < 14; ++r) {
      for (int32_t k = 0; k < 8; ++k) {
        // Row r here is row r + 1 of the tall glyph, so r from 0 to 13 covers rows 1 to 14, and
        // the tall glyph's rows 0 and 15 stay out.
        const uint8_t expected = Reference_Pixel(Reference_Font().tall, 16, code, r + 1, k) ? 255 : 0;
        if (glyph[r * 8 + k] != expected) ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Row bytes in the files' own bit layout, as the bitmaps' notes list them.
struct SpotCheck {
  int32_t rows;
  int32_t code;
  // One byte a row, top row first. It must hold rows entries, since the check loop indexes it up
  // to rows - 1.
  std::vector<uint8_t> lines;
};

// Packs the 8 pixels of row r into a byte, the leftmost in bit 7: pixels 2, 3 and 4 give 0x20 |
// 0x10 | 0x08 = 0x38. A pixel of any non-zero value counts as set, unlike in table_mismatches.
uint8_t table_line(const uint8_t* table, int32_t rows, int32_t code, int32_t r) {
  uint8_t line = 0;
  for (int32_t k = 0; k < 8; ++k) {
    if (table[code * rows * 8 + r * 8 + k] != 0) line = static_cast<uint8_t>(line | (0x80 >> k));
  }
  return line;
}

TEST_F(FontTablesTest, SpotChecksOfTheBitmapNotes) {
  const SpotCheck checks[] = {
      {16, 65, {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00}},
      {8, 65, {0x38, 0x6c, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0x00}},
      {8, 176, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
      {16, 176, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
      {8, 0, std::vector<uint8_t>(8, 0x00)},
      {16, 0, std::vector<uint8_t>(16, 0x00)},
      {8, 255, std::vector<uint8_t>(8, 0x00)},
      {16, 255, std::vector<uint8_t>(16, 0x00)},
      {8, 219, std::vector<uint8_t>(8, 0xff)},
      {16, 219, std::vector<uint8_t>(16, 0xff)},
  };
  for (const SpotCheck& check : checks) {
    const uint8_t* table = check.rows == 8 ? Font.Glyphs8x8 : Font.Glyphs8x16;
    for (int32_t r = 0; r < check.rows; ++r) {
      EXPECT_EQ(table_line(table, check.rows, check.code, r), check.lines[static_cast<size_t>(r)])
          << check.rows << "-row code " << check.code << " row " << r;
    }
  }
}

struct FontRow {
  int32_t id;
  int32_t cellWidth;
  int32_t cellHeight;
  const uint8_t* firstGlyph;  // where glyph 0 starts being drawn
  // Bytes from one glyph to the next, 8 * 8 = 64 or 16 * 8 = 128. The 14-row fonts keep 128
  // because their glyphs lie inside the 16-row ones.
  int32_t stride;
};

TEST_F(FontTablesTest, BuiltInFontEntries) {
  // The + 8 skips one row of 8 pixels. A double-width id expects the same glyph pointers as its
  // single-width form; just the cell width differs.
  const FontRow rows[] = {
      {8, 8, 8, Font.Glyphs8x8, 64},  {14, 8, 14, Font.Glyphs8x16 + 8, 128},  {16, 8, 16, Font.Glyphs8x16, 128},
      {9, 16, 8, Font.Glyphs8x8, 64}, {15, 16, 14, Font.Glyphs8x16 + 8, 128}, {17, 16, 16, Font.Glyphs8x16, 128},
  };
  for (const FontRow& row : rows) {
    EXPECT_EQ(Font.FontCellWidth[row.id], row.cellWidth) << row.id;
    EXPECT_EQ(Font.FontCellHeight[row.id], row.cellHeight) << row.id;
    EXPECT_EQ(Font.FontFlags[row.id], FONT_FIXED_WIDTH) << row.id;
    EXPECT_EQ(Font_BuiltinGlyph(static_cast<uint32_t>(row.id), 0), row.firstGlyph) << row.id;
    EXPECT_EQ(Font_BuiltinGlyph(static_cast<uint32_t>(row.id), 65), row.firstGlyph + 65 * row.stride) << row.id;
  }
  // Every other id below 32 does not exist, and loaded ids start empty.
  for (int32_t id : {0, 1, 7, 10, 13, 18, 31, 32, 100, 1023}) {
    EXPECT_EQ(Font.FontCellWidth[id], 0) << id;
    EXPECT_EQ(Font.FontCellHeight[id], 0) << id;
    EXPECT_EQ(Font.FontFlags[id], 0) << id;
    EXPECT_EQ(Font_BuiltinGlyph(static_cast<uint32_t>(id), 65), nullptr) << id;
  }
}

// Code page 437 through the C library's own converter, an independent source for 128 to 254.
uint32_t converted_from_cp437(uint8_t code) {
  // iconv_open takes the target encoding first. UTF-32LE output carries no byte order mark, so one
  // character fills exactly the 4 bytes of out.
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  // 0xFFFFFFFF marks a failure: no 16-bit table entry can equal it, so a failed conversion cannot
  // pass as a match.
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
  char in[1] = {static_cast<char>(code)};
  char out[4] = {};
  char* inPointer = in;
  char* outPointer = out;
  size_t inLeft = 1;
  size_t outLeft = 4;
  const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return 0xFFFFFFFF;
  uint32_t value = 0;
  std::memcpy(&value, out, sizeof value);
  return value;
}

TEST_F(FontTablesTest, CodePageHighHalfAsCodePage437MapsIt) {
  // Code 128 is probed first, so a C library without this converter ends the test with one clear
  // message instead of 127 mismatches.
  ASSERT_EQ(converted_from_cp437(128), 0x00C7u) << "no CP437 converter";
  // Code 255 is left out because the converter gives the no-break space U+00A0, while the table
  // holds a plain space, which the next test checks.
  for (int32_t code = 128; code <= 254; ++code) {
    EXPECT_EQ(Font.CodePageToUnicode[code], converted_from_cp437(static_cast<uint8_t>(code))) << code;
  }
  EXPECT_EQ(Font.CodePageToUnicode[176], 0x2591);
  EXPECT_EQ(Font.CodePageToUnicode[219], 0x2588);
  EXPECT_EQ(Font.CodePageToUnicode[254], 0x25A0);
}

TEST_F(FontTablesTest, CodePageLowCodesSymbolsAndBlanks) {
  // Indexed by code. These are written out because a converter would give the control characters
  // U+0000 to U+001F for them, not the symbols that are drawn.
  const uint16_t symbols[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  for (int32_t code = 0; code < 32; ++code) EXPECT_EQ(Font.CodePageToUnicode[code], symbols[code]) << code;
  for (int32_t code = 32; code <= 126; ++code) EXPECT_EQ(Font.CodePageToUnicode[code], code) << code;
  EXPECT_EQ(Font.CodePageToUnicode[127], 0x2302);
  EXPECT_EQ(Font.CodePageToUnicode[255], 0x0020);
}

}  // namespace
