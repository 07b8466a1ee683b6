// SPDX-License-Identifier: GPL-2.0-or-later
// Text_DrawChar on a real SCREEN 9 page, on a text page and on a 32-bit image, checked pixel by
// pixel against the bitmap files in runtime/common/fonts.
#include "runtime/text/draw.h"

#include <algorithm>
#include <vector>

#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "tests/support/text_fixture.h"

namespace {

constexpr uint8_t DOT = 9;  // what the page held before the glyph

class DrawTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ScreenNine();
    image = Image.WriteImage.record;
    image->foreColor = 7;
    image->backColor = 0;
    TextStamp_Bump();
    FillPage(DOT);
  }
  void DrawAt(int32_t row, int32_t column, int32_t code) {
    image->cursorRow = static_cast<int16_t>(row);
    image->cursorColumn = static_cast<int16_t>(column);
    Text_DrawChar(code);
  }
  ImageRecord* image = nullptr;
};

TEST_F(DrawTest, SpacePaintsItsCellInTheBackgroundAndNothingElse) {
  DrawAt(1, 1, ' ');
  EXPECT_EQ(CountNot(0, 0, 7, 13, 0), 0);
  // Neighbours to the right and below keep the dots.
  EXPECT_EQ(CountNot(8, 0, 15, 13, DOT), 0);
  EXPECT_EQ(CountNot(0, 14, 7, 27, DOT), 0);
  EXPECT_EQ(image->cursorRow, 1);
  EXPECT_EQ(image->cursorColumn, 1);
}

TEST_F(DrawTest, FullBlockPaintsItsCellInTheForeground) {
  DrawAt(3, 10, 219);
  EXPECT_EQ(CountNot(72, 28, 79, 41, 7), 0);
  EXPECT_EQ(CountNot(64, 28, 71, 41, DOT), 0);
  EXPECT_EQ(CountNot(72, 42, 79, 55, DOT), 0);
}

TEST_F(DrawTest, GlyphsMatchTheBitmapsInEveryCorner) {
  struct Case {
    int32_t row;
    int32_t column;
    int32_t code;
  };
  const Case cases[] = {{1, 1, 'A'}, {1, 80, '@'}, {25, 1, 'g'}, {25, 80, 1}, {13, 40, 176}, {2, 2, 0}};
  for (const Case& c : cases) {
    DrawAt(c.row, c.column, c.code);
    EXPECT_EQ(CellMismatches(c.row, c.column, c.code, 7, 0), 0) << c.row << "," << c.column << " code " << c.code;
  }
}

TEST_F(DrawTest, FirstDrawnRowOfAIsTheSecondRowOfTheTallGlyph) {
  DrawAt(1, 1, 'A');
  // Tall 'A' rows 0 to 2 are 00 00 10: the cell's row 0 is blank, row 1 has the apex at x 3.
  EXPECT_EQ(CountNot(0, 0, 7, 0, 0), 0);
  EXPECT_EQ(Pixel(3, 1), 7);
  EXPECT_EQ(CountNot(0, 1, 2, 1, 0), 0);
  EXPECT_EQ(CountNot(4, 1, 7, 1, 0), 0);
  EXPECT_EQ(CellMismatches(1, 1, 'A', 7, 0), 0);
}

TEST_F(DrawTest, CodeKeepsOnlyItsLowEightBits) {
  DrawAt(1, 1, 0x100 + 'A');
  EXPECT_EQ(CellMismatches(1, 1, 'A', 7, 0), 0);
}

TEST_F(DrawTest, ColoursAreMaskedToTheFourBitsOfThePage) {
  image->foreColor = 0x1F;
  image->backColor = 0x12;
  TextStamp_Bump();
  DrawAt(1, 1, 'A');
  EXPECT_EQ(CellMismatches(1, 1, 'A', 15, 2), 0);
}

