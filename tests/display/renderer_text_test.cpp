// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/common/display_state.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "runtime/text/cursor.h"
#include "tests/support/render_fixture.h"
#include "tests/support/text_fixture.h"

namespace {

constexpr uint32_t GREY = 0xAAAAAA;

TEST(CursorRowsTest, TableOfShapes) {
  struct Case {
    int32_t start;
    int32_t stop;
    int32_t fontHeight;
    int32_t first;
    int32_t count;
  };
  const Case cases[] = {
      {0, 0, 16, 0, 1},                       // e = 0, s = 0: row 0
      {5, 0, 16, 0, 0},                       // e = 0, s != 0: none
      {7, 5, 16, 5, 11},                      // e < s: rows e to fh - 1
      {9, 2, 8, 2, 6},                        //   in an 8-row font
      {3, 3, 16, 3, 1},                       // s = e <= 3: row s
      {0, 0, 8, 0, 1},    {4, 4, 16, 14, 1},  // s = e > 3: one row at the bottom (row 14 in the 16-row font)
      {4, 4, 14, 13, 1},  {7, 7, 8, 7, 1},   {0, 3, 16, 0, 4},    // s < e, s <= 1, e <= 3: rows s to e
      {1, 2, 8, 1, 2},    {0, 7, 16, 0, 16},                      // s < e, s <= 1, e > 3: rows s to fh - 1
      {1, 13, 14, 1, 13}, {2, 3, 16, 2, 2},                       // s = 2, e = 3
      {2, 4, 16, 12, 3},                                          // s = 2, e = 4: three rows at the bottom
      {2, 4, 14, 11, 3},  {2, 9, 16, 2, 14},                      // s = 2, e > 4: rows 2 to fh - 1
      {3, 4, 16, 13, 2},                                          // s > 2, e = s + 1: two rows at the bottom
      {6, 7, 8, 6, 2},    {3, 5, 16, 12, 3},                      // s > 2, e = s + 2: three rows at the bottom
      {5, 7, 14, 11, 3},  {3, 6, 16, 8, 8},                       // s > 2, e > s + 2: the bottom half
      {3, 6, 14, 7, 7},   {3, 9, 8, 4, 4},   {20, 18, 16, 0, 0},  // e < s with e below the cell: not drawn
      {9, 8, 8, 0, 0},
  };
  for (const Case& c : cases) {
    const CursorRows rows = Display_CursorRows(c.start, c.stop, c.fontHeight);
    EXPECT_EQ(rows.count, c.count) << c.start << "," << c.stop << " fh " << c.fontHeight;
    if (c.count > 0) {
      EXPECT_EQ(rows.first, c.first) << c.start << "," << c.stop << " fh " << c.fontHeight;
    }
  }
}

class TextRenderTest : public RenderTest {
 protected:
  static ImageRecord& TextPage() { return *Image.DisplayImage.record; }
  static void SetCell(int32_t column, int32_t row, uint8_t code, uint8_t attribute) {
    ImageRecord& page = TextPage();
    const size_t at = (static_cast<size_t>(row) * page.width + column) * 2;
    page.pixels[at] = code;
    page.pixels[at + 1] = attribute;
  }
  // Window pixels of cell (column, row) that differ from the 8 x 16 reference glyph drawn in
  // fore on back.
  static int32_t CellMismatches(int32_t column, int32_t row, int32_t code, uint32_t fore, uint32_t back) {
    int32_t wrong = 0;
    for (int32_t r = 0; r < 16; ++r) {
      for (int32_t k = 0; k < 8; ++k) {
        const uint32_t expected = Reference_Pixel(Reference_Font().tall, 16, code, r, k) ? fore : back;
        wrong += WindowPixel(column * 8 + k, row * 16 + r) != expected ? 1 : 0;
      }
    }
    return wrong;
  }
  // Runs passes until FrameCount has the given value after the pass.
  static void RenderUntilFrame(uint32_t frame) {
    while (Display.FrameCount < frame) Display_Render();
  }
};

TEST_F(TextRenderTest, StartUpScreenIs640By400AndDrawsItsGlyphs) {
  ASSERT_EQ(Reference_Font().tall.size(), 4096u);
  SetCell(0, 0, 'A', 0x07);
  SetCell(79, 24, 219, 0x1E);  // full block, yellow on blue
  SetCell(10, 5, 3, 0x4F);     // heart, white on red
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 640);
  EXPECT_EQ(VideoMode.WindowSurface->h, 400);
  EXPECT_EQ(CellMismatches(0, 0, 'A', GREY, 0x000000), 0);
  EXPECT_EQ(CellMismatches(79, 24, 219, 0xFFFF55, 0x0000AA), 0);
  EXPECT_EQ(CellMismatches(10, 5, 3, 0xFFFFFF, 0xAA0000), 0);
  EXPECT_EQ(CellMismatches(1, 0, ' ', GREY, 0x000000), 0);
}

