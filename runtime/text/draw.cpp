// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/text/draw.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Runs of cells may be stored 32 bytes at a time where the processor has the instructions; the
// build itself keeps to the baseline instruction set.
#if defined(__x86_64__) && defined(__GNUC__)
#define TEXT_WIDE_FILL 1
#include <immintrin.h>
#endif

#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/screen/image.h"

// The rows of a cell are written with no loop counter, whatever the compiler's own heuristics say
// of a loop inlined into a long function.
#if defined(__clang__)
#define UNROLL_ROWS _Pragma("unroll")
#elif defined(__GNUC__)
#define UNROLL_ROWS _Pragma("GCC unroll 16")
#else
#define UNROLL_ROWS
#endif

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
  const int32_t height = Font.FontCellHeight[font];
  const int32_t cellWidth = Font.FontCellWidth[font];
  const int32_t x0 = (column - 1) * cellWidth;
  const int32_t y0 = (image->cursorRow - 1) * height;
  if (image->bytesPerPixel == 1 && cellWidth == GLYPH_WIDTH && cells_fit(image, x0, y0, cellWidth, height, 1)) {
    draw_narrow_bytes(image, glyph, height, x0, y0);
  } else {
    draw_pixels(image, glyph, height, x0, y0, cellWidth / GLYPH_WIDTH);
  }
}

// Print mode 3 cells of one built-in font in one pair of colours, on a page of one byte per pixel:
// a glyph's rows are coloured the first time it is drawn, so every later cell of it is whole rows
// copied. Another font, cell height, pair of colours or load of the glyph tables starts afresh.
constexpr int32_t COLORED_GLYPHS = 256;
constexpr int32_t COLORED_MAX_ROWS = 16;

struct ColoredCells {
  const uint8_t* firstGlyph = nullptr;
  // The glyph stride, the cell height and the two colours, packed.
  uint64_t form = 0;
  uint32_t glyphsVersion = 0;
  // 1 once a glyph's rows are coloured in the current form: one byte a glyph, tested by one load.
  uint8_t colored[COLORED_GLYPHS] = {};
  alignas(64) uint64_t rows[COLORED_GLYPHS][COLORED_MAX_ROWS] = {};
};
// Only the program thread prints.
ColoredCells ColoredCellCache;

inline uint64_t colored_form(uint32_t glyphStride, int32_t height, uint8_t fore, uint8_t back) {
  return (uint64_t{glyphStride} << 32) | (static_cast<uint64_t>(height & 0xFFFF) << 16) | (uint64_t{fore} << 8) | back;
}

[[gnu::noinline]] void color_glyph(ColoredCells& cache, uint8_t code) {
  const auto fore = static_cast<uint8_t>(cache.form >> 8);
  const auto back = static_cast<uint8_t>(cache.form);
  const auto height = static_cast<int32_t>((cache.form >> 16) & 0xFFFF);
  const uint64_t fores = fore * BYTE_ONES;
  const uint64_t backs = back * BYTE_ONES;
  const uint8_t* glyph = cache.firstGlyph + static_cast<size_t>(cache.form >> 32) * code;
  for (int32_t r = 0; r < height; ++r, glyph += GLYPH_WIDTH) {
    const uint64_t mask = foreground_mask(glyph);
    cache.rows[code][r] = (fores & mask) | (backs & ~mask);
  }
  cache.colored[code] = 1;
}

// The coloured rows of a glyph, coloured now when they are not yet.
[[gnu::always_inline]] inline const uint64_t* colored_rows(ColoredCells& cache, uint8_t code) {
  if (cache.colored[code] == 0) [[unlikely]] {
    color_glyph(cache, code);
  }
  return cache.rows[code];
}

// Where a run of cells from a column starts, and the cache made ready for its font and colours.
struct NarrowRun {
  uint8_t* target;
  size_t stride;
  int32_t height;
  ColoredCells* cache;
  uint8_t storeBytes;  // the form's widest store
};

