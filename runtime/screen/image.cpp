// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/image.h"

#include <cstdlib>
#include <cstring>

#include "runtime/common/blend.h"
#include "runtime/common/fonts.h"
#include "runtime/common/state.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/variables.h"
#include "runtime/screen/modes.h"
#include "runtime/screen/palette_tables.h"

ImageState Image;

namespace {

// Pixel buffers start on a cache line, so that no row of 8-pixel cells a multiple of 64 bytes wide
// straddles one more line than it must and wide stores into them do not split. The bytes before
// the buffer hold how far it lies from the block the allocator gave (1 to 64).
constexpr size_t PIXEL_ALIGNMENT = 64;

uint8_t* allocate_pixels(size_t bytes, bool zeroed) {
  auto* block = static_cast<uint8_t*>(zeroed ? std::calloc(bytes + PIXEL_ALIGNMENT, 1)
                                             : std::malloc(bytes + PIXEL_ALIGNMENT));
  if (block == nullptr) return nullptr;
  const size_t offset = PIXEL_ALIGNMENT - reinterpret_cast<uintptr_t>(block) % PIXEL_ALIGNMENT;
  uint8_t* pixels = block + offset;
  pixels[-1] = static_cast<uint8_t>(offset);
  return pixels;
}

void free_pixels(uint8_t* pixels) {
  if (pixels != nullptr) std::free(pixels - pixels[-1]);
}

// Adds one block of zeroed records; false when memory ran out.
bool grow_table() {
  auto* block = static_cast<ImageRecord*>(std::calloc(IMAGE_TABLE_STEP, sizeof(ImageRecord)));
  if (block == nullptr) return false;
  auto* blocks = static_cast<ImageRecord**>(std::realloc(
      Image.ImageTable.blocks, static_cast<size_t>(Image.ImageTable.blockCount + 1) * sizeof(ImageRecord*)));
  if (blocks == nullptr) {
    std::free(block);
    return false;
  }
  blocks[Image.ImageTable.blockCount] = block;
  Image.ImageTable.blocks = blocks;
  ++Image.ImageTable.blockCount;
  Image.ImageTableCapacity += IMAGE_TABLE_STEP;
  return true;
}

bool grow_free_list() {
  const int32_t capacity = Image.ImageFreeList.capacity + IMAGE_FREE_LIST_STEP;
  auto* entries =
      static_cast<int32_t*>(std::realloc(Image.ImageFreeList.entries, static_cast<size_t>(capacity) * sizeof(int32_t)));
  if (entries == nullptr) return false;
  Image.ImageFreeList.entries = entries;
  Image.ImageFreeList.capacity = capacity;
  return true;
}

// The mode's colours, which the colour reset also restores.
void apply_mode_colors(ImageRecord& image, const ScreenModeInfo& row) {
  image.foreColor = row.foreColor;
  image.backColor = row.backColor;
  image.drawColor = image.foreColor;
  TextStamp_Bump();
}

// The fields creation and Image_Reset both set from the mode's row (and the fixed start values
// of print mode and DRAW state); allocates nothing.
void apply_mode_fields(ImageRecord& image, const ScreenModeInfo& row) {
  image.printMode = 3;
  image.drawAngle = 0.0;
  image.drawScale = 1.0;
  image.bitsPerPixel = row.bitsPerPixel;
  image.bytesPerPixel = row.bytesPerPixel;
  image.font = row.font;
  if (row.textPage) {
    image.isText = 1;
    image.cursorVisible = 0;
    image.cursorStart = 4;
    image.cursorStop = 4;
  }
  apply_mode_colors(image, row);
  TextStamp_Bump();
}

// The cursor at the top left of the full text window.
void home_text_cursor(ImageRecord& image) {
  image.cursorColumn = 1;
  image.cursorRow = 1;
  image.textTop = 1;
  image.textBottom = Image_TextBottom(&image);
  TextStamp_Bump();
}

void apply_geometry(ImageRecord& image, const ScreenModeInfo& row) {
  image.colorMask = image.bitsPerPixel < 32 ? (1u << image.bitsPerPixel) - 1u : 0xFFFFFFFFu;
  TextStamp_Bump();
  home_text_cursor(image);
  if (!row.textPage) {
    image.lastX = static_cast<float>(image.width) / 2.0f;
    image.lastY = static_cast<float>(image.height) / 2.0f;
    image.viewLeft = 0;
    image.viewTop = 0;
    image.viewRight = image.width - 1;
    image.viewBottom = image.height - 1;
    image.windowScaleX = 1.0f;
    image.windowScaleY = 1.0f;
    image.windowX1 = 0.0f;
    image.windowY1 = 0.0f;
    image.windowX2 = static_cast<float>(image.viewRight);
    image.windowY2 = static_cast<float>(image.viewBottom);
  }
}

void fill_blank_cells(uint8_t* cells, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    cells[2 * i] = IMAGE_BLANK_CHAR;
    cells[2 * i + 1] = IMAGE_BLANK_ATTRIBUTE;
  }
}

