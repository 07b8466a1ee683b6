// SPDX-License-Identifier: GPL-2.0-or-later
// PRINT on a real SCREEN 9 page, a text page and a 32-bit image: the scatter program's road,
// wrapping and the owed line advance, control codes and scrolling, checked on page contents.
#include "runtime/text/print.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/text/cursor.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/text_fixture.h"

namespace {

constexpr int32_t ROW_COLUMN = LOCATE_ROW | LOCATE_COLUMN;
constexpr uint8_t DOT = 9;

class PrintTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ScreenNine();
    Image.WriteImage.record->foreColor = 7;
    TextStamp_Bump();
  }
  // One PRINT statement of the scatter program: room check, the item, then the line end.
  static void PrintStatement(const std::string& item) {
    const TestText text(item);
    const TestText empty("");
    Text_NewLineIfNoRoom(text.get());
    Text_Print(text.get(), 0);
    Text_Print(empty.get(), 1);
  }
  static int32_t Row() { return Image.WriteImage.record->cursorRow; }
  static int32_t Column() { return Image.WriteImage.record->cursorColumn; }
  // Cells of a text row against the characters of text, from column `column`.
  static int32_t RowMismatches(int32_t row, int32_t column, const std::string& text) {
    int32_t wrong = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      wrong += CellMismatches(row, column + static_cast<int32_t>(i), static_cast<uint8_t>(text[i]), 7, 0) != 0;
    }
    return wrong;
  }
};

TEST_F(PrintTest, FifteenSpacesPaintExactlyTheirCellsAndEndOnRowTwo) {
  FillPage(DOT);
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  PrintStatement(std::string(15, ' '));
  EXPECT_FALSE(Error_IsPending());
  EXPECT_EQ(CountNot(0, 0, 119, 13, 0), 0);
  // Everything else keeps its dots.
  EXPECT_EQ(CountNot(120, 0, 639, 13, DOT), 0);
  EXPECT_EQ(CountNot(0, 14, 639, 349, DOT), 0);
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_NONE);
}

TEST_F(PrintTest, CoordinatesOfTheScatterProgramOverwriteEachOther) {
  FillPage(DOT);
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  PrintStatement(std::string(15, ' '));
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  PrintStatement(" 399 ");
  EXPECT_EQ(RowMismatches(1, 1, " 399 "), 0);
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Column(), 1);
  Text_Locate(1, 5, 0, 0, 0, ROW_COLUMN);
  PrintStatement(" 42 ");
  EXPECT_EQ(RowMismatches(1, 1, " 399 42        "), 0);
  EXPECT_EQ(CountNot(120, 0, 639, 13, DOT), 0);
  EXPECT_EQ(CountNot(0, 14, 639, 349, DOT), 0);
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Column(), 1);
}

std::string letters(int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

TEST_F(PrintTest, WrappingAndTheOwedLineAdvance) {
  struct Case {
    const char* name;
    int32_t length;  // letters printed from row 2, column 1
    int32_t lineEnd;
    int32_t row;
    int32_t column;
    uint8_t pendingWrap;
  };
  const Case cases[] = {
      {"80 with a line end: one advance", 80, 1, 3, 1, TEXT_WRAP_NONE},
      {"80 without: held on column 80", 80, 0, 2, 80, TEXT_WRAP_PENDING},
      {"81 without: the 81st on row 3", 81, 0, 3, 2, TEXT_WRAP_NONE},
      {"79 without", 79, 0, 2, 80, TEXT_WRAP_NONE},
      {"160 with a line end", 160, 1, 4, 1, TEXT_WRAP_NONE},
  };
  for (const Case& c : cases) {
    FillPage(0);
    Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
    const std::string text = letters(c.length);
    Print(text, c.lineEnd);
    EXPECT_EQ(Row(), c.row) << c.name;
    EXPECT_EQ(Column(), c.column) << c.name;
    EXPECT_EQ(Image.WriteImage.record->pendingWrap, c.pendingWrap) << c.name;
    EXPECT_EQ(RowMismatches(2, 1, text.substr(0, 80)), 0) << c.name;
    if (c.length > 80) {
      EXPECT_EQ(RowMismatches(3, 1, text.substr(80, 80)), 0) << c.name;
    }
    // The next character goes where the cursor says, after any owed advance.
    Print("#", 0);
    const int32_t nextRow = c.pendingWrap != TEXT_WRAP_NONE ? c.row + 1 : c.row;
    const int32_t nextColumn = c.pendingWrap != TEXT_WRAP_NONE ? 1 : c.column;
    EXPECT_EQ(CellMismatches(nextRow, nextColumn, '#', 7, 0), 0) << c.name;
  }
}

TEST_F(PrintTest, EmptyTextAfterAHeldAdvance) {
  // With a line end: exactly one advance.
  Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
  Print(letters(80), 0);
  Print("", 1);
  EXPECT_EQ(Row(), 3);
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_NONE);
  Print("#", 0);
  EXPECT_EQ(CellMismatches(3, 1, '#', 7, 0), 0);
  // Without one: nothing changes, the advance stays owed.
  Text_Locate(5, 1, 0, 0, 0, ROW_COLUMN);
  Print(letters(80), 0);
  Print("", 0);
  EXPECT_EQ(Row(), 5);
  EXPECT_EQ(Column(), 80);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_PENDING);
  Print("#", 0);
  EXPECT_EQ(CellMismatches(6, 1, '#', 7, 0), 0);
}

