// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/screen.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "tests/support/reference_tables.h"
#include "tests/support/screen_fixture.h"

namespace {

using ScreenModeTest = ScreenTest;

// Only the mode flag is passed, so the page arguments don't count. A negative mode is an image
// handle.
void set_mode(int32_t mode) { Screen_SetMode(mode, 0, 0, 0, 0, SCREEN_HAS_MODE); }

bool all_blank(const ImageRecord& page) {
  for (int32_t cell = 0; cell < page.width * page.height; ++cell) {
    // A text cell is two bytes, the character and then its attribute: a space (32) in attribute 7.
    // Width and height count cells here, so this is meant for text pages only.
    if (page.pixels[2 * cell] != 32 || page.pixels[2 * cell + 1] != 7) return false;
  }
  return true;
}

// SCREEN 0 with a pending WIDTH size, as WIDTH columns, rows leaves it.
void text_screen_of(int32_t columns, int32_t rows, int32_t font) {
  // These have to be set before the mode call, which uses them up and puts them back to -1.
  Screen.PendingTextColumns = columns;
  Screen.PendingTextRows = rows;
  Screen.PendingTextFont = font;
  set_mode(0);
}

TEST_F(ScreenModeTest, StartUpBuildsEightBlankTextPagesInTextMemory) {
  EXPECT_EQ(Image.PageTableSize, 8);
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 1);
  for (int32_t page = 0; page < 8; ++page) {
    SCOPED_TRACE(page);
    ASSERT_NE(Image.PageTable[page], 0);
    const ImageRecord& image = Image.ImageTable[Image.PageTable[page]];
    EXPECT_EQ(image.width, 80);
    EXPECT_EQ(image.height, 25);
    EXPECT_EQ(image.font, 16u);
    EXPECT_EQ(image.isText, 1);
    // Pages start 4096 bytes apart although 80 x 25 cells need only 4000.
    EXPECT_EQ(image.pixels, Screen.TextVideoMemory + page * 4096);
    // Masks two flags at once: the page flag must be set and the ownership flag clear, as the
    // pixels lie in shared text memory.
    EXPECT_EQ(image.flags & (IMAGE_IS_PAGE | IMAGE_OWNS_PIXELS), IMAGE_IS_PAGE);
    EXPECT_NE(image.palette, nullptr);
    EXPECT_TRUE(all_blank(image));
  }
  // Each text page has a palette of its own.
  EXPECT_NE(Image.ImageTable[Image.PageTable[0]].palette, Image.ImageTable[Image.PageTable[1]].palette);
  EXPECT_EQ(Image.DisplayImage.index, Image.PageTable[0]);
  EXPECT_EQ(Image.WriteImage.index, Image.PageTable[0]);
  EXPECT_EQ(Image.SourceImage.index, Image.PageTable[0]);
  EXPECT_EQ(Image.WriteImage.record, &Image.ImageTable[Image.PageTable[0]]);
}

