// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/common/display_state.h"
#include "runtime/common/window_restore.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "tests/support/render_fixture.h"

namespace {

// Checks how a full-screen mode is chosen for a page and how rendering moves between window and
// full screen. The first test calls VideoMode_FullScreenChoice on plain lists. The others mostly
// fill VideoMode.FullScreenModes, open a page, store a toggle or a request in DisplayState and
// call Display_Render, which acts on it and clears it. The results are read from the mode, the
// view scale and offsets, the window's pixels and TestVideo.calls, which holds the video modes
// that were set.
TEST(FullScreenChoiceTest, NearestAndNearestFourByThree) {
  struct Case {
    const char* name;
    std::vector<FullScreenSize> modes;
    int32_t pageWidth;
    int32_t pageHeight;
    // Both results are indices into modes, or -1 when no mode qualifies.
    int32_t nearest;
    int32_t nearest43;
  };
  // Distance is extra width plus extra height. The three modes of the first tie all come to 160
  // over 640 x 350: 60 + 100, 40 + 120 and 20 + 140. The 320 and 256 wide pages are measured
  // doubled, so 320 x 200 needs 640 x 400, while 513 is taken as it is. In the last case 643 x 482
  // passes as 4:3 because 643 / 4 and 482 / 3 both give 160 in whole numbers; 646 / 4 gives 161
  // against 160.
  const Case cases[] = {
      {"SCREEN 9 page", {{1024, 768}, {800, 600}, {640, 480}, {640, 400}}, 640, 350, 3, 2},
      {"the nearest is itself 4:3", {{1024, 768}, {800, 600}, {640, 480}}, 640, 350, 2, 2},
      {"no 4:3 mode", {{1280, 720}, {720, 400}}, 640, 350, 1, -1},
      {"small page doubled", {{640, 400}, {640, 480}, {800, 600}}, 320, 200, 0, 1},
      {"doubled page too tall", {{640, 350}, {640, 480}}, 320, 200, 1, 1},
      {"narrow modes never qualify", {{320, 240}, {512, 384}, {800, 600}}, 256, 192, 2, 2},
      {"nothing fits", {{640, 480}}, 1024, 768, -1, -1},
      {"empty list", {}, 640, 350, -1, -1},
      {"equal distance: the later wins", {{700, 450}, {680, 470}, {660, 490}}, 640, 350, 2, -1},
      {"equal 4:3 distance: the later wins", {{800, 600}, {1024, 400}, {800, 600}}, 640, 350, 2, 2},
      {"exact fit", {{800, 600}, {640, 350}}, 640, 350, 1, 0},
      {"not doubled past 512 wide", {{640, 400}, {1280, 800}}, 513, 200, 0, -1},
      {"4:3 by integer division", {{643, 482}, {646, 480}}, 640, 350, 0, 0},
  };
  for (const Case& c : cases) {
    const FullScreenChoice choice = VideoMode_FullScreenChoice(c.modes, c.pageWidth, c.pageHeight);
    EXPECT_EQ(choice.nearest, c.nearest) << c.name;
    EXPECT_EQ(choice.nearest43, c.nearest43) << c.name;
  }
}

using FullScreenTest = RenderTest;

TEST_F(FullScreenTest, SmallPageIsDoubledAndCentred) {
  VideoMode.FullScreenModes = {{1024, 768}, {640, 480}};
  ImageRecord& page = Screen(13);
  ASSERT_EQ(page.width, 320);
  ASSERT_EQ(page.height, 200);
  // Opposite corners of the page, so that the checks below pin both the position and the size of
  // the picture.
  SetPagePixel(page, 0, 0, 15);
  SetPagePixel(page, 319, 199, 12);
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 320);  // a window is never enlarged
  EXPECT_EQ(VideoMode.WindowSurface->h, 200);
  EXPECT_EQ(VideoMode.ViewScaleX.load(), 1);

  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenToggles.load(), 0);
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
  // The first call opened the window; the second is the switch to full screen.
  ASSERT_EQ(TestVideo.calls.size(), 2u);
  EXPECT_EQ(TestVideo.calls[1].width, 640);
  EXPECT_EQ(TestVideo.calls[1].height, 480);
  EXPECT_NE(TestVideo.calls[1].flags & SDL_FULLSCREEN, 0u);
  EXPECT_EQ(VideoMode.ViewScaleX.load(), 2);
  EXPECT_EQ(VideoMode.ViewScaleY.load(), 2);
  EXPECT_EQ(VideoMode.ViewOffsetX.load(), 0);
  // The doubled page is 400 high, which leaves (480 - 400) / 2 = 40 rows above it.
  EXPECT_EQ(VideoMode.ViewOffsetY.load(), 40);
  const uint32_t white = 0xFFFFFF;
  const uint32_t red = 0xFF5555;
  // Each page pixel covers a 2 x 2 block. Page pixel 0, 0 fills 0, 40 to 1, 41, and page pixel
  // 319, 199 starts at 638, 199 * 2 + 40 = 438.
  EXPECT_EQ(WindowPixel(0, 40), white);
  EXPECT_EQ(WindowPixel(1, 41), white);
  EXPECT_EQ(WindowPixel(2, 40), 0u);
  EXPECT_EQ(WindowPixel(638, 438), red);
  EXPECT_EQ(WindowPixel(639, 439), red);
  // Rows 39 and 440 are the first ones outside the picture and stay black.
  EXPECT_EQ(WindowPixel(0, 39), 0u);
  EXPECT_EQ(WindowPixel(639, 440), 0u);
}