size_t buffer_bytes(const ImageRecord& image) {
  return static_cast<size_t>(image.width) * image.height * image.bytesPerPixel;
}

// The record a current image names, or null for index 0 (no image).
ImageRecord* record_of(int32_t index) {
  return index > 0 && index < Image.ImageTableCapacity ? &Image.ImageTable[index] : nullptr;
}

// Derives the record references of the three current images from their indices.
void refresh_current() {
  Image.DisplayImage.record = record_of(Image.DisplayImage.index);
  Image.WriteImage.record = record_of(Image.WriteImage.index);
  Image.SourceImage.record = record_of(Image.SourceImage.index);
}

}  // namespace

void Image_InitTable() {
  Image_Reset();
  if (!grow_table() || !grow_free_list()) {
    Error_Raise(ERROR_IMAGE_TABLE_MEMORY);
    return;
  }
  Image.PageTable = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
  if (Image.PageTable == nullptr) {
    Error_Raise(ERROR_IMAGE_TABLE_MEMORY);
    return;
  }
  Image.pageTableCapacity = 1;
  Image.PageTableSize = 1;
  // NOTE: the two reserved indices stay not valid, so no live image ever has index 0 or 1
  // and -1 stays free to mean failure.
  for (int32_t i = 0; i < IMAGE_FIRST_INDEX; ++i) {
    const int32_t index = Image_Allocate();
    Image.ImageTable[index].valid = 0;
  }
  TextStamp_Bump();
}

void Image_Reset() {
  for (int32_t index = IMAGE_FIRST_INDEX; index < Image.ImageCount; ++index) {
    if (Image.ImageTable[index].valid) Image_Destroy(index);
  }
  for (int32_t i = 0; i < Image.ImageTable.blockCount; ++i) std::free(Image.ImageTable.blocks[i]);
  std::free(Image.ImageTable.blocks);
  std::free(Image.ImageFreeList.entries);
  std::free(Image.PageTable);
  State_Reset(Image);
  // The records' memory goes back; a later record may have the address of one of them.
  TextStamp_Bump();
}

int32_t Image_Allocate() {
  int32_t index = 0;
  if (Image.ImageFreeList.count > 0) {
    index = Image.ImageFreeList.entries[--Image.ImageFreeList.count];
  } else {
    if (Image.ImageCount >= Image.ImageTableCapacity) {
      if (!grow_table()) {
        Error_Raise(ERROR_IMAGE_TABLE_MEMORY);
        return 0;
      }
      // Records never move, but the references are derived again as after any growth.
      refresh_current();
    }
    index = Image.ImageCount++;
  }
  Image.ImageTable[index].valid = 1;
  TextStamp_Bump();
  return index;
}

int32_t Image_Release(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Image.ImageTableCapacity)) return 0;
  ImageRecord& image = Image.ImageTable[index];
  if (!image.valid) return 0;
  if (Image.ImageFreeList.count >= Image.ImageFreeList.capacity - 1 && !grow_free_list()) {
    Error_Raise(ERROR_IMAGE_FREE_LIST_MEMORY);
    return 0;
  }
  if (image.guardId != 0) Guard_Release(image.guard);
  // Records are released only while the renderer cannot reach them (a page under the render lock,
  // or an image that is not shown), so the whole record is cleared at once.
  std::memset(static_cast<void*>(&image), 0, sizeof(ImageRecord));
  TextStamp_Bump();
  Image.ImageFreeList.entries[Image.ImageFreeList.count++] = index;
  return 1;
}

int32_t Image_CreateRecord(uint8_t* pixels, int32_t width, int32_t height, int32_t mode) {
  const ScreenModeInfo* row = Modes_Find(mode);
  return row != nullptr ? Image_CreateRecord(pixels, width, height, *row) : 0;
}

int32_t Image_CreateRecord(uint8_t* pixels, int32_t width, int32_t height, const ScreenModeInfo& row) {
  if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return 0;
  // Every record without a palette may be blended into, so the tables exist before the first one.
  if (!row.paletted && Blend_BuildTables() == 0) return 0;
  const int32_t index = Image_Allocate();
  if (index == 0) return 0;
  ImageRecord& image = Image.ImageTable[index];
  image.pixels = pixels;
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  TextStamp_Bump();
  image.compatMode = static_cast<uint16_t>(row.mode);
  image.modeRow = &row;
  apply_mode_fields(image, row);
  if (row.paletted) {
    image.palette = static_cast<uint32_t*>(std::calloc(IMAGE_PALETTE_ENTRIES, sizeof(uint32_t)));
    if (image.palette == nullptr) {
      Image_Release(index);
      return 0;
    }
    image.flags |= IMAGE_OWNS_PALETTE;
    Image_SetDefaultPalette(&image);
    image.transparentColor = -1;
  }
  apply_geometry(image, row);
  return index;
}