TEST_F(TextRenderTest, UnchangedScreenDrawsNoCellsButIsPresented) {
  Display_Render();
  ScribbleWindow(0x00123456);
  Display_Render();  // same phases: frame 2
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(CountWindowNot(0x00123456), 0);
  SetCell(3, 2, 'Z', 0x07);
  Display_Render();
  EXPECT_EQ(CellMismatches(3, 2, 'Z', GREY, 0x000000), 0);
  EXPECT_EQ(CountWindowNot(0x00123456), 8 * 16);  // that one cell only
}

TEST_F(TextRenderTest, PaletteChangeRedrawsEveryCell) {
  Display_Render();
  ScribbleWindow(0x00123456);
  TextPage().palette[0] = 0xFF000055;
  Display_Render();
  EXPECT_EQ(CountWindowNot(0x00123456), 640 * 400);
  EXPECT_EQ(WindowPixel(0, 0), 0x000055u);
}

TEST_F(TextRenderTest, BlinkingCellAlternatesEveryEightPasses) {
  SetCell(5, 5, 'A', 0x87);
  SetCell(6, 5, 'A', 0x07);
  // Passes 1 to 7 have text phase 0, 8 to 15 phase 1, 16 to 23 phase 0 again.
  struct Phase {
    uint32_t frame;
    bool shown;
  };
  const Phase phases[] = {{1, true}, {7, true}, {8, false}, {15, false}, {16, true}, {24, false}};
  for (const Phase& p : phases) {
    RenderUntilFrame(p.frame);
    if (p.shown) {
      EXPECT_EQ(CellMismatches(5, 5, 'A', GREY, 0x000000), 0) << p.frame;
    } else {
      EXPECT_EQ(CellMismatches(5, 5, ' ', GREY, 0x000000), 0) << p.frame;  // blank, colour 0
    }
    EXPECT_EQ(CellMismatches(6, 5, 'A', GREY, 0x000000), 0) << p.frame;
  }
}

TEST_F(TextRenderTest, CursorBlinksAtItsRows) {
  ImageRecord& page = TextPage();
  page.cursorVisible = 1;
  page.cursorColumn = 3;
  page.cursorRow = 2;
  SetCell(2, 1, ' ', 0x0E);
  // Shape 4, 4 in the 16-row font: row 14. Cursor phase is bit 2 of the pass count.
  RenderUntilFrame(3);
  EXPECT_EQ(CellMismatches(2, 1, ' ', 0xFFFF55, 0x000000), 0);
  RenderUntilFrame(4);
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(WindowPixel(16 + k, 16 + r), r == 14 ? 0xFFFF55u : 0u) << r << "," << k;
    }
  }
  RenderUntilFrame(8);
  EXPECT_EQ(CellMismatches(2, 1, ' ', 0xFFFF55, 0x000000), 0);
  // A tall shape: start 0, stop 7 fills all 16 rows.
  page.cursorStart = 0;
  page.cursorStop = 7;
  RenderUntilFrame(12);
  for (int32_t r = 0; r < 16; ++r) EXPECT_EQ(WindowPixel(16, 16 + r), 0xFFFF55u) << r;
}

TEST_F(TextRenderTest, MovedCursorLeavesNoTrace) {
  ImageRecord& page = TextPage();
  page.cursorVisible = 1;
  page.cursorColumn = 1;
  page.cursorRow = 1;
  RenderUntilFrame(4);
  EXPECT_EQ(WindowPixel(0, 14), GREY);
  page.cursorColumn = 2;
  RenderUntilFrame(5);  // same cursor phase: the old cell is redrawn without it
  EXPECT_EQ(WindowPixel(0, 14), 0u);
}

// Within one blink phase (passes 4 to 7 show the cursor) every change of the cursor shows on the
// very next pass. Rows from the cursor table: shape 4, 4 in the 16-row font is row 14; 0, 7 is
// rows 0 to 15.
TEST_F(TextRenderTest, CursorChangeShowsOnTheNextPassWithinOneBlinkPhase) {
  struct Look {
    uint8_t visible;
    int16_t column;  // 1-based, on row 1
    uint8_t start;
    uint8_t stop;
  };
  struct Case {
    const char* name;
    Look before;
    Look after;
    int32_t litCell;  // 0-based column of the cell that shows the cursor afterwards; -1: none
    int32_t firstRow;
    int32_t lastRow;
  };
  const Case cases[] = {
      {"moves", {1, 3, 4, 4}, {1, 6, 4, 4}, 5, 14, 14},
      {"appears", {0, 3, 4, 4}, {1, 3, 4, 4}, 2, 14, 14},
      {"goes", {1, 3, 4, 4}, {0, 3, 4, 4}, -1, 0, 0},
      {"changes shape", {1, 3, 4, 4}, {1, 3, 0, 7}, 2, 0, 15},
  };
  const auto show = [](const Look& look) {
    ImageRecord& page = TextPage();
    page.cursorVisible = look.visible;
    page.cursorColumn = look.column;
    page.cursorRow = 1;
    page.cursorStart = look.start;
    page.cursorStop = look.stop;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display_Reset();
    VideoMode_Reset();
    DisplayState_Reset();
    UseTestVideo();
    show(c.before);
    RenderUntilFrame(4);
    show(c.after);
    RenderUntilFrame(5);  // the same cursor phase
    for (int32_t cell = 0; cell < 8; ++cell) {
      for (int32_t r = 0; r < 16; ++r) {
        const bool lit = cell == c.litCell && r >= c.firstRow && r <= c.lastRow;
        EXPECT_EQ(WindowPixel(cell * 8 + 3, r), lit ? GREY : 0u) << "cell " << cell << " row " << r;
      }
    }
  }
}

