// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/graphics/line.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/common/number.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"

namespace {

// Adds a view-port origin in the 32-bit arithmetic of the machine, without overflow traps.
inline int32_t add_origin(int32_t value, int32_t origin) {
  // Unsigned addition wraps where signed addition would be undefined: 2147483647 + 1 becomes
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(origin));
}

// Turns program coordinates into pixels. With a window, the point is scaled and shifted first and
// rounded before the whole-pixel view origin is added; without any mapping, it is only rounded.
inline void map_point(const ImageRecord& image, float x, float y, int32_t* px, int32_t* py) {
  if (image.mapping == MAPPING_NONE) {
    *px = Number_RoundToLong(x);
    *py = Number_RoundToLong(y);
  } else if (image.mapping == MAPPING_WINDOW) {
    *px = add_origin(Number_RoundToLong(image.windowShiftX + image.windowScaleX * x), image.viewOriginX);
    *py = add_origin(Number_RoundToLong(image.windowShiftY + image.windowScaleY * y), image.viewOriginY);
  } else {
    *px = add_origin(Number_RoundToLong(x), image.viewOriginX);
    *py = add_origin(Number_RoundToLong(y), image.viewOriginY);
  }
}

// All four edges belong to the rectangle, so a pixel on right or bottom counts as inside.
inline bool inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