// What the fast fill needs of the image it last filled on is worked out once, under the text stamp
// in force (runtime/common/text_stamp.h): while the stamp and the record are the same, a fill tests
// one word and goes on with the worked-out cell size, page rows and coloured glyphs. The key below
// is every field the form rests on: the record's bytes from `valid` to `colorMask` (kind, size,
// depth), its two colours, font, print mode and pixels, and the load count of the glyph tables.
// It is kept beside the form so that builds with assertions can tell a writer that forgot to move
// the stamp on.
constexpr size_t FILL_SHAPE_BYTES = 16;
static_assert(offsetof(ImageRecord, colorMask) + sizeof(uint32_t) == offsetof(ImageRecord, valid) + FILL_SHAPE_BYTES);
static_assert(offsetof(ImageRecord, backColor) == offsetof(ImageRecord, foreColor) + sizeof(uint32_t));

struct FillKey {
  uint64_t shape[2];
  uint64_t colours;
  const uint8_t* pixels;
  uint32_t font;
  uint32_t glyphsVersion;
  uint8_t printMode;
};

inline FillKey fill_key(const ImageRecord* image) {
  FillKey key;
  std::memcpy(key.shape, &image->valid, FILL_SHAPE_BYTES);
  std::memcpy(&key.colours, &image->foreColor, sizeof key.colours);
  key.pixels = image->pixels;
  key.font = image->font;
  key.glyphsVersion = Font.glyphsVersion;
  key.printMode = image->printMode;
  return key;
}

inline bool same_key(const FillKey& a, const FillKey& b) {
  return a.shape[0] == b.shape[0] && a.shape[1] == b.shape[1] && a.colours == b.colours && a.pixels == b.pixels &&
         a.font == b.font && a.glyphsVersion == b.glyphsVersion && a.printMode == b.printMode;
}

// The widest store of a fill: the baseline's 16 bytes, or 32 with AVX2.
constexpr int32_t FILL_STORE_BASE = 16;
constexpr int32_t FILL_STORE_WIDE = 32;

// Asked of the processor once, on the first form worked out.
int32_t processor_store_bytes() {
  static const int32_t widest = [] {
#if defined(TEXT_WIDE_FILL)
    if (__builtin_cpu_supports("avx2")) return FILL_STORE_WIDE;
#endif
    return FILL_STORE_BASE;
  }();
  return widest;
}

// Text_LimitFillStores: the tests' way to each fill on one processor.
int32_t FillStoreLimit = FILL_STORE_WIDE;

// The form of the image last filled on. An image no cell of which is filled has no whole columns
// or rows; so has the zero form at the start, whose stamp is never in force.
// Laid out so that what Text_DrawChar and a run's fill read lies in the first 64 bytes.
struct alignas(64) FillForm {
  uint64_t stamp = 0;
  const ImageRecord* image = nullptr;
  // The stamp while Text_DrawChar's own cell applies (the 8 x 14 font), 0 otherwise: that path then
  // tests the record, the stamp and the cell height in one compare.
  uint64_t charStamp = 0;
  uint8_t* pixels = nullptr;
  size_t stride = 0;         // page width
  size_t rowBytes = 0;       // bytes of one text row of cells
  int64_t wholeColumns = 0;  // 64 bits, as cells_whole compares
  uint32_t wholeRows = 0;
  int16_t height = 0;  // cell height
  // The widest store the fill uses: 16 bytes (the baseline) or 32 (fill_cells_wide), as the
  // processor and the test limit allow.
  uint8_t storeBytes = FILL_STORE_BASE;
  FillKey key{};
};
static_assert(offsetof(FillForm, storeBytes) < 64);
// Only the program thread prints.
FillForm CurrentFillForm;

// Whether the form was worked out for the image under the stamp in force, given one of the form's
// stamps: one compare of the stamp and the record, folded into one branch.
[[gnu::always_inline]] inline bool form_of(const ImageRecord* image, uint64_t stamp) {
  const FillForm& form = CurrentFillForm;
  const bool current =
      ((reinterpret_cast<uintptr_t>(image) ^ reinterpret_cast<uintptr_t>(form.image)) | (TextStamp.value ^ stamp)) == 0;
  // A writer of a field the form rests on that did not move the stamp on.
  assert(!current || same_key(fill_key(image), form.key));
  return current;
}

// Whether the form worked out is that of the image as it is now.
[[gnu::always_inline]] inline bool form_current(const ImageRecord* image) {
  return form_of(image, CurrentFillForm.stamp);
}

