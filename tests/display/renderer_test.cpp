// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/common/display_state.h"
#include "runtime/display/display.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "tests/support/reference_tables.h"
#include "tests/support/render_fixture.h"

namespace {

// The SCREEN 9 default palette as the window shows it (0xRRGGBB).
constexpr uint32_t SCREEN_9_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

using PaletteRenderTest = RenderTest;

// Only the sixteen marked pixels and the last one are set. The rest of the page stays at attribute
// 0, so black neighbours can be expected beside the corner pixel.
TEST_F(PaletteRenderTest, ScreenNineIsAWindowOfItsOwnSizeOnePixelPerPixel) {
  UseSdlVideo();
  ImageRecord& page = ScreenNine();
  // The x and y steps differ, so swapped coordinates or a wrong row length would miss the marks.
  // Attribute 6, for example, goes to (60, 18) and must come out as 0xAA5500.
  for (int32_t a = 0; a < 16; ++a) SetPagePixel(page, 10 * a, 3 * a, static_cast<uint8_t>(a));
  SetPagePixel(page, 639, 349, 7);
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 640);
  EXPECT_EQ(VideoMode.WindowSurface->h, 350);
  EXPECT_EQ(VideoMode.WindowWidth, 640);
  EXPECT_EQ(VideoMode.WindowHeight, 350);
  for (int32_t a = 0; a < 16; ++a) EXPECT_EQ(WindowPixel(10 * a, 3 * a), SCREEN_9_COLOURS[a]) << a;
  // The last pixel is checked together with its left and upper neighbours, so a picture shifted by
  // one column or row fails here.
  EXPECT_EQ(WindowPixel(639, 349), 0xAAAAAAu);
  EXPECT_EQ(WindowPixel(638, 349), 0x000000u);
  EXPECT_EQ(WindowPixel(639, 348), 0x000000u);
  EXPECT_EQ(Display.presentCount, 1u);
}

TEST_F(PaletteRenderTest, AttributeSevenIsLightGreyInTheFrame) {
  ImageRecord& page = ScreenNine();
  SetPagePixel(page, 100, 200, 7);
  // The fill has 0x12 in its top byte while the converted colours below have 0xFF there, so a
  // pixel still holding the fill was never written.
  OwnFrame(640, 350, 0x12345678);
  ASSERT_EQ(Display_DrawPalette(page), 1);
  EXPECT_EQ(FramePixel(100, 200), 0xFFAAAAAAu);
  EXPECT_EQ(FramePixel(101, 200), 0xFF000000u);
  // The whole page is converted.
  int64_t untouched = 0;
  for (int32_t y = 0; y < 350; ++y) {
    for (int32_t x = 0; x < 640; ++x) untouched += FramePixel(x, y) == 0x12345678u ? 1 : 0;
  }
  EXPECT_EQ(untouched, 0);
}

TEST_F(PaletteRenderTest, UnchangedPageIsNotRedrawnNorPresented) {
  ScreenNine();
  Display_Render();
  ASSERT_EQ(Display.presentCount, 1u);
  // The scribble is a colour the page does not show. A pass that drew even one pixel would replace
  // it, and CountWindowNot would then be above 0.
  ScribbleWindow(0x00123456);
  for (int32_t pass = 0; pass < 5; ++pass) Display_Render();
  EXPECT_EQ(CountWindowNot(0x00123456), 0);
  EXPECT_EQ(Display.presentCount, 1u);
}

// The expected window is worked out here straight from the page bytes and the colour table, so the
// partial redraws are checked against something that does not depend on what the renderer
// remembers of the last frame.
class ChangedPixelsTest : public RenderTest {
 protected:
  // Pixels of the window that differ from the page's bytes shown through SCREEN 9's palette.
  static int64_t window_differs_from_page(const ImageRecord& page) {
    int64_t wrong = 0;
    for (int32_t y = 0; y < 350; ++y) {
      for (int32_t x = 0; x < 640; ++x) {
        // Rows are 640 bytes apart, one byte per pixel. The mask below keeps the index inside the
        // sixteen-entry colour table.
        const uint8_t attribute = page.pixels[static_cast<size_t>(y) * 640 + x];
        wrong += WindowPixel(x, y) != SCREEN_9_COLOURS[attribute & 15] ? 1 : 0;
      }
    }
    return wrong;
  }
};

