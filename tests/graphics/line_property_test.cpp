// SPDX-License-Identifier: GPL-2.0-or-later
// Random segments, styles and view ports against independent descriptions of what LINE may
// and must draw.
#include <cmath>
#include <cstring>
#include <random>

#include "runtime/graphics/line.h"
#include "runtime/screen/image.h"
#include "tests/support/screen_fixture.h"

namespace {

// Draws thousands of random lines and boxes with Graphics_Line on a guarded page and checks the
// result against rules worked out separately here. One test limits where ink may land: inside the
// view port and, for plain lines, close to the segment between the rounded end points. The other
// demands the exact pixels of horizontal and vertical lines, dash pattern included. Both take
// their numbers from the fixture's seeded generator, and each round calls Apply before drawing, so
// that the page is blank and carries that round's view port.
constexpr int32_t PAGE_WIDTH = 200;
constexpr int32_t PAGE_HEIGHT = 120;
// Must not be 0, because Apply clears the page to 0 and the scans tell drawn pixels from blank
// ones by value.
constexpr uint8_t INK = 0x5C;
// Clipped end points are rounded to whole pixels and the minor axis once more; the single
// accumulator adds a little on long segments.
constexpr double DISTANCE_LIMIT = 1.0 + 1.0 / 32;

// The bounds are inclusive, so left equal to right and top equal to bottom is a view port of one
// pixel.
struct ViewPort {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The logical-to-physical rounding done independently: nearest, ties to even, and the
// processor's indefinite value outside the 32-bit range.
int64_t physical(float value) {
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; widening to double first loses
  // nothing.
  const double rounded = std::nearbyint(static_cast<double>(value));
  // Written as a negated range test so that NaN fails it too. A value too large on the positive
  // side also gives INT32_MIN: 3e9 ends up far to the left, not the right.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return INT32_MIN;
  return static_cast<int64_t>(rounded);
}

// Projects the point on to the line and clamps the position t to 0..1, so beyond an end the
// distance is to that end. For (5, 3) and the segment (0, 0) to (4, 0), t = 20 / 16 is cut to 1
// and the distance is hypot(1, 3).
double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  // This is the squared length. It is 0 when both ends fall on one pixel, and t then stays 0 to
  // avoid dividing by zero.
  const double length = dx * dx + dy * dy;
  double t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

class LinePropertyTest : public ScreenTest {
 protected:
  // The fixed seed makes a failing round repeatable with the same standard library; the fixture is
  // built anew for each test, so neither test depends on the other's draws.
  std::mt19937 random_{20240601};

  int32_t Between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }

  // Near the page, far outside it, or beyond the 16-bit and even the 32-bit range.
  float Coordinate(int32_t size) {
    switch (Between(0, 5)) {
      case 0:
        return static_cast<float>(Between(-size, 2 * size));
      case 1:
        // Exact halves exercise the ties-to-even rounding.
        return static_cast<float>(Between(-size, 2 * size)) + 0.5f;
      case 2:
        return std::uniform_real_distribution<float>(-size, 2.0f * size)(random_);
      case 3:
        return static_cast<float>(Between(-100000, 100000));
      case 4:
        return std::uniform_real_distribution<float>(-1.0e7f, 1.0e7f)(random_);
      default:
        // The smallest magnitude, 2.2e9, is already past 2^31 = 2147483648, so with either sign
        // physical gives INT32_MIN.
        return (Between(0, 1) ? 1.0f : -1.0f) * std::uniform_real_distribution<float>(2.2e9f, 1.0e12f)(random_);
    }
  }

  ViewPort RandomViewPort() {
    if (Between(0, 4) == 0) return {0, 0, PAGE_WIDTH - 1, PAGE_HEIGHT - 1};
    const int32_t left = Between(0, PAGE_WIDTH - 1);
    const int32_t top = Between(0, PAGE_HEIGHT - 1);
    // Drawing the far edges from left and top upwards keeps the view port from being empty.
    return {left, top, Between(left, PAGE_WIDTH - 1), Between(top, PAGE_HEIGHT - 1)};
  }

  static void Apply(ImageRecord& page, const ViewPort& view) {
    page.viewLeft = view.left;
    page.viewTop = view.top;
    page.viewRight = view.right;
    page.viewBottom = view.bottom;
    std::memset(page.pixels, 0, PAGE_WIDTH * PAGE_HEIGHT);
  }