// The same glyphs drawn again and again: each time in the colours of that moment.
TEST_F(DrawTest, GlyphsDrawnInTurnTakeTheColoursOfTheMoment) {
  struct Colours {
    uint8_t fore;
    uint8_t back;
  };
  const Colours turns[] = {{7, 0}, {2, 1}, {7, 0}, {0, 7}, {7, 7}, {15, 0}};
  const uint8_t codes[] = {'A', 'g'};
  for (const Colours& c : turns) {
    image->foreColor = c.fore;
    image->backColor = c.back;
    TextStamp_Bump();
    DrawAt(1, 1, 'A');
    image->cursorColumn = 2;
    Text_DrawRun(codes, 2);
    EXPECT_EQ(CellMismatches(1, 1, 'A', c.fore, c.back), 0) << int{c.fore} << " on " << int{c.back};
    EXPECT_EQ(CellMismatches(1, 2, 'A', c.fore, c.back), 0) << int{c.fore} << " on " << int{c.back};
    EXPECT_EQ(CellMismatches(1, 3, 'g', c.fore, c.back), 0) << int{c.fore} << " on " << int{c.back};
  }
}

TEST_F(DrawTest, KeepBackgroundWritesOnlyForegroundPixels) {
  image->printMode = PRINT_MODE_KEEP_BACKGROUND;
  TextStamp_Bump();
  DrawAt(1, 1, ' ');
  EXPECT_EQ(CountNot(0, 0, 639, 349, DOT), 0);
  DrawAt(1, 2, 'A');
  EXPECT_EQ(CellMismatches(1, 2, 'A', 7, DOT), 0);
}

TEST_F(DrawTest, OnlyBackgroundWritesOnlyBackgroundPixels) {
  image->printMode = PRINT_MODE_ONLY_BACKGROUND;
  TextStamp_Bump();
  DrawAt(1, 1, 219);
  EXPECT_EQ(CountNot(0, 0, 639, 349, DOT), 0);
  DrawAt(1, 2, 'A');
  EXPECT_EQ(CellMismatches(1, 2, 'A', DOT, 0), 0);
}

TEST_F(DrawTest, OtherPrintModesDrawNothing) {
  for (uint8_t mode : {0, 4, 255}) {
    image->printMode = mode;
    TextStamp_Bump();
    DrawAt(1, 1, 219);
    DrawAt(1, 2, ' ');
    EXPECT_EQ(CountNot(0, 0, 639, 349, DOT), 0) << int{mode};
  }
}

struct GraphicsFontCase {
  int32_t font;
  bool tall;  // glyphs from the 8 x 16 set, else the 8 x 8 set
  int32_t rows;
};

