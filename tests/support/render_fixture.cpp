// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/render_fixture.h"

#include <cstdlib>

#include "runtime/display/video_mode.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/screen.h"
#include "tests/support/bring_up.h"

// Starts the runtime modules that drawing needs and stands in for the video mode call with a hook
// that records each request and answers with a surface in memory. SetUp starts the modules, clears
// TestVideo and installs the hook; a test then changes TestVideo to refuse modes, choose colour
// masks or run code during a call. The pixel helpers work directly on the window surface, a page
// or a frame buffer owned by the test, and treat window pixels as 32 bits wide.
TestVideoMode TestVideo;

namespace {

constexpr uint32_t RENDER_TEST_MODULES = BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES |
                                         BRING_UP_GLYPHS | BRING_UP_SCREEN | BRING_UP_RENDERER;

SDL_Surface* TestSurface = nullptr;

void free_test_surface() {
  if (TestSurface != nullptr) SDL_FreeSurface(TestSurface);
  TestSurface = nullptr;
}

SDL_Surface* test_video_mode(int width, int height, int bitsPerPixel, Uint32 flags) {
  TestVideo.calls.push_back({width, height, flags});
  // Runs while the previous surface still exists, after the request has been recorded.
  if (TestVideo.during != nullptr) TestVideo.during();
  // The old surface goes even when the new mode is then refused, so pointers to it end with every
  // call and at most one surface is held.
  free_test_surface();
  if (TestVideo.refuseAll || (TestVideo.refuseFullScreen && (flags & SDL_FULLSCREEN) != 0)) return nullptr;
  TestSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bitsPerPixel, TestVideo.redMask, TestVideo.greenMask,
                                     TestVideo.blueMask, 0);
  return TestSurface;
}

}  // namespace

void RenderTest::SetUp() {
  // The last argument 0 keeps a driver already named in the environment; the dummy one is only the
  // default.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // NOTE: video stays up for the rest of the process: each start and stop of SDL's video
  // leaves some of SDL's own memory behind, which the leak checker would report.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  BringUp_Start(RENDER_TEST_MODULES);
  ASSERT_FALSE(Error_IsPending());
  TestVideo = TestVideoMode{};
  UseTestVideo();
}

void RenderTest::TearDown() {
  BringUp_Stop(RENDER_TEST_MODULES);
  // Freed after the modules have stopped, so that the surface outlasts the renderer's own reset.
  free_test_surface();
  TestVideo = TestVideoMode{};
}

void RenderTest::UseTestVideo() { VideoMode.setModeHook = test_video_mode; }

void RenderTest::UseSdlVideo() { VideoMode.setModeHook = nullptr; }

ImageRecord& RenderTest::ScreenNine() {
  ImageRecord* page = BringUp_ScreenNine();
  EXPECT_FALSE(Error_IsPending());
  return *page;
}

ImageRecord& RenderTest::Screen(int32_t mode) {
  Screen_SetMode(mode, 0, 0, 0, 0, SCREEN_HAS_MODE);
  EXPECT_FALSE(Error_IsPending());
  // This is the displayed page, whereas ScreenNine returns the page being written.
  return *Image.DisplayImage.record;
}

uint32_t RenderTest::WindowPixel(int32_t x, int32_t y) {
  const SDL_Surface* surface = VideoMode.WindowSurface;
  // The pitch counts bytes and may exceed the width times four, so the row is found through a byte
  // pointer before it is read as 32-bit pixels.
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
  const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x];
  Uint8 red = 0;
  Uint8 green = 0;
  Uint8 blue = 0;
  SDL_GetRGB(value, surface->format, &red, &green, &blue);
  // Packs the colour as 0xRRGGBB whatever the surface's masks are, so pure red is 0xFF0000.
  return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

void RenderTest::ScribbleWindow(uint32_t value) {
  SDL_Surface* surface = VideoMode.WindowSurface;
  for (int32_t y = 0; y < surface->h; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch);
    for (int32_t x = 0; x < surface->w; ++x) row[x] = value;
  }
}

// Compares raw pixel values, not colours. After ScribbleWindow with the same value, it counts the
// pixels that have since changed to another value.
int64_t RenderTest::CountWindowNot(uint32_t value) {
  const SDL_Surface* surface = VideoMode.WindowSurface;
  int64_t count = 0;
  for (int32_t y = 0; y < surface->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                        static_cast<size_t>(y) * surface->pitch);
    for (int32_t x = 0; x < surface->w; ++x) count += row[x] != value ? 1 : 0;
  }
  return count;
}

void RenderTest::SetPagePixel(ImageRecord& page, int32_t x, int32_t y, uint8_t value) {
  // A page holds one byte per pixel in rows of page.width; x and y must lie within the page, as
  // nothing checks them here.
  page.pixels[static_cast<size_t>(x) + static_cast<size_t>(y) * page.width] = value;
}

void RenderTest::OwnFrame(int32_t width, int32_t height, uint32_t fill) {
  frame_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  // Set again after each assign, which may move the vector's storage. The frame stays owned by the
  // fixture, so the pointer is good only while frame_ lives unchanged in size.
  VideoMode.FrameBuffer = frame_.data();
  VideoMode.WindowWidth = width;
  VideoMode.WindowHeight = height;
  VideoMode.ViewOffsetX.store(0);
  VideoMode.ViewOffsetY.store(0);
  VideoMode.ViewScaleX.store(1);
  VideoMode.ViewScaleY.store(1);
}

int32_t RenderTest::WindowWidthOf() { return VideoMode.WindowWidth; }
