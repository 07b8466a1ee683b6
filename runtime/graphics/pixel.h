// Writing one pixel of WriteImage, the 32-bit blend tables and the rounding conversions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "runtime/screen/image.h"

// [alpha][source component][destination component], 256 x 256 x 256 bytes; null until the
// first 32-bit image exists.
extern uint8_t* BlendTable;
// [destination alpha][source alpha], 256 x 256 bytes.
extern uint8_t* AlphaTable;
constexpr size_t BLEND_TABLE_SIZE = 256u * 256u * 256u;
constexpr size_t ALPHA_TABLE_SIZE = 256u * 256u;

// Builds BlendTable and AlphaTable if they do not exist yet; 0 when memory ran out.
int32_t Graphics_BuildBlendTables();
// Frees the blend tables (tests, exit).
void Graphics_FreeBlendTables();

// Nearest integer, ties to even (the processor's rounding mode, which the runtime leaves at
// its default). Values outside the signed 32-bit range and NaN give INT32_MIN, the
// processor's own "integer indefinite", so a far point can never wrap into the page.
inline int32_t Number_RoundToLong(float value) {
#if defined(__SSE__) || defined(_M_X64)
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(value));
#endif
}

inline int32_t Number_RoundDoubleToLong(double value) {
#if defined(__SSE2__) || defined(_M_X64)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// The same to 64 bits from the widest floating type; out of range and NaN give INT64_MIN.
inline int64_t Number_RoundToInt64(long double value) {
  if (!(value >= -9223372036854775808.0L && value < 9223372036854775808.0L)) return INT64_MIN;
  return static_cast<int64_t>(std::nearbyint(value));
}

// Blends or writes one colour into a 32-bit pixel by the record's blend rule.
void Image_PutPixel32(ImageRecord* image, size_t index, uint32_t color);

// Writes one pixel of the given record at a position the caller has already clipped.
inline void Image_PutPixelOn(ImageRecord* image, int32_t x, int32_t y, uint32_t color) {
  const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * image->width;
  if (image->bytesPerPixel == 1) {
    image->pixels[index] = static_cast<uint8_t>(color & image->colorMask);
    return;
  }
  Image_PutPixel32(image, index, color);
}

// Writes one pixel of WriteImage at a position the caller has already clipped.
inline void Image_PutPixel(int32_t x, int32_t y, uint32_t color) { Image_PutPixelOn(WriteImage.record, x, y, color); }

// Image_PutPixel when (x, y) lies in WriteImage's view port; otherwise nothing.
void Image_PutPixelClipped(int32_t x, int32_t y, uint32_t color);
