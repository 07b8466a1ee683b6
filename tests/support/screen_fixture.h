// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the image table, palettes and the start-up text screen for the screen and
// graphics tests, without a window, a renderer or threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/screen/image.h"

// Through the shared bring-up: the frame at rest, font tables, image table with its reserved
// indices, palettes, SCREEN 0.
void TestScreen_Start();
// Frees every image and puts the screen and frame state back.
void TestScreen_Stop();

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { TestScreen_Start(); }
  void TearDown() override { TestScreen_Stop(); }

  // SCREEN 9 as the scatter program sets it; returns its page record.
  ImageRecord& ScreenNine();
  // The pixel byte at (x, y) of a 1-byte WriteImage.
  uint8_t PixelAt(int32_t x, int32_t y) const;
  // Takes the pending error and clears it; 0 when none.
  uint32_t TakeError();
};

// An image of any mode whose buffer (its mode's bytes a pixel or cell) is surrounded by guard
// bytes; it becomes WriteImage.
class GuardedPage {
 public:
  static constexpr uint8_t GUARD_VALUE = 0xA5;
  static constexpr size_t GUARD_BYTES = 4096;
  GuardedPage(int32_t width, int32_t height, int32_t mode);
  ~GuardedPage();
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  ImageRecord& record() const { return Image.ImageTable[index_]; }
  // Every guard byte still holds GUARD_VALUE.
  bool GuardsIntact() const;
  uint8_t* pixels() { return storage_.data() + GUARD_BYTES; }

 private:
  std::vector<uint8_t> storage_;
  int32_t index_ = 0;
  ImageRef previous_{};
};
