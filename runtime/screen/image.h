// SPDX-License-Identifier: GPL-2.0-or-later
// Image records, the image table, the page table and the current images.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct GuardRecord;
struct ScreenModeInfo;

// A field that the renderer reads on the main thread while the program thread may write it (the
// text cursor of the shown page, the current images). Every load and store, copies included, is
// one atomic access: stores release and loads acquire, so a record reached through a loaded
// reference is seen as it was built. On this machine they are the plain moves they replace.
template <typename T>
class SharedField {
 public:
  constexpr SharedField() = default;
  constexpr SharedField(T value) : value_(value) {}  // NOLINT: converts as the plain field did
  SharedField(const SharedField& other) : value_(other) {}
  SharedField& operator=(const SharedField& other) { return *this = static_cast<T>(other); }
  SharedField& operator=(T value) {
    std::atomic_ref<T>(value_).store(value, std::memory_order_release);
    return *this;
  }
  operator T() const { return std::atomic_ref<T>(const_cast<T&>(value_)).load(std::memory_order_acquire); }
  T operator->() const { return static_cast<T>(*this); }
  // The one writer's read-modify-write: a load and a store, not one atomic step.
  SharedField& operator++() { return *this = static_cast<T>(static_cast<T>(*this) + 1); }
  SharedField& operator--() { return *this = static_cast<T>(static_cast<T>(*this) - 1); }

 private:
  T value_{};
};

constexpr uint8_t MAPPING_NONE = 0;
constexpr uint8_t MAPPING_OFFSET = 1;
constexpr uint8_t MAPPING_WINDOW = 2;

constexpr uint32_t IMAGE_OWNS_PALETTE = 1;
constexpr uint32_t IMAGE_IS_PAGE = 2;
constexpr uint32_t IMAGE_OWNS_PIXELS = 4;

constexpr int32_t IMAGE_TABLE_STEP = 4096;
constexpr int32_t IMAGE_FREE_LIST_STEP = 4096;
constexpr int32_t IMAGE_PALETTE_ENTRIES = 256;
constexpr int32_t IMAGE_MAX_SIDE = 65535;
// Indices 0 and 1 are taken at start-up and never handed out.
constexpr int32_t IMAGE_FIRST_INDEX = 2;
// The highest page number the page table holds. The table keeps one entry for every number up to
// the highest page asked for, so a number in the billions would ask for gigabytes for a single
// page; like a page's sides, page numbers stay within 16 bits (a table of at most 256 KB).
constexpr int32_t IMAGE_MAX_PAGE = 65535;

constexpr int32_t ERROR_IMAGE_TABLE_MEMORY = 502;
constexpr int32_t ERROR_IMAGE_FREE_LIST_MEMORY = 503;

// A blank text cell: character 32 on attribute 7.
constexpr uint8_t IMAGE_BLANK_CHAR = 32;
constexpr uint8_t IMAGE_BLANK_ATTRIBUTE = 7;

// One drawing surface: a screen page or an off-screen image.
struct ImageRecord {
  GuardRecord* guard;
  uint64_t guardId;
  uint8_t valid;
  uint8_t isText;
  uint8_t isConsole;
  uint16_t width;
  uint16_t height;
  uint8_t bytesPerPixel;
  uint8_t bitsPerPixel;
  uint32_t colorMask;
  uint16_t compatMode;
  // The row of compatMode in the mode table (runtime/screen/modes.h), set with it.
  const ScreenModeInfo* modeRow;
  uint32_t foreColor;
  uint32_t backColor;
  uint32_t drawColor;
  uint32_t font;
  int16_t textTop;
  int16_t textBottom;
  // The text cursor, which the renderer shows while statements move it.
  SharedField<int16_t> cursorColumn;
  SharedField<int16_t> cursorRow;
  SharedField<uint8_t> cursorVisible;
  SharedField<uint8_t> cursorStart;
  SharedField<uint8_t> cursorStop;
  uint8_t* pixels;
  uint32_t flags;
  uint32_t* palette;
  int32_t transparentColor;
  uint8_t blendOff;
  SharedField<uint8_t> pendingWrap;  // read by the renderer with the cursor
  uint8_t printMode;
  // Graphics-state block: viewLeft to drawScale, copied as one unit between pages.
  int32_t viewLeft;
  int32_t viewTop;
  int32_t viewRight;
  int32_t viewBottom;
  int32_t viewOriginX;
  int32_t viewOriginY;
  float lastX;
  float lastY;
  uint8_t mapping;
  float windowScaleX;
  float windowScaleY;
  float windowShiftX;
  float windowShiftY;
  float windowX1;
  float windowY1;
  float windowX2;
  float windowY2;
  double drawAngle;
  double drawScale;
};

// The graphics-state block as a byte range of the record.
constexpr size_t IMAGE_GRAPHICS_STATE_OFFSET = offsetof(ImageRecord, viewLeft);
constexpr size_t IMAGE_GRAPHICS_STATE_SIZE =
    offsetof(ImageRecord, drawScale) + sizeof(double) - offsetof(ImageRecord, viewLeft);

// The records, kept in blocks of IMAGE_TABLE_STEP that never move, so a record's address
// stays valid while the table grows (the renderer holds DisplayImage's record on another
// thread). Indexed like an array: ImageTable[index].
struct ImageTableStore {
  ImageRecord** blocks;
  int32_t blockCount;
  ImageRecord& operator[](int32_t index) const { return blocks[index / IMAGE_TABLE_STEP][index % IMAGE_TABLE_STEP]; }
};

