// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's hot cases on the scatter program's SCREEN 9 page, each beside its baseline: a
// pass that converts the whole page (a palette entry changed) against a plain conversion loop
// over the same 224,000 pixels, a pass over an unchanged page against one memcmp of the page's
// bytes, and passes that find and convert a number of changed pixels (what the scatter leaves
// between two renders), against the same memcmp. Video goes to SDL's dummy driver, so presenting
// costs next to nothing.
//
// Each benchmark's time is of one iteration: one render pass, one conversion of the page, or one
// comparison of the page; items are pixels converted (for the changed-pixel passes: page pixels
// looked at), bytes are page bytes compared.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_screen.h"
#include "runtime/common/display_state.h"
#include "runtime/common/fonts.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"

namespace {

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
constexpr size_t PAGE_PIXELS = static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT;

// A surface that is not SDL's screen: presenting it costs nothing, which leaves the renderer's
// own work.
SDL_Surface* OffScreenSurface = nullptr;
SDL_Surface* off_screen_mode(int width, int height, int bitsPerPixel, Uint32) {
  if (OffScreenSurface != nullptr) SDL_FreeSurface(OffScreenSurface);
  OffScreenSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bitsPerPixel, 0xFF0000, 0xFF00, 0xFF, 0);
  return OffScreenSurface;
}

// Shows the page in a new window: SDL's (dummy) video when presenting, else off screen.
void show_in_window(bool presentThroughSdl) {
  Display_Reset();
  VideoMode_Reset();
  DisplayState_Reset();
  VideoMode.setModeHook = presentThroughSdl ? nullptr : off_screen_mode;
  Display_Render();
}

// SCREEN 9, as the scatter program leaves it after a while.
ImageRecord& screen_nine() {
  static ImageRecord* page = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_Init(SDL_INIT_VIDEO);
    ImageRecord* record = Bench_ScreenNine();
    // A scatter of dots, as the program leaves it after a while.
    for (size_t i = 0; i < PAGE_PIXELS; i += 37) record->pixels[i] = 7;
    return record;
  }();
  return *page;
}

// state.range(0): 1 presents through SDL's dummy video driver (its copy into SDL's own window
// surface included), 0 presents a surface that is not the screen (the renderer alone).
void BM_FullPaletteRender(benchmark::State& state) {
  ImageRecord& page = screen_nine();
  show_in_window(state.range(0) != 0);
  // A palette entry in use changes, so the whole page is converted.
  uint32_t& white = page.palette[15];
  const uint32_t before = Display.presentCount;
  for (auto _ : state) {
    white ^= 1;
    Display_Render();
  }
  if (Display.presentCount - before != state.iterations()) state.SkipWithError("a pass did not redraw");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(PAGE_PIXELS));
}
BENCHMARK(BM_FullPaletteRender)->Arg(0)->Arg(1);

// The baseline of a full pass: the conversion alone, reading what the renderer reads placed as it
// is placed (a heap copy of the page's pixels and a copy of its palette in static storage) and
// writing the frame the renderer writes, so that the two differ only in the renderer's own work.
uint32_t BaselinePalette[256];

void BM_PlainConversionLoop(benchmark::State& state) {
  const ImageRecord& page = screen_nine();
  show_in_window(false);
  std::vector<uint8_t> pixels(PAGE_PIXELS);
  std::memcpy(pixels.data(), page.pixels, PAGE_PIXELS);
  // The palette's own entries, as the renderer copies them.
  std::memcpy(BaselinePalette, page.palette, sizeof(uint32_t) << std::min<uint32_t>(page.bitsPerPixel, 8));
  const uint32_t* palette = BaselinePalette;
  uint32_t* const frame = VideoMode.FrameBuffer;
  for (auto _ : state) {
    const uint8_t* source = pixels.data();
    uint32_t* target = frame;
    for (size_t i = 0; i < PAGE_PIXELS; ++i) target[i] = palette[source[i]];
    benchmark::DoNotOptimize(frame);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(PAGE_PIXELS));
}
BENCHMARK(BM_PlainConversionLoop);

// state.range(0) pixels change between two passes, spread over the page by a fixed sequence; each
// pass finds them and converts what changed. Its baseline is BM_MemcmpOfThePage.
void BM_ChangedPixelsPass(benchmark::State& state) {
  ImageRecord& page = screen_nine();
  show_in_window(false);
  const int64_t changes = state.range(0);
  uint32_t place = 12345;
  const uint32_t before = Display.presentCount;
  for (auto _ : state) {
    for (int64_t i = 0; i < changes; ++i) {
      place = place * 1103515245u + 12345u;
      page.pixels[(place >> 8) % PAGE_PIXELS] ^= 7;
    }
    Display_Render();
  }
  if (Display.presentCount - before != state.iterations()) state.SkipWithError("a pass did not redraw");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(PAGE_PIXELS));
}
BENCHMARK(BM_ChangedPixelsPass)->Arg(1)->Arg(1000)->Arg(50000);

void BM_UnchangedPagePass(benchmark::State& state) {
  screen_nine();
  show_in_window(state.range(0) != 0);
  const uint32_t before = Display.presentCount;
  for (auto _ : state) Display_Render();
  if (Display.presentCount != before) state.SkipWithError("an unchanged page was redrawn");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PAGE_PIXELS));
}
BENCHMARK(BM_UnchangedPagePass)->Arg(0)->Arg(1);

void BM_MemcmpOfThePage(benchmark::State& state) {
  const ImageRecord& page = screen_nine();
  std::vector<uint8_t> copy(page.pixels, page.pixels + PAGE_PIXELS);
  for (auto _ : state) {
    const uint8_t* a = page.pixels;
    const uint8_t* b = copy.data();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(std::memcmp(a, b, PAGE_PIXELS));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PAGE_PIXELS));
}
BENCHMARK(BM_MemcmpOfThePage);

}  // namespace