  static bool Inside(const ViewPort& view, int64_t x, int64_t y) {
    return x >= view.left && x <= view.right && y >= view.top && y <= view.bottom;
  }
};

TEST_F(LinePropertyTest, NothingOutsideTheViewPortAndEveryPixelNearTheSegment) {
  GuardedPage guarded(PAGE_WIDTH, PAGE_HEIGHT, 13);
  ImageRecord& page = guarded.record();
  for (int32_t round = 0; round < 4000; ++round) {
    const ViewPort view = RandomViewPort();
    Apply(page, view);
    const float x1 = Coordinate(PAGE_WIDTH);
    // Reusing x1 makes special cases common: a start on the diagonal here, and a vertical line
    // when x2 takes it below.
    const float y1 = Between(0, 3) == 0 ? x1 : Coordinate(PAGE_HEIGHT);
    const float x2 = Between(0, 5) == 0 ? x1 : Coordinate(PAGE_WIDTH);
    const float y2 = Coordinate(PAGE_HEIGHT);
    const int32_t boxType = Between(0, 5) < 4 ? LINE_BOX_NONE : Between(1, 2);
    const int32_t style = Between(0, 2) == 0 ? LINE_STYLE_SOLID : Between(0, 0xFFFF);
    Graphics_Line(x1, y1, x2, y2, INK, boxType, style, LINE_HAS_FIRST | LINE_HAS_COLOR | LINE_HAS_STYLE);
    ASSERT_TRUE(guarded.GuardsIntact()) << round;
    const double ax = static_cast<double>(physical(x1));
    const double ay = static_cast<double>(physical(y1));
    const double bx = static_cast<double>(physical(x2));
    const double by = static_cast<double>(physical(y2));
    for (int32_t y = 0; y < PAGE_HEIGHT; ++y) {
      for (int32_t x = 0; x < PAGE_WIDTH; ++x) {
        const uint8_t value = page.pixels[x + y * PAGE_WIDTH];
        // A blank pixel proves nothing here, since the style or the view port may have suppressed
        // it; only drawn pixels are judged.
        if (value == 0) continue;
        ASSERT_EQ(value, INK);
        ASSERT_TRUE(Inside(view, x, y)) << "round " << round << " pixel " << x << "," << y;
        // The sides of a box do not follow the segment between its corners, so boxes are held only
        // to the colour and the view port.
        if (boxType == LINE_BOX_NONE) {
          ASSERT_LE(distance_to_segment(x, y, ax, ay, bx, by), DISTANCE_LIMIT)
              << "round " << round << " pixel " << x << "," << y << " segment " << x1 << "," << y1 << " - " << x2 << ","
              << y2;
        }
      }
    }
  }
}

TEST_F(LinePropertyTest, ClippedAxisLinesDrawWhatTheUnclippedLineDrawsInside) {
  GuardedPage guarded(PAGE_WIDTH, PAGE_HEIGHT, 13);
  ImageRecord& page = guarded.record();
  for (int32_t round = 0; round < 3000; ++round) {
    const ViewPort view = RandomViewPort();
    Apply(page, view);
    const bool horizontal = Between(0, 1) == 0;
    // Whole numbers up to 2^24 are exact singles, so the ends are known pixels.
    const int32_t reach = Between(0, 1) ? 400 : 16000000;
    const int32_t start = Between(-reach, reach);
    const int32_t end = Between(-reach, reach);
    // Reaches a little past both edges, so some lines miss the page completely and must leave it
    // blank.
    const int32_t across = horizontal ? Between(-5, PAGE_HEIGHT + 5) : Between(-5, PAGE_WIDTH + 5);
    const int32_t style = Between(0, 0xFFFF);
    if (horizontal) {
      Graphics_Line(static_cast<float>(start), static_cast<float>(across), static_cast<float>(end),
                    static_cast<float>(across), INK, LINE_BOX_NONE, style,
                    LINE_HAS_FIRST | LINE_HAS_COLOR | LINE_HAS_STYLE);
    } else {
      Graphics_Line(static_cast<float>(across), static_cast<float>(start), static_cast<float>(across),
                    static_cast<float>(end), INK, LINE_BOX_NONE, style,
                    LINE_HAS_FIRST | LINE_HAS_COLOR | LINE_HAS_STYLE);
    }
    ASSERT_TRUE(guarded.GuardsIntact());
    const int32_t low = start < end ? start : end;
    const int32_t high = start < end ? end : start;
    for (int32_t y = 0; y < PAGE_HEIGHT; ++y) {
      for (int32_t x = 0; x < PAGE_WIDTH; ++x) {
        const int32_t along = horizontal ? x : y;
        const int32_t other = horizontal ? y : x;
        // Pixel k of the unclipped line (k = 0 at the start) takes style bit 15 - k mod 16.
        bool expected = false;
        if (other == across && along >= low && along <= high && Inside(view, x, y)) {
          // k counts from the start in the direction of drawing, including pixels that were
          // clipped away. With start -10, pixel 0 has k = 10 and takes bit 5; with start 10 and
          // end -5, pixel 3 has k = 7 and takes bit 8.
          const int64_t k = along > start ? static_cast<int64_t>(along) - start : static_cast<int64_t>(start) - along;
          expected = ((style >> (15 - k % 16)) & 1) != 0;
        }
        // Compares in both directions: a missing pixel fails as well as an extra one.
        ASSERT_EQ(page.pixels[x + y * PAGE_WIDTH] == INK, expected)
            << "round " << round << (horizontal ? " horizontal " : " vertical ") << start << " to " << end << " at "
            << across << " style " << style << " pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