struct Cell {
  int32_t row;
  int32_t column;
};

struct ControlCase {
  const char* name;
  Cell start;
  std::string text;
  Cell next;                 // where the following character lands
  std::vector<Cell> spaces;  // cells painted in the background by the text
  std::vector<Cell> glyphs;  // cells showing the text's codes as glyphs, in order
};

std::vector<Cell> row_cells(int32_t row, int32_t first, int32_t last) {
  std::vector<Cell> cells;
  for (int32_t column = first; column <= last; ++column) cells.push_back({row, column});
  return cells;
}

// Every control code is found wherever it stands in a run of glyphs, whatever the run's length:
// the glyphs after it start on the next row (a line feed) or where the code leaves the cursor.
TEST_F(PrintTest, AControlCodeIsFoundAtEveryPlaceOfARun) {
  const struct {
    char code;
    int32_t rowStep;     // rows the code moves the cursor
    int32_t columnStep;  // columns, after the glyphs before it
    bool fromColumnOne;  // the code puts the cursor in column 1
  } codes[] = {{'\n', 1, 0, true}, {'\r', 1, 0, true}, {'\x1c', 0, 1, false}, {'\x1f', 1, 0, false}};
  for (const auto& code : codes) {
    for (int32_t length = 1; length <= 40; ++length) {
      for (int32_t at = 0; at < length; ++at) {
        std::string text(static_cast<size_t>(length), 'A');
        text[static_cast<size_t>(at)] = code.code;
        Text_Locate(3, 1, 0, 0, 0, ROW_COLUMN);
        Print(text, 0);
        const int32_t after = length - at - 1;  // glyphs after the code
        const int32_t column = (code.fromColumnOne ? 1 : 1 + at + code.columnStep) + after;
        ASSERT_EQ(Row(), 3 + code.rowStep) << static_cast<int>(code.code) << " at " << at << " of " << length;
        ASSERT_EQ(Column(), column) << static_cast<int>(code.code) << " at " << at << " of " << length;
      }
    }
  }
}