// A current image: its index and the record it names. The renderer reads DisplayImage's record
// while the program thread may change which page is shown.
struct ImageRef {
  SharedField<int32_t> index;
  SharedField<ImageRecord*> record;
};

// Indices handed back, for reuse.
struct ImageFreeListState {
  int32_t* entries;
  int32_t capacity;
  int32_t count;
};

// Every table starts empty and every current image at none (index 0).
struct ImageState {
  ImageTableStore ImageTable = {};
  // Slots allocated (a multiple of 4096).
  int32_t ImageTableCapacity = 0;
  // The next index never handed out.
  int32_t ImageCount = 0;
  // Page number to image index; 0 = page does not exist yet. The array is never shrunk.
  int32_t* PageTable = nullptr;
  int32_t PageTableSize = 0;
  // Entries allocated for PageTable; PageTableSize is the part in use.
  int32_t pageTableCapacity = 0;
  ImageFreeListState ImageFreeList = {};
  ImageRef DisplayImage = {};
  ImageRef WriteImage = {};
  ImageRef SourceImage = {};
};
extern ImageState Image;

// Creates the empty table, the free list and the page table, and reserves indices 0 and 1
// (start-up, before the first SCREEN).
void Image_InitTable();
// Frees every image, buffer and table; the state is as before Image_InitTable (tests, exit).
// Not Image_Reset(index), which re-initialises one record.
void Image_Reset();

// Takes a slot and marks it valid; 0 after a failed growth (error 502 raised).
int32_t Image_Allocate();
// 1 if a live record was released (zeroed and its index pushed for reuse), 0 otherwise.
// Frees neither pixels nor palette.
int32_t Image_Release(int32_t index);
// A new record for mode over pixels (may be null) with its own palette; 0 on failure (also for a
// number that is no mode). The second form takes the mode's row, for callers that hold it.
int32_t Image_CreateRecord(uint8_t* pixels, int32_t width, int32_t height, int32_t mode);
int32_t Image_CreateRecord(uint8_t* pixels, int32_t width, int32_t height, const ScreenModeInfo& row);
// Image_CreateRecord with an owned, cleared buffer; 0 on failure.
int32_t Image_New(int32_t width, int32_t height, int32_t mode);
int32_t Image_New(int32_t width, int32_t height, const ScreenModeInfo& row);
// Loads the default palette of the record's mode.
void Image_SetDefaultPalette(ImageRecord* record);
// Sets the font and resets the text cursor and window. Returns 1.
int32_t Image_SetFont(int32_t font, ImageRecord* record);
// WriteImage's colours back to its mode's defaults.
void Image_ResetColors();
// Re-initialises a live record in place for its compatMode and clears its buffer.
void Image_Reset(int32_t index);
// Whether a page number is one the page table can hold (0 to IMAGE_MAX_PAGE).
inline bool Page_NumberFits(int32_t page) { return page >= 0 && page <= IMAGE_MAX_PAGE; }
// Makes sure page `page` exists; returns its image index (0 if it could not be created, or the
// number is not one the table holds).
int32_t Page_Get(int32_t page);
// Lengthens PageTable to size entries (new ones 0) if it is shorter; 0 when memory ran out or the
// size is beyond IMAGE_MAX_PAGE + 1 entries, and then nothing has changed.
int32_t Page_GrowTable(int32_t size);
// Handle to image index; 0 after an error was raised (a page number beyond the table: error 5).
int32_t Image_Resolve(int32_t handle);
// The statement that frees an image: WriteImage without a handle.
void Image_Free(int32_t handle, int32_t handleGiven);

// Text rows and columns of a record: its size for a text page, else its size in pixels over its
// font's cell size, and at least 1 (an image smaller than a cell holds one cut-off cell); a font
// without a cell size counts one row or column per pixel.
int32_t Image_TextRows(const ImageRecord* record);
int32_t Image_TextColumns(const ImageRecord* record);
// The bottom row of the text window that creation, a new font and a page change set: the row
// above the last one, and at least 1.
int16_t Image_TextBottom(const ImageRecord* record);
// Frees what the record owns (buffer, palette) and releases it.
void Image_Destroy(int32_t index);
// Makes index the display, write and source image.
void Image_SetCurrent(int32_t index);

// Pixel writes.
// Blends or writes one colour into a 32-bit pixel by the record's blend rule.
void Image_PutPixel32(ImageRecord* image, size_t index, uint32_t color);

// Writes one pixel of the given record at a position the caller has already clipped.
inline void Image_PutPixelOn(ImageRecord* image, int32_t x, int32_t y, uint32_t color) {
  const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * image->width;
  if (image->bytesPerPixel == 1) {
    image->pixels[index] = static_cast<uint8_t>(color & image->colorMask);
    return;
  }
  Image_PutPixel32(image, index, color);
}

// Writes one pixel of WriteImage at a position the caller has already clipped.
inline void Image_PutPixel(int32_t x, int32_t y, uint32_t color) {
  Image_PutPixelOn(Image.WriteImage.record, x, y, color);
}

// Image_PutPixel when (x, y) lies in WriteImage's view port; otherwise nothing.
void Image_PutPixelClipped(int32_t x, int32_t y, uint32_t color);
