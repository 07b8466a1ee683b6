// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/image.h"

#include <cstring>
#include <vector>

#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/screen/screen.h"
#include "tests/support/reference_tables.h"
#include "tests/support/screen_fixture.h"

namespace {

using ImageTest = ScreenTest;

// Expected field values of a new image in one mode. The flag hasPalette settles more than the
// pointer: with a palette the image must own it and have transparentColor -1, without one the
// palette is null and transparentColor 0.
struct ModeDefaultsCase {
  int32_t mode;
  int32_t width;
  int32_t height;
  uint8_t bitsPerPixel;
  uint8_t bytesPerPixel;
  uint32_t font;
  uint32_t foreColor;
  uint32_t backColor;
  uint32_t colorMask;
  int16_t textBottom;  // rows - 1 with rows = height / cell height (text: height)
  bool hasPalette;
};

// One row per mode of the per-mode defaults: the screen modes from the reference's mode table,
// then the two image-only modes 32 and 256 at the 640 x 350 SCREEN uses, whose 16-line font
// gives 21 rows. Bytes a pixel and the colour mask follow from the depth.
std::vector<ModeDefaultsCase> mode_default_cases() {
  std::vector<ModeDefaultsCase> cases;
  for (const ReferenceMode& m : REFERENCE_MODES) {
    // A text cell takes two bytes, the character and its attribute, so width and height count
    // cells in mode 0 and pixels in the other modes.
    const uint8_t bytes = m.mode == 0 ? 2 : 1;
    // Depth 4 gives (1 << 4) - 1 = 15. The shift is undefined for a depth of 32, so the row for
    // mode 32 below spells its mask out.
    const uint32_t mask = (1u << m.bitsPerPixel) - 1;
    cases.push_back({m.mode, m.width, m.height, m.bitsPerPixel, bytes, m.font, m.foreColor, m.backColor, mask,
                     static_cast<int16_t>(m.rows - 1), true});
  }
  // Colours here are whole 32-bit values and not palette indices, hence no palette and an opaque
  // black background, 0xFF000000, where the other modes have an index.
  cases.push_back({32, 640, 350, 32, 4, 16, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 20, false});
  cases.push_back({256, 640, 350, 8, 1, 16, 15, 0, 255, 20, true});
  return cases;
}

TEST_F(ImageTest, EveryModeGetsItsDefaults) {
  for (const ModeDefaultsCase& c : mode_default_cases()) {
    SCOPED_TRACE(c.mode);
    const int32_t index = Image_New(c.width, c.height, c.mode);
    // Index 0 means that no image was made. Slot 0 is a reserved record, so going on after a
    // failure would compare the wrong record.
    ASSERT_NE(index, 0);
    const ImageRecord& image = Image.ImageTable[index];
    EXPECT_EQ(image.valid, 1);
    EXPECT_EQ(image.compatMode, c.mode);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(image.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(image.font, c.font);
    EXPECT_EQ(image.foreColor, c.foreColor);
    EXPECT_EQ(image.backColor, c.backColor);
    EXPECT_EQ(image.drawColor, c.foreColor);
    EXPECT_EQ(image.colorMask, c.colorMask);
    EXPECT_EQ(image.textTop, 1);
    EXPECT_EQ(image.textBottom, c.textBottom);
    EXPECT_EQ(image.cursorRow, 1);
    EXPECT_EQ(image.cursorColumn, 1);
    EXPECT_EQ(image.printMode, 3);
    EXPECT_EQ(image.pendingWrap, 0);
    EXPECT_EQ(image.drawAngle, 0.0);
    EXPECT_EQ(image.drawScale, 1.0);
    EXPECT_EQ(image.isText, c.mode == 0 ? 1 : 0);
    EXPECT_EQ(image.flags & IMAGE_OWNS_PIXELS, IMAGE_OWNS_PIXELS);
    EXPECT_NE(image.pixels, nullptr);
    // Rows of cells are stored in wide words: the buffer starts on a cache line.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.pixels) % 64, 0u);
    // The palette pointer and its ownership flag have to agree, since the flag tells whether
    // freeing the image also frees the palette.
    if (c.hasPalette) {
      EXPECT_NE(image.palette, nullptr);
      EXPECT_EQ(image.flags & IMAGE_OWNS_PALETTE, IMAGE_OWNS_PALETTE);
      EXPECT_EQ(image.transparentColor, -1);
    } else {
      EXPECT_EQ(image.palette, nullptr);
      EXPECT_EQ(image.flags & IMAGE_OWNS_PALETTE, 0u);
      EXPECT_EQ(image.transparentColor, 0);
    }
    // A text image keeps its graphics fields at zero, while a graphics image starts with the last
    // point at its centre and a viewport over the whole surface: 640 x 350 gives the point (320,
    // 175) and the corner (639, 349).
    if (c.mode == 0) {
      EXPECT_EQ(image.cursorVisible, 0);
      EXPECT_EQ(image.cursorStart, 4);
      EXPECT_EQ(image.cursorStop, 4);
      EXPECT_EQ(image.viewRight, 0);
      EXPECT_EQ(image.lastX, 0.0f);
    } else {
      EXPECT_EQ(image.lastX, static_cast<float>(c.width) / 2);
      EXPECT_EQ(image.lastY, static_cast<float>(c.height) / 2);
      EXPECT_EQ(image.viewLeft, 0);
      EXPECT_EQ(image.viewTop, 0);
      EXPECT_EQ(image.viewRight, c.width - 1);
      EXPECT_EQ(image.viewBottom, c.height - 1);
      EXPECT_EQ(image.windowScaleX, 1.0f);
      EXPECT_EQ(image.windowScaleY, 1.0f);
      EXPECT_EQ(image.windowX2, static_cast<float>(c.width - 1));
      EXPECT_EQ(image.windowY2, static_cast<float>(c.height - 1));
      EXPECT_EQ(image.mapping, MAPPING_NONE);
    }
    // An image's handle is its index negated, since numbers from 0 up name pages. The 1 says that
    // a handle is given; with 0 the call frees the write image.
    Image_Free(-index, 1);
    EXPECT_EQ(TakeError(), 0u);
  }
}

// Failure must show in two ways: the result is 0 and ImageCount stands, so no slot was used up by
// the attempt.
TEST_F(ImageTest, BadSizesMakeNoRecord) {
  const int32_t count = Image.ImageCount;
  EXPECT_EQ(Image_CreateRecord(nullptr, 0, 10, 9), 0);
  EXPECT_EQ(Image_CreateRecord(nullptr, 10, 0, 9), 0);
  EXPECT_EQ(Image_New(-1, 10, 9), 0);
  // The width alone is refused here: 65536 x 1 needs far less memory than the 640 x 350 images
  // made elsewhere in these tests.
  EXPECT_EQ(Image_New(65536, 1, 13), 0);
  EXPECT_EQ(Image.ImageCount, count);
}

// The graphics state is described by an offset and a size, so the order of the fields in
// ImageRecord matters. The block must end with the last byte of drawScale, and printMode must stay
// in front of it; moving either field breaks this layout.
TEST_F(ImageTest, GraphicsStateBlockIsContiguousFromViewLeftToDrawScale) {
  EXPECT_EQ(IMAGE_GRAPHICS_STATE_OFFSET + IMAGE_GRAPHICS_STATE_SIZE, offsetof(ImageRecord, drawScale) + sizeof(double));
  EXPECT_LT(offsetof(ImageRecord, printMode), IMAGE_GRAPHICS_STATE_OFFSET);
}

// Does without the screen fixture and sets up the table itself, because these counts hold only
// before a first image or page exists.
TEST(ImageTableStart, FirstImageGetsIndexTwoAndReservedSlotsStayDead) {
  TestScreen_Stop();
  Image_InitTable();
  EXPECT_EQ(Image.ImageCount, 2);
  EXPECT_EQ(Image.ImageTableCapacity, IMAGE_TABLE_STEP);
  EXPECT_EQ(Image.PageTableSize, 1);
  // The page table starts with one entry, and its 0 means that page 0 has no image yet. This works
  // because index 0 is never handed out.
  EXPECT_EQ(Image.PageTable[0], 0);
  EXPECT_EQ(Image.ImageTable[0].valid, 0);
  EXPECT_EQ(Image.ImageTable[1].valid, 0);
  const int32_t index = Image_New(8, 8, 13);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Image_Resolve(-2), 2);
  // Releasing a reserved slot is refused with 0; otherwise a later image could be given index 0,
  // which callers read as a failure.
  EXPECT_EQ(Image_Release(0), 0);
  EXPECT_EQ(Image_Release(1), 0);
  TestScreen_Stop();
}

TEST_F(ImageTest, ReleasedIndexIsReusedBeforeAnyNewOne) {
  int32_t indices[6] = {};
  for (int32_t& index : indices) index = Image_New(4, 4, 13);
  // The fourth of six is freed, so live images lie on both sides of it and the slot can come back
  // only through reuse, not through a lower count.
  const int32_t five = indices[3];
  ASSERT_EQ(Image.ImageTable[five].valid, 1);
  const int32_t count = Image.ImageCount;
  Image_Free(-five, 1);
  EXPECT_EQ(Image.ImageTable[five].valid, 0);
  const ImageRecord zero{};
  // Compares the whole record, so a pointer, flag or size left over from the freed image would
  // show.
  EXPECT_EQ(std::memcmp(&Image.ImageTable[five], &zero, sizeof(ImageRecord)), 0);
  EXPECT_EQ(Image_New(4, 4, 13), five);
  EXPECT_EQ(Image.ImageCount, count);
  // The capacity is the first index past the end of the table. It and a negative index must be
  // turned down before any record is read.
  EXPECT_EQ(Image_Release(Image.ImageTableCapacity), 0);
  EXPECT_EQ(Image_Release(-3), 0);
}

TEST_F(ImageTest, TableGrowsTo8192AndWriteImageStaysTheSameSurface) {
  ImageRecord& page = ScreenNine();
  page.pixels[123] = 9;
  // Growth may move the table and leave the reference `page` dangling, so the index and the pixel
  // pointer are kept to find the surface again afterwards.
  const int32_t writeIndex = Image.WriteImage.index;
  uint8_t* const pixels = page.pixels;
  while (Image.ImageCount < IMAGE_TABLE_STEP) ASSERT_NE(Image_New(1, 1, 13), 0);
  // Filling the last slot does not grow the table yet; the next image does, by one more step.
  EXPECT_EQ(Image.ImageTableCapacity, IMAGE_TABLE_STEP);
  const int32_t next = Image_New(1, 1, 13);
  EXPECT_EQ(next, IMAGE_TABLE_STEP);
  EXPECT_EQ(Image.ImageTableCapacity, 2 * IMAGE_TABLE_STEP);
  EXPECT_EQ(Image.WriteImage.index, writeIndex);
  // The write, display and source images each hold an index and a pointer to the record. After
  // growth each pointer must lead into the present table, or drawing would go through the old one.
  EXPECT_EQ(Image.WriteImage.record, &Image.ImageTable[writeIndex]);
  EXPECT_EQ(Image.DisplayImage.record, &Image.ImageTable[writeIndex]);
  EXPECT_EQ(Image.SourceImage.record, &Image.ImageTable[writeIndex]);
  EXPECT_EQ(Image.WriteImage.record->pixels, pixels);
  EXPECT_EQ(Image.WriteImage.record->pixels[123], 9);
  EXPECT_EQ(Image.WriteImage.record->width, 640);
  // Slots of the new block start out empty.
  EXPECT_EQ(Image.ImageTable[next + 1].valid, 0);
  EXPECT_EQ(Image.ImageTable[2 * IMAGE_TABLE_STEP - 1].pixels, nullptr);
}

TEST_F(ImageTest, ResolveRejectsReservedUnusedAndReleasedHandles) {
  const int32_t released = Image_New(2, 2, 13);
  Image_Free(-released, 1);
  // In turn: a reserved slot, the first index not yet handed out, one well past it, a freed slot,
  // and INT32_MIN, whose negation does not fit in 32 bits and so must not be used as an index.
  const int32_t handles[] = {-1, -Image.ImageCount, -(Image.ImageCount + 100), -released, INT32_MIN};
  for (int32_t handle : handles) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(Image_Resolve(handle), 0);
    EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(ImageTest, ResolveOfAMissingPageCreatesItLikePageZero) {
  ImageRecord& first = ScreenNine();
  const int32_t index = Image_Resolve(3);
  ASSERT_NE(index, 0);
  // Page 3 needs entries 0 to 3. The pages skipped on the way stay 0 and are not created.
  EXPECT_EQ(Image.PageTableSize, 4);
  EXPECT_EQ(Image.PageTable[1], 0);
  EXPECT_EQ(Image.PageTable[2], 0);
  EXPECT_EQ(Image.PageTable[3], index);
  const ImageRecord& page = Image.ImageTable[index];
  EXPECT_EQ(page.width, 640);
  EXPECT_EQ(page.height, 350);
  EXPECT_EQ(page.compatMode, 9);
  EXPECT_EQ(page.font, first.font);
  // The page shares page 0's palette, so it must not carry the ownership flag: freeing it would
  // take the palette from page 0. The mask below checks that this flag is clear while the other
  // two are set.
  EXPECT_EQ(page.palette, first.palette);
  EXPECT_EQ(page.flags & (IMAGE_IS_PAGE | IMAGE_OWNS_PALETTE | IMAGE_OWNS_PIXELS), IMAGE_IS_PAGE | IMAGE_OWNS_PIXELS);
  // Asking again finds the same page.
  EXPECT_EQ(Image_Resolve(3), index);
  EXPECT_EQ(TakeError(), 0u);
}

TEST_F(ImageTest, PagesFromPageGetSeePageZerosPaletteChanges) {
  ImageRecord& first = ScreenNine();
  const int32_t index = Page_Get(2);
  ASSERT_NE(index, 0);
  // Written through page 0 and read through page 2, which a copied palette would not pass.
  first.palette[1] = 0xFF123456;
  EXPECT_EQ(Image.ImageTable[index].palette[1], 0xFF123456u);
}

// The error is taken after each call, because Image_Free does nothing while one is pending and the
// next check would see the old error.
TEST_F(ImageTest, FreeRejectsPagesAndPageNumbers) {
  ScreenNine();
  Image_Free(0, 0);  // WriteImage is page 0
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  // The negated index reaches page 0's record as an image handle; the page is protected by that
  // way in too.
  Image_Free(-Image.PageTable[0], 1);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  Image_Free(0, 1);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
  Image_Free(-1, 1);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Image.ImageTable[Image.PageTable[0]].valid, 1);
}

TEST_F(ImageTest, FreeingTheWriteImageSendsDrawingToTheDisplayImage) {
  ScreenNine();
  const int32_t index = Image_New(10, 10, 9);
  // Index and record are set together, as the two must name the same slot.
  Image.WriteImage = {index, &Image.ImageTable[index]};
  Image.SourceImage = Image.WriteImage;
  Image_Free(0, 0);
  EXPECT_EQ(TakeError(), 0u);
  EXPECT_EQ(Image.ImageTable[index].valid, 0);
  // Freeing clears the record, so a write or source image left on it would draw through a null
  // pixel pointer. Both fall back to the display image.
  EXPECT_EQ(Image.WriteImage.index, Image.DisplayImage.index);
  EXPECT_EQ(Image.WriteImage.record, Image.DisplayImage.record);
  EXPECT_EQ(Image.SourceImage.index, Image.DisplayImage.index);
}

TEST_F(ImageTest, FreeDoesNothingWhileAnErrorIsPending) {
  const int32_t index = Image_New(2, 2, 13);
  // The error comes first and must outlive the call: the image stays valid and the code is still
  // ERROR_OVERFLOW.
  Error_Raise(ERROR_OVERFLOW);
  Image_Free(-index, 1);
  EXPECT_EQ(Image.ImageTable[index].valid, 1);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_OVERFLOW));
}