TEST_F(PrintTest, ControlCodes) {
  const std::vector<ControlCase> cases = {
      {"tab at column 1", {3, 1}, "\t", {3, 9}, row_cells(3, 1, 8), {}},
      {"tab at column 8", {3, 8}, "\t", {3, 9}, row_cells(3, 8, 8), {}},
      {"tab at column 9", {3, 9}, "\t", {3, 17}, row_cells(3, 9, 16), {}},
      {"tab at column 76", {3, 76}, "\tz", {4, 2}, row_cells(3, 76, 80), {}},
      {"line feed", {3, 5}, "\n", {4, 1}, {}, {}},
      {"carriage return", {3, 5}, "\r", {4, 1}, {}, {}},
      {"CR LF advances twice", {3, 5}, "\r\n", {5, 1}, {}, {}},
      {"home", {7, 9}, "\x0b", {1, 1}, {}, {}},
      {"bell", {3, 5}, "\x07", {3, 5}, {}, {}},
      {"right", {3, 5}, "\x1c", {3, 6}, {}, {}},
      {"right past the last column", {3, 80}, "\x1c", {4, 1}, {}, {}},
      {"right on the window's bottom row stops", {24, 80}, "\x1c", {24, 80}, {}, {}},
      {"right below the window", {25, 5}, "\x1c", {25, 6}, {}, {}},
      {"left", {3, 5}, "\x1d", {3, 4}, {}, {}},
      {"left from column 1", {3, 1}, "\x1d", {2, 80}, {}, {}},
      {"left on the top row", {1, 1}, "\x1d", {1, 1}, {}, {}},
      {"left below the window", {25, 1}, "\x1d", {25, 1}, {}, {}},
      {"up", {3, 5}, "\x1e", {2, 5}, {}, {}},
      {"up on the top row", {1, 5}, "\x1e", {1, 5}, {}, {}},
      {"up below the window", {25, 5}, "\x1e", {25, 5}, {}, {}},
      {"down", {3, 5}, "\x1f", {4, 5}, {}, {}},
      {"down on the bottom row", {24, 5}, "\x1f", {24, 5}, {}, {}},
      {"down below the window", {25, 5}, "\x1f", {25, 5}, {}, {}},
      {"codes 0, 8 and 27 are glyphs", {3, 5}, std::string("\x00\x08\x1b", 3), {3, 8}, {}, row_cells(3, 5, 7)},
      {"other low codes are glyphs", {3, 5}, "\x01\x06\x0e\x1a", {3, 9}, {}, row_cells(3, 5, 8)},
  };
  for (const ControlCase& c : cases) {
    FillPage(DOT);
    Text_Locate(c.start.row, c.start.column, 0, 0, 0, ROW_COLUMN);
    Print(c.text, 0);
    Print("X", 0);
    EXPECT_EQ(CellMismatches(c.next.row, c.next.column, 'X', 7, 0), 0) << c.name;
    std::vector<Cell> touched = c.spaces;
    touched.push_back(c.next);
    for (const Cell& cell : c.spaces) EXPECT_EQ(CellMismatches(cell.row, cell.column, ' ', 7, 0), 0) << c.name;
    size_t glyph = 0;
    for (const Cell& cell : c.glyphs) {
      const auto code = static_cast<uint8_t>(c.text[glyph++]);
      EXPECT_EQ(CellMismatches(cell.row, cell.column, code, 7, 0), 0) << c.name << " code " << int{code};
      touched.push_back(cell);
    }
    if (c.name == std::string("tab at column 76")) touched.push_back({4, 1});
    // Nothing else on the page changed.
    int32_t changed = 0;
    for (int32_t y = 0; y < 350; ++y) {
      for (int32_t x = 0; x < 640; ++x) {
        bool inside = false;
        for (const Cell& cell : touched) {
          inside = inside || (x / 8 == cell.column - 1 && y / 14 == cell.row - 1);
        }
        if (!inside && Pixel(x, y) != DOT) ++changed;
      }
    }
    EXPECT_EQ(changed, 0) << c.name;
  }
}