TEST_F(PaletteRenderTest, OnePixelChangeIsDrawnAndPresentedOnce) {
  ImageRecord& page = ScreenNine();
  Display_Render();
  ScribbleWindow(0x00123456);
  SetPagePixel(page, 320, 175, 7);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(WindowPixel(320, 175), 0xAAAAAAu);
  // Only what changed is converted (with at most a few pixels beside it): the rest of the window
  // still shows the last frame, here the scribble in its place.
  EXPECT_GE(CountWindowNot(0x00123456), 1);
  EXPECT_LE(CountWindowNot(0x00123456), 16);
  // A second scribble after the change was drawn shows that the pass also recorded the new page
  // contents: the next pass finds no difference and neither draws nor presents.
  ScribbleWindow(0x00123456);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(CountWindowNot(0x00123456), 0);
}

// Changes at the corners, across the ends of rows and next to each other, drawn pass by pass:
// after each pass the window is what a conversion of the whole page shows.
TEST_F(ChangedPixelsTest, LeaveTheFrameAsAWholeConversion) {
  ImageRecord& page = ScreenNine();
  Display_Render();
  ASSERT_EQ(window_differs_from_page(page), 0);
  struct Change {
    int32_t x;
    int32_t y;
    uint8_t attribute;
  };
  // Each entry must differ from what its pixel holds at that moment, because every pass is
  // expected to present. (320, 175) goes to 7 and later back to 0, so a return to an old value
  // must be noticed too. The pairs 7/8 and 631/632 lie on either side of a multiple of 8, and x =
  // 639 ends a row.
  constexpr Change CHANGES[] = {{0, 0, 7},     {639, 0, 15},  {0, 349, 1},   {639, 349, 7}, {7, 10, 4},
                                {8, 10, 5},    {631, 20, 2},  {632, 20, 3},  {639, 20, 14}, {320, 175, 7},
                                {320, 175, 0}, {100, 349, 9}, {101, 349, 9}, {399, 200, 7}};
  // The count is carried along and raised by one inside each expectation, so a pass that presents
  // twice fails just as one that presents nothing.
  uint32_t presents = Display.presentCount;
  for (const Change& change : CHANGES) {
    SetPagePixel(page, change.x, change.y, change.attribute);
    Display_Render();
    EXPECT_EQ(Display.presentCount, ++presents) << change.x << "," << change.y;
    EXPECT_EQ(window_differs_from_page(page), 0) << change.x << "," << change.y;
  }
  // A row changed whole, and many rows at once.
  for (int32_t x = 0; x < 640; ++x) SetPagePixel(page, x, 100, static_cast<uint8_t>(x & 15));
  // This touches 117 rows, with x wrapping at the row end: y = 93 gives 651 % 640 = 11. Row 100 is
  // not a multiple of 3, so the row filled above stays as it was.
  for (int32_t y = 0; y < 350; y += 3) SetPagePixel(page, (y * 7) % 640, y, 12);
  Display_Render();
  // However many pixels changed since the last pass, they are presented together once.
  EXPECT_EQ(Display.presentCount, ++presents);
  EXPECT_EQ(window_differs_from_page(page), 0);
}

