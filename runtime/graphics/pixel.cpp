// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/graphics/pixel.h"

#include <cstring>

#include "runtime/shared/blend.h"

namespace {

// Puts a colour onto a pixel by the cheapest path its alpha allows: plain store, no change,
// average or table lookup. The clipped entry tests the view port, then goes through
// Image_PutPixel, which blends only when pixels are not one byte wide. The blend checks no bounds
// itself.
constexpr uint32_t ALPHA_OPAQUE = 255;
// Alphas this close to one half take a shift-and-add average instead of the tables.
constexpr uint32_t ALPHA_HALF_LOW = 127;
constexpr uint32_t ALPHA_HALF_HIGH = 128;
// Clearing each channel's lowest bit keeps the shifted sum from leaking into the channel below;
// 0xFF with 0x01 gives 0x7F.
constexpr uint32_t HALF_MASK = 0xFEFEFE;

}  // namespace

void Image_PutPixel32(ImageRecord* image, size_t index, uint32_t color) {
  uint8_t* where = image->pixels + index * 4;
  // Tested before alpha, so even a colour of alpha 0 is stored whole.
  if (image->blendOff) {
    std::memcpy(where, &color, 4);
    return;
  }
  const uint32_t a = color >> 24;
  if (a == ALPHA_OPAQUE) {
    std::memcpy(where, &color, 4);
    return;
  }
  if (a == 0) return;
  uint32_t destination = 0;
  std::memcpy(&destination, where, 4);
  const uint32_t outAlpha = AlphaTable[(destination >> 24) * 256 + a];
  uint32_t rgb = 0;
  if (a == ALPHA_HALF_LOW || a == ALPHA_HALF_HIGH) {
    rgb = ((destination & HALF_MASK) + (color & HALF_MASK)) >> 1;
  } else {
    const uint8_t* table = BlendTable + Graphics_BlendIndex(a, 0, 0);
    // Source channel in the high byte, destination in the low: source red 0xFF over 0x10 reads
    // entry 0xFF10.
    const uint32_t red = table[((color >> 8) & 0xFF00) | ((destination >> 16) & 0xFF)];
    const uint32_t green = table[(color & 0xFF00) | ((destination >> 8) & 0xFF)];
    const uint32_t blue = table[((color & 0xFF) << 8) | (destination & 0xFF)];
    rgb = red << 16 | green << 8 | blue;
  }
  const uint32_t result = outAlpha << 24 | rgb;
  std::memcpy(where, &result, 4);
}

void Image_PutPixelClipped(int32_t x, int32_t y, uint32_t color) {
  const ImageRecord* image = WriteImage.record;
  // The view port's edges are inclusive.
  if (image == nullptr || x < image->viewLeft || x > image->viewRight || y < image->viewTop || y > image->viewBottom) {
    return;
  }
  Image_PutPixel(x, y, color);
}