TEST_F(ScreenModeTest, Screen9AfterStartUpLeavesExactlyOnePage) {
  int32_t oldPages[8] = {};
  // The page table is rebuilt by the mode change, so the old indexes are copied first.
  std::memcpy(oldPages, Image.PageTable, sizeof oldPages);
  // Set to 1 beforehand so that the check below can see the mode change clear it.
  DisplayState.FrameValid.store(1);
  set_mode(9);
  EXPECT_EQ(TakeError(), 0u);
  EXPECT_EQ(Image.PageTableSize, 1);
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 0);
  EXPECT_EQ(DisplayState.FrameValid.load(), 0);
  const int32_t index = Image.PageTable[0];
  ASSERT_NE(index, 0);
  EXPECT_EQ(Image.DisplayImage.index, index);
  EXPECT_EQ(Image.WriteImage.index, index);
  EXPECT_EQ(Image.SourceImage.index, index);
  EXPECT_EQ(Image.WriteImage.record, &Image.ImageTable[index]);
  const ImageRecord& page = Image.ImageTable[index];
  EXPECT_EQ(page.width, 640);
  EXPECT_EQ(page.height, 350);
  EXPECT_EQ(page.compatMode, 9);
  EXPECT_EQ(page.colorMask, 15u);
  EXPECT_EQ(page.bitsPerPixel, 4);
  EXPECT_EQ(page.font, 14u);
  EXPECT_EQ(page.foreColor, 15u);
  EXPECT_EQ(page.backColor, 0u);
  // 350 lines with the 14-line font give 25 rows, and textBottom is one less.
  EXPECT_EQ(page.textBottom, 24);
  // The last graphics position starts at the centre of the 640 x 350 page.
  EXPECT_EQ(page.lastX, 320.0f);
  EXPECT_EQ(page.lastY, 175.0f);
  EXPECT_EQ(page.viewRight, 639);
  EXPECT_EQ(page.viewBottom, 349);
  EXPECT_EQ(page.mapping, MAPPING_NONE);
  EXPECT_EQ(page.flags & IMAGE_IS_PAGE, IMAGE_IS_PAGE);
  EXPECT_EQ(page.palette[7], 0xFFAAAAAAu);
  for (int32_t i = 0; i < 640 * 350; ++i) ASSERT_EQ(page.pixels[i], 0);
  // The eight text pages are gone (their slots may have been reused by the new page).
  for (int32_t old : oldPages) {
    if (old != index) {
      EXPECT_EQ(Image.ImageTable[old].valid, 0);
    }
  }
  EXPECT_EQ(Screen.LastActivePage, 0);
}

// The lock is preset to granted with the program thread marked as started. A real mode change
// would leave it free, so an unchanged lock, frame mark and pixel show that the repeated call
// returned early.
TEST_F(ScreenModeTest, Screen9TwiceChangesNothingAndLeavesTheRenderLockAlone) {
  ImageRecord& page = ScreenNine();
  const int32_t index = Image.WriteImage.index;
  // Mode 9 keeps one byte per pixel, so this is x 10, y 20 on a row of 640.
  page.pixels[10 + 20 * 640] = 7;
  Flags.ProgramThreadStarted.store(1);
  DisplayState.RenderLock.store(RENDER_LOCK_GRANTED);
  DisplayState.FrameValid.store(1);
  set_mode(9);
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
  EXPECT_EQ(DisplayState.FrameValid.load(), 1);
  EXPECT_EQ(Image.WriteImage.index, index);
  EXPECT_EQ(page.pixels[10 + 20 * 640], 7);
}

TEST_F(ScreenModeTest, ModeChangeWaitsForTheRendererToGrantTheLock) {
  Flags.ProgramThreadStarted.store(1);
  std::atomic<int32_t> granted{0};
  std::atomic<bool> done{false};
  // Stands in for the renderer: grants a request (1 -> 2), as its pass does.
  std::thread renderer([&] {
    while (!done.load()) {
      // Set again on each pass, because a failed exchange overwrites it with the value it found.
      int32_t expected = RENDER_LOCK_REQUESTED;
      if (DisplayState.RenderLock.compare_exchange_strong(expected, RENDER_LOCK_GRANTED)) granted.fetch_add(1);
      std::this_thread::yield();
    }
  });
  set_mode(9);
  // Only set once set_mode has returned, since the mode change waits for this thread's grant. The
  // join then comes before the checks, so the count is final.
  done.store(true);
  renderer.join();
  // One mode change makes exactly one request, and the lock is free again afterwards.
  EXPECT_EQ(granted.load(), 1);
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_FREE);
  EXPECT_EQ(Image.WriteImage.record->compatMode, 9);
}

TEST_F(ScreenModeTest, NoHandshakeWithoutAutoDisplayOrBeforeTheProgramThread) {
  // Neither condition holding, the lock word is neither taken nor cleared.
  DisplayState.RenderLock.store(RENDER_LOCK_GRANTED);
  set_mode(9);
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
  Flags.ProgramThreadStarted.store(1);
  // The second half has the program thread started but automatic display off, which alone must be
  // enough to skip the handshake. No thread grants requests in this test.
  DisplayState.AutoDisplay.store(0);
  set_mode(12);
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
  EXPECT_EQ(Image.WriteImage.record->compatMode, 12);
}

