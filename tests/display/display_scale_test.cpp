// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/common/display_state.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "tests/support/render_fixture.h"

namespace {

TEST(WindowScaleTest, TheDesktopSettingElseTheScreenSize) {
  struct Case {
    const char* name;
    int32_t setting;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t scale;
  };
  // With setting 0 the expected scales agree with the shorter side divided by 1080, rounded down
  // and at least 1: 2880 gives 2, 4320 gives 4, and 3840 x 1080 gives 1 despite its width. A
  // setting is cut to what the screen holds, but kept whole when the screen size is unknown.
  const Case cases[] = {
      {"1080p, no setting", 0, 1920, 1080, 1},
      {"1440p, no setting", 0, 2560, 1440, 1},
      {"4K, no setting", 0, 3840, 2160, 2},
      {"4K standing on end, no setting", 0, 2160, 3840, 2},
      {"5K, no setting", 0, 5120, 2880, 2},
      {"8K, no setting", 0, 7680, 4320, 4},
      {"two 1080p side by side", 0, 3840, 1080, 1},
      {"ultra-wide, no setting", 0, 3440, 1440, 1},
      {"small screen", 0, 1024, 768, 1},
      {"unknown screen", 0, 0, 0, 1},
      {"setting 2 on 4K", 2, 3840, 2160, 2},
      {"setting 3 on 4K", 3, 3840, 2160, 3},
      {"setting 1 on 4K", 1, 3840, 2160, 1},
      {"setting 2 on 1080p", 2, 1920, 1080, 2},
      // 640 x 350 three times is 1920 x 1050, which 1080 rows hold; four times would not.
      {"setting 4 on 1080p: what the screen holds", 4, 1920, 1080, 3},
      {"setting larger than the screen", 9, 1024, 768, 1},
      {"setting on an unknown screen", 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoMode_WindowScale(c.setting, c.screenWidth, c.screenHeight, 640, 350), c.scale) << c.name;
  }
  // A page that the screen does not hold even once still gets a window.
  EXPECT_EQ(VideoMode_WindowScale(0, 800, 600, 1024, 768), 1);
}

TEST(WholeScaleFullScreenTest, TheDesktopDividedByTheLargestScale) {
  struct Case {
    const char* name;
    int32_t desktopWidth;
    int32_t desktopHeight;
    int32_t pictureWidth;
    int32_t pictureHeight;
    int32_t width;
    int32_t height;
  };
  // The scale is the largest whole number of times that both sides fit, and the result is the
  // desktop divided by it. For 1366 x 768, 1366 / 640 and 768 / 350 both round down to 2, giving
  // 683 x 384. A result of 0 x 0 means that no whole scale exists, also for an empty picture.
  const Case cases[] = {
      {"4K, SCREEN 9", 3840, 2160, 640, 350, 640, 360},         // 6 times
      {"1080p, SCREEN 9", 1920, 1080, 640, 350, 640, 360},      // 3 times
      {"1440p, SCREEN 9", 2560, 1440, 640, 350, 640, 360},      // 4 times
      {"1366 x 768, SCREEN 9", 1366, 768, 640, 350, 683, 384},  // 2 times
      {"1280 x 1024, text screen", 1280, 1024, 640, 400, 640, 512},
      {"4K, text screen", 3840, 2160, 640, 400, 768, 432},  // 5 times: 2000 rows of 2160
      {"exactly the picture", 640, 350, 640, 350, 640, 350},
      {"picture larger than the desktop", 800, 600, 1024, 768, 0, 0},
      {"no picture", 1920, 1080, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const FullScreenSize size =
        VideoMode_WholeScaleFullScreen(c.desktopWidth, c.desktopHeight, c.pictureWidth, c.pictureHeight);
    EXPECT_EQ(size.width, c.width) << c.name;
    EXPECT_EQ(size.height, c.height) << c.name;
  }
}

// With whole-number scaling on, full screen is one surface of the desktop divided by the scale,
// whatever SDL lists, and the page sits in its middle; the next Alt+Enter goes back to the window.
class WholeScaleFullScreenRenderTest : public RenderTest {
 protected:
  // Sets the desktop size by hand, so that the expected sizes do not depend on the machine running
  // the tests. Call it before the render that goes to full screen.
  static void ScaleOn(int32_t scale, int32_t desktopWidth, int32_t desktopHeight) {
    VideoMode.windowScale = scale;
    VideoMode.desktopWidth = desktopWidth;
    VideoMode.desktopHeight = desktopHeight;
  }
};

TEST_F(WholeScaleFullScreenRenderTest, AltEnterShowsThePageAtAWholeScaleCentred) {
  struct Case {
    const char* name;
    int32_t desktopWidth;
    int32_t desktopHeight;
    int32_t width;
    int32_t height;
    int32_t offsetX;
    int32_t offsetY;
  };
  // The offsets are half of what the page leaves free on the surface: 1600 x 900 holds 640 x 350
  // twice, so the surface is 800 x 450 and the page starts at ((800 - 640) / 2, (450 - 350) / 2) =
  // (80, 50).
  const Case cases[] = {
      {"4K", 3840, 2160, 640, 360, 0, 5},
      {"1080p", 1920, 1080, 640, 360, 0, 5},
      {"1280 x 1024", 1280, 1024, 640, 512, 0, 81},
      {"1600 x 900", 1600, 900, 800, 450, 80, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScaleOn(2, c.desktopWidth, c.desktopHeight);
    // None of these modes equals an expected size, so choosing one from the list would fail the
    // checks below.
    VideoMode.FullScreenModes = {{1024, 768}, {800, 600}, {640, 480}};
    ImageRecord& page = ScreenNine();
    // Two opposite corners of the page are marked, so that reading both back shows its position
    // and its full extent on the surface.
    SetPagePixel(page, 0, 0, 15);
    SetPagePixel(page, 639, 349, 12);
    Display_Render();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(TestVideo.calls.empty());
    EXPECT_EQ(TestVideo.calls.back().width, 640);  // the window is the page; the layer enlarges it
    EXPECT_EQ(TestVideo.calls.back().height, 350);

    DisplayState.FullScreenToggles.store(1);
    Display_Render();
    EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_FULL_NEAREST);
    EXPECT_EQ(TestVideo.calls.back().width, c.width);
    EXPECT_EQ(TestVideo.calls.back().height, c.height);
    EXPECT_NE(TestVideo.calls.back().flags & SDL_FULLSCREEN, 0u);
    EXPECT_EQ(VideoMode.ViewOffsetX.load(), c.offsetX);
    EXPECT_EQ(VideoMode.ViewOffsetY.load(), c.offsetY);
    // The page is not enlarged within the surface; the whole enlargement lies between the surface
    // and the desktop.
    EXPECT_EQ(VideoMode.ViewScaleX.load(), 1);
    EXPECT_EQ(WindowPixel(c.offsetX, c.offsetY), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(c.offsetX + 639, c.offsetY + 349), 0xFF5555u);
    // The surface's last pixel lies outside the page and must be black: at 4K it is row 359, while
    // the page ends at row 5 + 349 = 354.
    EXPECT_EQ(WindowPixel(c.width - 1, c.height - 1), 0u);

    DisplayState.FullScreenToggles.store(1);
    Display_Render();
    EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
    EXPECT_EQ(TestVideo.calls.back().width, 640);
    EXPECT_EQ(TestVideo.calls.back().height, 350);
    EXPECT_EQ(TestVideo.calls.back().flags & SDL_FULLSCREEN, 0u);
    VideoMode_Reset();
    UseTestVideo();
    // Emptied so that the next case's check for recorded calls cannot pass on calls left from this
    // one.
    TestVideo.calls.clear();
  }
}

TEST_F(WholeScaleFullScreenRenderTest, SmallPageIsDoubledThenScaledWhole) {
  ScaleOn(2, 1920, 1080);
  // With no listed modes at all, full screen must still come about from the desktop size alone.
  VideoMode.FullScreenModes = {};
  ImageRecord& page = Screen(13);
  // The numbers below hold just for a page of 320 x 200, so another size ends the test here.
  ASSERT_EQ(page.width, 320);
  ASSERT_EQ(page.height, 200);
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  // Doubled to 640 x 400, which 1080 rows hold twice: 960 x 540, the picture at (160, 70).
  EXPECT_EQ(TestVideo.calls.back().width, 960);
  EXPECT_EQ(TestVideo.calls.back().height, 540);
  // Two enlargements multiply: the page is doubled on the surface, and the desktop is twice the
  // surface, so one page pixel covers 4 x 4 desktop pixels.
  EXPECT_EQ(VideoMode.ViewScaleX.load(), 2);
  EXPECT_EQ(VideoMode.ViewOffsetX.load(), 160);
  EXPECT_EQ(VideoMode.ViewOffsetY.load(), 70);
}

TEST_F(WholeScaleFullScreenRenderTest, APageLargerThanTheDesktopStaysInTheWindow) {
  // A desktop of 600 x 300 does not hold 640 x 350 even once, so there is no whole scale to use.
  ScaleOn(1, 600, 300);
  // This mode would hold the page, yet it must not serve as a fallback: the toggle has to leave
  // the window as it is.
  VideoMode.FullScreenModes = {{1024, 768}};
  ScreenNine();
  Display_Render();
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  EXPECT_EQ(TestVideo.calls.back().flags & SDL_FULLSCREEN, 0u);
}

}  // namespace
