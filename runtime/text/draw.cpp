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

// The two colours of print mode 3 on a page of one byte per pixel, made ready once for a run of
// cells. The bytes are those Image_PutPixel writes: fore and back come already ANDed with
// colorMask.
#if defined(__SSE2__)
struct CellColors {
  __m128i fores;
  __m128i flip;  // fore ^ back
};
inline CellColors cell_colors(uint8_t fore, uint8_t back) {
  constexpr uint32_t SPREAD = 0x01010101;
  return {_mm_set1_epi32(static_cast<int32_t>(fore * SPREAD)),
          _mm_set1_epi32(static_cast<int32_t>((fore ^ back) * SPREAD))};
}
#else
struct CellColors {
  uint8_t fore;
  uint8_t back;
};
inline CellColors cell_colors(uint8_t fore, uint8_t back) { return {fore, back}; }
#endif

// Print mode 3, one cell of 8 x HEIGHT (HEIGHT even) on a page of one byte per pixel.
template <int32_t HEIGHT>
inline void fill_narrow_cell(uint8_t* target, size_t stride, const uint8_t* glyph, const CellColors& colors) {
#if defined(__SSE2__)
  // Two glyph rows per step: a background mask from a compare with zero, then
  // fore ^ ((fore ^ back) & mask) selects per byte.
  const __m128i zero = _mm_setzero_si128();
  for (int32_t r = 0; r < HEIGHT; r += 2, glyph += 2 * GLYPH_WIDTH, target += 2 * stride) {
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph));
    const __m128i background = _mm_cmpeq_epi8(rows, zero);
    const __m128i pixels = _mm_xor_si128(colors.fores, _mm_and_si128(colors.flip, background));
    // Both halves through the unaligned 64-bit store: a row of an odd-width image may start anywhere.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), pixels);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target + stride), _mm_unpackhi_epi64(pixels, pixels));
  }
#else
  for (int32_t r = 0; r < HEIGHT; ++r, glyph += GLYPH_WIDTH, target += stride) {
    for (int32_t k = 0; k < GLYPH_WIDTH; ++k) target[k] = glyph[k] != 0 ? colors.fore : colors.back;
  }
#endif
}

// Print mode 3, two neighbouring cells at once: each pixel row of the pair is one 16-byte store.
template <int32_t HEIGHT>
inline void fill_narrow_pair(uint8_t* target, size_t stride, const uint8_t* left, const uint8_t* right,
                             const CellColors& colors) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int32_t p = 0; p < HEIGHT / 2; ++p, target += 2 * stride) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left) + p);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right) + p);
    const __m128i upper = _mm_cmpeq_epi8(_mm_unpacklo_epi64(a, b), zero);
    const __m128i lower = _mm_cmpeq_epi8(_mm_unpackhi_epi64(a, b), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                     _mm_xor_si128(colors.fores, _mm_and_si128(colors.flip, upper)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + stride),
                     _mm_xor_si128(colors.fores, _mm_and_si128(colors.flip, lower)));
  }
#else
  fill_narrow_cell<HEIGHT>(target, stride, left, colors);
  fill_narrow_cell<HEIGHT>(target + GLYPH_WIDTH, stride, right, colors);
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

// Any print mode and cell height on a page of one byte per pixel with 8-pixel cells (the whole
// cells of the built-in heights go through fill_narrow_run instead).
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
  merge_narrow_cell(target, stride, glyph, height, PRINT_MODE_KEEP_BACKGROUND, fore, back);
  merge_narrow_cell(target, stride, glyph, height, PRINT_MODE_ONLY_BACKGROUND, fore, back);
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

// Whether `columns` cells of the given size from (x0, y0) lie whole on the page: only a page
// smaller than one cell cuts its cell off.
bool cells_fit(const ImageRecord* image, int32_t x0, int32_t y0, int32_t cellWidth, int32_t height, int32_t columns) {
  return x0 + cellWidth * columns <= image->width && y0 + height <= image->height;
}