// No thread here answers the request, so the wait has to end because of StopRequested. The mode
// change still finishes and leaves the lock free.
TEST_F(ScreenModeTest, ShutdownDuringTheHandshakeDoesNotHang) {
  Flags.ProgramThreadStarted.store(1);
  Flags.StopRequested.store(1);
  set_mode(9);
  EXPECT_EQ(Image.WriteImage.record->compatMode, 9);
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_FREE);
}

TEST_F(ScreenModeTest, EveryGraphicsModeBuildsItsPage) {
  // The mode table of the reference, its graphics modes.
  for (const ReferenceMode& c : REFERENCE_MODES) {
    // Mode 0 builds eight text pages, not one, and the start-up and text-size tests cover it.
    if (c.mode == 0) continue;
    SCOPED_TRACE(c.mode);
    set_mode(c.mode);
    // A failed mode would leave the previous page in place and make every check below misleading,
    // so the test stops here.
    ASSERT_EQ(TakeError(), 0u);
    EXPECT_EQ(Image.PageTableSize, 1);
    const ImageRecord& page = *Image.WriteImage.record;
    EXPECT_EQ(page.compatMode, c.mode);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(page.font, c.font);
    EXPECT_EQ(page.textBottom, c.rows - 1);
    EXPECT_EQ(page.foreColor, c.foreColor);
    EXPECT_EQ(page.backColor, c.backColor);
    EXPECT_EQ(Image.PageTableSize, c.pages);
    EXPECT_EQ(page.flags & IMAGE_IS_PAGE, IMAGE_IS_PAGE);
    // Mode 13 draws straight into the shared graphics memory and must not own it. The other
    // graphics modes have buffers of their own.
    if (c.mode == 13) {
      EXPECT_EQ(page.pixels, Screen.GraphicsVideoMemory);
      EXPECT_EQ(page.flags & IMAGE_OWNS_PIXELS, 0u);
    } else {
      EXPECT_EQ(page.flags & IMAGE_OWNS_PIXELS, IMAGE_OWNS_PIXELS);
    }
  }
}

TEST_F(ScreenModeTest, Screen13ClearsItsStore) {
  // Filled with a non-zero pattern, so the zeros found below must come from the mode change.
  std::memset(Screen.GraphicsVideoMemory, 0x5A, SCREEN_GRAPHICS_MEMORY_SIZE);
  set_mode(13);
  for (int32_t i = 0; i < SCREEN_MODE_13_BYTES; ++i) ASSERT_EQ(Screen.GraphicsVideoMemory[i], 0);
  EXPECT_EQ(Image.WriteImage.record->palette[33], 0xFF4100FFu);
}

// The rows of the old text screen affect the font of the new graphics page: after 43 rows mode 9
// takes font 8 instead of 14. Then 350 / 8 gives 43 full rows, so textBottom is 42.
TEST_F(ScreenModeTest, Screen9After80x43TextUsesFont8) {
  text_screen_of(80, 43, 8);
  ASSERT_EQ(Image.WriteImage.record->height, 43);
  set_mode(9);
  EXPECT_EQ(Image.WriteImage.record->font, 8u);
  EXPECT_EQ(Image.WriteImage.record->textBottom, 42);
}

// The same rule for mode 12 after 60 rows: 480 lines with font 8 hold 60 rows, so the last is 59.
TEST_F(ScreenModeTest, Screen12After80x60TextUsesFont8) {
  text_screen_of(80, 60, 8);
  set_mode(12);
  EXPECT_EQ(Image.WriteImage.record->font, 8u);
  EXPECT_EQ(Image.WriteImage.record->textBottom, 59);
}