// Works the form out for an image whose key changed. The fast fill applies to print mode 3 cells of
// a built-in font of 8-pixel cells on a page of one byte per pixel; for any other it fills none.
[[gnu::noinline]] void make_fill_form(const ImageRecord* image) {
  FillForm& form = CurrentFillForm;
  form = FillForm{};
  form.stamp = TextStamp.value;
  form.image = image;
  form.key = fill_key(image);
  const uint32_t font = image->font;
  if (image->isText || image->isConsole || image->printMode != PRINT_MODE_FILL_BACKGROUND ||
      image->bytesPerPixel != 1 || font >= static_cast<uint32_t>(FONT_FIRST_LOADED) ||
      Font.FontCellWidth[font] != GLYPH_WIDTH) {
    return;
  }
  const FontGlyphSource& source = Font.glyphSources[font];
  const int32_t height = Font.FontCellHeight[font];
  // The cell heights of the built-in fonts, each with a fill of its own.
  if (source.first == nullptr || (height != 8 && height != FONT_8X14_HEIGHT && height != 16)) return;
  static_assert(16 <= COLORED_MAX_ROWS);
  ColoredCells& cache = ColoredCellCache;
  const uint64_t colours = colored_form(static_cast<uint32_t>(source.stride), height,
                                        static_cast<uint8_t>(image->foreColor & image->colorMask),
                                        static_cast<uint8_t>(image->backColor & image->colorMask));
  if (cache.firstGlyph != source.first || cache.form != colours || cache.glyphsVersion != Font.glyphsVersion) {
    cache.firstGlyph = source.first;
    cache.form = colours;
    cache.glyphsVersion = Font.glyphsVersion;
    std::memset(cache.colored, 0, sizeof cache.colored);
  }
  form.pixels = image->pixels;
  form.height = static_cast<int16_t>(height);
  form.stride = image->width;
  form.rowBytes = static_cast<size_t>(height) * image->width;
  form.wholeColumns = image->width / GLYPH_WIDTH;
  form.wholeRows = image->height / height;
  form.charStamp = height == FONT_8X14_HEIGHT ? form.stamp : 0;
  form.storeBytes = static_cast<uint8_t>(std::min(processor_store_bytes(), FillStoreLimit));
}

// Whether `count` >= 0 cells from the column (from 1), and `spare` more, lie within the whole
// columns, and the row (from 1) is a whole row: one unsigned compare each, a column or row below 1
// wrapping to a value no page reaches.
inline bool cells_whole(const FillForm& form, int32_t column, int32_t count, int32_t spare, int32_t row) {
  // Signed 64 bits, where nothing wraps: a compiler may then fold a constant count into the compare.
  const int64_t end = int64_t{static_cast<uint32_t>(column - 1)} + int64_t{static_cast<uint32_t>(count)} +
                      int64_t{static_cast<uint32_t>(spare)};
  return end <= form.wholeColumns && static_cast<uint32_t>(row - 1) < form.wholeRows;
}

// The first pixel of the cell at the column and row (both from 1) on the form's page.
inline uint8_t* cell_target(const FillForm& form, int32_t column, int32_t row) {
  // Through 32 bits, whose results need no widening (both are at least 1 on the page).
  return form.pixels + size_t{static_cast<uint32_t>(column - 1)} * GLYPH_WIDTH +
         size_t{static_cast<uint32_t>(row - 1)} * form.rowBytes;
}

// The run of count cells from the column when the image's form is the one worked out, the fast fill
// applies and the cells lie whole on the page; false otherwise.
[[gnu::always_inline]] inline bool narrow_run(const ImageRecord* image, int32_t column, int32_t count, NarrowRun* run) {
  const FillForm& form = CurrentFillForm;
  if (!form_current(image)) [[unlikely]]
    return false;
  const int32_t row = image->cursorRow;
  // Columns and rows from 1: the cells [column, column + count) of the row lie whole on the page.
  if (!cells_whole(form, column, count, 0, row)) return false;
  *run = {cell_target(form, column, row), form.stride, form.height, &ColoredCellCache, form.storeBytes};
  return true;
}

// Two neighbouring cells: each pixel row of the pair is one 16-byte store.
template <int32_t HEIGHT>
inline void copy_pair(uint8_t* target, size_t stride, const uint64_t* left, const uint64_t* right) {
  UNROLL_ROWS
  for (int32_t r = 0; r < HEIGHT; ++r, target += stride) {
#if defined(__SSE2__)
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + r)));
    const __m128d row = _mm_loadh_pd(low, reinterpret_cast<const double*>(right + r));
    // Unaligned: a row of an odd-width image may start anywhere.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_castpd_si128(row));
