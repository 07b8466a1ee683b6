// SPDX-License-Identifier: GPL-2.0-or-later
// PRINT, LOCATE and VIEW PRINT with bytes and arguments chosen by the input, on a page of every
// screen mode, on the untouched start-up screen and on images of any size and mode: the cursor
// and the text window stay on the page, and PRINT writes nothing outside WriteImage's buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/common/flags.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/modes.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/string.h"
#include "runtime/text/cursor.h"
#include "runtime/text/draw.h"
#include "runtime/text/print.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"
#include "tests/support/screen_fixture.h"

namespace {

constexpr uint32_t MODULES =
    BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES | BRING_UP_GLYPHS | BRING_UP_SCREEN;
// Made again for every input, so that each starts from the start-up screen.
constexpr uint32_t SCREEN_MODULES = BRING_UP_IMAGES | BRING_UP_SCREEN;
constexpr int32_t SCREEN_MODES[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13};
constexpr int32_t IMAGE_MODES[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 32, 256};
constexpr int32_t MAX_OPERATIONS = 48;
constexpr size_t MAX_TEXT = 400;

void clear_error() {
  Error_Reset();
  Flags_Reset();
}

int32_t argument(FuzzedDataProvider& input, int32_t low, int32_t high) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(low, high) : input.ConsumeIntegral<int32_t>();
}

// What the failure was drawing on, for the report.
void describe_page() {
  const ImageRecord* image = Image.WriteImage.record;
  std::fprintf(stderr, "mode %d, %d x %d, font %u, rows %d, columns %d, window %d to %d, cursor %d,%d\n",
               image->compatMode, image->width, image->height, image->font, Image_TextRows(image),
               Image_TextColumns(image), image->textTop, image->textBottom, static_cast<int>(image->cursorRow),
               static_cast<int>(image->cursorColumn));
}

void check_cursor() {
  const ImageRecord* image = Image.WriteImage.record;
  const int32_t rows = Image_TextRows(image);
  const int32_t columns = Image_TextColumns(image);
  // An image too small for one cell has no text position to keep.
  if (rows < 1 || columns < 1) return;
  Fuzz_Check(image->textTop >= 1 && image->textTop <= image->textBottom && image->textBottom <= rows,
             "text window off the page");
  Fuzz_Check(image->cursorRow >= 1 && image->cursorRow <= rows, "cursor row off the page");
  Fuzz_Check(image->cursorColumn >= 1 && image->cursorColumn <= columns, "cursor column off the page");
  Fuzz_Check(Text_CursorRow() >= 1 && Text_CursorRow() <= rows, "CSRLIN off the page");
  Fuzz_Check(Text_CursorColumn() >= 1 && Text_CursorColumn() <= columns, "POS off the page");
}

// The fixed stores hold several pages: PRINT to one leaves the others' bytes as they were.
class StoreSnapshot {
 public:
  StoreSnapshot()
      : text_(Screen.TextVideoMemory, Screen.TextVideoMemory + SCREEN_TEXT_MEMORY_SIZE),
        graphics_(Screen.GraphicsVideoMemory, Screen.GraphicsVideoMemory + SCREEN_GRAPHICS_MEMORY_SIZE) {}
  void CheckOutside(const ImageRecord& image) const {
    const size_t bytes = static_cast<size_t>(image.width) * image.height * (image.isText ? 2 : image.bytesPerPixel);
    check(Screen.TextVideoMemory, text_, image, bytes);
    check(Screen.GraphicsVideoMemory, graphics_, image, bytes);
  }

 private:
  static void check(const uint8_t* store, const std::vector<uint8_t>& before, const ImageRecord& image, size_t bytes) {
    // The part of the store before the page's buffer and the part after it.
    const uint8_t* end = store + before.size();
    const uint8_t* from = image.pixels >= store && image.pixels < end ? image.pixels : end;
    const uint8_t* to = from == end ? end : (from + bytes < end ? from + bytes : end);
    const auto cut = static_cast<size_t>(from - store);
    const auto resume = static_cast<size_t>(to - store);
    if (std::memcmp(store, before.data(), cut) != 0 ||
        std::memcmp(to, before.data() + resume, before.size() - resume) != 0) {
      Fuzz_Fail("PRINT wrote outside its page");
    }
  }
  std::vector<uint8_t> text_;
  std::vector<uint8_t> graphics_;
};

void locate(FuzzedDataProvider& input) {
  const int32_t row = argument(input, -2, 62);
  const int32_t column = argument(input, -2, 82);
  const int32_t cursor = argument(input, -1, 2);
  const int32_t start = argument(input, -1, 32);
  const int32_t stop = argument(input, -1, 32);
  Text_Locate(row, column, cursor, start, stop, input.ConsumeIntegralInRange<int32_t>(0, 31));
}

void print(FuzzedDataProvider& input) {
  std::string bytes = input.ConsumeRandomLengthString(MAX_TEXT);
  // NOTE: the bell only pauses the program thread for a quarter of a second, which would hold
  // the fuzzer; it is the one code left out.
  for (char& c : bytes) {
    if (c == static_cast<char>(TEXT_BELL)) c = static_cast<char>(TEXT_TAB);
  }
  BasicString text{};
  text.text = bytes.data();
  text.length = static_cast<int32_t>(bytes.size());
  const StoreSnapshot before;
  if (input.ConsumeBool()) Text_NewLineIfNoRoom(&text);
  Text_Print(&text, input.ConsumeBool() ? 1 : 0);
  before.CheckOutside(*Image.WriteImage.record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BringUp_Start(MODULES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  BringUp_Stop(SCREEN_MODULES);
  BringUp_Start(SCREEN_MODULES);
  std::unique_ptr<GuardedPage> guarded;
  switch (input.ConsumeIntegralInRange<int32_t>(0, 2)) {
    case 0: {
      // A screen mode, with any of its pages made active.
      const int32_t mode = input.PickValueInArray(SCREEN_MODES);
      const int32_t page = input.ConsumeIntegralInRange<int32_t>(0, 7);
      Screen_SetMode(mode, 0, page, 0, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE | SCREEN_HAS_VISUAL_PAGE);
      break;
    }
    case 1:
      // The start-up screen as it is, which LOCATE may enlarge.
      break;
    default: {
      const int32_t mode = input.PickValueInArray(IMAGE_MODES);
      const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, 700);
      const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, 500);
      guarded = std::make_unique<GuardedPage>(width, height, mode);
      guarded->record().printMode =
          input.ConsumeIntegralInRange<uint8_t>(PRINT_MODE_KEEP_BACKGROUND, PRINT_MODE_FILL_BACKGROUND);
      break;
    }
  }
  Fuzz_Check(!Error_IsPending(), "no page to print on");
  ImageRecord* image = Image.WriteImage.record;
  image->foreColor = input.ConsumeIntegral<uint32_t>();
  image->backColor = input.ConsumeIntegral<uint32_t>();
  TextStamp_Bump();
  for (int32_t step = 0; step < MAX_OPERATIONS && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int32_t>(0, 3)) {
      case 0:
        locate(input);
        break;
      case 1:
        Text_ViewPrint(argument(input, -1, 62), argument(input, -1, 62), input.ConsumeBool() ? 1 : 0);
        break;
      default:
        print(input);
        break;
    }
    clear_error();
    if (guarded != nullptr && !guarded->GuardsIntact()) {
      describe_page();
      Fuzz_Fail("PRINT wrote outside the image");
    }
    check_cursor();
  }
  guarded.reset();
  return 0;
}