TEST_F(DrawTest, EightAndSixteenRowFontsOnAGraphicsPage) {
  constexpr GraphicsFontCase CASES[] = {{8, false, 8}, {16, true, 16}};
  for (const GraphicsFontCase& c : CASES) {
    SCOPED_TRACE(c.font);
    FillPage(DOT);
    Image_SetFont(c.font, image);
    DrawAt(2, 3, 'A');
    const std::vector<uint8_t>& set = c.tall ? Reference_Font().tall : Reference_Font().small;
    const int32_t top = c.rows;  // row 2
    int32_t wrong = 0;
    for (int32_t r = 0; r < c.rows; ++r) {
      for (int32_t k = 0; k < 8; ++k) {
        const uint8_t expected = Reference_Pixel(set, c.rows, 'A', r, k) ? 7 : 0;
        if (Pixel(16 + k, top + r) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The cells above and below are untouched.
    EXPECT_EQ(CountNot(16, top + c.rows, 23, top + 2 * c.rows - 1, DOT), 0);
    EXPECT_EQ(CountNot(16, 0, 23, top - 1, DOT), 0);
  }
}

// A run of cells is the cells Text_DrawChar draws one column after the other: every length up to
// six from an odd and an even column, in each print mode, with the cursor left where it was.
TEST_F(DrawTest, RunDrawsEachCellAsItsOwnCharacterWould) {
  const uint8_t codes[] = {'A', 'g', 219, ' ', '7', 1};
  for (const uint8_t mode : {PRINT_MODE_FILL_BACKGROUND, PRINT_MODE_KEEP_BACKGROUND, PRINT_MODE_ONLY_BACKGROUND}) {
    for (int32_t column : {1, 2, 74}) {
      for (int32_t count = 1; count <= 6; ++count) {
        image->printMode = mode;
        TextStamp_Bump();
        FillPage(DOT);
        for (int32_t i = 0; i < count; ++i) DrawAt(5, column + i, codes[i]);
        std::vector<uint8_t> expected(image->pixels, image->pixels + 640 * 350);
        FillPage(DOT);
        image->cursorRow = 5;
        image->cursorColumn = static_cast<int16_t>(column);
        Text_DrawRun(codes, count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->pixels))
            << "mode " << int{mode} << " column " << column << " count " << count;
        EXPECT_EQ(image->cursorColumn, column);
      }
    }
  }
  // The other built-in heights of 8-pixel cells.
  image->printMode = PRINT_MODE_FILL_BACKGROUND;
  TextStamp_Bump();
  for (const int32_t font : {8, 16}) {
    Image_SetFont(font, image);
    FillPage(DOT);
    for (int32_t i = 0; i < 5; ++i) DrawAt(3, 3 + i, codes[i]);
    std::vector<uint8_t> expected(image->pixels, image->pixels + 640 * 350);
    FillPage(DOT);
    image->cursorRow = 3;
    image->cursorColumn = 3;
    Text_DrawRun(codes, 5);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->pixels)) << "font " << font;
  }
  // A run against the bitmaps themselves.
  Image_SetFont(14, image);
  image->cursorRow = 5;
  image->cursorColumn = 2;
  Text_DrawRun(codes, 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(CellMismatches(5, 2 + i, codes[i], 7, 0), 0) << i;
}

// Longer runs: stretches of one glyph of every length up to 20, and of 32 (the longest two that
// fit a row with the rest), between other glyphs, in every built-in height of 8-pixel cells, the
// same page as the cells drawn one by one (and, in the 8 x 14 font, each cell as the bitmaps have
// it), the cells around the run untouched.
TEST_F(DrawTest, LongRunsWithStretchesOfOneGlyphDrawEachCellAsItsOwnCharacterWould) {
  image->printMode = PRINT_MODE_FILL_BACKGROUND;
  TextStamp_Bump();
  for (const int32_t font : {14, 8, 16}) {
    Image_SetFont(font, image);
    std::vector<int32_t> stretches;
    for (int32_t stretch = 1; stretch <= 20; ++stretch) stretches.push_back(stretch);
    stretches.push_back(32);
    for (const int32_t stretch : stretches) {
      for (const int32_t lead : {0, 1, 2, 3}) {
        std::vector<uint8_t> codes;
        for (int32_t i = 0; i < lead; ++i) codes.push_back(static_cast<uint8_t>('a' + i));
        codes.insert(codes.end(), static_cast<size_t>(stretch), ' ');
        for (const uint8_t code : {'1', '2', '3', '4', '5'}) codes.push_back(code);
        codes.insert(codes.end(), static_cast<size_t>(stretch), 219);
        codes.push_back('Z');
        const auto count = static_cast<int32_t>(codes.size());
        for (const int32_t column : {2, 7}) {
          FillPage(DOT);
          for (int32_t i = 0; i < count; ++i) DrawAt(2, column + i, codes[i]);
          const std::vector<uint8_t> expected(image->pixels, image->pixels + 640 * 350);
          FillPage(DOT);
          image->cursorRow = 2;
          image->cursorColumn = static_cast<int16_t>(column);
          Text_DrawRun(codes.data(), count);
          EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->pixels))
              << "font " << font << " stretch " << stretch << " lead " << lead << " column " << column;
          const int32_t height = Font.FontCellHeight[font];
          const int32_t left = (column - 1) * 8;
          const int32_t right = (column - 1 + count) * 8;
          EXPECT_EQ(CountNot(left - 8, height, left - 1, 2 * height - 1, DOT), 0) << "font " << font;
          EXPECT_EQ(CountNot(right, height, right + 7, 2 * height - 1, DOT), 0) << "font " << font;
          if (font != 14) continue;
          for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(CellMismatches(2, column + i, codes[i], 7, 0), 0)
                << "stretch " << stretch << " lead " << lead << " cell " << i;
          }
        }
      }
    }
  }
}