#else
    std::memcpy(target, left + r, sizeof(uint64_t));
    std::memcpy(target + GLYPH_WIDTH, right + r, sizeof(uint64_t));
#endif
  }
}

// One cell: two coloured rows a load (a glyph's rows lie one after the other, 16-byte aligned), each
// half stored to its own pixel row.
template <int32_t HEIGHT>
[[gnu::always_inline]] inline void copy_cell(uint8_t* target, size_t stride, const uint64_t* rows) {
#if defined(__SSE2__)
  static_assert(HEIGHT % 2 == 0);
  UNROLL_ROWS
  for (int32_t r = 0; r < HEIGHT; r += 2, target += 2 * stride) {
    __m128i pair = _mm_load_si128(reinterpret_cast<const __m128i*>(rows + r));
#if defined(__GNUC__)
    // Kept in a vector register: split into two 8-byte loads, the pair would cost a load more.
    asm("" : "+x"(pair));
#endif
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), pair);
    // Unaligned, as the row may start anywhere: the high half through the builtin, not a double.
    _mm_storeh_pi(reinterpret_cast<__m64*>(target + stride), _mm_castsi128_ps(pair));
  }
#else
  UNROLL_ROWS
  for (int32_t r = 0; r < HEIGHT; ++r, target += stride) std::memcpy(target, rows + r, sizeof(uint64_t));
#endif
}

// n >= 2 neighbouring cells of one glyph (a line of blanks, of dashes): the glyph's rows are
// loaded once, each doubled to 16 bytes, and stored pair of cells after pair of cells.
template <int32_t HEIGHT>
inline void fill_same(uint8_t* target, size_t stride, const uint64_t* rows, int32_t n) {
#if defined(__SSE2__)
  __m128i doubled[HEIGHT];
  UNROLL_ROWS
  for (int32_t r = 0; r < HEIGHT; ++r) doubled[r] = _mm_set1_epi64x(static_cast<int64_t>(rows[r]));
  int32_t i = 0;
  for (; i + 1 < n; i += 2, target += 2 * GLYPH_WIDTH) {
    uint8_t* at = target;
    UNROLL_ROWS
    for (int32_t r = 0; r < HEIGHT; ++r, at += stride) _mm_storeu_si128(reinterpret_cast<__m128i*>(at), doubled[r]);
  }
  if (i < n) copy_cell<HEIGHT>(target, stride, rows);
#else
  for (int32_t i = 0; i < n; ++i, target += GLYPH_WIDTH) copy_cell<HEIGHT>(target, stride, rows);
#endif
}

// The cells of a run, code(i) giving the i-th code: stretches of one glyph as one, the rest in
// pairs.
// NOTE: the run's fields are taken by value, so that no caller keeps a record of them in memory.
template <int32_t HEIGHT, typename Code>
inline void fill_cells(uint8_t* target, size_t stride, ColoredCells& cache, Code code, int32_t count) {
  int32_t i = 0;
  while (i + 1 < count) {
    const uint8_t first = code(i);
    const uint8_t second = code(i + 1);
    if (first == second) {
      int32_t same = 2;
      while (i + same < count && code(i + same) == first) ++same;
      fill_same<HEIGHT>(target, stride, colored_rows(cache, first), same);
      i += same;
      target += static_cast<size_t>(same) * GLYPH_WIDTH;
      continue;
    }
    const uint64_t* left = colored_rows(cache, first);
    copy_pair<HEIGHT>(target, stride, left, colored_rows(cache, second));
    i += 2;
    target += 2 * GLYPH_WIDTH;
  }
  if (i < count) copy_cell<HEIGHT>(target, stride, colored_rows(cache, code(i)));
}

#if defined(TEXT_WIDE_FILL)
// How many of the n >= 1 codes from the first are the first one: eight at a time where there are
// eight, the last word overlapping the one before (its bytes before that are known equal).
inline int32_t same_codes(const uint8_t* codes, int32_t n) {
  if (n < 8) {
    int32_t same = 1;
    while (same < n && codes[same] == codes[0]) ++same;
    return same;
  }
  const uint64_t pattern = codes[0] * BYTE_ONES;
  uint64_t word = 0;
  int32_t at = 0;
  for (; at + 8 <= n; at += 8) {
    std::memcpy(&word, codes + at, sizeof word);
    // Little-endian: the lowest differing byte is the first code that differs.
    if ((word ^ pattern) != 0) return at + std::countr_zero(word ^ pattern) / 8;
  }
  if (at == n) return n;
  std::memcpy(&word, codes + n - 8, sizeof word);
  return (word ^ pattern) != 0 ? n - 8 + std::countr_zero(word ^ pattern) / 8 : n;
}