// Glyphs between control codes and at the right edge land where a character-by-character walk of
// the rules puts them.
TEST_F(PrintTest, GlyphsBetweenControlCodesAndAtTheEdge) {
  struct Glyph {
    Cell cell;
    uint8_t code;
  };
  struct Case {
    const char* name;
    Cell start;
    std::string text;
    std::vector<Glyph> glyphs;
    Cell end;
    uint8_t pendingWrap;
  };
  const std::vector<Case> cases = {
      {"right and down between letters",
       {3, 1},
       "AB\x1c"
       "CD\x1f"
       "E",
       {{{3, 1}, 'A'}, {{3, 2}, 'B'}, {{3, 4}, 'C'}, {{3, 5}, 'D'}, {{4, 6}, 'E'}},
       {4, 7},
       TEXT_WRAP_NONE},
      {"over the edge and back with a left",
       {3, 78},
       "WXY\x1dZ",
       {{{3, 78}, 'W'}, {{3, 79}, 'X'}, {{3, 80}, 'Z'}},
       {3, 80},
       TEXT_WRAP_PENDING},
      {"over the edge into the next row",
       {3, 79},
       "PQRS",
       {{{3, 79}, 'P'}, {{3, 80}, 'Q'}, {{4, 1}, 'R'}, {{4, 2}, 'S'}},
       {4, 3},
       TEXT_WRAP_NONE},
  };
  for (const Case& c : cases) {
    FillPage(DOT);
    Text_Locate(c.start.row, c.start.column, 0, 0, 0, ROW_COLUMN);
    Print(c.text, 0);
    for (const Glyph& g : c.glyphs) {
      EXPECT_EQ(CellMismatches(g.cell.row, g.cell.column, g.code, 7, 0), 0) << c.name << " code " << g.code;
    }
    EXPECT_EQ(Row(), c.end.row) << c.name;
    EXPECT_EQ(Column(), c.end.column) << c.name;
    EXPECT_EQ(Image.WriteImage.record->pendingWrap, c.pendingWrap) << c.name;
  }
}

TEST_F(PrintTest, HomeGoesToTheTopOfTheTextWindow) {
  Text_ViewPrint(5, 10, 1);
  Text_Locate(8, 9, 0, 0, 0, ROW_COLUMN);
  Print("\x0bX", 0);
  EXPECT_EQ(CellMismatches(5, 1, 'X', 7, 0), 0);
}

TEST_F(PrintTest, FormFeedClearsThePageAndGoesToTheWindowTop) {
  Text_ViewPrint(5, 10, 1);
  FillPage(DOT);
  Text_Locate(8, 9, 0, 0, 0, ROW_COLUMN);
  Image.WriteImage.record->pendingWrap = TEXT_WRAP_NONE;
  Print("\x0c", 0);
  EXPECT_EQ(CountNot(0, 0, 639, 349, 0), 0);
  EXPECT_EQ(Row(), 5);
  EXPECT_EQ(Column(), 1);
}

TEST_F(PrintTest, ControlCodesPrintAsGlyphsWhileEitherSwitchIsOn) {
  for (int32_t* control : {&Text.controlCharsOff, &Text.keyLinePrinting}) {
    FillPage(DOT);
    *control = 1;
    Text_Locate(3, 5, 0, 0, 0, ROW_COLUMN);
    Print("\n\t\x1c", 0);
    *control = 0;
    EXPECT_EQ(CellMismatches(3, 5, '\n', 7, 0), 0);
    EXPECT_EQ(CellMismatches(3, 6, '\t', 7, 0), 0);
    EXPECT_EQ(CellMismatches(3, 7, 0x1c, 7, 0), 0);
    EXPECT_EQ(Row(), 3);
    EXPECT_EQ(Column(), 8);
  }
}

// Marks every text row with its own letter and drops a graphics dot into row 10.
void mark_rows() {
  for (int32_t row = 1; row <= 25; ++row) {
    Text_Locate(row, 1, 0, 0, 0, ROW_COLUMN);
    const TestText text(std::string(1, static_cast<char>('a' + row - 1)));
    Text_Print(text.get(), 0);
  }
  Image.WriteImage.record->pixels[300 + 133 * 640] = 12;
}

TEST_F(PrintTest, LineEndOnTheBottomRowScrollsTheWindow) {
  FillPage(0);
  mark_rows();
  Image.WriteImage.record->backColor = 0x35;
  TextStamp_Bump();
  Text_Locate(24, 2, 0, 0, 0, ROW_COLUMN);
  Print("B", 1);
  EXPECT_EQ(Row(), 24);
  EXPECT_EQ(Column(), 1);
  // Rows 2 to 24 moved up one text row (14 pixel rows), graphics too.
  for (int32_t row = 1; row <= 22; ++row) {
    EXPECT_EQ(CellMismatches(row, 1, 'a' + row, 7, 0), 0) << row;
  }
  EXPECT_EQ(CellMismatches(23, 1, 'x', 7, 0), 0);
  // B itself was drawn over backColor masked to the page's 4 bits.
  EXPECT_EQ(CellMismatches(23, 2, 'B', 7, 5), 0);
  EXPECT_EQ(Pixel(300, 119), 12);
  EXPECT_EQ(Pixel(300, 133), 0);
  // The bottom row of the window is the low 8 bits of backColor, not masked to 4 bits.
  EXPECT_EQ(CountNot(0, 322, 639, 335, 0x35), 0);
  // Row 25 is not part of the window.
  EXPECT_EQ(CellMismatches(25, 1, 'y', 7, 0), 0);
}