// Numerator over |divisor|; a zero divisor gives an infinity of the numerator's sign.
inline double slope_over(double numerator, double divisor) {
  // The infinity serves only as a direction sign in move_onto_edge: when one difference is zero,
  // the other slope is 0, and it is that 0 which gets multiplied.
  if (divisor == 0.0) {
    return numerator < 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return numerator / std::fabs(divisor);
}

inline int32_t round_to_edge(double value) { return Number_RoundToLong(static_cast<float>(value)); }

// Moves (x, y) onto the edge where the segment towards (otherX, otherY) enters the
// rectangle; false when it does not enter.
bool move_onto_edge(int32_t* x, int32_t* y, int32_t otherX, int32_t otherY, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
  const double x1 = *x;
  const double y1 = *y;
  const double dx = static_cast<double>(otherX) - x1;
  const double dy = static_cast<double>(otherY) - y1;
  // Each slope is the change along one axis per unit of distance along the other. Dividing by the
  // absolute value keeps the sign of the numerator, so the sign tells which way the segment runs.
  const double mx = slope_over(dx, dy);
  const double my = slope_over(dy, dx);
  // An edge is tried only when the point lies beyond it and the segment heads back towards it. The
  // crossing must also fall within the edge's own length.
  if (x1 > right && mx < 0.0) {
    const double edgeY = y1 + my * (x1 - right);
    if (edgeY >= top && edgeY <= bottom) {
      *x = right;
      *y = round_to_edge(edgeY);
      return true;
    }
  }
  // For a rectangle from 0 to 100, (-10, 0) towards (30, 20) has my = 0.5, so edgeY = 0 + 0.5 * 10
  // = 5 and the point becomes (0, 5).
  if (x1 < left && mx > 0.0) {
    const double edgeY = y1 + my * (left - x1);
    if (edgeY >= top && edgeY <= bottom) {
      *x = left;
      *y = round_to_edge(edgeY);
      return true;
    }
  }
  // A point off a corner can miss the side edge and still enter here. With the same rectangle,
  // (-10, -20) towards (20, 10) meets x = 0 at y = -10, outside, but meets y = 0 at x = 10.
  if (y1 < top && my > 0.0) {
    const double edgeX = x1 + mx * (top - y1);
    if (edgeX >= left && edgeX <= right) {
      *x = round_to_edge(edgeX);
      *y = top;
      return true;
    }
  }
  if (y1 > bottom && my < 0.0) {
    const double edgeX = x1 + mx * (y1 - bottom);
    if (edgeX >= left && edgeX <= right) {
      *x = round_to_edge(edgeX);
      *y = bottom;
      return true;
    }
  }
  return false;
}

// Half away from zero, as the stepping rounds its accumulator.
inline int32_t round_half_away(float value) {
  // The cast drops the fraction, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
  // -3.
  return static_cast<int32_t>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

// Steps along a clipped segment; with Styled, a pixel is drawn when bit 0 of the pattern,
// rotated left once per pixel, is set.
template <bool Styled>
void step_segment(ImageRecord* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color,
                  uint32_t pattern) {
  const int32_t dx = x1 > x2 ? x1 - x2 : x2 - x1;
  const int32_t dy = y1 > y2 ? y1 - y2 : y2 - y1;
  // The longer axis advances one pixel per step, which leaves no gaps. Equal lengths go to the
  // second loop, so dx is above zero here and can be divided by.
  if (dy < dx) {
    float f = static_cast<float>(y1);
    const float slope = static_cast<float>(y2 - y1) / static_cast<float>(dx);
    const int32_t step = x2 < x1 ? -1 : 1;
    // The loop draws dx + 1 pixels, both ends included. From (0, 0) to (4, 2) the slope is 0.5 and
    // the rows are 0, 1, 1, 2, 2.
    for (int32_t i = 0; i <= dx; ++i) {
      const int32_t y = round_half_away(f);
      if constexpr (Styled) {
        // Rotating before the test means the first pixel takes the pattern's top bit, not its
        // lowest.
        pattern = std::rotl(pattern, 1);
        if (pattern & 1) Image_PutPixelOn(image, x1, y, color);
      } else {
        Image_PutPixelOn(image, x1, y, color);
      }
      x1 += step;
      f += slope;
    }
    return;
  }
  float f = static_cast<float>(x1);
  float slope = 0.0f;
  int32_t step = 1;
  // Since dy is not below dx here, dy == 0 means a single pixel; slope stays 0 and the division is
  // skipped.
  if (dy != 0) {
    slope = static_cast<float>(x2 - x1) / static_cast<float>(dy);
    step = y2 < y1 ? -1 : 1;
  }
  for (int32_t i = 0; i <= dy; ++i) {
    const int32_t x = round_half_away(f);
    if constexpr (Styled) {
      pattern = std::rotl(pattern, 1);
      if (pattern & 1) Image_PutPixelOn(image, x, y1, color);
    } else {
      Image_PutPixelOn(image, x, y1, color);
    }
    y1 += step;
    f += slope;
  }
}

// Repeating the 16 style bits in both halves makes a 32-bit rotation behave like a 16-bit one:
// 0xFF00 becomes 0xFF00FF00.
inline uint32_t style_pattern(int32_t style) {
  const uint32_t bits = static_cast<uint32_t>(style) & 0xFFFF;
  return bits << 16 | bits;
}

// A segment that is a single point, the scatter program's dot: one mapping, and the clip is
// one inside test.
inline void plot_point(ImageRecord* image, float lx, float ly, uint32_t color) {
  int32_t x = 0;
  int32_t y = 0;
  map_point(*image, lx, ly, &x, &y);
  if (inside(x, y, image->viewLeft, image->viewTop, image->viewRight, image->viewBottom)) {
    Image_PutPixelOn(image, x, y, color);
  }
}

void styled_line(ImageRecord* image, float lx1, float ly1, float lx2, float ly2, uint32_t color, int32_t style) {
  // The only pixel of a single point takes the style's top bit.
  if (lx1 == lx2 && ly1 == ly2) {
    // The same bit that step_segment would test for its first pixel, so both ways agree on a
    // one-pixel line.
    if ((style & 0x8000) != 0) plot_point(image, lx1, ly1, color);
    return;
  }
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  map_point(*image, lx1, ly1, &x1, &y1);
  map_point(*image, lx2, ly2, &x2, &y2);
  // Receives how many pixels were cut off before the visible start. The style repeats every 16
  // pixels, so a cut of 20 rotates the pattern by 4.
  int32_t skip = 0;
  if (!Graphics_ClipLine(&x1, &y1, &x2, &y2, image->viewLeft, image->viewTop, image->viewRight, image->viewBottom,
                         &skip)) {
    return;
  }
  // Rotating by the clipped-away length keeps the dashes where the unclipped line has them.
  const uint32_t pattern = std::rotl(style_pattern(style), skip & 15);
  step_segment<true>(image, x1, y1, x2, y2, color, pattern);
}

void fill_box(ImageRecord* image, float lx1, float ly1, float lx2, float ly2, uint32_t color) {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  map_point(*image, lx1, ly1, &x1, &y1);
  map_point(*image, lx2, ly2, &x2, &y2);
  // The corners may come in any order, but the tests and loops below need x1 <= x2 and y1 <= y2.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // This has to come before the clamping: a box wholly left of the view would otherwise end with
  // x2 below x1 and give memset a huge length.
  if (x2 < image->viewLeft || x1 > image->viewRight || y2 < image->viewTop || y1 > image->viewBottom) return;
  x1 = x1 < image->viewLeft ? image->viewLeft : x1;
  y1 = y1 < image->viewTop ? image->viewTop : y1;
  x2 = x2 > image->viewRight ? image->viewRight : x2;
  y2 = y2 > image->viewBottom ? image->viewBottom : y2;
  // With one byte per pixel a row is a run of equal bytes, so it is filled at once, after
  // colorMask has been applied. Other formats go pixel by pixel.
  if (image->bytesPerPixel == 1) {
    const uint8_t value = static_cast<uint8_t>(color & image->colorMask);
    for (int32_t y = y1; y <= y2; ++y) {
      std::memset(image->pixels + static_cast<size_t>(y) * image->width + x1, value, static_cast<size_t>(x2 - x1 + 1));
    }
    return;
  }
  for (int32_t y = y1; y <= y2; ++y) {
    for (int32_t x = x1; x <= x2; ++x) Image_PutPixelOn(image, x, y, color);
  }
}

}  // namespace

// Clips the segment in place and returns 1 if some of it is visible, 0 if not. After a 0 the first
// end may already have been moved, so the coordinates should not be used then.
int32_t Graphics_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t* skip) {
  *skip = 0;
  if (inside(*x1, *y1, left, top, right, bottom)) {
    if (*x1 == *x2 && *y1 == *y2) return 1;
  } else {
    // A single point outside has no direction; both slopes would come out as infinity, so it must
    // not reach move_onto_edge.
    if (*x1 == *x2 && *y1 == *y2) return 0;
    // Both ends beyond the same edge means no part can be visible, which saves the slope work.
    if ((*x1 < left && *x2 < left) || (*x1 > right && *x2 > right) || (*y1 < top && *y2 < top) ||
        (*y1 > bottom && *y2 > bottom)) {
      return 0;
    }
    const int32_t oldX = *x1;
    const int32_t oldY = *y1;
    if (!move_onto_edge(x1, y1, *x2, *y2, left, top, right, bottom)) return 0;
    // The moved distance fits: both ends of each difference are 32-bit values.
    const int64_t movedX = static_cast<int64_t>(oldX) - *x1;
    const int64_t movedY = static_cast<int64_t>(oldY) - *y1;
    // The larger of the two moves is the number of pixels skipped, because stepping draws one
    // pixel per unit of the longer axis. Moving (-10, 0) to (0, 5) skips 10.
    const int64_t absX = movedX < 0 ? -movedX : movedX;
    const int64_t absY = movedY < 0 ? -movedY : movedY;
    // Only the low four bits matter to the dash pattern.
    *skip = static_cast<int32_t>(static_cast<uint64_t>(absX > absY ? absX : absY) & 0x7FFFFFFF);
  }
  // The second end is moved towards the first end as already clipped. It does not change skip,
  // since the dashes are counted from the first end.
  if (!inside(*x2, *y2, left, top, right, bottom) && !move_onto_edge(x2, y2, *x1, *y1, left, top, right, bottom)) {
    return 0;
  }
  return 1;
}

