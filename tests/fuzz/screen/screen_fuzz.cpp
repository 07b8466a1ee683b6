// SPDX-License-Identifier: GPL-2.0-or-later
// SCREEN with arguments chosen by the input (modes, images installed by handle, pages, the
// parts given), among images made and freed, each followed by drawing: LINE, PRINT and LOCATE
// on the active page and a renderer pass over the visual one. The current images and the page
// table always name live records, and nothing draws outside a buffer.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/errors.h"
#include "runtime/graphics/line.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/string.h"
#include "runtime/text/cursor.h"
#include "runtime/text/print.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"

namespace {

constexpr uint32_t MODULES = BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES |
                             BRING_UP_GLYPHS | BRING_UP_SCREEN | BRING_UP_RENDERER;
// Made again for every input, so that each starts from the start-up screen and a fresh window.
constexpr uint32_t SCREEN_MODULES = BRING_UP_IMAGES | BRING_UP_SCREEN | BRING_UP_RENDERER;
constexpr int32_t IMAGE_MODES[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 32, 256};
constexpr int32_t MAX_OPERATIONS = 40;
// Renderer passes are by far the slowest step; a few an input show every page it made.
constexpr int32_t MAX_RENDERS = 3;
// NOTE: page numbers stay below this: far larger ones only ask for a page table of that size.
constexpr int32_t MAX_PAGE = 4096;
constexpr FullScreenSize LISTED_MODES[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};

SDL_Surface* Surface = nullptr;

// The video-mode change without a window: a software surface of the size asked for.
SDL_Surface* test_video_mode(int width, int height, int bitsPerPixel, Uint32) {
  if (Surface != nullptr) SDL_FreeSurface(Surface);
  Surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bitsPerPixel, 0xFF0000, 0xFF00, 0xFF, 0);
  return Surface;
}

void clear_error() {
  Error_Reset();
  Flags_Reset();
}

void check_reference(const ImageRef& ref, const char* what) {
  Fuzz_Check(ref.index >= IMAGE_FIRST_INDEX && ref.index < Image.ImageCount, what);
  Fuzz_Check(ref.record == &Image.ImageTable[ref.index] && ref.record->valid != 0, what);
}

// The current images and every page are live records; pages are marked as pages.
void check_state() {
  Fuzz_Check(Image.PageTableSize >= 1 && Image.PageTable[0] != 0, "no page 0");
  check_reference(Image.DisplayImage, "display image not live");
  check_reference(Image.WriteImage, "write image not live");
  check_reference(Image.SourceImage, "source image not live");
  for (int32_t page = 0; page < Image.PageTableSize; ++page) {
    const int32_t index = Image.PageTable[page];
    if (index == 0) continue;
    Fuzz_Check(index >= IMAGE_FIRST_INDEX && index < Image.ImageCount && Image.ImageTable[index].valid != 0,
               "page not live");
    Fuzz_Check((Image.ImageTable[index].flags & IMAGE_IS_PAGE) != 0, "page not marked");
  }
  Fuzz_Check((Image.DisplayImage.record->flags & IMAGE_IS_PAGE) != 0, "a shown image is not a page");
}

int32_t page_number(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-2, 9)
                             : input.ConsumeIntegralInRange<int32_t>(-MAX_PAGE, MAX_PAGE);
}

int32_t mode_argument(FuzzedDataProvider& input, const std::vector<int32_t>& images) {
  switch (input.ConsumeIntegralInRange<int32_t>(0, 3)) {
    case 0:
      return input.ConsumeIntegralInRange<int32_t>(-2, 14);
    case 1:
      return images.empty() ? 0 : -images[input.ConsumeIntegralInRange<size_t>(0, images.size() - 1)];
    case 2:
      return input.ConsumeBool() ? 32 : 256;
    default:
      return input.ConsumeIntegral<int32_t>();
  }
}

void screen(FuzzedDataProvider& input, const std::vector<int32_t>& images) {
  const int32_t mode = mode_argument(input, images);
  const auto colorSwitch = input.ConsumeIntegral<int32_t>();
  const int32_t active = page_number(input);
  const int32_t visual = page_number(input);
  Screen_SetMode(mode, colorSwitch, active, visual, 0, input.ConsumeIntegralInRange<int32_t>(0, 15));
}

void draw(FuzzedDataProvider& input) {
  const ImageRecord& image = *Image.WriteImage.record;
  const float width = image.width;
  const float height = image.height;
  switch (input.ConsumeIntegralInRange<int32_t>(0, 2)) {
    case 0:
      Graphics_Line(input.ConsumeFloatingPointInRange<float>(-width, 2 * width),
                    input.ConsumeFloatingPointInRange<float>(-height, 2 * height),
                    input.ConsumeFloatingPointInRange<float>(-width, 2 * width),
                    input.ConsumeFloatingPointInRange<float>(-height, 2 * height), input.ConsumeIntegral<uint32_t>(),
                    input.ConsumeIntegralInRange<int32_t>(0, 2), input.ConsumeIntegral<int32_t>(),
                    input.ConsumeIntegralInRange<int32_t>(0, 31));
      break;
    case 1:
      Text_Locate(input.ConsumeIntegralInRange<int32_t>(-1, 61), input.ConsumeIntegralInRange<int32_t>(-1, 81),
                  input.ConsumeIntegralInRange<int32_t>(0, 1), 0, 31, input.ConsumeIntegralInRange<int32_t>(0, 7));
      break;
    default: {
      std::string bytes = input.ConsumeRandomLengthString(120);
      for (char& c : bytes) {
        if (c == static_cast<char>(TEXT_BELL)) c = ' ';  // the bell only pauses
      }
      BasicString text{};
      text.text = bytes.data();
      text.length = static_cast<int32_t>(bytes.size());
      Text_Print(&text, input.ConsumeBool() ? 1 : 0);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartVideo();
  BringUp_Start(MODULES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  BringUp_Stop(SCREEN_MODULES);
  BringUp_Start(SCREEN_MODULES);
  VideoMode.setModeHook = test_video_mode;
  if (input.ConsumeBool()) VideoMode.FullScreenModes.assign(std::begin(LISTED_MODES), std::end(LISTED_MODES));
  std::vector<int32_t> images;
  int32_t renders = 0;
  for (int32_t step = 0; step < MAX_OPERATIONS && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int32_t>(0, 9)) {
      case 0:
      case 1:
      case 2:
        screen(input, images);
        break;
      case 3: {
        const int32_t index =
            Image_New(input.ConsumeIntegralInRange<int32_t>(1, 400), input.ConsumeIntegralInRange<int32_t>(1, 300),
                      input.PickValueInArray(IMAGE_MODES));
        if (index != 0) images.push_back(index);
        break;
      }
      case 4:
        if (!images.empty()) {
          const size_t which = input.ConsumeIntegralInRange<size_t>(0, images.size() - 1);
          Image_Free(-images[which], 1);
          if (!Image.ImageTable[images[which]].valid) images.erase(images.begin() + static_cast<std::ptrdiff_t>(which));
        }
        break;
      case 5:
      case 6:
        if (renders++ >= MAX_RENDERS) break;
        // The pass may switch between the window and full screen first.
        if (input.ConsumeBool()) DisplayState.FullScreenToggles.fetch_add(1);
        Display_Render();
        break;
      default:
        draw(input);
        break;
    }
    clear_error();
    check_state();
  }
  VideoMode.setModeHook = nullptr;
  return 0;
}