// Four neighbouring cells of four glyphs, four pixel rows at a time: rows r to r + 3 of each glyph
// are one load (a glyph's coloured rows are 32-byte aligned), and a transpose of the 4 x 4 words
// makes each pixel row of the four cells one store. Two rows left over go the same way in halves.
template <int32_t HEIGHT>
[[gnu::target("avx2")]] [[gnu::always_inline]] inline void copy_four(uint8_t* target, size_t stride, const uint64_t* a,
                                                                     const uint64_t* b, const uint64_t* c,
                                                                     const uint64_t* d) {
  static_assert(HEIGHT % 2 == 0);
  int32_t r = 0;
  UNROLL_ROWS
  for (; r + 4 <= HEIGHT; r += 4, target += 4 * stride) {
    const __m256i ra = _mm256_load_si256(reinterpret_cast<const __m256i*>(a + r));
    const __m256i rb = _mm256_load_si256(reinterpret_cast<const __m256i*>(b + r));
    const __m256i rc = _mm256_load_si256(reinterpret_cast<const __m256i*>(c + r));
    const __m256i rd = _mm256_load_si256(reinterpret_cast<const __m256i*>(d + r));
    // Rows 0 and 2 of a and b, rows 1 and 3 of a and b; the same of c and d.
    const __m256i abEven = _mm256_unpacklo_epi64(ra, rb);
    const __m256i abOdd = _mm256_unpackhi_epi64(ra, rb);
    const __m256i cdEven = _mm256_unpacklo_epi64(rc, rd);
    const __m256i cdOdd = _mm256_unpackhi_epi64(rc, rd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_permute2x128_si256(abEven, cdEven, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + stride), _mm256_permute2x128_si256(abOdd, cdOdd, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 2 * stride),
                        _mm256_permute2x128_si256(abEven, cdEven, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 3 * stride), _mm256_permute2x128_si256(abOdd, cdOdd, 0x31));
  }
  if (r < HEIGHT) {
    const __m128i ra = _mm_load_si128(reinterpret_cast<const __m128i*>(a + r));
    const __m128i rb = _mm_load_si128(reinterpret_cast<const __m128i*>(b + r));
    const __m128i rc = _mm_load_si128(reinterpret_cast<const __m128i*>(c + r));
    const __m128i rd = _mm_load_si128(reinterpret_cast<const __m128i*>(d + r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target),
                        _mm256_set_m128i(_mm_unpacklo_epi64(rc, rd), _mm_unpacklo_epi64(ra, rb)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + stride),
                        _mm256_set_m128i(_mm_unpackhi_epi64(rc, rd), _mm_unpackhi_epi64(ra, rb)));
  }
}

template <int32_t HEIGHT>
bool fill_cells_wide_afresh(uint8_t* target, size_t stride, ColoredCells& cache, const uint8_t* codes, int32_t count);

