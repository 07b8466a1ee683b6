// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/text_fixture.h"

#include <algorithm>
#include <cstdio>

#include "runtime/common/fonts.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/text/cursor.h"
#include "runtime/text/print.h"
#include "tests/support/bring_up.h"

namespace {

// Prepares the text tests and checks what they print against reference glyphs read from font
// files. A test picks its screen first, then prints, then compares page pixels or character cells
// through Image.WriteImage. A font file that cannot be opened yields an empty vector, which the
// size checks in SetUp turn into a test failure.
std::vector<uint8_t> read_font_file(const char* name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(SCATTER_FONT_DIR) + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// The screen comes from each test: SCREEN 9 or the start-up text screen.
constexpr uint32_t TEXT_TEST_MODULES =
    BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES | BRING_UP_GLYPHS;

constexpr int32_t CELL_WIDTH = 8;
constexpr int32_t CELL_HEIGHT = 14;

}  // namespace

const ReferenceFont& Reference_Font() {
  // The static makes the files load once, on the first call; later calls share the same bytes.
  static const ReferenceFont font{read_font_file("cp437-8x8.bin"), read_font_file("cp437-8x16.bin")};
  return font;
}

bool Reference_Pixel(const std::vector<uint8_t>& set, int32_t rowsPerGlyph, int32_t code, int32_t r, int32_t k) {
  // Glyphs are stored one after another, a byte a row: code 65, row 2 of a 16-row set is byte 65 *
  // 16 + 2 = 1042. The at() throws if the set is too short.
  const uint8_t line = set.at(static_cast<size_t>(code * rowsPerGlyph + r));
  // Bit 7 is the leftmost pixel: a row of 0x18 is set at k = 3 and 4 only.
  return (line & (0x80 >> k)) != 0;
}

TestText::TestText(std::string text) : bytes(std::move(text)) {
  // The record points into bytes, so it is valid only while this object lives. The length comes
  // from bytes because text has already been moved from.
  record.text = bytes.data();
  record.length = static_cast<int32_t>(bytes.size());
  record.readOnly = 1;
}

void TextTest::SetUp() {
  // Fonts a test loaded are gone: the bring-up sets the built-in ones again.
  Font_Reset();
  Text_Reset();
  BringUp_Start(TEXT_TEST_MODULES);
  // 256 glyphs of 8 rows give 2048 bytes, and of 16 rows 4096.
  ASSERT_EQ(Reference_Font().small.size(), 2048u);
  ASSERT_EQ(Reference_Font().tall.size(), 4096u);
}

void TextTest::TearDown() { BringUp_Stop(TEXT_TEST_MODULES); }

void TextTest::ScreenNine() {
  // The module mask leaves the screen out, so each screen helper initialises it itself.
  Screen_Init();
  BringUp_ScreenNine();
  ASSERT_FALSE(Error_IsPending());
  ASSERT_NE(Image.WriteImage.record, nullptr);
  ASSERT_EQ(Image.WriteImage.record->width, 640);
  ASSERT_EQ(Image.WriteImage.record->height, 350);
  // A 14-row font on 640 by 350 gives 80 columns and 25 rows, the cell size CellMismatches relies
  // on.
  ASSERT_EQ(Image.WriteImage.record->font, 14u);
}

void TextTest::StartUpScreen() {
  Screen_Init();
  ASSERT_FALSE(Error_IsPending());
  ASSERT_EQ(Image.WriteImage.record->isText, 1);
  ASSERT_EQ(Screen.TextAutoResizeAllowed, 1);
}

void TextTest::LocateAndPrint(int32_t row, int32_t column, const std::string& text, int32_t lineEnd) {
  Text_Locate(row, column, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
  Print(text, lineEnd);
}

void TextTest::Print(const std::string& text, int32_t lineEnd) {
  // The named item keeps the text alive until Text_Print returns.
  const TestText item(text);
  Text_Print(item.get(), lineEnd);
}

uint8_t TextTest::Pixel(int32_t x, int32_t y) {
  const ImageRecord* image = Image.WriteImage.record;
  return image->pixels[static_cast<size_t>(x) + static_cast<size_t>(y) * image->width];
}

void TextTest::FillPage(uint8_t value) {
  const ImageRecord* image = Image.WriteImage.record;
  // Counts bytes rather than pixels, so pages with wider pixels are filled completely too.
  std::fill_n(image->pixels, static_cast<size_t>(image->width) * image->height * image->bytesPerPixel, value);
}

int32_t TextTest::CellMismatches(int32_t row, int32_t column, int32_t code, uint8_t fore, uint8_t back) {
  const std::vector<uint8_t>& tall = Reference_Font().tall;
  int32_t wrong = 0;
  for (int32_t r = 0; r < CELL_HEIGHT; ++r) {
    for (int32_t k = 0; k < CELL_WIDTH; ++k) {
      // The 8 x 14 font shows rows 1 to 14 of the 16-row glyph.
      const uint8_t expected = Reference_Pixel(tall, 16, code, r + 1, k) ? fore : back;
      // Rows and columns count from 1: the cell at row 2, column 3 covers x 16 to 23 and y 14 to
      // 27.
      if (Pixel((column - 1) * CELL_WIDTH + k, (row - 1) * CELL_HEIGHT + r) != expected) ++wrong;
    }
  }
  return wrong;
}

int32_t TextTest::CountNot(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  int32_t count = 0;
  // Both corners are included, so (0, 0) to (7, 13) checks 112 pixels.
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) count += Pixel(x, y) != value ? 1 : 0;
  }
  return count;
}

uint8_t TextTest::CellChar(int32_t row, int32_t column) {
  const ImageRecord* image = Image.WriteImage.record;
  // A text cell is two bytes, character then attribute. At width 80, row 2, column 3 has its
  // character at (80 + 2) * 2 = 164 and its attribute at 165.
  return image->pixels[(static_cast<size_t>(row - 1) * image->width + (column - 1)) * 2];
}

uint8_t TextTest::CellAttribute(int32_t row, int32_t column) {
  const ImageRecord* image = Image.WriteImage.record;
  return image->pixels[(static_cast<size_t>(row - 1) * image->width + (column - 1)) * 2 + 1];
}
