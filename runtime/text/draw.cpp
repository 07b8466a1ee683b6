#include "runtime/text/draw.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/graphics/pixel.h"
#include "runtime/screen/image.h"
#include "runtime/text/fonts.h"

namespace {

constexpr int32_t GLYPH_WIDTH = FONT_GLYPH_WIDTH;
constexpr uint32_t FONT_8X14 = 14;
constexpr int32_t FONT_8X14_HEIGHT = 14;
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

// Print mode 3 on a page of one byte per pixel (HEIGHT even). The bytes are those Image_PutPixel
// writes: fore and back come already ANDed with colorMask.
template <int32_t HEIGHT>
void fill_narrow_cell(uint8_t* target, size_t stride, const uint8_t* glyph, uint8_t fore, uint8_t back) {
#if defined(__SSE2__)
  // Two glyph rows per step: a background mask from a compare with zero, then
  // fore ^ ((fore ^ back) & mask) selects per byte.
  const __m128i zero = _mm_setzero_si128();
  constexpr uint32_t SPREAD = 0x01010101;
  const __m128i fores = _mm_set1_epi32(static_cast<int32_t>(fore * SPREAD));
  const __m128i flip = _mm_set1_epi32(static_cast<int32_t>((fore ^ back) * SPREAD));
  for (int32_t r = 0; r < HEIGHT; r += 2, glyph += 2 * GLYPH_WIDTH, target += 2 * stride) {
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph));
    const __m128i background = _mm_cmpeq_epi8(rows, zero);
    const __m128i pixels = _mm_xor_si128(fores, _mm_and_si128(flip, background));
    // Both halves through the unaligned 64-bit store: a row of an odd-width image may start anywhere.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), pixels);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target + stride), _mm_unpackhi_epi64(pixels, pixels));
  }
#else
  uint8_t cell[HEIGHT * GLYPH_WIDTH];
  for (int32_t i = 0; i < HEIGHT * GLYPH_WIDTH; ++i) cell[i] = glyph[i] != 0 ? fore : back;
  for (int32_t r = 0; r < HEIGHT; ++r, target += stride) std::memcpy(target, cell + r * GLYPH_WIDTH, GLYPH_WIDTH);
#endif
}

// Print modes 1 and 2 on a page of one byte per pixel: whole rows of 8 bytes at once.
void merge_narrow_cell(uint8_t* target, size_t stride, const uint8_t* glyph, int32_t height, uint8_t mode, uint8_t fore,
                       uint8_t back) {
  const uint64_t fores = fore * BYTE_ONES;
  const uint64_t backs = back * BYTE_ONES;
  for (int32_t r = 0; r < height; ++r, glyph += GLYPH_WIDTH, target += stride) {
    const uint64_t mask = foreground_mask(glyph);
    uint64_t row = 0;
    std::memcpy(&row, target, sizeof row);
    row = mode == PRINT_MODE_KEEP_BACKGROUND ? (fores & mask) | (row & ~mask) : (row & mask) | (backs & ~mask);
    std::memcpy(target, &row, sizeof row);
  }
}

// Any print mode and cell height on a page of one byte per pixel with 8-pixel cells.
[[gnu::noinline]] void draw_narrow_bytes(ImageRecord* image, const uint8_t* glyph, int32_t height, int32_t x0,
                                         int32_t y0) {
  const auto fore = static_cast<uint8_t>(image->foreColor & image->colorMask);
  const auto back = static_cast<uint8_t>(image->backColor & image->colorMask);
  const size_t stride = image->width;
  uint8_t* target = image->pixels + static_cast<size_t>(x0) + static_cast<size_t>(y0) * stride;
  const uint8_t mode = image->printMode;
  if (mode != PRINT_MODE_FILL_BACKGROUND) {
    merge_narrow_cell(target, stride, glyph, height, mode, fore, back);
    return;
  }
  switch (height) {
    case 8:
      fill_narrow_cell<8>(target, stride, glyph, fore, back);
      return;
    case 16:
      fill_narrow_cell<16>(target, stride, glyph, fore, back);
      return;
    default:
      merge_narrow_cell(target, stride, glyph, height, PRINT_MODE_KEEP_BACKGROUND, fore, back);
      merge_narrow_cell(target, stride, glyph, height, PRINT_MODE_ONLY_BACKGROUND, fore, back);
      return;
  }
}

// Any page and cell width: pixel by pixel through Image_PutPixel's writer, each glyph column
// repeated `repeat` times across, and only the pixels that lie on the page (a page smaller than
// a cell holds the cell's top-left part).
[[gnu::noinline]] void draw_pixels(ImageRecord* image, const uint8_t* glyph, int32_t height, int32_t x0, int32_t y0,
                                   int32_t repeat) {
  const uint32_t fore = image->foreColor;
  const uint32_t back = image->backColor;
  const uint8_t mode = image->printMode;
  const int32_t rows = height < image->height - y0 ? height : image->height - y0;
  const int32_t across = image->width - x0;
  for (int32_t r = 0; r < rows; ++r, glyph += GLYPH_WIDTH) {
    for (int32_t k = 0; k < GLYPH_WIDTH; ++k) {
      const bool foreground = glyph[k] != 0;
      if (foreground ? mode == PRINT_MODE_ONLY_BACKGROUND : mode == PRINT_MODE_KEEP_BACKGROUND) continue;
      for (int32_t copy = 0; copy < repeat && k * repeat + copy < across; ++copy) {
        Image_PutPixelOn(image, x0 + k * repeat + copy, y0 + r, foreground ? fore : back);
      }
    }
  }
}

bool cell_fits(const ImageRecord* image, int32_t x0, int32_t y0, int32_t cellWidth, int32_t height) {
  return x0 + cellWidth <= image->width && y0 + height <= image->height;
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
  const uint32_t font = image->font;
  // Loaded fonts (ids 32 and up) are drawn by the loaded-font facility, not here.
  const uint8_t* glyph = Font_BuiltinGlyph(font, static_cast<uint32_t>(code) & 0xFF);
  if (glyph == nullptr) return;
  const int32_t height = FontCellHeight[font];
  const int32_t cellWidth = FontCellWidth[font];
  const int32_t x0 = (image->cursorColumn - 1) * cellWidth;
  const int32_t y0 = (image->cursorRow - 1) * height;
  // Only a page smaller than one cell cuts its cell off; every other cell lies on the page.
  const bool fits = cell_fits(image, x0, y0, cellWidth, height);
  // SCREEN 9's case, every character the scatter program prints: an 8 x 14 cell filled whole.
  if (font == FONT_8X14 && mode == PRINT_MODE_FILL_BACKGROUND && image->bytesPerPixel == 1 && fits) {
    const size_t stride = image->width;
    fill_narrow_cell<FONT_8X14_HEIGHT>(image->pixels + static_cast<size_t>(x0) + static_cast<size_t>(y0) * stride,
                                       stride, glyph, static_cast<uint8_t>(image->foreColor & image->colorMask),
                                       static_cast<uint8_t>(image->backColor & image->colorMask));
    return;
  }
  if (mode < PRINT_MODE_KEEP_BACKGROUND || mode > PRINT_MODE_FILL_BACKGROUND) return;
  if (image->bytesPerPixel == 1 && cellWidth == GLYPH_WIDTH && fits) {
    draw_narrow_bytes(image, glyph, height, x0, y0);
  } else {
    draw_pixels(image, glyph, height, x0, y0, cellWidth / GLYPH_WIDTH);
  }
}