TEST_F(ScreenModeTest, Screen0AfterScreen9GivesEightBlank80x25Pages) {
  ImageRecord& graphics = ScreenNine();
  graphics.pixels[5] = 3;
  const int32_t graphicsIndex = Image.WriteImage.index;
  // Text memory is filled with junk, so blank pages can only result from SCREEN 0 clearing them.
  std::memset(Screen.TextVideoMemory, 'x', SCREEN_TEXT_MEMORY_SIZE);
  set_mode(0);
  EXPECT_EQ(Image.PageTableSize, 8);
  bool graphicsLives = false;
  for (int32_t page = 0; page < 8; ++page) {
    const ImageRecord& image = Image.ImageTable[Image.PageTable[page]];
    EXPECT_EQ(image.width, 80);
    EXPECT_EQ(image.height, 25);
    EXPECT_EQ(image.font, 16u);
    EXPECT_TRUE(all_blank(image));
    // A new text page may reuse the slot of the graphics image, so finding its index in the table
    // is fine unless the record is still a mode 9 one.
    if (Image.PageTable[page] == graphicsIndex) graphicsLives = image.compatMode == 9;
  }
  EXPECT_FALSE(graphicsLives);
  EXPECT_TRUE(Image.ImageTable[graphicsIndex].valid == 0 || Image.ImageTable[graphicsIndex].compatMode == 0);
  // SCREEN 9 turned this off, and going back to SCREEN 0 does not turn it on again.
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 0);
}

// The text size follows the font of the graphics screen being left: 350 lines in font 8 are 43
// rows. A page then takes 80 * 43 * 2 = 6880 bytes, and the eight pages lie one directly after the
// other.
TEST_F(ScreenModeTest, Screen0AfterAFont8Screen9Gives80x43WithAllPagesInTextMemory) {
  ImageRecord& graphics = ScreenNine();
  Image_SetFont(8, &graphics);
  set_mode(0);
  ASSERT_EQ(Image.PageTableSize, 8);
  for (int32_t page = 0; page < 8; ++page) {
    SCOPED_TRACE(page);
    const ImageRecord& image = Image.ImageTable[Image.PageTable[page]];
    EXPECT_EQ(image.width, 80);
    EXPECT_EQ(image.height, 43);
    EXPECT_EQ(image.font, 8u);
    EXPECT_EQ(image.pixels, Screen.TextVideoMemory + page * 6880);
    EXPECT_EQ(image.flags & IMAGE_OWNS_PIXELS, 0u);
  }
}

// Describes the screen being left, the pending WIDTH values and the text screen that SCREEN 0 must
// make from them.
struct TextSizeCase {
  const char* name;
  // The old screen: a text screen of oldColumns x oldRows cells with oldFont, or, with
  // oldFont 0, a graphics image of oldColumns x oldRows pixels using font 8.
  int32_t oldColumns;
  int32_t oldRows;
  int32_t oldFont;
  // -1 in a pending field means that WIDTH left no value for it.
  int32_t pendingColumns;
  int32_t pendingRows;
  int32_t pendingFont;
  int32_t columns;
  int32_t rows;
  uint32_t font;
  // How many pages, counted from page 0, lie in text memory; the rest own their buffers. At 80 x
  // 60 a page is 9600 bytes and six are expected to fit.
  int32_t pagesInMemory;
};

// The text-size rules of SCREEN 0 (pending WIDTH values and the kept old sizes).
constexpr TextSizeCase TEXT_SIZE_CASES[] = {
    {"all three pending", 80, 25, 16, 80, 50, 8, 80, 50, 8, 8},
    {"columns 40 pending", 80, 25, 16, 40, -1, -1, 40, 25, 17, 8},
    {"columns 80 pending over 43 rows", 80, 43, 8, 80, -1, -1, 80, 43, 14, 8},
    {"columns 40 pending over 50 rows", 80, 50, 8, 40, -1, -1, 40, 50, 9, 8},
    {"rows 43 pending", 80, 25, 16, -1, 43, -1, 80, 43, 14, 8},
    {"rows 50 pending over 40 columns", 40, 25, 17, -1, 50, -1, 40, 50, 9, 8},
    {"rows 60 pending", 80, 25, 16, -1, 60, -1, 80, 60, 16, 6},
    {"kept 80 x 50", 640, 400, 0, -1, -1, -1, 80, 50, 8, 8},
    {"kept 40 x 50", 320, 400, 0, -1, -1, -1, 40, 50, 9, 8},
    {"kept 80 x 43", 640, 344, 0, -1, -1, -1, 80, 43, 8, 8},
    {"kept 40 x 43", 320, 344, 0, -1, -1, -1, 40, 43, 9, 8},
    {"kept 40 x 25", 320, 200, 0, -1, -1, -1, 40, 25, 17, 8},
    {"other sizes become 80 x 25", 640, 480, 0, -1, -1, -1, 80, 25, 16, 8},
    {"big pages need own buffers", 80, 25, 16, 200, 100, 16, 200, 100, 16, 1},
};

