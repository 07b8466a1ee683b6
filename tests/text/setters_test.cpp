// SPDX-License-Identifier: GPL-2.0-or-later
// Each field that PRINT and the glyph drawer work out ahead, changed through the statement or
// start-up step that changes it after a first PRINT has worked them out: the next character is
// drawn as the new field says, checked against the reference bitmaps and the colours asked for.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/fonts.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "runtime/screen/screen.h"
#include "runtime/text/cursor.h"
#include "runtime/text/draw.h"
#include "runtime/text/print.h"
#include "tests/support/text_fixture.h"

namespace {

constexpr int32_t ROW_COLUMN = LOCATE_ROW | LOCATE_COLUMN;
constexpr uint8_t BACK = 0;
constexpr int32_t CODE = 'A';

// The reference glyph rows of each built-in font of 8-pixel cells: the set, its rows a glyph, the
// first row shown and the rows shown.
struct ReferenceCell {
  uint32_t font;
  bool small;
  int32_t setRows;
  int32_t firstRow;
  int32_t height;
};
constexpr ReferenceCell REFERENCE_CELLS[] = {
    {8, true, 8, 0, 8},
    {14, false, 16, 1, 14},
    {16, false, 16, 0, 16},
};

const ReferenceCell* reference_cell(uint32_t font) {
  for (const ReferenceCell& cell : REFERENCE_CELLS) {
    if (cell.font == font) return &cell;
  }
  return nullptr;
}

// Pixels of the cell (row, column) of WriteImage that differ from the reference glyph of code in
// its font, drawn in fore on BACK; blank draws every pixel of the cell in BACK instead.
int32_t cell_mismatches(int32_t row, int32_t column, int32_t code, uint8_t fore, bool blank) {
  const ImageRecord* image = Image.WriteImage.record;
  const ReferenceCell* cell = reference_cell(image->font);
  if (cell == nullptr) return -1;
  const std::vector<uint8_t>& set = cell->small ? Reference_Font().small : Reference_Font().tall;
  int32_t wrong = 0;
  for (int32_t r = 0; r < cell->height; ++r) {
    for (int32_t k = 0; k < FONT_GLYPH_WIDTH; ++k) {
      const bool foreground = !blank && Reference_Pixel(set, cell->setRows, code, cell->firstRow + r, k);
      const size_t x = static_cast<size_t>((column - 1) * FONT_GLYPH_WIDTH + k);
      const size_t y = static_cast<size_t>((row - 1) * cell->height + r);
      if (image->pixels[x + y * image->width] != (foreground ? fore : BACK)) ++wrong;
    }
  }
  return wrong;
}

// The two ways a character reaches a graphics page: PRINT of a one-character text, and the glyph
// drawer at the cursor.
enum class Drawer { PRINT, DRAW_CHAR };

void draw_at(Drawer drawer, int32_t row, int32_t column, int32_t code) {
  Text_Locate(row, column, 0, 0, 0, ROW_COLUMN);
  if (drawer == Drawer::PRINT) {
    const TestText text(std::string(1, static_cast<char>(code)));
    Text_Print(text.get(), 0);
  } else {
    Text_DrawChar(code);
  }
}

struct SetterCase {
  const char* name;
  // The change, made after a first character has been drawn on SCREEN 9 in colour 7.
  std::function<void()> change;
  // The cell then drawn at (row, column), and what it must show.
  int32_t row;
  int32_t column;
  uint8_t fore;
  bool blank;
  uint32_t font;
};

class SettersTest : public TextTest {};

TEST_F(SettersTest, EveryFieldChangedThroughItsSetterIsDrawnByTheNextCharacter) {
  ASSERT_FALSE(Reference_Font().tall.empty());
  ASSERT_FALSE(Reference_Font().small.empty());
  const SetterCase cases[] = {
      {"COLOR foreground", [] { Color_Set(14, 0, 0, COLOR_HAS_FORE); }, 1, 1, 14, false, 14},
      {"COLOR foreground back to 7 after 12", [] {
         Color_Set(12, 0, 0, COLOR_HAS_FORE);
         draw_at(Drawer::PRINT, 3, 3, CODE);
         Color_Set(7, 0, 0, COLOR_HAS_FORE);
       },
       3, 4, 7, false, 14},
      {"font 8 on the page", [] { Image_SetFont(8, Image.WriteImage.record); }, 2, 3, 7, false, 8},
      {"SCREEN 12 (640 x 480, font 16)", [] { Screen_SetMode(12, 0, 0, 0, 0, SCREEN_HAS_MODE); }, 2, 2, 15, false,
       16},
      {"SCREEN 13 (320 x 200, one byte a pixel, font 8)", [] { Screen_SetMode(13, 0, 0, 0, 0, SCREEN_HAS_MODE); }, 5,
       40, 15, false, 8},
      {"active page 1 of SCREEN 9", [] { Screen_SetMode(9, 0, 1, 0, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE); }, 1,
       1, 15, false, 14},
      {"VIEW PRINT 3 TO 20", [] { Text_ViewPrint(3, 20, 1); }, 20, 80, 7, false, 14},
      {"glyph tables set again over a blanked glyph", [] {
         std::memset(Font.Glyphs8x16 + FONT_TALL_GLYPH_BYTES * CODE, 0, FONT_TALL_GLYPH_BYTES);
         Font_InitTables();
       },
       1, 2, 7, true, 14},
      {"glyphs loaded again after the blanked glyph", [] {
         std::memset(Font.Glyphs8x16 + FONT_TALL_GLYPH_BYTES * CODE, 0, FONT_TALL_GLYPH_BYTES);
         Font_InitTables();
         draw_at(Drawer::PRINT, 1, 1, CODE);
         Font_LoadGlyphs();
       },
       1, 2, 7, false, 14},
  };
  for (const Drawer drawer : {Drawer::PRINT, Drawer::DRAW_CHAR}) {
    for (const SetterCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (drawer == Drawer::PRINT ? ", PRINT" : ", Text_DrawChar"));
      TearDown();
      SetUp();
      ScreenNine();
      Color_Set(7, 0, 0, COLOR_HAS_FORE);
      // The first character works out the page's form and colours the glyph.
      draw_at(drawer, 1, 2, CODE);
      ASSERT_EQ(cell_mismatches(1, 2, CODE, 7, false), 0);
      c.change();
      ASSERT_FALSE(Error_IsPending());
      ASSERT_EQ(Image.WriteImage.record->font, c.font);
      draw_at(drawer, c.row, c.column, CODE);
      EXPECT_EQ(cell_mismatches(c.row, c.column, CODE, c.fore, c.blank), 0);
    }
  }
}

// VIEW PRINT moves the row a line end scrolls at: after the first PRINT worked the page out, a
// line end on the new bottom row scrolls only the new window.
TEST_F(SettersTest, ViewPrintAfterAPrintScrollsTheNewWindow) {
  ScreenNine();
  Color_Set(7, 0, 0, COLOR_HAS_FORE);
  draw_at(Drawer::PRINT, 1, 1, CODE);
  Text_ViewPrint(5, 10, 1);
  Text_Locate(10, 1, 0, 0, 0, ROW_COLUMN);
  const TestText text("A");
  Text_Print(text.get(), 1);
  ASSERT_FALSE(Error_IsPending());
  // The character went up one row with the window; the row above the window kept its own.
  EXPECT_EQ(cell_mismatches(9, 1, CODE, 7, false), 0);
  EXPECT_EQ(cell_mismatches(10, 1, CODE, 7, true), 0);
  EXPECT_EQ(cell_mismatches(1, 1, CODE, 7, false), 0);
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 10);
}

}  // namespace