TEST_F(PrintTest, LineEndFromTheLastRowWritesThereThenScrollsTheWindow) {
  FillPage(0);
  mark_rows();
  Text_Locate(25, 1, 0, 0, 0, ROW_COLUMN);
  Print("C", 1);
  EXPECT_EQ(Row(), 24);
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(CellMismatches(25, 1, 'C', 7, 0), 0);
  EXPECT_EQ(CellMismatches(1, 1, 'b', 7, 0), 0);
  EXPECT_EQ(CellMismatches(23, 1, 'x', 7, 0), 0);
  EXPECT_EQ(CountNot(0, 322, 639, 335, 0), 0);
}

TEST_F(PrintTest, ScrollingStaysInsideANarrowWindow) {
  FillPage(0);
  mark_rows();
  Text_ViewPrint(5, 10, 1);
  Text_Locate(10, 1, 0, 0, 0, ROW_COLUMN);
  Print("", 1);
  EXPECT_EQ(Row(), 10);
  for (int32_t row = 1; row <= 4; ++row) EXPECT_EQ(CellMismatches(row, 1, 'a' + row - 1, 7, 0), 0) << row;
  for (int32_t row = 5; row <= 9; ++row) EXPECT_EQ(CellMismatches(row, 1, 'a' + row, 7, 0), 0) << row;
  EXPECT_EQ(CountNot(0, 126, 639, 139, 0), 0);
  for (int32_t row = 11; row <= 25; ++row) EXPECT_EQ(CellMismatches(row, 1, 'a' + row - 1, 7, 0), 0) << row;
}

TEST_F(PrintTest, TextPageScrollsCellsAndBlanksTheBottomRow) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  ImageRecord* text = Image.WriteImage.record;
  ASSERT_EQ(text->isText, 1);
  text->foreColor = 30;
  text->backColor = 1;
  TextStamp_Bump();
  for (int32_t row = 1; row <= 25; ++row) {
    Text_Locate(row, 80, 0, 0, 0, ROW_COLUMN);
    Print(std::string(1, static_cast<char>('a' + row - 1)), 0);
  }
  Text_Locate(24, 1, 0, 0, 0, ROW_COLUMN);
  Print("", 1);
  EXPECT_EQ(text->cursorRow, 24);
  for (int32_t row = 1; row <= 23; ++row) {
    EXPECT_EQ(CellChar(row, 80), 'a' + row) << row;
    EXPECT_EQ(CellAttribute(row, 80), 0x9E) << row;
    EXPECT_EQ(CellChar(row, 79), 32) << row;
  }
  // Blank cells of the bottom row: background bits 4 to 6, the blink bit and the foreground.
  for (int32_t column = 1; column <= 80; ++column) {
    EXPECT_EQ(CellChar(24, column), 32) << column;
    EXPECT_EQ(CellAttribute(24, column), 0x9E) << column;
  }
  EXPECT_EQ(CellChar(25, 80), 'y');
  EXPECT_EQ(CellAttribute(25, 1), 7);
}

TEST_F(PrintTest, TextPageWrapsAtItsWidth) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  Text_Locate(2, 75, 0, 0, 0, ROW_COLUMN);
  Print("0123456789", 0);
  EXPECT_EQ(CellChar(2, 80), '5');
  EXPECT_EQ(CellChar(3, 1), '6');
  EXPECT_EQ(CellChar(3, 4), '9');
  EXPECT_EQ(Row(), 3);
  EXPECT_EQ(Column(), 5);
}