// Takes program coordinates and an explicit colour, and leaves the graphics cursor and draw colour
// alone, unlike Graphics_Line.
void Graphics_StyledLine(float x1, float y1, float x2, float y2, uint32_t color, int32_t style) {
  if (Image.WriteImage.record == nullptr) return;
  styled_line(Image.WriteImage.record, x1, y1, x2, y2, color, style);
}

void Graphics_FillBox(float x1, float y1, float x2, float y2, uint32_t color) {
  if (Image.WriteImage.record == nullptr) return;
  fill_box(Image.WriteImage.record, x1, y1, x2, y2, color);
}

// The coordinates are already pixels, so they are clipped but not mapped. The pattern argument of
// 0 is ignored by the unstyled stepping.
void Graphics_PlainLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  int32_t skip = 0;
  if (!Graphics_ClipLine(&x1, &y1, &x2, &y2, image->viewLeft, image->viewTop, image->viewRight, image->viewBottom,
                         &skip)) {
    return;
  }
  step_segment<false>(image, x1, y1, x2, y2, color, 0);
}

void Graphics_Line(float x1, float y1, float x2, float y2, uint32_t color, int32_t boxType, int32_t style,
                   int32_t flags) {
  // With an error pending, no image or a text image, the function returns before the graphics
  // cursor has moved.
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  if (image->isText) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  // The scatter program's dot, LINE (X, Y)-(X, Y), in the foreground colour with the solid
  // style: the graphics cursor and the draw colour are all there is to keep.
  if (flags == LINE_HAS_FIRST && boxType == LINE_BOX_NONE && x1 == x2 && y1 == y2) {
    image->lastX = x2;
    image->lastY = y2;
    image->drawColor = image->foreColor;
    plot_point(image, x1, y1, image->foreColor);
    return;
  }
  // The graphics cursor moves before anything is drawn, visible or not.
  if (flags & LINE_HAS_FIRST) {
    if (flags & LINE_STEP_FIRST) {
      x1 += image->lastX;
      y1 += image->lastY;
    }
    image->lastX = x1;
    image->lastY = y1;
  } else {
    x1 = image->lastX;
    y1 = image->lastY;
  }
  // The stored cursor is by now the first point, if one was given, so the second is relative to
  // it. From (10, 10), STEP (5, 5)-STEP (5, 0) runs from (15, 15) to (20, 15).
  if (flags & LINE_STEP_SECOND) {
    x2 += image->lastX;
    y2 += image->lastY;
  }
  image->lastX = x2;
  image->lastY = y2;
  // An unknown box type draws nothing and keeps the old draw colour, but the cursor has already
  // moved.
  if (boxType < LINE_BOX_NONE || boxType > LINE_BOX_FILLED) return;
  const uint32_t drawn = (flags & LINE_HAS_COLOR) ? color : image->foreColor;
  image->drawColor = drawn;
  // A filled box ignores any style.
  if (boxType == LINE_BOX_FILLED) {
    fill_box(image, x1, y1, x2, y2, drawn);
    return;
  }
  const int32_t pattern = (flags & LINE_HAS_STYLE) ? style : LINE_STYLE_SOLID;
  if (boxType == LINE_BOX_NONE) {
    styled_line(image, x1, y1, x2, y2, drawn, pattern);
    return;
  }
  // The sides run round the box, each from the corner where the last one ended. Every call starts
  // the style pattern afresh, so dashes do not carry on round a corner.
  styled_line(image, x1, y1, x2, y1, drawn, pattern);
  styled_line(image, x2, y1, x2, y2, drawn, pattern);
  styled_line(image, x2, y2, x1, y2, drawn, pattern);
  styled_line(image, x1, y2, x1, y1, drawn, pattern);
}