TEST_F(ScreenModeTest, TextSizeRules) {
  for (const TextSizeCase& c : TEXT_SIZE_CASES) {
    SCOPED_TRACE(c.name);
    if (c.oldFont != 0) {
      // Each row builds its old screen anew, since the size left by the row before would otherwise
      // affect the result.
      text_screen_of(c.oldColumns, c.oldRows, c.oldFont);
    } else {
      const int32_t image = Image_New(c.oldColumns, c.oldRows, 13);
      Image_SetFont(8, &Image.ImageTable[image]);
      // Makes the image the screen through its negative handle, so SCREEN 0 sees a graphics screen
      // of exactly this size and font.
      set_mode(-image);
    }
    // Checks the starting point first, as a wrong old size would make the row test another rule.
    ASSERT_EQ(Image.WriteImage.record->width, c.oldColumns);
    ASSERT_EQ(Image.WriteImage.record->height, c.oldRows);
    // Set only now, because building the old text screen resets the pending values to -1.
    Screen.PendingTextColumns = c.pendingColumns;
    Screen.PendingTextRows = c.pendingRows;
    Screen.PendingTextFont = c.pendingFont;
    set_mode(0);
    ASSERT_EQ(TakeError(), 0u);
    EXPECT_EQ(Screen.PendingTextColumns, -1);
    EXPECT_EQ(Screen.PendingTextRows, -1);
    EXPECT_EQ(Screen.PendingTextFont, -1);
    const int32_t pageBytes = c.columns * c.rows * 2;
    for (int32_t page = 0; page < 8; ++page) {
      const ImageRecord& image = Image.ImageTable[Image.PageTable[page]];
      EXPECT_EQ(image.width, c.columns);
      EXPECT_EQ(image.height, c.rows);
      EXPECT_EQ(image.font, c.font);
      EXPECT_EQ(image.flags & IMAGE_IS_PAGE, IMAGE_IS_PAGE);
      if (page < c.pagesInMemory) {
        // The two 25-row sizes use rounded-up page sizes, 4096 for 4000 bytes and 2048 for 2000.
        // Other sizes are packed, so 80 x 50 pages are 8000 bytes apart.
        const int32_t stride = c.columns == 80 && c.rows == 25   ? 4096
                               : c.columns == 40 && c.rows == 25 ? 2048
                                                                 : pageBytes;
        EXPECT_EQ(image.pixels, Screen.TextVideoMemory + page * stride);
      } else {
        EXPECT_EQ(image.flags & IMAGE_OWNS_PIXELS, IMAGE_OWNS_PIXELS);
        EXPECT_TRUE(all_blank(image));
      }
    }
  }
}

// One refused SCREEN call. The arguments count only if their flag is set, so a 0 without its flag
// is just a filler.
struct ErrorCase {
  const char* name;
  int32_t mode;
  int32_t activePage;
  int32_t visualPage;
  int32_t flags;
  uint32_t error;
};

// Unsupported mode numbers and bad page numbers give error 5, while a negative mode that names no
// usable image gives 258.
constexpr ErrorCase ERROR_CASES[] = {
    {"SCREEN 3", 3, 0, 0, SCREEN_HAS_MODE, 5},
    {"SCREEN 4", 4, 0, 0, SCREEN_HAS_MODE, 5},
    {"SCREEN 5", 5, 0, 0, SCREEN_HAS_MODE, 5},
    {"SCREEN 6", 6, 0, 0, SCREEN_HAS_MODE, 5},
    {"SCREEN 14", 14, 0, 0, SCREEN_HAS_MODE, 5},
    {"SCREEN -1", -1, 0, 0, SCREEN_HAS_MODE, 258},
    {"SCREEN of an unused handle", -4000, 0, 0, SCREEN_HAS_MODE, 258},
    {"SCREEN ,,-1", 0, -1, 0, SCREEN_HAS_ACTIVE_PAGE, 5},
    {"SCREEN ,,,-1", 0, 0, -1, SCREEN_HAS_VISUAL_PAGE, 5},
    {"SCREEN 12,,-1", 12, -1, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE, 5},
    {"SCREEN 12,,0,-1", 12, 0, -1, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE | SCREEN_HAS_VISUAL_PAGE, 5},
    // Page numbers beyond the 16-bit range of the page table, also where one more would overflow.
    {"SCREEN ,,2147483647", 0, 2147483647, 0, SCREEN_HAS_ACTIVE_PAGE, 5},
    {"SCREEN 9,,2000000000", 9, 2000000000, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE, 5},
    {"SCREEN ,,,65536", 0, 0, 65536, SCREEN_HAS_VISUAL_PAGE, 5},
    {"SCREEN 12,,0,2147483647", 12, 0, 2147483647, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE | SCREEN_HAS_VISUAL_PAGE,
     5},
};

