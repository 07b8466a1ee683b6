// SPDX-License-Identifier: GPL-2.0-or-later
// LINE and its boxes with coordinates, colours, styles, view ports and coordinate mappings
// chosen by the input, on an image of every mode whose buffer is surrounded by guard bytes:
// nothing is written outside the buffer, and nothing outside the view port changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/common/flags.h"
#include "runtime/frame/errors.h"
#include "runtime/graphics/line.h"
#include "runtime/screen/image.h"
#include "runtime/screen/modes.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/screen_fixture.h"

namespace {

constexpr int32_t MODES[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 32, 256};
constexpr int32_t MAX_WIDTH = 720;
constexpr int32_t MAX_HEIGHT = 520;
constexpr int32_t MAX_OPERATIONS = 64;
constexpr int32_t THIN_SIDE = 8;

// Near the page, far outside it, or any bit pattern at all (infinities and NaN included).
float coordinate(FuzzedDataProvider& input, int32_t size) {
  switch (input.ConsumeIntegralInRange<int32_t>(0, 3)) {
    case 0:
      return static_cast<float>(input.ConsumeIntegralInRange<int32_t>(-size, 2 * size));
    case 1:
      return static_cast<float>(input.ConsumeIntegralInRange<int32_t>(-size, 2 * size)) + 0.5f;
    case 2:
      return input.ConsumeFloatingPointInRange<float>(-1.0e7f, 1.0e7f);
    default: {
      const uint32_t bits = input.ConsumeIntegral<uint32_t>();
      float value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

int32_t physical(FuzzedDataProvider& input, int32_t size) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-size, 2 * size)
                             : input.ConsumeIntegral<int32_t>();
}

float any_float(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
  const uint32_t bits = input.ConsumeIntegral<uint32_t>();
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The view port inside the page and the mapping from logical coordinates, as VIEW and WINDOW
// leave them (the origin and the window's scale and shift are not limited by either).
void choose_view(FuzzedDataProvider& input, ImageRecord& page) {
  page.viewLeft = input.ConsumeIntegralInRange<int32_t>(0, page.width - 1);
  page.viewRight = input.ConsumeIntegralInRange<int32_t>(page.viewLeft, page.width - 1);
  page.viewTop = input.ConsumeIntegralInRange<int32_t>(0, page.height - 1);
  page.viewBottom = input.ConsumeIntegralInRange<int32_t>(page.viewTop, page.height - 1);
  page.mapping = input.ConsumeIntegralInRange<uint8_t>(MAPPING_NONE, MAPPING_WINDOW);
  page.viewOriginX = input.ConsumeBool() ? page.viewLeft : input.ConsumeIntegral<int32_t>();
  page.viewOriginY = input.ConsumeBool() ? page.viewTop : input.ConsumeIntegral<int32_t>();
  page.windowScaleX = any_float(input);
  page.windowScaleY = any_float(input);
  page.windowShiftX = any_float(input) * static_cast<float>(page.width);
  page.windowShiftY = any_float(input) * static_cast<float>(page.height);
  page.lastX = coordinate(input, page.width);
  page.lastY = coordinate(input, page.height);
  page.blendOff = input.ConsumeBool() ? 1 : 0;
}

// Every element outside the view port still holds its start value, 0.
void check_outside_view(const ImageRecord& page, size_t elementBytes) {
  const size_t rowBytes = static_cast<size_t>(page.width) * elementBytes;
  std::vector<uint8_t> zero(rowBytes, 0);
  for (int32_t y = 0; y < page.height; ++y) {
    const uint8_t* row = page.pixels + static_cast<size_t>(y) * rowBytes;
    if (y < page.viewTop || y > page.viewBottom) {
      Fuzz_Check(std::memcmp(row, zero.data(), rowBytes) == 0, "drawn above or below the view port");
      continue;
    }
    const size_t left = static_cast<size_t>(page.viewLeft) * elementBytes;
    const size_t right = static_cast<size_t>(page.viewRight + 1) * elementBytes;
    Fuzz_Check(std::memcmp(row, zero.data(), left) == 0, "drawn left of the view port");
    Fuzz_Check(std::memcmp(row + right, zero.data(), rowBytes - right) == 0, "drawn right of the view port");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TestScreen_Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int32_t mode = input.PickValueInArray(MODES);
  int32_t width = input.ConsumeIntegralInRange<int32_t>(1, MAX_WIDTH);
  int32_t height = input.ConsumeIntegralInRange<int32_t>(1, MAX_HEIGHT);
  // Now and then a page as long as an image may be, and a few pixels across.
  switch (input.ConsumeIntegralInRange<int32_t>(0, 15)) {
    case 0:
      width = input.ConsumeIntegralInRange<int32_t>(1, IMAGE_MAX_SIDE);
      height = input.ConsumeIntegralInRange<int32_t>(1, THIN_SIDE);
      break;
    case 1:
      height = input.ConsumeIntegralInRange<int32_t>(1, IMAGE_MAX_SIDE);
      width = input.ConsumeIntegralInRange<int32_t>(1, THIN_SIDE);
      break;
    default:
      break;
  }
  GuardedPage guarded(width, height, mode);
  ImageRecord& page = guarded.record();
  Fuzz_Check(Image.WriteImage.record == &page, "no image to draw on");
  choose_view(input, page);
  const size_t elementBytes = Modes_Find(mode)->bytesPerPixel;
  for (int32_t step = 0; step < MAX_OPERATIONS && input.remaining_bytes() > 0; ++step) {
    const float x1 = coordinate(input, width);
    const float y1 = coordinate(input, height);
    const float x2 = coordinate(input, width);
    const float y2 = coordinate(input, height);
    const auto color = input.ConsumeIntegral<uint32_t>();
    const int32_t which = page.isText ? 0 : input.ConsumeIntegralInRange<int32_t>(0, 3);
    if (which == 0) {
      const int32_t boxType = input.ConsumeIntegralInRange<int32_t>(-1, 3);
      const auto style = input.ConsumeIntegral<int32_t>();
      const int32_t flags = input.ConsumeIntegralInRange<int32_t>(0, 31);
      Graphics_Line(x1, y1, x2, y2, color, boxType, style, flags);
      // A text page refuses LINE with "Illegal function call" and nothing else happens.
      Fuzz_Check(Error_IsPending() == (page.isText != 0), "LINE's error");
      Error_Reset();
      Flags_Reset();
    } else if (which == 1) {
      Graphics_StyledLine(x1, y1, x2, y2, color, input.ConsumeIntegral<int32_t>());
    } else if (which == 2) {
      Graphics_FillBox(x1, y1, x2, y2, color);
    } else {
      Graphics_PlainLine(physical(input, width), physical(input, height), physical(input, width),
                         physical(input, height), color);
    }
    Fuzz_Check(guarded.GuardsIntact(), "written outside the buffer");
    check_outside_view(page, elementBytes);
  }
  return 0;
}
