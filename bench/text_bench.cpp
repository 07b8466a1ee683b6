// SPDX-License-Identifier: GPL-2.0-or-later
// Glyph drawing and PRINT on a SCREEN 9 page, each beside a plain copy of the glyph bytes. The time
// of each is of one iteration: one glyph copied or drawn, five glyphs copied, one PRINT statement
// of five characters, the top line of one scatter pass printed, or the 15 cells that line ends with
// copied.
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

// A string record over a text of its own, outside the pool.
BasicString text_of(const char* text) {
  BasicString item{};
  item.text = const_cast<char*>(text);
  item.length = static_cast<int32_t>(std::strlen(text));
  return item;
}

// One PRINT statement of the scatter program with a 5-character string: LOCATE 1,1, the room
// check, the text and the line end.
void BM_PrintFiveCharacters(benchmark::State& state) {
  screen_nine();
  const BasicString item = text_of(" 399 ");
  const BasicString empty = text_of("");
  for (auto _ : state) {
    Text_Locate(1, 1, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    Text_NewLineIfNoRoom(&item);
    Text_Print(&item, 0);
    Text_Print(&empty, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintFiveCharacters);

// Sixteen coordinate pairs as STR$ and the space give them; the line is printed with each in turn,
// so that the cells change from one iteration to the next as the program's do.
constexpr const char* SCATTER_VALUES[16][2] = {
    {" 399 ", " 123 "}, {" 7 ", " 250 "},   {" 42 ", " 388 "},  {" 180 ", " 9 "},
    {" 305 ", " 61 "},  {" 216 ", " 347 "}, {" 88 ", " 102 "},  {" 391 ", " 274 "},
    {" 0 ", " 399 "},   {" 157 ", " 35 "},  {" 263 ", " 318 "}, {" 19 ", " 6 "},
    {" 340 ", " 291 "}, {" 128 ", " 77 "},  {" 5 ", " 144 "},   {" 372 ", " 233 "}};

// The top line of one pass of the scatter program: LOCATE 1,1: PRINT 15 blanks; LOCATE 1,1: PRINT
// x; LOCATE 1,5: PRINT y, each PRINT ending its line (25 cells in all, 15 of them left on the line).
// The argument is the widest store the cell fill may use (32 or 16 bytes; the processor may allow
// less).
void BM_PrintScatterLine(benchmark::State& state) {
  screen_nine();
  Text_LimitFillStores(static_cast<int32_t>(state.range(0)));
  char blanks[] = "               ";
  const BasicString line = text_of(blanks);
  BasicString values[16][2];
  for (size_t i = 0; i < 16; ++i) {
    values[i][0] = text_of(SCATTER_VALUES[i][0]);
    values[i][1] = text_of(SCATTER_VALUES[i][1]);
  }
  BasicString empty = text_of("");
  size_t turn = 0;
  for (auto _ : state) {
    const BasicString* pair = values[turn++ & 15];
    Text_Locate(1, 1, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    Text_Print(&line, 0);
    Text_Print(&empty, 1);
    Text_Locate(1, 1, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    Text_Print(&pair[0], 0);
    Text_Print(&empty, 1);
    Text_Locate(1, 5, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    Text_Print(&pair[1], 0);
    Text_Print(&empty, 1);
    benchmark::ClobberMemory();
  }
  Text_LimitFillStores(32);
}
BENCHMARK(BM_PrintScatterLine)->Arg(32)->Arg(16);

// Baseline for the line: the 15 cells it ends with, 8 x 14 glyph rows already coloured, stored one
// 8-byte row at a time into a 640-byte-wide page (210 stores).
void BM_CopyFifteenCells(benchmark::State& state) {
  ImageRecord* page = screen_nine();
  alignas(64) static uint64_t cells[16][14];
  for (size_t c = 0; c < 16; ++c) {
    for (size_t r = 0; r < 14; ++r) cells[c][r] = 0x0707000007070000ULL >> c;
  }
  size_t turn = 0;
  for (auto _ : state) {
    uint8_t* cell = page->pixels;
    const size_t first = turn++ & 15;
    benchmark::DoNotOptimize(cell);
    for (size_t c = 0; c < 15; ++c, cell += 8) {
      const uint64_t* rows = cells[(first + c) & 15];
      for (size_t r = 0; r < 14; ++r) std::memcpy(cell + r * 640, &rows[r], 8);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFifteenCells);

}  // namespace