TEST_F(ScreenModeTest, ErrorsAreRaisedBeforeAnythingChanges) {
  ImageRecord& page = ScreenNine();
  page.pixels[0] = 4;
  // The image count shows whether a refused call made an image, even one that no page refers to.
  const int32_t imagesBefore = Image.ImageCount;
  for (const ErrorCase& c : ERROR_CASES) {
    SCOPED_TRACE(c.name);
    const int32_t index = Image.PageTable[0];
    DisplayState.FrameValid.store(1);
    // Rows with mode 12 and a bad page number matter most: the mode is valid, so the page has to
    // be checked before the old screen is taken down.
    Screen_SetMode(c.mode, 0, c.activePage, c.visualPage, 0, c.flags);
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(Image.PageTableSize, 1);
    EXPECT_EQ(Image.PageTable[0], index);
    EXPECT_EQ(Image.WriteImage.index, index);
    EXPECT_EQ(Image.DisplayImage.index, index);
    EXPECT_EQ(DisplayState.FrameValid.load(), 1);
    EXPECT_EQ(page.pixels[0], 4);
    EXPECT_EQ(Image.ImageCount, imagesBefore);
  }
}

// The highest page number the table holds is 65535: that page is made like any other (one page,
// the table 65536 entries long), and one past it is refused wherever a page number is taken.
TEST_F(ScreenModeTest, PageNumbersUpTo65535AreHeldAndNoneBeyond) {
  ScreenNine();
  Screen_SetMode(0, 0, 0, 65535, 0, SCREEN_HAS_VISUAL_PAGE);
  ASSERT_EQ(TakeError(), 0u);
  EXPECT_EQ(Image.PageTableSize, 65536);
  EXPECT_EQ(Image.DisplayImage.index, Image.PageTable[65535]);
  // Growing the table only adds empty slots. Pages between the first and the requested one are not
  // made until they are used.
  for (int32_t page = 1; page < 65535; ++page) ASSERT_EQ(Image.PageTable[page], 0) << page;
  const int32_t images = Image.ImageCount;
  for (const int32_t page : {65536, 2147483647}) {
    SCOPED_TRACE(page);
    // Page_Get reports the refusal by returning 0 and raises no error. Image_Resolve, given the
    // same number, returns 0 and raises error 5.
    EXPECT_EQ(Page_Get(page), 0);
    EXPECT_EQ(TakeError(), 0u);
    EXPECT_EQ(Image_Resolve(page), 0);
    EXPECT_EQ(TakeError(), 5u);
    EXPECT_EQ(Image.PageTableSize, 65536);
    EXPECT_EQ(Image.ImageCount, images);
  }
  // A table of 65537 entries or more is never made.
  EXPECT_EQ(Page_GrowTable(65537), 0);
  // A size this large is refused like 65537, and the table keeps its length.
  EXPECT_EQ(Page_GrowTable(2147483647), 0);
  EXPECT_EQ(Image.PageTableSize, 65536);
}

// Besides the mode, the auto-resize flag must keep its start-up value of 1, which shows that the
// call changed nothing before it looked at the pending error.
TEST_F(ScreenModeTest, NothingHappensWhileAnErrorIsPending) {
  Error_Raise(ERROR_OVERFLOW);
  set_mode(9);
  EXPECT_EQ(Image.WriteImage.record->compatMode, 0);
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 1);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_OVERFLOW));
}