// The cells of a run with 32-byte stores: a stretch of four or more cells of one glyph takes a
// row in overlapping stores of its doubled-up row, other cells go four to a store, the rest in a
// pair and a single cell. A glyph not yet coloured sends the rest of the run to
// fill_cells_wide_afresh, so that no call is made with the fill's values live.
// Always true, so that a caller that returns what it returns leaves by a jump.
template <int32_t HEIGHT>
[[gnu::target("avx2")]] [[gnu::noinline]] bool fill_cells_wide(uint8_t* target, size_t stride, ColoredCells& cache,
                                                               const uint8_t* codes, int32_t count) {
  int32_t i = 0;
  while (i < count) {
    const uint8_t first = codes[i];
    const int32_t left = count - i;
    // A stretch is four or more of one glyph: the first four are one word compare, and only then
    // is the stretch's length counted.
    uint32_t four = 0;
    if (left >= 4) std::memcpy(&four, codes + i, sizeof four);
    if (left >= 4 && four == first * static_cast<uint32_t>(BYTE_ONES)) {
      const int32_t same = same_codes(codes + i, left);
      if (cache.colored[first] == 0) [[unlikely]] {
        return fill_cells_wide_afresh<HEIGHT>(target, stride, cache, codes + i, count - i);
      }
      const uint64_t* rows = cache.rows[first];
      const size_t bytes = static_cast<size_t>(same) * GLYPH_WIDTH;
      uint8_t* at = target;
      if (bytes <= 4 * 32) {
        // Up to 16 cells: four stores a row at offsets worked out once (the short stretches store
        // some bytes twice), with no loop within the row.
        const size_t last = bytes - 32;
        const size_t second = last < 32 ? last : 32;
        const size_t third = last < 64 ? last : 64;
        UNROLL_ROWS
        for (int32_t r = 0; r < HEIGHT; ++r, at += stride) {
          const __m256i row = _mm256_set1_epi64x(static_cast<int64_t>(rows[r]));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), row);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + second), row);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + third), row);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + last), row);
        }
      } else {
        for (int32_t r = 0; r < HEIGHT; ++r, at += stride) {
          const __m256i row = _mm256_set1_epi64x(static_cast<int64_t>(rows[r]));
          for (size_t offset = 0; offset + 32 < bytes; offset += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + offset), row);
          }
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + bytes - 32), row);
        }
      }
      i += same;
      target += bytes;
      continue;
    }
    if (left >= 4) {
      if ((cache.colored[first] & cache.colored[codes[i + 1]] & cache.colored[codes[i + 2]] &
           cache.colored[codes[i + 3]]) == 0) [[unlikely]] {
        return fill_cells_wide_afresh<HEIGHT>(target, stride, cache, codes + i, count - i);
      }
      copy_four<HEIGHT>(target, stride, cache.rows[first], cache.rows[codes[i + 1]], cache.rows[codes[i + 2]],
                        cache.rows[codes[i + 3]]);
      i += 4;
      target += 4 * GLYPH_WIDTH;
      continue;
    }
    if (left >= 2) {
      if ((cache.colored[first] & cache.colored[codes[i + 1]]) == 0) [[unlikely]] {
        return fill_cells_wide_afresh<HEIGHT>(target, stride, cache, codes + i, count - i);
      }
      copy_pair<HEIGHT>(target, stride, cache.rows[first], cache.rows[codes[i + 1]]);
      i += 2;
      target += 2 * GLYPH_WIDTH;
      continue;
    }
    if (cache.colored[first] == 0) [[unlikely]] {
      return fill_cells_wide_afresh<HEIGHT>(target, stride, cache, codes + i, count - i);
    }
    copy_cell<HEIGHT>(target, stride, cache.rows[first]);
    ++i;
  }
  return true;
}

// The rest of a run from the cell whose glyph was not coloured: every glyph of it coloured, then
// filled.
template <int32_t HEIGHT>
[[gnu::noinline]] bool fill_cells_wide_afresh(uint8_t* target, size_t stride, ColoredCells& cache, const uint8_t* codes,
                                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) colored_rows(cache, codes[i]);
  return fill_cells_wide<HEIGHT>(target, stride, cache, codes, count);
}
#endif

// The cells of a run of codes, wide where the processor allows.
// True.
template <int32_t HEIGHT>
[[gnu::always_inline]] inline bool fill_codes_cells(const NarrowRun& run, const uint8_t* codes, int32_t count) {
#if defined(TEXT_WIDE_FILL)
  if (run.storeBytes == FILL_STORE_WIDE)
    return fill_cells_wide<HEIGHT>(run.target, run.stride, *run.cache, codes, count);
#endif
  fill_cells<HEIGHT>(
      run.target, run.stride, *run.cache, [codes](int32_t i) { return codes[i]; }, count);
  return true;
}

// False for a cell height without its own fill (a form never has one: make_fill_form).
[[gnu::always_inline]] inline bool fill_run(const NarrowRun& run, const uint8_t* codes, int32_t count) {
  switch (run.height) {
    case FONT_8X14_HEIGHT:
      return fill_codes_cells<FONT_8X14_HEIGHT>(run, codes, count);
    case 8:
      return fill_codes_cells<8>(run, codes, count);
    case 16:
      return fill_codes_cells<16>(run, codes, count);
    default:
      return false;
  }
}