TEST_F(TextRenderTest, LocatedLineAdvanceShowsTheCursorOnTheNextRow) {
  struct Case {
    int16_t column;
    int16_t row;
    uint8_t pendingWrap;
    int32_t shownColumn;  // 0-based
    int32_t shownRow;
  };
  const Case cases[] = {
      {80, 3, TEXT_WRAP_PENDING_LOCATED, 0, 3},
      {80, 3, TEXT_WRAP_PENDING, 79, 2},
      {80, 25, TEXT_WRAP_PENDING_LOCATED, 79, 24},  // the last row: it stays
      {5, 7, TEXT_WRAP_NONE, 4, 6},
  };
  for (const Case& c : cases) {
    ImageRecord& page = TextPage();
    page.cursorColumn = c.column;
    page.cursorRow = c.row;
    page.pendingWrap = c.pendingWrap;
    Display_Render();
    EXPECT_EQ(Display.savedCursor.column, c.shownColumn) << c.column << "," << c.row;
    EXPECT_EQ(Display.savedCursor.row, c.shownRow) << c.column << "," << c.row;
  }
}

TEST_F(TextRenderTest, DoubleWidthFontShowsEachColumnTwice) {
  ImageRecord& page = TextPage();
  Image_SetFont(17, &page);
  page.width = 40;
  page.cursorColumn = 1;
  DisplayState.FrameValid.store(0);
  SetCell(0, 0, 'W', 0x07);
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 640);
  EXPECT_EQ(VideoMode.WindowSurface->h, 400);
  int32_t wrong = 0;
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t k = 0; k < 16; ++k) {
      const uint32_t expected = Reference_Pixel(Reference_Font().tall, 16, 'W', r, k / 2) ? GREY : 0u;
      wrong += WindowPixel(k, r) != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A 40 x 25 page in the 8 x 8 font is 320 x 200 pixels: in full screen it is shown doubled,
// 640 x 400, centred in the nearest mode that holds that (640 x 480: 40 rows above and below).
TEST_F(TextRenderTest, SmallTextPageInFullScreenIsDoubledAndCentred) {
  VideoMode.FullScreenModes = {{1024, 768}, {640, 480}};
  ImageRecord& page = TextPage();
  Image_SetFont(8, &page);
  page.width = 40;
  page.height = 25;
  SetCell(0, 0, 'A', 0x07);
  SetCell(39, 24, 219, 0x0E);  // full block, yellow
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  ASSERT_EQ(VideoMode.WindowSurface->w, 640);
  ASSERT_EQ(VideoMode.WindowSurface->h, 480);
  int32_t wrong = 0;
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t k = 0; k < 8; ++k) {
      const uint32_t expected = Reference_Pixel(Reference_Font().small, 8, 'A', r, k) ? GREY : 0u;
      for (int32_t d = 0; d < 4; ++d) wrong += WindowPixel(2 * k + d % 2, 40 + 2 * r + d / 2) != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  int32_t notYellow = 0;
  for (int32_t y = 424; y < 440; ++y) {
    for (int32_t x = 624; x < 640; ++x) notYellow += WindowPixel(x, y) != 0xFFFF55u ? 1 : 0;
  }
  EXPECT_EQ(notYellow, 0);
  EXPECT_EQ(WindowPixel(639, 39), 0u);
  EXPECT_EQ(WindowPixel(639, 440), 0u);
}

TEST_F(TextRenderTest, EightRowFontUsesTheSmallGlyphs) {
  ImageRecord& page = TextPage();
  Image_SetFont(8, &page);
  page.height = 25;
  DisplayState.FrameValid.store(0);
  SetCell(0, 0, 'g', 0x07);
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->h, 200);
  int32_t wrong = 0;
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t k = 0; k < 8; ++k) {
      const uint32_t expected = Reference_Pixel(Reference_Font().small, 8, 'g', r, k) ? GREY : 0u;
      wrong += WindowPixel(k, r) != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
