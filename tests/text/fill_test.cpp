// SPDX-License-Identifier: GPL-2.0-or-later
// The fills of runs of cells, each store width the processor has: runs of 1 to 16 cells of mixed
// glyphs and of one glyph, from several columns up to the right edge and on the last whole row,
// in every built-in font of 8-pixel cells. The page after each run is compared whole with a page
// built pixel by pixel from the reference bitmaps.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/screen/image.h"
#include "runtime/text/draw.h"
#include "tests/support/text_fixture.h"

namespace {

constexpr uint8_t DOT = 9;  // what the page held before the run
constexpr uint8_t FORE = 14;
constexpr uint8_t BACK = 1;
constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
constexpr int32_t COLUMNS = PAGE_WIDTH / 8;
constexpr int32_t LONGEST = 16;

// The reference rows of each built-in font of 8-pixel cells: the set, its rows a glyph, the first
// row shown, the rows shown, and the last whole text row of a 350-pixel page.
struct FontCase {
  int32_t font;
  bool small;
  int32_t setRows;
  int32_t firstRow;
  int32_t height;
  int32_t lastRow;
};
constexpr FontCase FONTS[] = {
    {14, false, 16, 1, 14, 25},
    {8, true, 8, 0, 8, 43},
    {16, false, 16, 0, 16, 21},
};

// Sixteen codes each: mixed glyphs with short stretches, one glyph throughout, and a stretch after
// two other glyphs. The shades (176 to 178, ink on alternate rows), the descenders and the blocks
// put ink in the top and bottom rows, in each place of a group of four cells.
const std::vector<std::vector<uint8_t>>& code_sources() {
  static const std::vector<std::vector<uint8_t>> sources = [] {
    std::vector<std::vector<uint8_t>> all;
    all.push_back({' ', '3', '9', '9', ' ', '1', '2', '3', ' ', 'g', 177, 'y', 176, 'j', 178, '7'});
    all.push_back({178, 176, 'g', 177, 'q', 'p', ' ', '_', '7', '7', '7', '7', 219, 220, 223, 'Z'});
    all.emplace_back(LONGEST, ' ');
    all.emplace_back(LONGEST, 219);
    std::vector<uint8_t> lead = {'a', 1};
    lead.insert(lead.end(), LONGEST - lead.size(), '-');
    all.push_back(lead);
    return all;
  }();
  return sources;
}

// The codes for a message: printable ones as they are, others by number.
std::string codes_text(const uint8_t* codes, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    text += codes[i] >= 32 && codes[i] < 127 ? std::string(1, static_cast<char>(codes[i]))
                                             : "<" + std::to_string(codes[i]) + ">";
  }
  return text;
}

class FillTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ScreenNine();
    image = Image.WriteImage.record;
    image->foreColor = FORE;
    image->backColor = BACK;
    TextStamp_Bump();
  }
  void TearDown() override {
    Text_LimitFillStores(32);
    TextTest::TearDown();
  }

  // The page as it should be: DOT everywhere but the cells of the run, drawn from the bitmaps.
  static std::vector<uint8_t> expected_page(const FontCase& font, int32_t row, int32_t column, const uint8_t* codes,
                                            int32_t count) {
    std::vector<uint8_t> page(static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT, DOT);
    const std::vector<uint8_t>& set = font.small ? Reference_Font().small : Reference_Font().tall;
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t r = 0; r < font.height; ++r) {
        for (int32_t k = 0; k < 8; ++k) {
          const int32_t x = (column - 1 + i) * 8 + k;
          const int32_t y = (row - 1) * font.height + r;
          const bool ink = Reference_Pixel(set, font.setRows, codes[i], font.firstRow + r, k);
          page[static_cast<size_t>(y) * PAGE_WIDTH + static_cast<size_t>(x)] = ink ? FORE : BACK;
        }
      }
    }
    return page;
  }

  bool page_is(const std::vector<uint8_t>& expected) const {
    return std::memcmp(expected.data(), image->pixels, expected.size()) == 0;
  }

  ImageRecord* image = nullptr;
};

TEST_F(FillTest, RunsOfEveryLengthMatchTheBitmapsWithEachStoreWidth) {
  ASSERT_FALSE(Reference_Font().tall.empty());
  const std::vector<uint8_t> untouched(static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT, DOT);
  for (const int32_t width : {32, 16}) {
    Text_LimitFillStores(width);
    for (const FontCase& font : FONTS) {
      Image_SetFont(font.font, image);
      for (const int32_t row : {3, font.lastRow}) {
        for (int32_t count = 1; count <= LONGEST; ++count) {
          // The first two columns, one in the middle, and the run ending at the right edge.
          for (const int32_t column : {1, 2, 37, COLUMNS + 1 - count}) {
            for (const std::vector<uint8_t>& source : code_sources()) {
              const uint8_t* codes = source.data();
              const std::vector<uint8_t> expected = expected_page(font, row, column, codes, count);
              SCOPED_TRACE(testing::Message()
                           << "stores of " << width << " bytes, font " << font.font << ", row " << row << ", column "
                           << column << ", " << count << " cells of \"" << codes_text(codes, count) << "\"");
              FillPage(DOT);
              image->cursorRow = static_cast<int16_t>(row);
              image->cursorColumn = static_cast<int16_t>(column);
              Text_DrawRun(codes, count);
              EXPECT_TRUE(page_is(expected));
              EXPECT_EQ(image->cursorColumn, column);

              // PRINT's run: taken only when the cells end before the last column, and then the
              // cursor moves past them; otherwise nothing is drawn or moved.
              FillPage(DOT);
              const bool beforeEdge = column + count <= COLUMNS;
              EXPECT_EQ(Text_PrintRunBeforeEdge(codes, count), beforeEdge);
              EXPECT_TRUE(page_is(beforeEdge ? expected : untouched));
              EXPECT_EQ(image->cursorColumn, beforeEdge ? column + count : column);
            }
          }
        }
      }
    }
  }
}

}  // namespace