TEST_F(ImageTest, Mode9RecordHasTheNamedFields) {
  // The expected values are literals, independent of the reference table: 350 / 14 = 25 rows, so
  // the text window ends at 24.
  const ImageRecord& page = Image.ImageTable[Image_New(640, 350, 9)];
  EXPECT_EQ(page.colorMask, 15u);
  EXPECT_EQ(page.font, 14u);
  EXPECT_EQ(page.textBottom, 24);
  EXPECT_EQ(page.lastX, 320.0f);
  EXPECT_EQ(page.lastY, 175.0f);
  EXPECT_EQ(page.viewLeft, 0);
  EXPECT_EQ(page.viewTop, 0);
  EXPECT_EQ(page.viewRight, 639);
  EXPECT_EQ(page.viewBottom, 349);
}

TEST_F(ImageTest, TextRecordHoldsBlankCells) {
  const ImageRecord& page = Image.ImageTable[Image_New(80, 25, 0)];
  EXPECT_EQ(page.colorMask, 0xFFFFu);
  EXPECT_EQ(page.textBottom, 24);
  for (int32_t cell = 0; cell < 80 * 25; ++cell) {
    ASSERT_EQ(page.pixels[2 * cell], 32);
    ASSERT_EQ(page.pixels[2 * cell + 1], 7);
  }
}

