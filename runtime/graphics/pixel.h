// SPDX-License-Identifier: GPL-2.0-or-later
// Writing one pixel of WriteImage or of a given record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/screen/image.h"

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