// The renders the main loop makes between its passes while the program starts: before the window
// is first shown they only answer a screen change, then show the screen the program made; the
// blink phases stay with the passes.
TEST_F(PaletteRenderTest, RenderBetweenPassesShowsOnlyAScreenTheProgramMade) {
  ScreenNine();
  Display_RenderBetweenPasses();
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);
  EXPECT_TRUE(TestVideo.calls.empty());
  EXPECT_EQ(Display.presentCount, 0u);

  // A lock request must be answered even before there is a window, or the side that wants to
  // replace the pages would wait for the first full pass.
  DisplayState.RenderLock.store(RENDER_LOCK_REQUESTED);
  Display_RenderBetweenPasses();
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);  // nothing is drawn while the pages are being replaced
  DisplayState.RenderLock.store(RENDER_LOCK_FREE);

  // The same call that did nothing at the start now opens the window. What changed in between is
  // the lock having been granted and released again.
  Display_RenderBetweenPasses();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  // One mode call in total shows that the two earlier calls did not ask for a video mode.
  EXPECT_EQ(TestVideo.calls.size(), 1u);
  EXPECT_EQ(Display.presentCount, 1u);
  // FrameCount drives the blink phases, so these extra renders must leave it alone or blinking
  // would run faster than the passes.
  EXPECT_EQ(Display.FrameCount, 0u);
  // From now on an unchanged page presents nothing, a changed one is shown at once.
  Display_RenderBetweenPasses();
  EXPECT_EQ(Display.presentCount, 1u);
  SetPagePixel(*Image.DisplayImage.record, 5, 5, 7);
  Display_RenderBetweenPasses();
  EXPECT_EQ(Display.presentCount, 2u);
  EXPECT_EQ(WindowPixel(5, 5), 0xAAAAAAu);
  EXPECT_EQ(Display.FrameCount, 0u);
}

TEST_F(PaletteRenderTest, OnePaletteEntryChangeRedraws) {
  ImageRecord& page = ScreenNine();
  Display_Render();
  ScribbleWindow(0x00123456);
  Color_Set(0, 1, 0, COLOR_HAS_BACK);  // palette entry 0 becomes blue
  ASSERT_EQ(page.palette[0], 0xFF0000AAu);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);
  // Every page byte is still 0, so only the comparison of the palette can trigger this redraw. The
  // first and last pixels stand for the whole window having turned blue.
  EXPECT_EQ(WindowPixel(0, 0), 0x0000AAu);
  EXPECT_EQ(WindowPixel(639, 349), 0x0000AAu);
}

TEST_F(PaletteRenderTest, EntriesBeyondTheColourCountAreNotCompared) {
  ImageRecord& page = ScreenNine();
  Display_Render();
  // Entry 16 is the first one past the range 0 to 15 that this screen uses. Comparing it would
  // cause a redraw that shows nothing new.
  page.palette[16] = 0xFF123456;  // not one of SCREEN 9's 16 colours
  Display_Render();
  EXPECT_EQ(Display.presentCount, 1u);
}

TEST_F(PaletteRenderTest, ClearedFrameValidForcesARedraw) {
  ScreenNine();
  Display_Render();
  ScribbleWindow(0x00123456);
  DisplayState.FrameValid.store(0);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);
  // Neither page nor palette changed, yet all 224000 pixels must be written again, since a cleared
  // FrameValid means the old picture cannot be built upon.
  EXPECT_EQ(CountWindowNot(0x00123456), 640 * 350);
  // The pass sets the flag again itself. Otherwise every later pass would convert the whole page.
  EXPECT_EQ(DisplayState.FrameValid.load(), 1);
}