int32_t Image_New(int32_t width, int32_t height, int32_t mode) {
  const ScreenModeInfo* row = Modes_Find(mode);
  return row != nullptr ? Image_New(width, height, *row) : 0;
}

int32_t Image_New(int32_t width, int32_t height, const ScreenModeInfo& row) {
  const int32_t index = Image_CreateRecord(nullptr, width, height, row);
  if (index == 0) return 0;
  ImageRecord& image = Image.ImageTable[index];
  const size_t bytes = buffer_bytes(image);
  image.pixels = allocate_pixels(bytes, !row.textPage);
  if (image.pixels == nullptr) {
    Image_Destroy(index);
    return 0;
  }
  TextStamp_Bump();
  if (row.textPage) fill_blank_cells(image.pixels, bytes / 2);
  image.flags |= IMAGE_OWNS_PIXELS;
  return index;
}

void Image_SetDefaultPalette(ImageRecord* record) {
  if (record->palette != nullptr) PaletteTables_LoadDefaults(record->palette, record->modeRow->defaultPalette);
}

int32_t Image_TextRows(const ImageRecord* record) {
  if (record->modeRow->textPage) return record->height;
  const int32_t cell = record->font < static_cast<uint32_t>(FONT_TABLE_SIZE) ? Font.FontCellHeight[record->font] : 0;
  // NOTE: a font without a cell height (tables not loaded, or a font id without an entry)
  // counts as one row per pixel rather than dividing by zero.
  if (cell <= 0) return record->height;
  // NOTE: an image lower than one cell holds one row, cut off at its bottom edge, rather than
  // none: a text position then always lies on the image.
  return record->height >= cell ? record->height / cell : 1;
}

int32_t Image_TextColumns(const ImageRecord* record) {
  if (record->modeRow->textPage) return record->width;
  const int32_t cell = record->font < static_cast<uint32_t>(FONT_TABLE_SIZE) ? Font.FontCellWidth[record->font] : 0;
  // NOTE: a font without a fixed cell width counts pixels, as the rows above do; an image
  // narrower than one cell holds one column.
  if (cell <= 0) return record->width;
  return record->width >= cell ? record->width / cell : 1;
}

int16_t Image_TextBottom(const ImageRecord* record) {
  const int32_t rows = Image_TextRows(record);
  return static_cast<int16_t>(rows - 1 < 1 ? 1 : rows - 1);
}

int32_t Image_SetFont(int32_t font, ImageRecord* record) {
  record->font = static_cast<uint32_t>(font);
  home_text_cursor(*record);
  return 1;
}

void Image_ResetColors() {
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  apply_mode_colors(*image, *image->modeRow);
}

void Image_Reset(int32_t index) {
  if (Error_IsPending()) return;
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Image.ImageTableCapacity) || !Image.ImageTable[index].valid)
    return;
  ImageRecord& image = Image.ImageTable[index];
  const ScreenModeInfo& row = *image.modeRow;
  apply_mode_fields(image, row);
  if (row.paletted && image.palette != nullptr) {
    Image_SetDefaultPalette(&image);
    image.transparentColor = -1;
  }
  apply_geometry(image, row);
  if (image.pixels == nullptr) return;
  if (row.textPage) {
    fill_blank_cells(image.pixels, static_cast<size_t>(image.width) * image.height);
  } else {
    std::memset(image.pixels, 0, buffer_bytes(image));
  }
}

int32_t Page_Get(int32_t page) {
  if (!Page_NumberFits(page) || Image.PageTable == nullptr) return 0;
  if (page >= Image.PageTableSize && !Page_GrowTable(page + 1)) return 0;
  if (Image.PageTable[page] != 0) return Image.PageTable[page];
  if (Image.PageTable[0] == 0) return 0;
  // Copy what is needed of page 0 first: creating a record may grow the table.
  const ImageRecord& first = Image.ImageTable[Image.PageTable[0]];
  const int32_t width = first.width;
  const int32_t height = first.height;
  const ScreenModeInfo& row = *first.modeRow;
  const int32_t font = static_cast<int32_t>(first.font);
  const int32_t index = Image_New(width, height, row);
  if (index == 0) return 0;
  ImageRecord& image = Image.ImageTable[index];
  if (row.paletted) {
    std::free(image.palette);
    image.flags &= ~IMAGE_OWNS_PALETTE;
    image.palette = Image.ImageTable[Image.PageTable[0]].palette;
  }
  image.flags |= IMAGE_IS_PAGE;
  Image_SetFont(font, &image);
  Image.PageTable[page] = index;
  return index;
}