// Auto-resize survives SCREEN 0 with only the mode given. Adding an active page clears it, even
// though page 0 is already active.
TEST_F(ScreenModeTest, PlainScreen0KeepsAutoResizeAndOtherCallsClearIt) {
  set_mode(0);
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 1);
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE);
  EXPECT_EQ(Screen.TextAutoResizeAllowed, 0);
}

TEST_F(ScreenModeTest, ActivePageOnScreen9CreatesPage1WithPage0sGraphicsState) {
  ImageRecord& first = ScreenNine();
  // The values set here differ from the page defaults, so finding them on page 1 means they were
  // carried over.
  first.viewLeft = 10;
  first.viewTop = 20;
  first.viewRight = 300;
  first.viewBottom = 200;
  first.mapping = MAPPING_WINDOW;
  first.windowScaleX = 2.0f;
  first.windowShiftY = -3.0f;
  first.lastX = 17.0f;
  first.lastY = 19.0f;
  first.drawAngle = 90.0;
  first.foreColor = 4;
  TextStamp_Bump();
  // Without the mode flag the leading 0 is ignored and the screen stays in mode 9.
  Screen_SetMode(0, 0, 1, 0, 0, SCREEN_HAS_ACTIVE_PAGE);
  ASSERT_EQ(TakeError(), 0u);
  ASSERT_EQ(Image.PageTableSize, 2);
  const int32_t index = Image.PageTable[1];
  ASSERT_NE(index, 0);
  const ImageRecord& page = Image.ImageTable[index];
  EXPECT_EQ(Image.WriteImage.index, index);
  EXPECT_EQ(Image.SourceImage.index, index);
  // With no visual page given, the display follows the active page.
  EXPECT_EQ(Image.DisplayImage.index, index);
  EXPECT_EQ(page.width, 640);
  EXPECT_EQ(page.height, 350);
  // The same pointer, not an equal copy: pages of one graphics screen share their palette.
  EXPECT_EQ(page.palette, first.palette);
  // Colours are not carried over. Page 1 starts with the mode's 15 although page 0 was set to 4.
  EXPECT_EQ(page.foreColor, 15u);
  EXPECT_EQ(page.backColor, 0u);
  EXPECT_EQ(page.viewLeft, 10);
  EXPECT_EQ(page.viewTop, 20);
  EXPECT_EQ(page.viewRight, 300);
  EXPECT_EQ(page.viewBottom, 200);
  EXPECT_EQ(page.mapping, MAPPING_WINDOW);
  EXPECT_EQ(page.windowScaleX, 2.0f);
  EXPECT_EQ(page.windowShiftY, -3.0f);
  EXPECT_EQ(page.lastX, 17.0f);
  EXPECT_EQ(page.lastY, 19.0f);
  EXPECT_EQ(page.drawAngle, 90.0);
  EXPECT_EQ(Screen.LastActivePage, 1);
  // Page 0 keeps its own colours.
  EXPECT_EQ(first.foreColor, 4u);
}

TEST_F(ScreenModeTest, VisualPageAloneChangesOnlyTheDisplay) {
  ScreenNine();
  const int32_t first = Image.PageTable[0];
  // The text screen area has 25 rows, so row 30 lies below it.
  Image.WriteImage.record->cursorRow = 30;
  Screen_SetMode(0, 0, 0, 1, 0, SCREEN_HAS_VISUAL_PAGE);
  ASSERT_EQ(TakeError(), 0u);
  ASSERT_NE(Image.PageTable[1], 0);
  EXPECT_EQ(Image.DisplayImage.index, Image.PageTable[1]);
  // Drawing stays on page 0, as an active page was not given.
  EXPECT_EQ(Image.WriteImage.index, first);
  // The text window of WriteImage is set again; a cursor below it goes back to row 1.
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 1);
  EXPECT_EQ(Image.WriteImage.record->textBottom, 24);
}

