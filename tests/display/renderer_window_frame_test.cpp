// SPDX-License-Identifier: GPL-2.0-or-later
// The frame drawn straight into SDL 2's window surface, here a buffer of the test's own offered
// through the video module's seam: what is drawn there and presented, when it is drawn whole, and
// when the frame goes through the video-mode surface instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/common/display_state.h"
#include "runtime/display/display.h"
#include "runtime/display/ime/composition.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "tests/support/reference_tables.h"
#include "tests/support/render_fixture.h"

namespace {

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 350;
constexpr uint32_t SCRIBBLE = 0x00123456;
constexpr uint32_t RGB = 0xFFFFFF;

// The window surfaces the seam can offer, which one it offers (none: -1), and what was asked.
struct OfferedFrames {
  std::vector<uint32_t> frames[2];
  int32_t offered = 0;
  bool refusePresent = false;
  int32_t presents = 0;
  std::vector<int32_t> askedWidths;
  std::vector<int32_t> askedHeights;
};
OfferedFrames Offered;

uint32_t* offer_frame(int32_t width, int32_t height) {
  Offered.askedWidths.push_back(width);
  Offered.askedHeights.push_back(height);
  if (Offered.offered < 0 || width != WIDTH || height != HEIGHT) return nullptr;
  return Offered.frames[Offered.offered].data();
}

int32_t present_frame() {
  ++Offered.presents;
  return Offered.refusePresent ? 0 : 1;
}

class WindowFrameRenderTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Offered = OfferedFrames{};
    for (std::vector<uint32_t>& frame : Offered.frames) frame.assign(static_cast<size_t>(WIDTH) * HEIGHT, SCRIBBLE);
    VideoMode.windowFrameHook = offer_frame;
    VideoMode.presentWindowFrameHook = present_frame;
  }
  void TearDown() override {
    Input_Reset();
    Composition_Reset();
    RenderTest::TearDown();
    Offered = OfferedFrames{};
  }

  static uint32_t OfferedPixel(int32_t frame, int32_t x, int32_t y) {
    return Offered.frames[frame][static_cast<size_t>(y) * WIDTH + x] & RGB;
  }
  // Pixels of an offered frame that are not the page shown through SCREEN 9's palette.
  static int64_t OfferedDiffersFromPage(int32_t frame, const ImageRecord& page) {
    int64_t wrong = 0;
    for (int32_t y = 0; y < HEIGHT; ++y) {
      for (int32_t x = 0; x < WIDTH; ++x) {
        const uint8_t attribute = page.pixels[static_cast<size_t>(y) * WIDTH + x];
        wrong += OfferedPixel(frame, x, y) != (REFERENCE_SCREEN9_COLORS[attribute & 15] & RGB) ? 1 : 0;
      }
    }
    return wrong;
  }
  static int64_t OfferedNot(int32_t frame, uint32_t value) {
    int64_t count = 0;
    for (const uint32_t pixel : Offered.frames[frame]) count += pixel != value ? 1 : 0;
    return count;
  }
  // Pixels of the video-mode surface that are not the page shown through SCREEN 9's palette.
  static int64_t LayerDiffersFromPage(const ImageRecord& page) {
    int64_t wrong = 0;
    for (int32_t y = 0; y < HEIGHT; ++y) {
      for (int32_t x = 0; x < WIDTH; ++x) {
        const uint8_t attribute = page.pixels[static_cast<size_t>(y) * WIDTH + x];
        wrong += WindowPixel(x, y) != (REFERENCE_SCREEN9_COLORS[attribute & 15] & RGB) ? 1 : 0;
      }
    }
    return wrong;
  }
  // The first frame's memory offered again, scribbled over, and one render: what the frame
  // holds afterwards is what that render drew.
  static void RenderIntoScribbledFirstFrame() {
    Offered.offered = 0;
    Offered.frames[0].assign(Offered.frames[0].size(), SCRIBBLE);
    Display_Render();
  }
  // A page with every attribute somewhere and a pixel in each corner.
  static ImageRecord& MarkedScreenNine() {
    ImageRecord& page = ScreenNine();
    for (int32_t a = 0; a < 16; ++a) SetPagePixel(page, 10 * a, 3 * a, static_cast<uint8_t>(a));
    SetPagePixel(page, 0, 0, 7);
    SetPagePixel(page, WIDTH - 1, 0, 15);
    SetPagePixel(page, 0, HEIGHT - 1, 1);
    SetPagePixel(page, WIDTH - 1, HEIGHT - 1, 7);
    return page;
  }
};

