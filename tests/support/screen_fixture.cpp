// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/screen_fixture.h"

#include "runtime/common/flags.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/modes.h"
#include "tests/support/bring_up.h"

namespace {

// Starts and stops one fixed set of modules for screen tests, and gives them pixel reads, error
// collection and a guarded image buffer. Start and stop share this mask so that both name the same
// modules.
constexpr uint32_t SCREEN_TEST_MODULES =
    BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES | BRING_UP_SCREEN;

}  // namespace

void TestScreen_Start() { BringUp_Start(SCREEN_TEST_MODULES); }

void TestScreen_Stop() { BringUp_Stop(SCREEN_TEST_MODULES); }

ImageRecord& ScreenTest::ScreenNine() { return *BringUp_ScreenNine(); }

uint8_t ScreenTest::PixelAt(int32_t x, int32_t y) const {
  const ImageRecord& image = *Image.WriteImage.record;
  return image.pixels[static_cast<size_t>(x) + static_cast<size_t>(y) * image.width];
}

uint32_t ScreenTest::TakeError() {
  // Read before the resets, which would otherwise lose the number to return.
  const uint32_t number = Error.PendingError.load();
  Error_Reset();
  Flags_Reset();
  return number;
}

// A 10 by 10 page at one byte a pixel gets 100 + 2 * 4096 = 8292 bytes. The mode must be one
// Modes_Find knows, since its result is dereferenced unchecked.
GuardedPage::GuardedPage(int32_t width, int32_t height, int32_t mode)
    : storage_(static_cast<size_t>(width) * height * Modes_Find(mode)->bytesPerPixel + 2 * GUARD_BYTES, GUARD_VALUE) {
  std::fill(storage_.begin() + GUARD_BYTES, storage_.end() - GUARD_BYTES, 0);
  index_ = Image_CreateRecord(pixels(), width, height, mode);
  previous_ = Image.WriteImage;
  Image.WriteImage = {index_, &Image.ImageTable[index_]};
}

GuardedPage::~GuardedPage() {
  // WriteImage is restored first, so it no longer refers to this page's record when that is
  // destroyed.
  Image.WriteImage = previous_;
  if (index_ != 0) Image_Destroy(index_);
}

bool GuardedPage::GuardsIntact() const {
  for (size_t i = 0; i < GUARD_BYTES; ++i) {
    if (storage_[i] != GUARD_VALUE || storage_[storage_.size() - 1 - i] != GUARD_VALUE) return false;
  }
  return true;
}