TEST_F(PrintTest, ThirtyTwoBitImageScrollsWholePixels) {
  const int32_t index = Image_New(64, 32, 32);
  ASSERT_NE(index, 0);
  ImageRecord* wide = &Image.ImageTable[index];
  Image_SetFont(8, wide);
  Image.WriteImage = {index, wide};
  ASSERT_EQ(wide->textBottom, 3);
  auto* pixels = reinterpret_cast<uint32_t*>(wide->pixels);
  pixels[5 + 9 * 64] = 0xFF112233;
  pixels[5 + 17 * 64] = 0xFF445566;
  wide->backColor = 0xFF0000FF;
  TextStamp_Bump();
  Text_Locate(3, 1, 0, 0, 0, ROW_COLUMN);
  Text_NewLine();
  EXPECT_EQ(pixels[5 + 1 * 64], 0xFF112233u);
  EXPECT_EQ(pixels[5 + 9 * 64], 0xFF445566u);
  for (int32_t y = 16; y < 24; ++y) {
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(pixels[x + y * 64], 0xFF0000FFu) << x << "," << y;
  }
  EXPECT_EQ(pixels[24 * 64], 0u);
  Image.WriteImage = Image.DisplayImage;
}

// NOTE: an image smaller than one character cell holds one cell, cut off at the image's edges,
// rather than none; PRINT and its line advance keep to the image's buffer.
TEST_F(PrintTest, ImageSmallerThanACellHoldsOneCutOffCell) {
  const std::vector<uint8_t>& small = Reference_Font().small;
  ASSERT_FALSE(small.empty());
  GuardedPage tiny(5, 3, 13);
  ImageRecord& image = tiny.record();
  ASSERT_EQ(image.font, 8u);
  EXPECT_EQ(Image_TextRows(&image), 1);
  EXPECT_EQ(Image_TextColumns(&image), 1);
  image.foreColor = 15;
  image.backColor = 1;
  TextStamp_Bump();
  Print("A", 0);
  ASSERT_TRUE(tiny.GuardsIntact());
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(Pixel(x, y), Reference_Pixel(small, 8, 'A', y, x) ? 15 : 1) << x << "," << y;
    }
  }
  EXPECT_EQ(Text_CursorColumn(), 1);
  // The owed advance, a wrap after each character and the line end all scroll the one row.
  Print("BC", 1);
  ASSERT_TRUE(tiny.GuardsIntact());
  EXPECT_EQ(CountNot(0, 0, 4, 2, 1), 0);
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Column(), 1);
  Text_ViewPrint(0, 0, 0);
  Text_Locate(1, 1, 0, 0, 0, ROW_COLUMN);
  EXPECT_FALSE(Error_IsPending());
  EXPECT_EQ(image.textTop, 1);
  EXPECT_EQ(image.textBottom, 1);

  // A 32-bit image narrower than its 8 x 16 cell.
  GuardedPage narrow(3, 40, 32);
  ASSERT_EQ(Image_TextColumns(&narrow.record()), 1);
  Print("WW", 1);
  Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
  Print("W", 1);
  EXPECT_FALSE(Error_IsPending());
  EXPECT_TRUE(narrow.GuardsIntact());
}

// Rows of an odd-width image start at any address; the 8 x 14 cell is written unaligned.
TEST_F(PrintTest, OddWidthImageTakesWholeCells) {
  for (const int32_t width : {9, 13, 17}) {
    GuardedPage odd(width, 28, 9);
    odd.record().foreColor = 14;
    TextStamp_Bump();
    Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
    Print("A", 0);
    EXPECT_TRUE(odd.GuardsIntact()) << width;
    EXPECT_EQ(CellMismatches(2, 1, 'A', 14, 0), 0) << width;
  }
}