TEST_F(ImageTest, SetFontResetsCursorAndTextWindow) {
  ImageRecord& page = Image.ImageTable[Image_New(640, 350, 9)];
  // Cursor and text window are moved off their defaults first, so that a font change which left
  // them alone would fail.
  page.cursorRow = 10;
  page.cursorColumn = 12;
  page.textTop = 3;
  TextStamp_Bump();
  EXPECT_EQ(Image_SetFont(8, &page), 1);
  EXPECT_EQ(page.font, 8u);
  EXPECT_EQ(page.cursorRow, 1);
  EXPECT_EQ(page.cursorColumn, 1);
  EXPECT_EQ(page.textTop, 1);
  EXPECT_EQ(page.textBottom, 42);  // 350 / 8 = 43 rows
}

TEST_F(ImageTest, ResetColorsFollowsTheMode) {
  struct Case {
    int32_t mode;
    uint32_t fore;
    uint32_t back;
  };
  constexpr Case CASES[] = {{0, 7, 0},  {1, 3, 0},   {2, 1, 0},
                            {7, 15, 0}, {9, 15, 0},  {10, 3, 0},
                            {11, 1, 0}, {13, 15, 0}, {32, 0xFFFFFFFF, 0xFF000000}};
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.mode);
    // All modes use 16 x 16, since the default colours depend on the mode and not on the size.
    const int32_t index = Image_New(16, 16, c.mode);
    Image.WriteImage = {index, &Image.ImageTable[index]};
    // The values 5, 6 and 2 are no mode's default in the table, so a colour that was not reset
    // cannot pass by chance.
    Image.WriteImage.record->foreColor = 5;
    Image.WriteImage.record->backColor = 6;
    TextStamp_Bump();
    Image.WriteImage.record->drawColor = 2;
    Image_ResetColors();
    EXPECT_EQ(Image.WriteImage.record->foreColor, c.fore);
    EXPECT_EQ(Image.WriteImage.record->backColor, c.back);
    EXPECT_EQ(Image.WriteImage.record->drawColor, c.fore);
  }
}