TEST_F(PaletteRenderTest, ModeTenShowsPseudoColoursByTheClock) {
  ImageRecord& page = Screen(10);
  for (int32_t a = 0; a < 4; ++a) SetPagePixel(page, a, 0, static_cast<uint8_t>(a));
  // Pseudo-colours 0, 4, 6, 8 of attributes 0 to 3, each phase: black, grey, white / black, white.
  constexpr uint32_t G = 0x808080;
  constexpr uint32_t W = 0xFFFFFF;
  // The first index is the phase, the second the attribute. Only attribute 2 differs between the
  // rows, so it alone tells whether the right phase was drawn.
  constexpr uint32_t expected[2][4] = {{0, G, W, W}, {0, G, 0, W}};
  bool seen[2] = {false, false};
  uint32_t presents = 0;
  // With at least 16 ms of delay in each round, 200 rounds last 3.2 seconds or more. That covers
  // several phases of 512 ms, so both are normally seen long before the limit.
  for (int32_t pass = 0; pass < 200 && !(seen[0] && seen[1]); ++pass) {
    // The phase is bit 9 of the millisecond clock, which the renderer reads at some moment between
    // these two samples. If they disagree, it is unknown which phase was drawn and the round is
    // not judged.
    const uint32_t before = SDL_GetTicks();
    Display_Render();
    const uint32_t after = SDL_GetTicks();
    const uint32_t phase = (before & 512) != 0 ? 1 : 0;
    if (phase != ((after & 512) != 0 ? 1u : 0u)) {
      SDL_Delay(16);
      continue;
    }
    // The page is drawn again whenever the phase turns.
    if (seen[1 - phase] && !seen[phase]) {
      // The page bytes do not change in this loop, so a higher count comes from the phase turning.
      // A skipped round may already have drawn the turn, which is why the comparison is with the
      // last judged round.
      EXPECT_GT(Display.presentCount, presents);
    }
    for (int32_t a = 0; a < 4; ++a) EXPECT_EQ(WindowPixel(a, 0), expected[phase][a]) << a << " phase " << phase;
    seen[phase] = true;
    presents = Display.presentCount;
    SDL_Delay(16);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

// Only the pseudo-colour mode turns the numbers in palette entries 4 to 7 into the colours of
// entries 0 to 3; on every other graphics screen those entries are the page's own.
TEST_F(PaletteRenderTest, OnlyThePseudoColourModeRewritesItsFirstEntries) {
  constexpr uint32_t OWN_COLOURS[4] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
  // Pseudo-colour 8 is white in both phases, so the clock does not matter.
  constexpr uint32_t WHITE_NUMBER = 8;
  for (const ReferenceMode& mode : REFERENCE_MODES) {
    // Mode 0 is the text screen, which has no pixels of this kind to convert.
    if (mode.mode == 0) continue;
    SCOPED_TRACE(mode.mode);
    ImageRecord& page = Screen(mode.mode);
    for (int32_t i = 0; i < 4; ++i) {
      page.palette[i] = OWN_COLOURS[i];
      // Entries 4 to 7 get a small number instead of a colour. In the pseudo-colour mode it
      // selects the colour written to the entry four places lower; elsewhere it is stored as an
      // ordinary entry.
      page.palette[4 + i] = WHITE_NUMBER;
    }
    Display_Render();
    const bool pseudo = mode.mode == REFERENCE_PSEUDO_COLOR_MODE;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(page.palette[i], pseudo ? REFERENCE_PSEUDO_COLORS[0][WHITE_NUMBER] : OWN_COLOURS[i]) << i;
      // The numbers must survive the pass in every mode, because the pseudo-colour mode needs them
      // again when the phase turns.
      EXPECT_EQ(page.palette[4 + i], WHITE_NUMBER) << i;
    }
  }
}

TEST_F(PaletteRenderTest, OtherChannelOrderShowsTheSameColours) {
  // The masks have to be in place before the first render, since that is when the window surface
  // is made.
  TestVideo.redMask = 0xFF;
  TestVideo.greenMask = 0xFF00;
  TestVideo.blueMask = 0xFF0000;
  ImageRecord& page = ScreenNine();
  for (int32_t a = 0; a < 16; ++a) SetPagePixel(page, a, 0, static_cast<uint8_t>(a));
  Display_Render();
  EXPECT_EQ(VideoMode.FrameConvert, 1);
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  // WindowPixel gives 0xRRGGBB whatever the channel order, so the same table serves here. The raw
  // value is checked separately below.
  for (int32_t a = 0; a < 16; ++a) EXPECT_EQ(WindowPixel(a, 0), SCREEN_9_COLOURS[a]) << a;
  // Brown 0xAA5500 is stored with red in the low byte.
  EXPECT_EQ(static_cast<const uint32_t*>(VideoMode.WindowSurface->pixels)[6], 0x0055AAu);
}

TEST_F(PaletteRenderTest, ConversionPlacesChannelsByMask) {
  struct Case {
    uint32_t red, green, blue;
    uint32_t stored;  // 0x00AA5500 converted
  };
  const Case cases[] = {
      {0xFF0000, 0xFF00, 0xFF, 0x00AA5500},
      {0xFF, 0xFF00, 0xFF0000, 0x000055AA},
      {0xFF000000, 0xFF0000, 0xFF00, 0xAA550000},  // a mask in the top byte
  };
  for (const Case& c : cases) {
    // The alpha mask is 0, so the 0xFF in the top byte of the source pixels must not appear in the
    // result. In the third case red 0xAA moves to the top byte and green 0x55 to the one below,
    // giving 0xAA550000.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 32, c.red, c.green, c.blue, 0);
    ASSERT_NE(surface, nullptr);
    // No mode is set in this test, so the size and the source frame are supplied by hand.
    // ShadowFrame needs exactly 3 * 2 = 6 pixels to match.
    VideoMode.WindowWidth = 3;
    VideoMode.WindowHeight = 2;
    VideoMode.ShadowFrame.assign(6, 0xFFAA5500);
    Display_ConvertFrame(surface);
    // Three 32-bit pixels fill a 12-byte row without padding, so the two rows can be read as one
    // run of six.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<const uint32_t*>(surface->pixels)[i], c.stored) << c.red;
    SDL_FreeSurface(surface);
  }
}

TEST_F(PaletteRenderTest, DoubledPageFillsTwoByTwoBlocks) {
  ImageRecord& page = Screen(13);  // 320 x 200
  SetPagePixel(page, 0, 0, 4);
  SetPagePixel(page, 319, 199, 15);
  OwnFrame(640, 480, 0x01010101);
  // The doubled page is 640 x 400. An offset of 40 in 480 rows puts it on rows 40 to 439 and
  // leaves 40 rows above and below.
  VideoMode.ViewOffsetY.store(40);
  VideoMode.ViewScaleX.store(2);
  VideoMode.ViewScaleY.store(2);
  ASSERT_EQ(Display_DrawPalette(page), 1);
  for (int32_t dy = 0; dy < 2; ++dy) {
    for (int32_t dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(FramePixel(dx, 40 + dy), page.palette[4]);
      // Page pixel (319, 199) lands at x = 2 * 319 = 638 and y = 40 + 2 * 199 = 438, so its block
      // ends exactly at the frame's right edge.
      EXPECT_EQ(FramePixel(638 + dx, 438 + dy), page.palette[15]);
    }
  }
  // Rows 39 and 440 are the first ones outside the picture. They keep the fill, because drawing
  // the page does not touch the borders.
  EXPECT_EQ(FramePixel(0, 39), 0x01010101u);
  EXPECT_EQ(FramePixel(0, 440), 0x01010101u);
  EXPECT_EQ(FramePixel(2, 40), page.palette[0]);

  // A later pass draws a change as a block of its own, next to the blocks already there.
  DisplayState.FrameValid.store(1);
  // Page pixel (161, 100) becomes the block starting at (322, 240). The pixels just left, right,
  // above and below it must still show attribute 0.
  SetPagePixel(page, 161, 100, 9);
  ASSERT_EQ(Display_DrawPalette(page), 1);
  for (int32_t dy = 0; dy < 2; ++dy) {
    for (int32_t dx = 0; dx < 2; ++dx) EXPECT_EQ(FramePixel(322 + dx, 240 + dy), page.palette[9]);
  }
  EXPECT_EQ(FramePixel(321, 240), page.palette[0]);
  EXPECT_EQ(FramePixel(324, 240), page.palette[0]);
  EXPECT_EQ(FramePixel(322, 239), page.palette[0]);
  EXPECT_EQ(FramePixel(322, 242), page.palette[0]);
  EXPECT_EQ(FramePixel(638, 438), page.palette[15]);
}

TEST_F(PaletteRenderTest, ThirtyTwoBitPageIsCopiedEveryPass) {
  const int32_t index = Image_New(64, 32, 32);
  // Image_New returns 0 when it cannot make the image, so the index is checked before it is used
  // for the table.
  ASSERT_NE(index, 0);
  Image_SetCurrent(index);
  ImageRecord& page = Image.ImageTable[index];
  auto* pixels = reinterpret_cast<uint32_t*>(page.pixels);
  pixels[0] = 0xFF102030;
  // The page has 64 pixels in a row, so index 64 * 31 + 63 = 2047 is the last of its 2048 pixels.
  pixels[64 * 31 + 63] = 0xFF405060;
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 64);
  EXPECT_EQ(VideoMode.WindowSurface->h, 32);
  EXPECT_EQ(WindowPixel(0, 0), 0x102030u);
  EXPECT_EQ(WindowPixel(63, 31), 0x405060u);
  ScribbleWindow(0x00123456);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);
  // The page did not change, yet every pixel was written again: unlike palette pages, 32-bit pages
  // are not compared with the last frame.
  EXPECT_EQ(CountWindowNot(0x00123456), 64 * 32);
  // Doubled into a frame of its own.
  OwnFrame(128, 64, 0);
  VideoMode.ViewScaleX.store(2);
  VideoMode.ViewScaleY.store(2);
  Display_DrawCopy(page);
  // (1, 1) is the far corner of the block for page pixel (0, 0), and (126, 62) to (127, 63) is the
  // block for (63, 31). (2, 0) already belongs to page pixel (1, 0), which is still 0.
  EXPECT_EQ(FramePixel(1, 1), 0xFF102030u);
  EXPECT_EQ(FramePixel(127, 63), 0xFF405060u);
  EXPECT_EQ(FramePixel(126, 62), 0xFF405060u);
  EXPECT_EQ(FramePixel(2, 0), 0u);
}

