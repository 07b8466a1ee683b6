// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/graphics/line.h"

#include <cstring>
#include <vector>

#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "runtime/screen/screen.h"
#include "tests/support/screen_fixture.h"

namespace {

// Checks Graphics_Line, its clipping and the related pixel routines against small cases worked out
// by hand. The fixture calls ScreenNine before each test, the test draws on the current write
// image, and ExpectDrawn reads the whole page back through DrawnPixels, so a stray pixel fails
// like a missing one. Pixels, last point, colour, view port and mapping live in that image and
// carry over between calls, which is why several tests clear the pixels between drawings. The
// clipping table works on bare coordinates and needs no screen.
struct Point {
  int32_t x;
  int32_t y;
};

class LineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ScreenNine();
  }

  // Every pixel of the page that is not 0, in row order.
  std::vector<Point> DrawnPixels() const {
    std::vector<Point> drawn;
    const ImageRecord& page = *Image.WriteImage.record;
    for (int32_t y = 0; y < page.height; ++y) {
      for (int32_t x = 0; x < page.width; ++x) {
        // A pixel drawn in colour 0 looks the same as background, so tests that use this must draw
        // in another colour.
        if (PixelAt(x, y) != 0) drawn.push_back({x, y});
      }
    }
    return drawn;
  }

  // Sorts its own copy into the row order of DrawnPixels, so callers may list points in any order.
  // A point listed twice makes the counts differ, because a drawn pixel is found once.
  void ExpectDrawn(std::vector<Point> expected, uint8_t value) const {
    std::sort(expected.begin(), expected.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    const std::vector<Point> drawn = DrawnPixels();
    // Stops here on a mismatch, since the loop would otherwise index past the end of the shorter
    // expected list.
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].x, expected[i].x) << i;
      EXPECT_EQ(drawn[i].y, expected[i].y) << i;
      EXPECT_EQ(PixelAt(drawn[i].x, drawn[i].y), value) << i;
    }
  }
};

// Only the first point is flagged as given, so the zero colour and zero style are ignored: the
// line is solid and takes the page's foreground, 15 unless a test changes it.
void line(float x1, float y1, float x2, float y2) { Graphics_Line(x1, y1, x2, y2, 0, 0, 0, LINE_HAS_FIRST); }

// The style is flagged as given but the colour is not, so the foreground still applies.
void styled(float x1, float y1, float x2, float y2, int32_t style) {
  Graphics_Line(x1, y1, x2, y2, 0, 0, style, LINE_HAS_FIRST | LINE_HAS_STYLE);
}

TEST_F(LineTest, OnePointLineWritesOneByteOfTheForeground) {
  Color_Set(7, 0, 0, COLOR_HAS_FORE);
  line(10, 20, 10, 20);
  EXPECT_EQ(TakeError(), 0u);
  // One byte a pixel and 640 to a row puts the point at offset 10 + 20 * 640 = 12810.
  EXPECT_EQ(Image.WriteImage.record->pixels[10 + 20 * 640], 7);
  ExpectDrawn({{10, 20}}, 7);
  EXPECT_EQ(Image.WriteImage.record->drawColor, 7u);
  EXPECT_EQ(Image.WriteImage.record->lastX, 10.0f);
  EXPECT_EQ(Image.WriteImage.record->lastY, 20.0f);
  // The renderer's SCREEN 9 palette shows it as light grey.
  EXPECT_EQ(Image.WriteImage.record->palette[7], 0xFFAAAAAAu);
}

TEST_F(LineTest, BottomRowIsDrawnAndPointsBelowAreNotButMoveTheCursor) {
  line(100, 349, 100, 349);
  ExpectDrawn({{100, 349}}, 15);
  const float below[] = {350, 399};
  for (float y : below) {
    // Row 349 is the last of the page. The cursor must take the point as given, not a clipped one,
    // because later relative points start from it.
    line(100, y, 100, y);
    EXPECT_EQ(TakeError(), 0u);
    EXPECT_EQ(Image.WriteImage.record->lastX, 100.0f);
    EXPECT_EQ(Image.WriteImage.record->lastY, y);
  }
  // The page was not cleared since the first line, so this shows that the later calls neither
  // added nor removed a pixel.
  ExpectDrawn({{100, 349}}, 15);
}