TEST_F(ImageTest, ResetRestoresDefaultsAndClearsTheBuffer) {
  const int32_t index = Image_New(64, 28, 9);
  ImageRecord& image = Image.ImageTable[index];
  // Reset must clear and refill the buffers the image has; the pointers are kept to show that
  // neither was allocated anew.
  uint8_t* const pixels = image.pixels;
  uint32_t* const palette = image.palette;
  std::memset(image.pixels, 3, 64 * 28);
  image.palette[0] = 0xFF112233;
  image.foreColor = 2;
  image.backColor = 4;
  // With this font left in place, 28 / 8 = 3 rows would put textBottom at 2. The 1 expected below
  // shows that the font is restored before the rows are counted.
  image.font = 8;
  TextStamp_Bump();
  image.viewRight = 10;
  image.lastX = 1;
  image.drawScale = 4.0;
  Image_Reset(index);
  EXPECT_EQ(image.pixels, pixels);
  EXPECT_EQ(image.palette, palette);
  EXPECT_EQ(image.foreColor, 15u);
  EXPECT_EQ(image.backColor, 0u);
  EXPECT_EQ(image.font, 14u);
  EXPECT_EQ(image.textBottom, 1);  // 28 / 14 = 2 rows
  EXPECT_EQ(image.viewRight, 63);
  EXPECT_EQ(image.lastX, 32.0f);
  EXPECT_EQ(image.drawScale, 1.0);
  EXPECT_EQ(image.palette[0], EgaPalette64[0]);
  for (int32_t i = 0; i < 64 * 28; ++i) ASSERT_EQ(image.pixels[i], 0);

  // A text image is cleared to blank cells, character 32 with attribute 7, and not to zero bytes
  // as a graphics image is.
  const int32_t text = Image_New(40, 25, 0);
  Image.ImageTable[text].pixels[0] = 'A';
  Image.ImageTable[text].pixels[1] = 0x1F;
  Image_Reset(text);
  EXPECT_EQ(Image.ImageTable[text].pixels[0], 32);
  EXPECT_EQ(Image.ImageTable[text].pixels[1], 7);
}

}  // namespace