TEST_F(FullScreenTest, CentredWithTruncatedOffsets) {
  // Both differences are odd, 161 and 253, so halving them has to drop a half.
  VideoMode.FullScreenModes = {{801, 603}};
  ScreenNine();
  // Requested before anything has been rendered: the first render goes straight to full screen.
  DisplayState.FullScreenRequest.store(DISPLAY_FULL_NEAREST);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenRequest.load(), DISPLAY_NO_REQUEST);
  EXPECT_EQ(VideoMode.ViewOffsetX.load(), 80);   // (801 - 640) / 2
  EXPECT_EQ(VideoMode.ViewOffsetY.load(), 126);  // (603 - 350) / 2
  EXPECT_EQ(VideoMode.ViewScaleX.load(), 1);
}

TEST_F(FullScreenTest, TogglesCycleThroughBothModes) {
  VideoMode.FullScreenModes = {{1024, 768}, {800, 600}, {640, 480}, {640, 400}};
  ScreenNine();
  Display_Render();
  struct Step {
    int32_t mode;
    int32_t width;
    int32_t height;
  };
  // The fourth step repeats the first, which shows that the cycle closes.
  const Step steps[] = {{DISPLAY_FULL_NEAREST, 640, 400},
                        {DISPLAY_FULL_NEAREST_4_3, 640, 480},
                        {DISPLAY_WINDOWED, 640, 350},
                        {DISPLAY_FULL_NEAREST, 640, 400}};
  for (const Step& s : steps) {
    // One toggle for each render, so each render moves one step.
    DisplayState.FullScreenToggles.fetch_add(1);
    Display_Render();
    EXPECT_EQ(DisplayState.FullScreenMode.load(), s.mode);
    EXPECT_EQ(TestVideo.calls.back().width, s.width);
    EXPECT_EQ(TestVideo.calls.back().height, s.height);
    EXPECT_EQ((TestVideo.calls.back().flags & SDL_FULLSCREEN) != 0, s.mode != DISPLAY_WINDOWED);
  }
}

// 640 x 480 is both the nearest mode and the nearest 4:3 one. The separate 4:3 step would change
// nothing, so the second toggle goes straight back to the window.
TEST_F(FullScreenTest, NearestFourByThreeIsTheNearest) {
  VideoMode.FullScreenModes = {{800, 600}, {640, 480}};
  ScreenNine();
  Display_Render();
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  EXPECT_EQ(TestVideo.calls.back().width, 640);
  EXPECT_EQ(TestVideo.calls.back().height, 350);
  EXPECT_EQ(TestVideo.calls.back().flags, 0u);
}

TEST_F(FullScreenTest, RequestsThatNoModeServes) {
  ScreenNine();
  Display_Render();
  // No listed mode: request 1 leaves the window as it is, request 2 goes (stays) windowed.
  DisplayState.FullScreenRequest.store(DISPLAY_FULL_NEAREST);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  // Still just the call that opened the window: an unserved request does not set the video mode
  // again.
  EXPECT_EQ(TestVideo.calls.size(), 1u);
  // Holds the page but is not 4:3 (1280 / 4 = 320, 720 / 3 = 240), so it serves the first kind of
  // request and not the second.
  VideoMode.FullScreenModes = {{1280, 720}};
  DisplayState.FullScreenRequest.store(DISPLAY_FULL_NEAREST);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
  // From full screen, a 4:3 request that no mode serves ends in a window instead of keeping the
  // current mode.
  DisplayState.FullScreenRequest.store(DISPLAY_FULL_NEAREST_4_3);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  EXPECT_EQ(TestVideo.calls.back().width, 640);
  EXPECT_EQ(TestVideo.calls.back().flags, 0u);
}

TEST_F(FullScreenTest, EveryTransitionRedrawsInFull) {
  VideoMode.FullScreenModes = {{640, 480}};
  ImageRecord& page = ScreenNine();
  SetPagePixel(page, 5, 5, 7);
  Display_Render();
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  // One present for the window and one for the full-screen frame, although the page did not change
  // in between.
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(WindowPixel(5, 5 + 65), 0xAAAAAAu);  // (480 - 350) / 2 = 65
  // The pixel's place in the window now lies in the black bar of rows 0 to 64, so nothing of the
  // old frame may remain there.
  EXPECT_EQ(WindowPixel(5, 5), 0u);
}

TEST_F(FullScreenTest, PageThatOutgrowsTheModeGoesBackToAWindow) {
  VideoMode.FullScreenModes = {{640, 400}};
  ScreenNine();
  DisplayState.FullScreenRequest.store(DISPLAY_FULL_NEAREST);
  Display_Render();
  ASSERT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
  // No toggle or request follows: the next render has to notice by itself that 480 rows do not fit
  // in 400.
  Screen(12);  // 640 x 480: no listed mode holds it
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  EXPECT_EQ(TestVideo.calls.back().width, 640);
  EXPECT_EQ(TestVideo.calls.back().height, 480);
  EXPECT_EQ(TestVideo.calls.back().flags, 0u);
}

// Without window-manager information (the dummy driver has none) the restore leaves everything
// as it was: the mode, the video mode and the frame shown.
TEST_F(FullScreenTest, RestoreAfterDialogIsHarmlessWithoutAWindowManager) {
  ScreenNine();
  Display_Render();
  // Taken after the first render, so any video mode set by the restore would raise the count.
  const size_t calls = TestVideo.calls.size();
  const uint32_t shown = WindowPixel(5, 5);
  WindowRestore_AfterDialog();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  // Only the stored mode changes and nothing is rendered, so the second call runs with full screen
  // recorded while the window is still the one opened above.
  DisplayState.FullScreenMode.store(DISPLAY_FULL_NEAREST);
  WindowRestore_AfterDialog();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
  EXPECT_EQ(TestVideo.calls.size(), calls);
  EXPECT_EQ(WindowPixel(5, 5), shown);
}

}  // namespace
