// SPDX-License-Identifier: GPL-2.0-or-later
// Glyph drawing and PRINT on a SCREEN 9 page, each beside a plain copy of the glyph bytes. The time
// of each is of one iteration: one glyph copied or drawn, five glyphs copied, or one PRINT
// statement of five characters.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_screen.h"
#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/string.h"
#include "runtime/text/cursor.h"
#include "runtime/text/draw.h"
#include "runtime/text/print.h"

namespace {

constexpr size_t GLYPH_14_BYTES = 112;
constexpr int32_t CODE = 'A';

ImageRecord* screen_nine() { return Bench_ScreenNine(); }

// Baseline: copying the 112 bytes of one 8 x 14 glyph.
void BM_CopyGlyphBytes(benchmark::State& state) {
  screen_nine();
  uint8_t target[GLYPH_14_BYTES];
  const uint8_t* glyph = Font.Glyphs8x16 + 128 * CODE + 8;
  for (auto _ : state) {
    benchmark::DoNotOptimize(glyph);
    std::memcpy(target, glyph, GLYPH_14_BYTES);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyGlyphBytes);

// One 8 x 14 glyph in print mode 3 at row 1, column 1.
void BM_DrawChar(benchmark::State& state) {
  ImageRecord* page = screen_nine();
  page->cursorRow = 1;
  page->cursorColumn = 1;
  page->printMode = PRINT_MODE_FILL_BACKGROUND;
  TextStamp_Bump();
  for (auto _ : state) {
    Text_DrawChar(CODE);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawChar);

// Baseline for PRINT: the glyph bytes of five characters copied.
void BM_CopyFiveGlyphs(benchmark::State& state) {
  screen_nine();
  uint8_t target[GLYPH_14_BYTES * 5];
  const uint8_t* glyph = Font.Glyphs8x16 + 128 * CODE + 8;
  for (auto _ : state) {
    benchmark::DoNotOptimize(glyph);
    for (size_t i = 0; i < 5; ++i) std::memcpy(target + i * GLYPH_14_BYTES, glyph, GLYPH_14_BYTES);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFiveGlyphs);

// One PRINT statement of the scatter program with a 5-character string: LOCATE 1,1, the room
// check, the text and the line end.
void BM_PrintFiveCharacters(benchmark::State& state) {
  screen_nine();
  char bytes[] = " 399 ";
  BasicString item{};
  item.text = bytes;
  item.length = 5;
  BasicString empty{};
  empty.text = bytes;
  empty.length = 0;
  for (auto _ : state) {
    Text_Locate(1, 1, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    Text_NewLineIfNoRoom(&item);
    Text_Print(&item, 0);
    Text_Print(&empty, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintFiveCharacters);

}  // namespace