// The window surface of the video mode's size is the frame: drawn whole there and presented
// there, and the video-mode surface is left as it came.
TEST_F(WindowFrameRenderTest, OfferedWindowSurfaceIsDrawnAndPresented) {
  ImageRecord& page = MarkedScreenNine();
  Display_Render();
  ASSERT_FALSE(Offered.askedWidths.empty());
  EXPECT_EQ(Offered.askedWidths.back(), WIDTH);
  EXPECT_EQ(Offered.askedHeights.back(), HEIGHT);
  EXPECT_EQ(OfferedDiffersFromPage(0, page), 0);
  EXPECT_EQ(Offered.presents, 1);
  EXPECT_EQ(Display.presentCount, 1u);
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(CountWindowNot(0), 0);
  // The next change is drawn into the same surface, and only the change.
  for (std::vector<uint32_t>& frame : Offered.frames) frame.assign(frame.size(), SCRIBBLE);
  SetPagePixel(page, 320, 175, 7);
  Display_Render();
  EXPECT_EQ(OfferedPixel(0, 320, 175), REFERENCE_SCREEN9_COLORS[7] & RGB);
  EXPECT_GE(OfferedNot(0, SCRIBBLE), 1);
  EXPECT_LE(OfferedNot(0, SCRIBBLE), 16);
  EXPECT_EQ(Offered.presents, 2);
  // An unchanged page presents nothing.
  Display_Render();
  EXPECT_EQ(Offered.presents, 2);
  EXPECT_EQ(Display.presentCount, 2u);
}

// Other memory offered than the last frame's holds nothing of it: the frame is drawn whole there.
TEST_F(WindowFrameRenderTest, NewWindowSurfaceIsDrawnWhole) {
  ImageRecord& page = MarkedScreenNine();
  Display_Render();
  ASSERT_EQ(OfferedDiffersFromPage(0, page), 0);
  Offered.offered = 1;
  SetPagePixel(page, 100, 100, 4);
  Display_Render();
  EXPECT_EQ(OfferedDiffersFromPage(1, page), 0);
  EXPECT_EQ(Offered.presents, 2);
  // Even with the page unchanged.
  RenderIntoScribbledFirstFrame();
  EXPECT_EQ(OfferedDiffersFromPage(0, page), 0);
  EXPECT_EQ(Offered.presents, 3);
}

// No window surface offered (a scaled or resized window, another driver): the frame is drawn
// whole into the video-mode surface and presented through it; when one is offered again, the
// frame is drawn whole there.
TEST_F(WindowFrameRenderTest, WithoutAWindowSurfaceTheVideoModeSurfaceIsTheFrame) {
  ImageRecord& page = MarkedScreenNine();
  Display_Render();
  ASSERT_EQ(Offered.presents, 1);
  Offered.offered = -1;
  SetPagePixel(page, 200, 300, 12);
  Display_Render();
  EXPECT_EQ(LayerDiffersFromPage(page), 0);
  EXPECT_EQ(Offered.presents, 1);
  EXPECT_EQ(Display.presentCount, 2u);
  RenderIntoScribbledFirstFrame();
  EXPECT_EQ(OfferedDiffersFromPage(0, page), 0);
  EXPECT_EQ(Offered.presents, 2);
}

// A surface of another size than the video mode's is never asked for: the video mode is what the
// window surface must match.
TEST_F(WindowFrameRenderTest, TheWindowSurfaceIsAskedForTheVideoModesSize) {
  Display_Render();  // the start-up text screen, 640 x 400
  ASSERT_FALSE(Offered.askedWidths.empty());
  EXPECT_EQ(Offered.askedWidths.back(), 640);
  EXPECT_EQ(Offered.askedHeights.back(), 400);
  EXPECT_EQ(Offered.presents, 0);  // the seam offers only 640 x 350
  EXPECT_EQ(Display.presentCount, 1u);
}

// A refused present shows the frame through the video-mode surface.
TEST_F(WindowFrameRenderTest, RefusedPresentGoesThroughTheVideoModeSurface) {
  Offered.refusePresent = true;
  ImageRecord& page = MarkedScreenNine();
  Display_Render();
  EXPECT_EQ(Offered.presents, 1);
  EXPECT_EQ(LayerDiffersFromPage(page), 0);
  EXPECT_EQ(Display.presentCount, 1u);
}

// While the composition picture shows, frames go through the video-mode surface with the picture
// at its top-right; afterwards the window surface is drawn whole again, without it.
TEST_F(WindowFrameRenderTest, CompositionPictureGoesThroughTheVideoModeSurface) {
  ASSERT_TRUE(Composition_Start(nullptr));
  SDL_FillRect(Composition.CompositionSurface, nullptr, 0xFFFFFFFF);
  Composition.CompositionWidth = 100;
  ImageRecord& page = MarkedScreenNine();
  Display_Render();
  ASSERT_EQ(Offered.presents, 1);
  Input.CompositionState.store(COMPOSITION_ACTIVE);
  Display_Render();
  EXPECT_EQ(Offered.presents, 1);
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(WindowPixel(WIDTH - 1, 0), 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(WIDTH - 100, 31), 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(WIDTH - 101, 0), 0x000000u);
  EXPECT_EQ(WindowPixel(10 * 4, 3 * 4), REFERENCE_SCREEN9_COLORS[4] & RGB);
  Input.CompositionState.store(COMPOSITION_NONE);
  RenderIntoScribbledFirstFrame();
  EXPECT_EQ(Offered.presents, 2);
  EXPECT_EQ(OfferedDiffersFromPage(0, page), 0);
}

}  // namespace