// One cell whose glyph is coloured already: its rows copied, with no loop over cells and no call
// (a glyph not yet coloured is left to draw_char_afresh).
[[gnu::always_inline]] inline bool fill_char(const ImageRecord* image, int32_t code, int32_t column) {
  NarrowRun run;
  if (!narrow_run(image, column, 1, &run)) return false;
  const auto byte = static_cast<uint8_t>(code & 0xFF);
  if (run.cache->colored[byte] == 0) return false;
  const uint64_t* rows = run.cache->rows[byte];
  switch (run.height) {
    case FONT_8X14_HEIGHT:
      copy_cell<FONT_8X14_HEIGHT>(run.target, run.stride, rows);
      return true;
    case 8:
      copy_cell<8>(run.target, run.stride, rows);
      return true;
    case 16:
      copy_cell<16>(run.target, run.stride, rows);
      return true;
    default:
      return false;
  }
}

[[gnu::always_inline]] inline bool fill_codes(const ImageRecord* image, const uint8_t* codes, int32_t count,
                                              int32_t column) {
  NarrowRun run;
  return narrow_run(image, column, count, &run) && fill_run(run, codes, count);
}

// The paths of Text_DrawChar and Text_DrawRun off the worked-out form: the form is worked out for
// the image when it changed, and the cells that the fast fill does not take are drawn one by one.
[[gnu::noinline]] void draw_char_afresh(ImageRecord* image, int32_t code, int32_t column) {
  if (!form_current(image)) make_fill_form(image);
  NarrowRun run;
  if (narrow_run(image, column, 1, &run)) {
    colored_rows(*run.cache, static_cast<uint8_t>(code & 0xFF));
    if (fill_char(image, code, column)) return;
  }
  draw_cell(image, code, column);
}

[[gnu::noinline]] void draw_run_afresh(ImageRecord* image, const uint8_t* codes, int32_t count, int32_t column) {
  if (!form_current(image)) {
    make_fill_form(image);
    if (fill_codes(image, codes, count, column)) return;
  }
  for (int32_t i = 0; i < count; ++i) draw_cell(image, codes[i], column + i);
}

}  // namespace

void Text_DrawChar(int32_t code) {
  ImageRecord* image = Image.WriteImage.record;
  const int32_t column = image->cursorColumn;
  const int32_t row = image->cursorRow;
  const FillForm& form = CurrentFillForm;
  const ColoredCells& cache = ColoredCellCache;
  const auto byte = static_cast<uint8_t>(code & 0xFF);
  // The cell of the 8 x 14 font on a page whose form is current, its glyph coloured already; every
  // other cell goes the longer way.
  if (form_of(image, form.charStamp) && cells_whole(form, column, 1, 0, row) && cache.colored[byte] != 0) [[likely]] {
    copy_cell<FONT_8X14_HEIGHT>(cell_target(form, column, row), form.stride, cache.rows[byte]);
    return;
  }
  draw_char_afresh(image, code, column);
}

bool Text_PrintRunBeforeEdge(const uint8_t* codes, int32_t count) {
  ImageRecord* image = Image.WriteImage.record;
  if (!form_current(image)) [[unlikely]] {
    make_fill_form(image);
  }
  const FillForm& form = CurrentFillForm;
  const int32_t column = image->cursorColumn;
  const int32_t row = image->cursorRow;
  // A form the fast fill does not take has no whole columns, and so nothing passes; one that it
  // takes has a cell height with a fill of its own.
  if (!cells_whole(form, column, count, 1, row)) return false;
  const NarrowRun run{cell_target(form, column, row), form.stride, form.height, &ColoredCellCache, form.storeBytes};
  // The cursor first, so that the fill is the last thing done and nothing waits for it.
  image->cursorColumn = static_cast<int16_t>(column + count);
  return fill_run(run, codes, count);
}

void Text_LimitFillStores(int32_t bytes) {
  FillStoreLimit = bytes;
  // The forms worked out under the old limit are stale.
  TextStamp_Bump();
}

void Text_DrawRun(const uint8_t* codes, int32_t count) {
  ImageRecord* image = Image.WriteImage.record;
  const int32_t column = image->cursorColumn;
  if (fill_codes(image, codes, count, column)) return;
  draw_run_afresh(image, codes, count, column);
}
