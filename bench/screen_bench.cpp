// SPDX-License-Identifier: GPL-2.0-or-later
// The screen statements that read the mode's row, each beside its baseline: the scatter program's
// COLOR 7 and a PALETTE on SCREEN 9 against the plain field and entry writes they end in; a new
// 8 x 8 mode-9 image (record, palette and its default, buffer) against the allocations alone; and
// SCREEN 0 then SCREEN 9, the pages freed and built again, against nothing but itself.
//
// Each benchmark's time is of one iteration: one statement, one image made and freed, or one pair
// of mode changes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_screen.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "runtime/screen/screen.h"

namespace {

void BM_ColorSetForeground(benchmark::State& state) {
  Bench_ScreenNine();
  uint32_t fore = 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fore);
    Color_Set(fore, 0, 0, COLOR_HAS_FORE);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ColorSetForeground);

// The baseline of COLOR 7: the range check and the store it ends in.
void BM_ForegroundFieldWrite(benchmark::State& state) {
  ImageRecord* page = Bench_ScreenNine();
  uint32_t fore = 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fore);
    if (fore <= 15) page->foreColor = fore;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ForegroundFieldWrite);

void BM_PaletteSetEntry(benchmark::State& state) {
  Bench_ScreenNine();
  uint32_t color = 20;
  for (auto _ : state) {
    benchmark::DoNotOptimize(color);
    Palette_Set(6, color, 1);
    benchmark::ClobberMemory();
  }
  Palette_Set(0, 0, 0);
}
BENCHMARK(BM_PaletteSetEntry);

// The baseline of PALETTE 6, 20: the range checks and the entry store.
void BM_PaletteEntryWrite(benchmark::State& state) {
  ImageRecord* page = Bench_ScreenNine();
  uint32_t color = 20;
  const uint32_t egaTwenty = page->palette[6];
  for (auto _ : state) {
    benchmark::DoNotOptimize(color);
    if (color <= 63) page->palette[6] = color == 20 ? egaTwenty : 0;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaletteEntryWrite);

void BM_ImageNewAndDestroy(benchmark::State& state) {
  Bench_ScreenNine();
  for (auto _ : state) {
    const int32_t index = Image_New(8, 8, 9);
    benchmark::DoNotOptimize(index);
    Image_Destroy(index);
  }
}
BENCHMARK(BM_ImageNewAndDestroy);

// The baseline of a new image: its zeroed palette and buffer allocated and freed.
void BM_PaletteAndBufferAllocations(benchmark::State& state) {
  for (auto _ : state) {
    void* palette = std::calloc(IMAGE_PALETTE_ENTRIES, sizeof(uint32_t));
    void* pixels = std::calloc(64, 1);
    benchmark::DoNotOptimize(palette);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    std::free(palette);
  }
}
BENCHMARK(BM_PaletteAndBufferAllocations);

void BM_ScreenZeroThenNine(benchmark::State& state) {
  Bench_ScreenNine();
  for (auto _ : state) {
    Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
    Screen_SetMode(9, 0, 0, 0, 0, SCREEN_HAS_MODE);
  }
  Color_Set(7, 0, 0, COLOR_HAS_FORE);
}
BENCHMARK(BM_ScreenZeroThenNine);

}  // namespace