// A cell at the given column of the cursor's row.
void draw_cell(ImageRecord* image, int32_t code, int32_t column) {
  if (image->isText) {
    const size_t cell = static_cast<size_t>(image->cursorRow - 1) * image->width + (column - 1);
    image->pixels[cell * 2] = static_cast<uint8_t>(code & 0xFF);
    image->pixels[cell * 2 + 1] = Text_CellAttribute(image->foreColor, image->backColor);
    return;
  }
  const uint8_t mode = image->printMode;
  const uint32_t font = image->font;
  // Loaded fonts (ids 32 and up) are drawn by the loaded-font facility, not here.
  const uint8_t* glyph = Font_BuiltinGlyph(font, static_cast<uint32_t>(code) & 0xFF);
  if (glyph == nullptr) return;
  if (mode < PRINT_MODE_KEEP_BACKGROUND || mode > PRINT_MODE_FILL_BACKGROUND) return;
  const int32_t height = FontCellHeight[font];
  const int32_t cellWidth = FontCellWidth[font];
  const int32_t x0 = (column - 1) * cellWidth;
  const int32_t y0 = (image->cursorRow - 1) * height;
  if (image->bytesPerPixel == 1 && cellWidth == GLYPH_WIDTH && cells_fit(image, x0, y0, cellWidth, height, 1)) {
    draw_narrow_bytes(image, glyph, height, x0, y0);
  } else {
    draw_pixels(image, glyph, height, x0, y0, cellWidth / GLYPH_WIDTH);
  }
}

// The page, font and print mode of every character the scatter program prints (SCREEN 9's
// 8 x 14 cells filled whole on one byte a pixel), and the other built-in fonts of 8-pixel cells,
// for `count` cells from the column that lie whole on the page.
bool fills_narrow_cells(const ImageRecord* image, int32_t column, int32_t count) {
  return !image->isText && image->printMode == PRINT_MODE_FILL_BACKGROUND && image->bytesPerPixel == 1 &&
         image->font < static_cast<uint32_t>(FONT_FIRST_LOADED) && FontGlyphSources[image->font].first != nullptr &&
         FontCellWidth[image->font] == GLYPH_WIDTH &&
         cells_fit(image, (column - 1) * GLYPH_WIDTH, (image->cursorRow - 1) * FontCellHeight[image->font], GLYPH_WIDTH,
                   FontCellHeight[image->font], count);
}

// Print mode 3 on a page of one byte per pixel with cells of 8 pixels: where a run of cells
// from a column starts, and what every cell of it needs.
struct NarrowRun {
  uint8_t* target;
  size_t stride;
  CellColors colors;
  const uint8_t* firstGlyph;
  size_t glyphStride;
  int32_t height;
};

NarrowRun narrow_run(const ImageRecord* image, int32_t column) {
  const int32_t height = FontCellHeight[image->font];
  const size_t stride = image->width;
  const FontGlyphSource& source = FontGlyphSources[image->font];
  return {image->pixels + static_cast<size_t>(column - 1) * GLYPH_WIDTH +
              static_cast<size_t>(image->cursorRow - 1) * static_cast<size_t>(height) * stride,
          stride,
          cell_colors(static_cast<uint8_t>(image->foreColor & image->colorMask),
                      static_cast<uint8_t>(image->backColor & image->colorMask)),
          source.first,
          static_cast<size_t>(source.stride),
          height};
}

// The cells of a run, code(i) giving the i-th code; false for a cell height without its own fill.
template <int32_t HEIGHT, typename Code>
void fill_cells(const NarrowRun& run, Code code, int32_t count) {
  uint8_t* target = run.target;
  const auto glyph = [&run, &code](int32_t i) { return run.firstGlyph + run.glyphStride * code(i); };
  int32_t i = 0;
  for (; i + 1 < count; i += 2, target += 2 * GLYPH_WIDTH) {
    fill_narrow_pair<HEIGHT>(target, run.stride, glyph(i), glyph(i + 1), run.colors);
  }
  if (i < count) fill_narrow_cell<HEIGHT>(target, run.stride, glyph(i), run.colors);
}

template <typename Code>
bool fill_run(const NarrowRun& run, Code code, int32_t count) {
  switch (run.height) {
    case FONT_8X14_HEIGHT:
      fill_cells<FONT_8X14_HEIGHT>(run, code, count);
      return true;
    case 8:
      fill_cells<8>(run, code, count);
      return true;
    case 16:
      fill_cells<16>(run, code, count);
      return true;
    default:
      return false;
  }
}

}  // namespace

void Text_DrawChar(int32_t code) {
  ImageRecord* image = WriteImage.record;
  const auto byte = static_cast<uint8_t>(code & 0xFF);
  if (fills_narrow_cells(image, image->cursorColumn, 1) &&
      fill_run(
          narrow_run(image, image->cursorColumn), [byte](int32_t) { return byte; }, 1)) {
    return;
  }
  draw_cell(image, code, image->cursorColumn);
}

void Text_DrawRun(const uint8_t* codes, int32_t count) {
  ImageRecord* image = WriteImage.record;
  const int32_t column = image->cursorColumn;
  if (fills_narrow_cells(image, column, count) &&
      fill_run(
          narrow_run(image, column), [codes](int32_t i) { return codes[i]; }, count)) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) draw_cell(image, codes[i], column + i);
}