using PassRenderTest = RenderTest;

TEST_F(PassRenderTest, PendingRenderLockIsGrantedAndNothingIsDrawn) {
  ScreenNine();
  DisplayState.RenderLock.store(RENDER_LOCK_REQUESTED);
  Display_Render();
  // The grant comes before any window is opened or page read, since the requester may replace the
  // pages as soon as it sees it.
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(Display.presentCount, 0u);
  Display_Render();  // still held: nothing
  EXPECT_EQ(Display.presentCount, 0u);
  DisplayState.RenderLock.store(RENDER_LOCK_FREE);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 1u);
}

TEST_F(PassRenderTest, RequestDuringThePassIsGrantedAtItsEnd) {
  // The lock is still free when the pass begins and the request arrives through this hook, so the
  // grant has to come from a second check later in the same pass.
  TestVideo.during = [] { DisplayState.RenderLock.store(RENDER_LOCK_REQUESTED); };
  ScreenNine();
  Display_Render();
  EXPECT_EQ(DisplayState.RenderLock.load(), RENDER_LOCK_GRANTED);
}

TEST_F(PassRenderTest, HiddenScreenOrNoPageDrawsNothing) {
  ScreenNine();
  DisplayState.ScreenHidden.store(1);
  Display_Render();
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);
  DisplayState.ScreenHidden.store(0);
  const ImageRef shown = Image.DisplayImage;
  // A reference without a record stands for no page being shown. The real one is kept in a local
  // and put back for the last pass.
  Image.DisplayImage = ImageRef{0, nullptr};
  Display_Render();
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);
  Image.DisplayImage = shown;
  Display_Render();
  EXPECT_NE(VideoMode.WindowSurface, nullptr);
  // The hidden pass and the pass without a page count as well as the drawn one, so blink timing
  // goes on while nothing is shown.
  EXPECT_EQ(Display.FrameCount, 3u);
}