// NOTE: a row of fewer than 8 columns has no tab stop; the tab ends at its line advance instead
// of printing spaces for ever.
TEST_F(PrintTest, TabOnARowWithoutATabStopEndsAtItsLineAdvance) {
  for (const int32_t mode : {13, 0}) {
    // Five columns: 40 pixels of 8 x 8 cells, or five text cells.
    GuardedPage narrow(mode == 0 ? 5 : 40, mode == 0 ? 4 : 32, mode);
    EXPECT_EXIT(
        {
          alarm(10);
          Print("\tx", 0);
          std::exit(Row() == 2 && Column() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "mode " << mode;
  }
}

TEST_F(PrintTest, NewLineIfNoRoom) {
  struct Case {
    const char* name;
    int32_t font;  // of the SCREEN 9 page
    int32_t column;
    int32_t length;
    bool advances;
  };
  const Case cases[] = {
      {"10 at column 75 of 80", 14, 75, 10, true},
      {"10 at column 71 fits exactly", 14, 71, 10, false},
      {"10 at column 72", 14, 72, 10, true},
      {"anything at column 1", 14, 1, 200, false},
      // Double-width cells are 16 pixels, but an item counts 8 pixels a byte.
      {"10 at column 36 of 40 wide cells", 15, 36, 10, false},
      {"10 at column 37 of 40 wide cells", 15, 37, 10, true},
  };
  for (const Case& c : cases) {
    Image_SetFont(c.font, Image.WriteImage.record);
    Text_Locate(4, c.column, 0, 0, 0, ROW_COLUMN);
    const TestText item(std::string(static_cast<size_t>(c.length), 'm'));
    Text_NewLineIfNoRoom(item.get());
    EXPECT_EQ(Row(), c.advances ? 5 : 4) << c.name;
    EXPECT_EQ(Column(), c.advances ? 1 : c.column) << c.name;
  }
  // Never while a line advance is owed: the PRINT makes it.
  Image_SetFont(14, Image.WriteImage.record);
  Text_Locate(4, 1, 0, 0, 0, ROW_COLUMN);
  Print(letters(80), 0);
  const TestText item("0123456789");
  Text_NewLineIfNoRoom(item.get());
  EXPECT_EQ(Row(), 4);
  EXPECT_EQ(Image.WriteImage.record->pendingWrap, TEXT_WRAP_PENDING);
}

TEST_F(PrintTest, NewLineIfNoRoomOnATextPage) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  const TestText item("0123456789");
  Text_Locate(4, 75, 0, 0, 0, ROW_COLUMN);
  Text_NewLineIfNoRoom(item.get());
  EXPECT_EQ(Row(), 5);
  Text_Locate(4, 71, 0, 0, 0, ROW_COLUMN);
  Text_NewLineIfNoRoom(item.get());
  EXPECT_EQ(Row(), 4);
}

TEST_F(PrintTest, NothingWhileAnErrorIsPending) {
  FillPage(DOT);
  Text_Locate(3, 3, 0, 0, 0, ROW_COLUMN);
  Error.PendingError.store(5);
  PrintStatement("hello");
  EXPECT_EQ(CountNot(0, 0, 639, 349, DOT), 0);
  EXPECT_EQ(Row(), 3);
  EXPECT_EQ(Column(), 3);
  Error_Reset();
}

TEST_F(PrintTest, ConsoleImageWritesToStandardOutput) {
  FillPage(DOT);
  Image.WriteImage.record->isConsole = 1;
  TextStamp_Bump();
  Text_Locate(3, 3, 0, 0, 0, ROW_COLUMN);
  testing::internal::CaptureStdout();
  PrintStatement("hello");
  const std::string out = testing::internal::GetCapturedStdout();
  Image.WriteImage.record->isConsole = 0;
  TextStamp_Bump();
  EXPECT_EQ(out, "hello\n");
  EXPECT_EQ(CountNot(0, 0, 639, 349, DOT), 0);
  EXPECT_EQ(Row(), 3);
  EXPECT_EQ(Column(), 3);
}

TEST_F(PrintTest, UnicodeFontTakesFourBytesACharacter) {
  constexpr int32_t LOADED = 40;
  Font.FontCellWidth[LOADED] = 8;
  Font.FontCellHeight[LOADED] = 14;
  Font.FontFlags[LOADED] = FONT_FIXED_WIDTH | FONT_UNICODE;
  Image.WriteImage.record->font = LOADED;
  TextStamp_Bump();
  Text_Locate(2, 1, 0, 0, 0, ROW_COLUMN);
  // Two whole characters and an incomplete group; the second character is a line feed.
  Print(std::string("\x41\x00\x00\x00\x0a\x00\x00\x00\x42", 9), 0);
  EXPECT_EQ(Row(), 3);
  EXPECT_EQ(Column(), 1);
}

}  // namespace
