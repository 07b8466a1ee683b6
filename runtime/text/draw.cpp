#include "runtime/text/draw.h"

#include <cstring>

#include "runtime/graphics/pixel.h"
#include "runtime/screen/image.h"
#include "runtime/text/fonts.h"

namespace {

constexpr int32_t GLYPH_WIDTH = 8;
constexpr uint64_t BYTE_LOW_BITS = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t BYTE_HIGH_BIT = 0x8080808080808080ULL;
constexpr uint64_t BYTE_ONES = 0x0101010101010101ULL;

// 0xFF in every byte of the row whose glyph byte is non-zero, 0 elsewhere.
inline uint64_t foreground_mask(const uint8_t* row) {
  uint64_t bytes = 0;
  std::memcpy(&bytes, row, sizeof bytes);
  const uint64_t high = (bytes | ((bytes & BYTE_LOW_BITS) + BYTE_LOW_BITS)) & BYTE_HIGH_BIT;
  return (high >> 7) * 0xFF;
}

// A page of one byte per pixel with a glyph 8 pixels wide: whole rows of 8 bytes at once. The
// bytes written are those Image_PutPixel writes (the colour ANDed with colorMask).
void draw_narrow_bytes(ImageRecord* image, const uint8_t* glyph, int32_t height, int32_t x0, int32_t y0) {
  const uint64_t fore = (image->foreColor & image->colorMask & 0xFF) * BYTE_ONES;
  const uint64_t back = (image->backColor & image->colorMask & 0xFF) * BYTE_ONES;
  const size_t stride = image->width;
  uint8_t* target = image->pixels + static_cast<size_t>(x0) + static_cast<size_t>(y0) * stride;
  const uint8_t mode = image->printMode;
  for (int32_t r = 0; r < height; ++r, glyph += GLYPH_WIDTH, target += stride) {
    const uint64_t mask = foreground_mask(glyph);
    uint64_t row = 0;
    if (mode == PRINT_MODE_FILL_BACKGROUND) {
      row = (fore & mask) | (back & ~mask);
    } else {
      uint64_t old = 0;
      std::memcpy(&old, target, sizeof old);
      row = mode == PRINT_MODE_KEEP_BACKGROUND ? (fore & mask) | (old & ~mask) : (old & mask) | (back & ~mask);
    }
    std::memcpy(target, &row, sizeof row);
  }
}

// Any page and cell width: pixel by pixel through Image_PutPixel's writer, each glyph column
// repeated `repeat` times across.
void draw_pixels(ImageRecord* image, const uint8_t* glyph, int32_t height, int32_t x0, int32_t y0, int32_t repeat) {
  const uint32_t fore = image->foreColor;
  const uint32_t back = image->backColor;
  const uint8_t mode = image->printMode;
  for (int32_t r = 0; r < height; ++r, glyph += GLYPH_WIDTH) {
    for (int32_t k = 0; k < GLYPH_WIDTH; ++k) {
      const bool foreground = glyph[k] != 0;
      if (foreground ? mode == PRINT_MODE_ONLY_BACKGROUND : mode == PRINT_MODE_KEEP_BACKGROUND) continue;
      for (int32_t copy = 0; copy < repeat; ++copy) {
        Image_PutPixelOn(image, x0 + k * repeat + copy, y0 + r, foreground ? fore : back);
      }
    }
  }
}

}  // namespace

void Text_DrawChar(int32_t code) {
  ImageRecord* image = WriteImage.record;
  if (image->isText) {
    const size_t cell = static_cast<size_t>(image->cursorRow - 1) * image->width + (image->cursorColumn - 1);
    image->pixels[cell * 2] = static_cast<uint8_t>(code & 0xFF);
    image->pixels[cell * 2 + 1] = Text_CellAttribute(image->foreColor, image->backColor);
    return;
  }
  const uint8_t mode = image->printMode;
  if (mode < PRINT_MODE_KEEP_BACKGROUND || mode > PRINT_MODE_FILL_BACKGROUND) return;
  const uint32_t font = image->font;
  // Loaded fonts (ids 32 and up) are drawn by the loaded-font facility, not here.
  const uint8_t* glyph = Font_BuiltinGlyph(font, static_cast<uint32_t>(code) & 0xFF);
  if (glyph == nullptr) return;
  const int32_t height = FontCellHeight[font];
  const int32_t cellWidth = FontCellWidth[font];
  const int32_t x0 = (image->cursorColumn - 1) * cellWidth;
  const int32_t y0 = (image->cursorRow - 1) * height;
  if (image->bytesPerPixel == 1 && cellWidth == GLYPH_WIDTH) {
    draw_narrow_bytes(image, glyph, height, x0, y0);
  } else {
    draw_pixels(image, glyph, height, x0, y0, cellWidth / GLYPH_WIDTH);
  }
}