TEST_F(PassRenderTest, AutoDisplaySwitchCompletesAtTheEndOfAPass) {
  ScreenNine();
  struct Case {
    int32_t before;
    uint8_t hidden;
    int32_t after;
  };
  // Only -1 is a switch still to be completed, and it becomes 0 even while the screen is hidden.
  // The settled values 1 and 0 are left alone.
  const Case cases[] = {{-1, 0, 0}, {-1, 1, 0}, {1, 0, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    DisplayState.AutoDisplay.store(c.before);
    DisplayState.ScreenHidden.store(c.hidden);
    Display_Render();
    EXPECT_EQ(DisplayState.AutoDisplay.load(), c.after) << c.before << " hidden " << int{c.hidden};
  }
}

TEST_F(PassRenderTest, ModeChangeRestartsTheMouseQueue) {
  ScreenNine();
  MouseQueue_Append(MouseQueueEntry{5, 6, 3, 1, 1});
  MouseQueue_Append(MouseQueueEntry{7, 8, 1, 2, 2});
  // Moving the read index back makes the appended entries count as unread, so the restart has
  // something to discard.
  MouseQueue.MouseQueueRead.store(0);
  Display_Render();
  const uint16_t newest = MouseQueue.MouseQueueWrite.load();
  // Reading catches up with writing, which drops the events from before the mode change. The
  // newest entry keeps its buttons but loses its movement, so a held button is not forgotten and
  // no old motion is reported.
  EXPECT_EQ(MouseQueue.MouseQueueRead.load(), newest);
  EXPECT_EQ(MouseQueue.MouseQueue[newest].buttons, 1u);
  EXPECT_EQ(MouseQueue.MouseQueue[newest].movementX, 0);
  EXPECT_EQ(MouseQueue.MouseQueue[newest].movementY, 0);
  EXPECT_EQ(MouseQueue.MouseMotionSkip, 4);
}

TEST_F(PassRenderTest, RefusedVideoModeDrawsNothingUntilAModeIsSet) {
  TestVideo.refuseAll = true;
  ScreenNine();
  for (int32_t pass = 0; pass < 3; ++pass) Display_Render();
  EXPECT_EQ(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.FrameBuffer, nullptr);
  EXPECT_EQ(Display.presentCount, 0u);
  // A refusal is not remembered as final, so the first pass after the refusal ends gets its window
  // without anything else being reset.
  EXPECT_EQ(TestVideo.calls.size(), 3u);  // asked again on every pass
  TestVideo.refuseAll = false;
  Display_Render();
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(Display.presentCount, 1u);
  EXPECT_EQ(VideoMode.WindowSurface->w, 640);
}

TEST_F(PassRenderTest, RefusedFullScreenModeReturnsToAWindow) {
  TestVideo.refuseFullScreen = true;
  VideoMode.FullScreenModes = {{640, 480}, {800, 600}};
  ImageRecord& page = ScreenNine();
  SetPagePixel(page, 0, 0, 7);
  Display_Render();
  // The toggle is only a request. The next pass takes it up, is refused full screen and falls back
  // to a window before it ends.
  DisplayState.FullScreenToggles.store(1);
  Display_Render();
  EXPECT_EQ(DisplayState.FullScreenMode.load(), DISPLAY_WINDOWED);
  ASSERT_NE(VideoMode.WindowSurface, nullptr);
  EXPECT_EQ(VideoMode.WindowSurface->w, 640);
  EXPECT_EQ(VideoMode.WindowSurface->h, 350);
  // A 350-row page centred in a 480-row mode would start 65 rows down. The offset must be back at
  // 0, or the picture would be misplaced in the 350-row window.
  EXPECT_EQ(VideoMode.ViewOffsetY.load(), 0);
  EXPECT_EQ(WindowPixel(0, 0), 0xAAAAAAu);
  // The calls are the first window, the refused full-screen attempt and the window again, in that
  // order. The last two come from the same pass.
  ASSERT_EQ(TestVideo.calls.size(), 3u);
  EXPECT_NE(TestVideo.calls[1].flags & SDL_FULLSCREEN, 0u);
  EXPECT_EQ(TestVideo.calls[2].flags, 0u);
}

}  // namespace