TEST_F(ScreenModeTest, ActivePageOnTheTextScreenUsesTheExistingPage) {
  const int32_t two = Image.PageTable[2];
  // Page 2 was made at start-up, so its index must be used again and the table must not grow.
  Screen_SetMode(0, 0, 2, 0, 0, SCREEN_HAS_ACTIVE_PAGE);
  EXPECT_EQ(Image.WriteImage.index, two);
  EXPECT_EQ(Image.DisplayImage.index, two);
  EXPECT_EQ(Image.PageTableSize, 8);
  // Showing page 0 again while drawing on page 2.
  Screen_SetMode(0, 0, 2, 0, 0, SCREEN_HAS_ACTIVE_PAGE | SCREEN_HAS_VISUAL_PAGE);
  EXPECT_EQ(Image.WriteImage.index, two);
  // An explicit visual page overrides the rule that the display follows the active one.
  EXPECT_EQ(Image.DisplayImage.index, Image.PageTable[0]);
}

// Both parts happen in one call: mode 7 is built with its page 0, then page 1 is added and made
// active, which gives a table of two.
TEST_F(ScreenModeTest, ModeChangeWithActivePageBuildsThenActivates) {
  Screen_SetMode(7, 0, 1, 0, 0, SCREEN_HAS_MODE | SCREEN_HAS_ACTIVE_PAGE);
  ASSERT_EQ(TakeError(), 0u);
  ASSERT_EQ(Image.PageTableSize, 2);
  EXPECT_EQ(Image.WriteImage.index, Image.PageTable[1]);
  EXPECT_EQ(Image.DisplayImage.index, Image.PageTable[1]);
  EXPECT_EQ(Image.WriteImage.record->compatMode, 7);
}

TEST_F(ScreenModeTest, UserImageBecomesTheScreenAndOutlivesIt) {
  ScreenNine();
  const int32_t image = Image_New(100, 60, 13);
  // The negated index is the handle, so the image itself becomes page 0 and no copy is made.
  set_mode(-image);
  ASSERT_EQ(TakeError(), 0u);
  EXPECT_EQ(Image.PageTable[0], image);
  EXPECT_EQ(Image.WriteImage.index, image);
  EXPECT_EQ(Screen.ScreenIsUserImage, 1);
  EXPECT_EQ(Image.ImageTable[image].flags & IMAGE_IS_PAGE, IMAGE_IS_PAGE);
  // The same handle again changes nothing.
  DisplayState.FrameValid.store(1);
  set_mode(-image);
  EXPECT_EQ(DisplayState.FrameValid.load(), 1);
  set_mode(12);
  EXPECT_EQ(Screen.ScreenIsUserImage, 0);
  // Leaving the image screen takes away the page flag but keeps the image. A page made by a mode
  // change is freed at this point instead.
  EXPECT_EQ(Image.ImageTable[image].valid, 1);
  EXPECT_EQ(Image.ImageTable[image].flags & IMAGE_IS_PAGE, 0u);
  EXPECT_NE(Image.PageTable[0], image);
}

// An image that is already a page of the current screen can't become the screen itself. The call
// must leave both that page and the table of eight untouched.
TEST_F(ScreenModeTest, HandleOfAnotherPageIsRefused) {
  const int32_t two = Image.PageTable[2];
  set_mode(-two);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  EXPECT_EQ(Image.ImageTable[two].valid, 1);
  EXPECT_EQ(Image.PageTableSize, 8);
}

TEST_F(ScreenModeTest, ModeChangeResetsDrawState) {
  ImageRecord& page = ScreenNine();
  page.drawAngle = 45.0;
  // Makes page 3 active, so LastActivePage is not 0 when the mode changes and its reset can be
  // seen.
  Screen_SetMode(0, 0, 3, 0, 0, SCREEN_HAS_ACTIVE_PAGE);
  EXPECT_EQ(Screen.LastActivePage, 3);
  set_mode(2);
  EXPECT_EQ(Screen.LastActivePage, 0);
  // The new page must not inherit the angle of 45 as a further page of the same screen would; it
  // starts at angle 0 and scale 1.
  EXPECT_EQ(Image.WriteImage.record->drawAngle, 0.0);
  EXPECT_EQ(Image.WriteImage.record->drawScale, 1.0);
  EXPECT_EQ(Screen.KeyLineRefresh, 0);
}

}  // namespace