int32_t Page_GrowTable(int32_t size) {
  if (size <= Image.PageTableSize) return 1;
  if (size > IMAGE_MAX_PAGE + 1) return 0;
  if (size > Image.pageTableCapacity) {
    auto* table = static_cast<int32_t*>(std::realloc(Image.PageTable, static_cast<size_t>(size) * sizeof(int32_t)));
    if (table == nullptr) return 0;
    Image.PageTable = table;
    Image.pageTableCapacity = size;
  }
  for (int32_t i = Image.PageTableSize; i < size; ++i) Image.PageTable[i] = 0;
  Image.PageTableSize = size;
  return 1;
}

int32_t Image_Resolve(int32_t handle) {
  if (handle < 0) {
    // NOTE: negated in unsigned so that the most negative handle cannot overflow.
    const uint32_t index = 0u - static_cast<uint32_t>(handle);
    if (index >= static_cast<uint32_t>(Image.ImageCount) || !Image.ImageTable[static_cast<int32_t>(index)].valid) {
      Error_Raise(ERROR_INVALID_HANDLE);
      return 0;
    }
    return static_cast<int32_t>(index);
  }
  if (!Page_NumberFits(handle)) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return 0;
  }
  return Page_Get(handle);
}

void Image_Free(int32_t handle, int32_t handleGiven) {
  if (Error_IsPending()) return;
  int32_t index = Image.WriteImage.index;
  if (handleGiven) {
    if (handle >= 0) {
      Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
      return;
    }
    index = Image_Resolve(handle);
    if (index == 0) return;
  }
  if (index == 0 || !Image.ImageTable[index].valid) return;
  if (Image.ImageTable[index].flags & IMAGE_IS_PAGE) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (index == Image.WriteImage.index) Image.WriteImage = Image.DisplayImage;
  if (index == Image.SourceImage.index) Image.SourceImage = Image.DisplayImage;
  Image_Destroy(index);
}

void Image_Destroy(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Image.ImageTableCapacity)) return;
  ImageRecord& image = Image.ImageTable[index];
  if (!image.valid) return;
  if (image.flags & IMAGE_OWNS_PIXELS) free_pixels(image.pixels);
  if (image.flags & IMAGE_OWNS_PALETTE) std::free(image.palette);
  image.pixels = nullptr;
  image.palette = nullptr;
  TextStamp_Bump();
  Image_Release(index);
}

void Image_SetCurrent(int32_t index) {
  const ImageRef current = {index, record_of(index)};
  Image.DisplayImage = current;
  Image.WriteImage = current;
  Image.SourceImage = current;
}

namespace {

constexpr uint32_t ALPHA_OPAQUE = 255;
// Alphas this close to one half take a shift-and-add average instead of the tables.
constexpr uint32_t ALPHA_HALF_LOW = 127;
constexpr uint32_t ALPHA_HALF_HIGH = 128;
constexpr uint32_t HALF_MASK = 0xFEFEFE;

}  // namespace

void Image_PutPixel32(ImageRecord* image, size_t index, uint32_t color) {
  uint8_t* where = image->pixels + index * 4;
  if (image->blendOff) {
    std::memcpy(where, &color, 4);
    return;
  }
  const uint32_t a = color >> 24;
  if (a == ALPHA_OPAQUE) {
    std::memcpy(where, &color, 4);
    return;
  }
  if (a == 0) return;
  uint32_t destination = 0;
  std::memcpy(&destination, where, 4);
  const uint32_t outAlpha = Blend.AlphaTable[(destination >> 24) * 256 + a];
  uint32_t rgb = 0;
  if (a == ALPHA_HALF_LOW || a == ALPHA_HALF_HIGH) {
    rgb = ((destination & HALF_MASK) + (color & HALF_MASK)) >> 1;
  } else {
    const uint8_t* table = Blend.BlendTable + Blend_Index(a, 0, 0);
    const uint32_t red = table[((color >> 8) & 0xFF00) | ((destination >> 16) & 0xFF)];
    const uint32_t green = table[(color & 0xFF00) | ((destination >> 8) & 0xFF)];
    const uint32_t blue = table[((color & 0xFF) << 8) | (destination & 0xFF)];
    rgb = red << 16 | green << 8 | blue;
  }
  const uint32_t result = outAlpha << 24 | rgb;
  std::memcpy(where, &result, 4);
}

void Image_PutPixelClipped(int32_t x, int32_t y, uint32_t color) {
  const ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr || x < image->viewLeft || x > image->viewRight || y < image->viewTop || y > image->viewBottom) {
    return;
  }
  Image_PutPixel(x, y, color);
}