TEST_F(LineTest, StyleTopBitBelongsToTheFirstPixel) {
  styled(0, 0, 15, 0, 0x8000);
  ExpectDrawn({{0, 0}}, 15);
  std::memset(Image.WriteImage.record->pixels, 0, 640 * 350);
  // 0xAAAA is 1010 repeated, which turns on the even pixels counted from the start.
  styled(0, 0, 15, 0, 0xAAAA);
  ExpectDrawn({{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}, {12, 0}, {14, 0}}, 15);
  // A style without its top bit leaves a single point undrawn.
  std::memset(Image.WriteImage.record->pixels, 0, 640 * 350);
  styled(3, 3, 3, 3, 0x7FFF);
  EXPECT_TRUE(DrawnPixels().empty());
}

TEST_F(LineTest, ClippedStartKeepsTheDashPattern) {
  int32_t x1 = -10;
  int32_t y1 = 5;
  int32_t x2 = 5;
  int32_t y2 = 5;
  // Starts at a value that is no valid count, so a skip left unwritten would show.
  int32_t skip = -1;
  ASSERT_EQ(Graphics_ClipLine(&x1, &y1, &x2, &y2, 0, 0, 639, 349, &skip), 1);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 5);
  EXPECT_EQ(skip, 10);
  // In 0xF0F0 pixels 0 to 3 and 8 to 11 of the line are on. With 10 pixels skipped, x = 0 is pixel
  // 10 and x = 1 is pixel 11; x = 2 to 5 fall on the off bits.
  styled(-10, 5, 5, 5, 0xF0F0);
  // Unclipped, pixels -10..-7 and -2..1 are on; of those only 0 and 1 lie in the page.
  ExpectDrawn({{0, 5}, {1, 5}}, 15);
}

TEST_F(LineTest, HalfwayCoordinatesRoundToEven) {
  line(2.5f, 3.5f, 2.5f, 3.5f);
  ExpectDrawn({{2, 4}}, 15);
}