TEST_F(DrawTest, DoubleWidthIdsDrawEachGlyphColumnTwice) {
  Image_SetFont(15, image);
  DrawAt(2, 2, 'A');
  int32_t wrong = 0;
  for (int32_t r = 0; r < 14; ++r) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t expected = Reference_Pixel(Reference_Font().tall, 16, 'A', r + 1, x / 2) ? 7 : 0;
      if (Pixel(16 + x, 14 + r) != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(CountNot(32, 14, 47, 27, DOT), 0);
  EXPECT_EQ(CountNot(0, 14, 15, 27, DOT), 0);
}

TEST_F(DrawTest, TextPageCellGetsCodeAndAttribute) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  ImageRecord* text = Image.WriteImage.record;
  ASSERT_EQ(text->isText, 1);
  text->foreColor = 30;
  text->backColor = 1;
  // The print mode does not apply to text pages.
  text->printMode = 0;
  TextStamp_Bump();
  text->cursorRow = 3;
  text->cursorColumn = 5;
  Text_DrawChar(0x141);
  EXPECT_EQ(CellChar(3, 5), 0x41);
  EXPECT_EQ(CellAttribute(3, 5), 0x9E);
  // Neighbours stay blank.
  EXPECT_EQ(CellChar(3, 4), 32);
  EXPECT_EQ(CellAttribute(3, 6), 7);
  EXPECT_EQ(CellChar(4, 5), 32);
}

TEST_F(DrawTest, CellAttributeTable) {
  struct Case {
    uint32_t fore;
    uint32_t back;
    uint8_t attribute;
  };
  const Case cases[] = {{7, 0, 0x07}, {30, 1, 0x9E}, {15, 7, 0x7F}, {16, 0, 0x80}, {31, 7, 0xFF}, {0, 4, 0x40}};
  for (const Case& c : cases) EXPECT_EQ(Text_CellAttribute(c.fore, c.back), c.attribute) << c.fore << "," << c.back;
}

class DrawWideImageTest : public TextTest {};

TEST_F(DrawWideImageTest, ThirtyTwoBitImageWritesThroughThePixelBlendRule) {
  ScreenNine();
  const int32_t index = Image_New(64, 32, 32);
  ASSERT_NE(index, 0);
  ImageRecord* wide = &Image.ImageTable[index];
  Image.WriteImage = {index, wide};
  wide->foreColor = 0xFF336699;
  wide->backColor = 0xFF000000;
  TextStamp_Bump();
  wide->cursorRow = 1;
  wide->cursorColumn = 2;
  Image_SetFont(8, wide);
  wide->cursorColumn = 2;
  Text_DrawChar('A');
  const auto* pixels = reinterpret_cast<const uint32_t*>(wide->pixels);
  int32_t wrong = 0;
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t k = 0; k < 8; ++k) {
      const uint32_t expected = Reference_Pixel(Reference_Font().small, 8, 'A', r, k) ? 0xFF336699 : 0xFF000000;
      if (pixels[8 + k + r * 64] != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pixels[7], 0u);
  EXPECT_EQ(pixels[16], 0u);
  // A fully transparent foreground leaves those pixels alone.
  wide->foreColor = 0x00FFFFFF;
  TextStamp_Bump();
  wide->cursorColumn = 3;
  Text_DrawChar(219);
  EXPECT_EQ(pixels[16], 0u);
  EXPECT_EQ(pixels[23 + 7 * 64], 0u);
  Image.WriteImage = Image.DisplayImage;
}

}  // namespace
