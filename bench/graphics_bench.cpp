// SPDX-License-Identifier: GPL-2.0-or-later
// LINE against the pixel writes it is made of: the scatter program's one-point LINE on
// SCREEN 9 beside one Image_PutPixel of the same pixel, and 640-pixel diagonals (plain on
// SCREEN 9, blended on a 32-bit image) beside 640 direct pixel writes of the same points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_screen.h"
#include "runtime/common/fonts.h"
#include "runtime/graphics/line.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"

namespace {

constexpr int32_t DIAGONAL_PIXELS = 640;
constexpr uint32_t BLEND_COLOR = 0x40C08040;  // alpha 64: the table path

struct BenchScreen {
  int32_t page = 0;
  int32_t wide = 0;
  std::vector<int32_t> diagonalX;
  std::vector<int32_t> diagonalY;
};

// Start-up's order, then the scatter program's SCREEN 9 and COLOR 7.
BenchScreen& bench_screen() {
  static BenchScreen screen = [] {
    BenchScreen made;
    Bench_ScreenNine();
    made.page = Image.WriteImage.index;
    made.wide = Image_New(640, 350, 32);
    // The points the diagonal (0, 0)-(639, 349) visits: y = 349 / 639 per step, rounded.
    for (int32_t x = 0; x < DIAGONAL_PIXELS; ++x) {
      made.diagonalX.push_back(x);
      made.diagonalY.push_back(static_cast<int32_t>(x * 349.0 / 639.0 + 0.5));
    }
    return made;
  }();
  return screen;
}

void use_page(int32_t index) { Image.WriteImage = {index, &Image.ImageTable[index]}; }

void BM_PutPixelOnePoint(benchmark::State& state) {
  use_page(bench_screen().page);
  int32_t x = 123;
  int32_t y = 234;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    Image_PutPixel(x, y, 7);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutPixelOnePoint);

// The scatter program's per-pass dot: LINE (X, Y)-(X, Y) with only the first point flagged.
void BM_LineOnePoint(benchmark::State& state) {
  use_page(bench_screen().page);
  float x = 123.0f;
  float y = 234.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    Graphics_Line(x, y, x, y, 0, 0, 0, LINE_HAS_FIRST);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineOnePoint);

void set_pixel_counter(benchmark::State& state) {
  // Seconds per pixel, printed with an SI prefix ("n" = nanoseconds).
  state.counters["per_pixel"] =
      benchmark::Counter(DIAGONAL_PIXELS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void diagonal_put_pixels(benchmark::State& state, int32_t page, uint32_t color) {
  BenchScreen& screen = bench_screen();
  use_page(page);
  for (auto _ : state) {
    for (int32_t i = 0; i < DIAGONAL_PIXELS; ++i) Image_PutPixel(screen.diagonalX[i], screen.diagonalY[i], color);
    benchmark::ClobberMemory();
  }
  set_pixel_counter(state);
}

void diagonal_line(benchmark::State& state, int32_t page, uint32_t color) {
  use_page(page);
  for (auto _ : state) {
    Graphics_Line(0, 0, 639, 349, color, LINE_BOX_NONE, 0, LINE_HAS_FIRST | LINE_HAS_COLOR);
    benchmark::ClobberMemory();
  }
  set_pixel_counter(state);
}

void BM_PutPixelDiagonal640(benchmark::State& state) { diagonal_put_pixels(state, bench_screen().page, 7); }
BENCHMARK(BM_PutPixelDiagonal640);

void BM_LineDiagonal640(benchmark::State& state) { diagonal_line(state, bench_screen().page, 7); }
BENCHMARK(BM_LineDiagonal640);

void BM_PutPixelBlendedDiagonal640(benchmark::State& state) {
  diagonal_put_pixels(state, bench_screen().wide, BLEND_COLOR);
}
BENCHMARK(BM_PutPixelBlendedDiagonal640);

void BM_LineBlendedDiagonal640(benchmark::State& state) { diagonal_line(state, bench_screen().wide, BLEND_COLOR); }
BENCHMARK(BM_LineBlendedDiagonal640);

}  // namespace