TEST_F(LineTest, MinorAxisRoundsHalfAwayFromZero) {
  // The ideal y at x = 0 to 3 is 0, 1/3, 2/3 and 1, which rounds to 0, 0, 1 and 1. The steep line
  // below swaps the roles of x and y.
  line(0, 0, 3, 1);
  ExpectDrawn({{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 15);
  std::memset(Image.WriteImage.record->pixels, 0, 640 * 350);
  line(0, 0, 1, 3);
  ExpectDrawn({{0, 0}, {0, 1}, {1, 2}, {1, 3}}, 15);
  // Drawn backwards the same pixels appear for this segment.
  std::memset(Image.WriteImage.record->pixels, 0, 640 * 350);
  line(3, 1, 0, 0);
  ExpectDrawn({{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 15);
}

TEST_F(LineTest, StepPointsAreRelativeToTheCursor) {
  Image.WriteImage.record->lastX = 100;
  Image.WriteImage.record->lastY = 100;
  // The first point is relative to the cursor, 100 + 5 = 105, and the second to the first point,
  // not to the old cursor: x = 105 + 10 = 115 and y = 105 + 0.
  Graphics_Line(5, 5, 10, 0, 0, 0, 0, LINE_HAS_FIRST | LINE_STEP_FIRST | LINE_STEP_SECOND);
  std::vector<Point> expected;
  for (int32_t x = 105; x <= 115; ++x) expected.push_back({x, 105});
  ExpectDrawn(expected, 15);
  EXPECT_EQ(Image.WriteImage.record->lastX, 115.0f);
  EXPECT_EQ(Image.WriteImage.record->lastY, 105.0f);
}

TEST_F(LineTest, WithoutAFirstPointTheLineStartsAtTheCursor) {
  // The page starts with the cursor at its centre (320, 175).
  Graphics_Line(0, 0, 322, 175, 0, 0, 0, 0);
  ExpectDrawn({{320, 175}, {321, 175}, {322, 175}}, 15);
  EXPECT_EQ(Image.WriteImage.record->lastX, 322.0f);
}

TEST_F(LineTest, BoxOutlineAndFilledBox) {
  Graphics_Line(0, 0, 9, 9, 4, LINE_BOX_OUTLINE, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  std::vector<Point> outline;
  for (int32_t y = 0; y <= 9; ++y) {
    for (int32_t x = 0; x <= 9; ++x) {
      // Takes each corner once, giving 36 points; building the four sides separately would list
      // corners twice and upset the count.
      if (x == 0 || x == 9 || y == 0 || y == 9) outline.push_back({x, y});
    }
  }
  ExpectDrawn(outline, 4);
  EXPECT_EQ(Image.WriteImage.record->drawColor, 4u);
  std::memset(Image.WriteImage.record->pixels, 0, 640 * 350);
  // The corners come in reverse order and the style has a single bit set, yet the result must be
  // the full 100 pixels: a filled box ignores both.
  Graphics_Line(9, 9, 0, 0, 4, LINE_BOX_FILLED, 0x8000, LINE_HAS_FIRST | LINE_HAS_COLOR | LINE_HAS_STYLE);
  std::vector<Point> filled;
  for (int32_t y = 0; y <= 9; ++y) {
    for (int32_t x = 0; x <= 9; ++x) filled.push_back({x, y});
  }
  ExpectDrawn(filled, 4);
}

TEST_F(LineTest, BoxSidesEachStartTheStyleAfresh) {
  // Each side is four pixels long. If the pattern ran on around the box, its one set bit would
  // come back only after 16 pixels and just (0, 0) would appear.
  Graphics_Line(0, 0, 3, 3, 1, LINE_BOX_OUTLINE, 0x8000, LINE_HAS_FIRST | LINE_HAS_COLOR | LINE_HAS_STYLE);
  // Each side draws only its first pixel: the four corners, in the sides' order.
  ExpectDrawn({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 1);
}

TEST_F(LineTest, FilledBoxIsClampedToTheViewPort) {
  ImageRecord& page = *Image.WriteImage.record;
  page.viewLeft = 10;
  page.viewTop = 10;
  page.viewRight = 12;
  page.viewBottom = 11;
  Graphics_Line(-1000, -5, 5000, 5000, 2, LINE_BOX_FILLED, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  ExpectDrawn({{10, 10}, {11, 10}, {12, 10}, {10, 11}, {11, 11}, {12, 11}}, 2);
  std::memset(page.pixels, 0, 640 * 350);
  // This box lies wholly above and to the left of the view port. Clamping its corners alone would
  // collapse it on to pixel (10, 10), so it has to be rejected instead.
  Graphics_Line(0, 0, 9, 9, 2, LINE_BOX_FILLED, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  EXPECT_TRUE(DrawnPixels().empty());
}

TEST_F(LineTest, ColourIsMaskedToThePageDepth) {
  // The page keeps four bits a pixel, so 0x17 is drawn as 7, while drawColor remembers the value
  // as it was given.
  Graphics_Line(1, 1, 1, 1, 0x17, 0, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  ExpectDrawn({{1, 1}}, 7);
  EXPECT_EQ(Image.WriteImage.record->drawColor, 0x17u);
}

TEST_F(LineTest, UnknownBoxTypeDrawsNothingButMovesTheCursor) {
  Image.WriteImage.record->drawColor = 9;
  // The box type is the first 3 and the colour the second. The colour is not stored, so drawColor
  // stays 9, but the cursor still moves to the second point.
  Graphics_Line(1, 1, 5, 5, 3, 3, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
  EXPECT_TRUE(DrawnPixels().empty());
  EXPECT_EQ(Image.WriteImage.record->drawColor, 9u);
  EXPECT_EQ(Image.WriteImage.record->lastX, 5.0f);
}

TEST_F(LineTest, LineOnATextPageIsAnError) {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  // Read after the mode change, because the text page that is now current has its own last point.
  const float lastX = Image.WriteImage.record->lastX;
  line(1, 1, 2, 2);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  EXPECT_EQ(Image.WriteImage.record->lastX, lastX);
  // A text cell is two bytes with the character first, so the even offsets must still hold spaces.
  for (int32_t i = 0; i < 80 * 25; ++i) ASSERT_EQ(Image.WriteImage.record->pixels[2 * i], 32);
}

TEST_F(LineTest, NothingHappensWhileAnErrorIsPending) {
  Error_Raise(ERROR_OVERFLOW);
  line(1, 1, 1, 1);
  EXPECT_TRUE(DrawnPixels().empty());
  EXPECT_EQ(Image.WriteImage.record->lastX, 320.0f);
  // The earlier error must survive: the ignored call neither clears nor replaces it.
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_OVERFLOW));
}

TEST_F(LineTest, MappingModesMoveThePoint) {
  ImageRecord& page = *Image.WriteImage.record;
  page.mapping = MAPPING_OFFSET;
  page.viewOriginX = 100;
  page.viewOriginY = 50;
  line(1, 2, 1, 2);
  ExpectDrawn({{101, 52}}, 15);
  std::memset(page.pixels, 0, 640 * 350);
  // The view origin set above still applies after the window's scale and shift. The negative y
  // scale makes y grow upwards.
  page.mapping = MAPPING_WINDOW;
  page.windowScaleX = 2.0f;
  page.windowScaleY = -1.0f;
  page.windowShiftX = 0.5f;
  page.windowShiftY = 100.0f;
  // x: 0.5 + 2 * 1.5 = 3.5 -> 4 (ties to even) + 100; y: 100 - 10 = 90 + 50.
  line(1.5f, 10, 1.5f, 10);
  ExpectDrawn({{104, 140}}, 15);
}

TEST_F(LineTest, FarPointsAreClippedWithoutWrapping) {
  // Beyond the 32-bit range the conversion gives its "indefinite" value, far to the left.
  line(3.0e9f, 3.0e9f, 3.0e9f, 3.0e9f);
  // Both ends are far outside, yet the whole of row 100 must be filled, and the point drawn just
  // before must add nothing to it.
  line(-1.0e7f, 100, 1.0e7f, 100);
  std::vector<Point> row;
  for (int32_t x = 0; x < 640; ++x) row.push_back({x, 100});
  ExpectDrawn(row, 15);
}

// One clipping case. visible is the expected return value; when it is 0, the clipped points and
// skip are not compared. skip counts the pixels dropped before the new start, which keeps the dash
// pattern in step.
struct ClipCase {
  const char* name;
  Point from;
  Point to;
  int32_t visible;
  Point clippedFrom;
  Point clippedTo;
  int32_t skip;
};

// The limits are 0, 0 to 639, 349. In "steep from above" 30 of 100 rows are cut, so x moves 30 *
// 10 / 100 = 3. "misses the corner" has no side that both ends lie beyond, but at x = 0 the line
// is already at y = -5.
constexpr ClipCase CLIP_CASES[] = {
    {"inside point", {5, 5}, {5, 5}, 1, {5, 5}, {5, 5}, 0},
    {"outside point", {-1, 5}, {-1, 5}, 0, {}, {}, 0},
    {"both left", {-5, 0}, {-1, 300}, 0, {}, {}, 0},
    {"both below", {0, 350}, {600, 999}, 0, {}, {}, 0},
    {"from the right", {700, 100}, {600, 100}, 1, {639, 100}, {600, 100}, 61},
    {"from above", {100, -50}, {100, 50}, 1, {100, 0}, {100, 50}, 50},
    {"from below", {100, 400}, {100, 300}, 1, {100, 349}, {100, 300}, 51},
    {"end outside", {5, 5}, {1000, 5}, 1, {5, 5}, {639, 5}, 0},
    {"diagonal through the corner", {-10, -10}, {10, 10}, 1, {0, 0}, {10, 10}, 10},
    {"both ends outside", {-100, 50}, {740, 50}, 1, {0, 50}, {639, 50}, 100},
    {"misses the corner", {-10, 5}, {5, -10}, 0, {}, {}, 0},
    {"steep from above", {0, -30}, {10, 70}, 1, {3, 0}, {10, 70}, 30},
};

TEST(ClipLine, Cases) {
  for (const ClipCase& c : CLIP_CASES) {
    SCOPED_TRACE(c.name);
    // Working copies, because Graphics_ClipLine changes the points in place.
    Point a = c.from;
    Point b = c.to;
    int32_t skip = -1;
    const int32_t visible = Graphics_ClipLine(&a.x, &a.y, &b.x, &b.y, 0, 0, 639, 349, &skip);
    EXPECT_EQ(visible, c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(a.x, c.clippedFrom.x);
    EXPECT_EQ(a.y, c.clippedFrom.y);
    EXPECT_EQ(b.x, c.clippedTo.x);
    EXPECT_EQ(b.y, c.clippedTo.y);
    EXPECT_EQ(skip, c.skip);
  }
}

TEST_F(LineTest, PlainLineDrawsEveryPixelInPhysicalCoordinates) {
  Image.WriteImage.record->mapping = MAPPING_OFFSET;
  Image.WriteImage.record->viewOriginX = 300;
  // The origin of 300 must have no effect: x runs from -3 to 2 as it stands, and the part left of
  // the page is clipped.
  Graphics_PlainLine(-3, 2, 2, 2, 5);
  ExpectDrawn({{0, 2}, {1, 2}, {2, 2}}, 5);
}

TEST_F(LineTest, PutPixelClippedIgnoresPositionsOutsideTheViewPort) {
  ImageRecord& page = *Image.WriteImage.record;
  page.viewLeft = 5;
  page.viewRight = 6;
  // The first four positions each miss by one pixel: left, right, above and below. Only the last
  // is inside.
  Image_PutPixelClipped(4, 0, 3);
  Image_PutPixelClipped(7, 0, 3);
  Image_PutPixelClipped(5, -1, 3);
  Image_PutPixelClipped(6, 350, 3);
  Image_PutPixelClipped(6, 349, 3);
  ExpectDrawn({{6, 349}}, 3);
}

}  // namespace
