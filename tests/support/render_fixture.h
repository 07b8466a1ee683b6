// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the screen state and SDL's video (the dummy driver when no other is named) for the
// renderer tests, with a stand-in for the video-mode change that records what was asked.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/screen/image.h"

// One video-mode change as the renderer asked for it.
struct VideoModeCall {
  int32_t width;
  int32_t height;
  uint32_t flags;
};

// What the stand-in video-mode change gives: a software surface with these channel masks, or
// nothing when refused (refuseAll, or refuseFullScreen for a full-screen request).
struct TestVideoMode {
  uint32_t redMask = 0xFF0000;
  uint32_t greenMask = 0xFF00;
  uint32_t blueMask = 0xFF;
  bool refuseAll = false;
  bool refuseFullScreen = false;
  // Run inside the change, to act in the middle of a pass.
  void (*during)() = nullptr;
  std::vector<VideoModeCall> calls;
};
extern TestVideoMode TestVideo;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends the renderer's video-mode changes to the stand-in instead of SDL (the default).
  static void UseTestVideo();
  // Lets them reach SDL's own video driver. NOTE: every video-mode change after the first in
  // a process leaves 40 bytes of SDL's behind, so few tests should do this.
  static void UseSdlVideo();
  // SCREEN 9 as the scatter program sets it; returns the page.
  static ImageRecord& ScreenNine();
  // Any SCREEN mode; returns the page.
  static ImageRecord& Screen(int32_t mode);
  // Pixel (x, y) of the window surface as 0xRRGGBB, whatever the surface's channel order.
  static uint32_t WindowPixel(int32_t x, int32_t y);
  // Fills the window surface's pixels with one value, to see which a pass overwrites.
  static void ScribbleWindow(uint32_t value);
  // Pixels of the window surface that are not value (compared as stored).
  static int64_t CountWindowNot(uint32_t value);
  // Sets a page byte (x, y) of a one-byte-per-pixel page.
  static void SetPagePixel(ImageRecord& page, int32_t x, int32_t y, uint8_t value);
  // A frame buffer of the test's own for the drawing steps, with the view at (0, 0) scale 1.
  void OwnFrame(int32_t width, int32_t height, uint32_t fill);
  uint32_t FramePixel(int32_t x, int32_t y) const {
    return frame_[static_cast<size_t>(y) * static_cast<size_t>(WindowWidthOf()) + static_cast<size_t>(x)];
  }

 private:
  static int32_t WindowWidthOf();
  std::vector<uint32_t> frame_;
};
