// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/display.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "runtime/common/display_state.h"
#include "runtime/common/fonts.h"
#include "runtime/common/state.h"
#include "runtime/display/ime/composition.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/video_mode.h"
#include "runtime/screen/image.h"
#include "runtime/screen/modes.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/text/cursor.h"

DisplayRendererState Display;

namespace {

constexpr uint32_t PSEUDO_COLOR_PHASE_BIT = 512;
constexpr uint8_t ATTRIBUTE_BLINK = 0x80;

// The page's size in pixels; 0 by 0 for a text page whose font has no fixed cell.
void page_pixel_size(const ImageRecord& page, int32_t* width, int32_t* height) {
  if (!page.modeRow->textPage) {
    *width = page.width;
    *height = page.height;
    return;
  }
  const bool known = page.font < static_cast<uint32_t>(FONT_TABLE_SIZE);
  *width = known ? page.width * Font.FontCellWidth[page.font] : 0;
  *height = known ? page.height * Font.FontCellHeight[page.font] : 0;
}

// Turns a pending render-lock request into a grant and lets the program thread run. The grant
// is a release: every read this pass made of the page happens before the program thread frees it.
void grant_render_lock() {
  int32_t requested = RENDER_LOCK_REQUESTED;
  if (DisplayState.RenderLock.compare_exchange_strong(requested, RENDER_LOCK_GRANTED, std::memory_order_release,
                                                      std::memory_order_relaxed)) {
    Display.lockGranted = true;
    Platform_Sleep(0);
  }
}

// NOTE: the shown page's pixels and palette are read without a lock while the program thread
// draws into them, so a frame may show a page in the middle of a change. These two are the only
// reads of them; the thread checker's suppressions name them.
void copy_from_page(void* to, const void* page, size_t bytes) { std::memcpy(to, page, bytes); }
bool page_differs_from(const void* page, const void* copy, size_t bytes) { return std::memcmp(page, copy, bytes) != 0; }

// Writes one row of source elements, turned into colours by `colour`, scale pixels each.
template <typename Source, typename Colour>
void put_row(uint32_t* target, const Source* source, int32_t width, int32_t scale, Colour colour) {
  if (scale == 1) {
    for (int32_t x = 0; x < width; ++x) target[x] = colour(source[x]);
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t value = colour(source[x]);
    target[2 * x] = value;
    target[2 * x + 1] = value;
  }
}

// Writes width x height source elements into FrameBuffer at the view offset, doubled by the
// scales; row(y) gives the elements of row y.
template <typename Row, typename Colour>
void put_page(int32_t width, int32_t height, Row row, Colour colour) {
  const int32_t offsetX = VideoMode.ViewOffsetX.load(std::memory_order_relaxed);
  const int32_t offsetY = VideoMode.ViewOffsetY.load(std::memory_order_relaxed);
  const int32_t scaleX = VideoMode.ViewScaleX.load(std::memory_order_relaxed);
  const int32_t scaleY = VideoMode.ViewScaleY.load(std::memory_order_relaxed);
  const size_t stride = static_cast<size_t>(VideoMode.WindowWidth);
  uint32_t* target = VideoMode.FrameBuffer + static_cast<size_t>(offsetY) * stride + offsetX;
  for (int32_t y = 0; y < height; ++y) {
    put_row(target, row(y), width, scaleX, colour);
    if (scaleY == 2) {
      std::memcpy(target + stride, target, static_cast<size_t>(width) * scaleX * sizeof(uint32_t));
      target += stride;
    }
    target += stride;
  }
}

// One text cell at window scale (scaleX, scaleY): glyph pixels in the foreground colour, the
// rest in the background colour; all background without a glyph. A cell twice the glyph's width
// shows each glyph column twice; every cell pixel is a scaleX by scaleY block of the window.
void draw_cell(uint32_t* target, size_t stride, const uint8_t* glyph, int32_t cellWidth, int32_t cellHeight,
               int32_t scaleX, int32_t scaleY, uint32_t fore, uint32_t back) {
  const int32_t glyphStep = cellWidth > FONT_GLYPH_WIDTH ? 2 : 1;
  const size_t rowPixels = static_cast<size_t>(cellWidth) * scaleX;
  for (int32_t row = 0; row < cellHeight; ++row) {
    if (glyph == nullptr) {
      std::fill(target, target + rowPixels, back);
    } else {
      const uint8_t* bits = glyph + FONT_GLYPH_WIDTH * row;
      for (int32_t x = 0; x < cellWidth; ++x) {
        const uint32_t value = bits[x / glyphStep] != 0 ? fore : back;
        for (int32_t k = 0; k < scaleX; ++k) target[x * scaleX + k] = value;
      }
    }
    for (int32_t k = 1; k < scaleY; ++k) std::copy(target, target + rowPixels, target + k * stride);
    target += stride * scaleY;
  }
}

// The cell of the text cursor this frame: the cursor's cell, or the start of the next row while
// a located line advance is owed.
void shown_cursor_cell(const ImageRecord& page, int32_t* column, int32_t* row) {
  *column = page.cursorColumn - 1;
  *row = page.cursorRow - 1;
  if (page.pendingWrap == TEXT_WRAP_PENDING_LOCATED && *row < page.height - 1) {
    *column = 0;
    *row += 1;
  }
}

// On a page with pseudo-colours, attributes 0 to 3 show colours that blink every 512 ms: the
// renderer writes them into the page's palette. NOTE: a write into the page's palette without a
// lock, by design.
void refresh_pseudo_colours(uint32_t* palette) {
  const uint32_t phase = (SDL_GetTicks() & PSEUDO_COLOR_PHASE_BIT) != 0 ? 1 : 0;
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t pseudo = palette[PALETTE_PSEUDO_FIRST_ENTRY + i];
    // A pseudo-colour number past the table (only a program's own PALETTE can put one there)
    // is skipped rather than read beyond it.
    if (pseudo < static_cast<uint32_t>(PALETTE_PSEUDO_PHASE_SIZE)) {
      palette[i] = PseudoColorTable[phase * PALETTE_PSEUDO_PHASE_SIZE + pseudo];
    }
  }
}

}  // namespace

namespace {

// Where a cursor row lies: a fixed row, or a row counted from one of the cell's marks.
enum class CursorMark : uint8_t { ROW, START, STOP, BOTTOM, LAST, HALF };
struct CursorRow {
  CursorMark mark;
  int32_t offset;
};

// One cursor shape: the (start, stop) pairs it covers and the rows it fills, first to end
// (inclusive; an end above the first draws nothing).
struct CursorShape {
  bool (*covers)(int32_t start, int32_t stop);
  CursorRow first;
  CursorRow end;
};

// The shapes in order; the first that covers the pair applies. "Bottom" is the last row, except
// in the 16-row font, where short blocks at the bottom sit one row higher (row 14).
constexpr CursorShape CURSOR_SHAPES[] = {
    {[](int32_t s, int32_t e) { return e == 0 && s == 0; }, {CursorMark::ROW, 0}, {CursorMark::ROW, 0}},
    {[](int32_t, int32_t e) { return e == 0; }, {CursorMark::ROW, 0}, {CursorMark::ROW, -1}},
    {[](int32_t s, int32_t e) { return e < s; }, {CursorMark::STOP, 0}, {CursorMark::LAST, 0}},
    {[](int32_t s, int32_t e) { return s == e && s <= 3; }, {CursorMark::START, 0}, {CursorMark::START, 0}},
    {[](int32_t s, int32_t e) { return s == e; }, {CursorMark::BOTTOM, 0}, {CursorMark::BOTTOM, 0}},
    // From here on start < stop.
    {[](int32_t s, int32_t e) { return s <= 1 && e <= 3; }, {CursorMark::START, 0}, {CursorMark::STOP, 0}},
    {[](int32_t s, int32_t) { return s <= 1; }, {CursorMark::START, 0}, {CursorMark::LAST, 0}},
    {[](int32_t s, int32_t e) { return s == 2 && e == 3; }, {CursorMark::ROW, 2}, {CursorMark::ROW, 3}},
    {[](int32_t s, int32_t e) { return s == 2 && e == 4; }, {CursorMark::BOTTOM, -2}, {CursorMark::BOTTOM, 0}},
    {[](int32_t s, int32_t) { return s == 2; }, {CursorMark::ROW, 2}, {CursorMark::LAST, 0}},
    {[](int32_t s, int32_t e) { return e == s + 1; }, {CursorMark::BOTTOM, -1}, {CursorMark::BOTTOM, 0}},
    {[](int32_t s, int32_t e) { return e == s + 2; }, {CursorMark::BOTTOM, -2}, {CursorMark::BOTTOM, 0}},
    {[](int32_t, int32_t) { return true; }, {CursorMark::HALF, 0}, {CursorMark::LAST, 0}},
};

int32_t cursor_row(CursorRow row, int32_t start, int32_t stop, int32_t fontHeight) {
  const int32_t last = fontHeight - 1;
  // In the order of CursorMark.
  const int32_t marks[] = {0, start, stop, fontHeight == 16 ? 14 : last, last, fontHeight - fontHeight / 2};
  return marks[static_cast<size_t>(row.mark)] + row.offset;
}

}  // namespace

CursorRows Display_CursorRows(int32_t start, int32_t stop, int32_t fontHeight) {
  const CursorShape* shape = &CURSOR_SHAPES[0];
  while (!shape->covers(start, stop)) ++shape;
  const int32_t first = std::max(cursor_row(shape->first, start, stop, fontHeight), 0);
  const int32_t end = std::min(cursor_row(shape->end, start, stop, fontHeight), fontHeight - 1);
  if (first >= fontHeight || end < first) return {0, 0};
  return {first, end - first + 1};
}

namespace {

// A text page, cell by cell (changed cells and the cursor cells only while FrameValid holds),
// at the view's offset and scale like every other page.
void draw_text(const ImageRecord& page) {
  if (page.font >= static_cast<uint32_t>(FONT_TABLE_SIZE) || page.pixels == nullptr || page.palette == nullptr) return;
  const int32_t font = static_cast<int32_t>(page.font);
  const int32_t cellWidth = Font.FontCellWidth[font];
  const int32_t cellHeight = Font.FontCellHeight[font];
  const int32_t columns = page.width;
  const int32_t rows = page.height;
  const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);

  bool changedCellsOnly = DisplayState.FrameValid.load(std::memory_order_relaxed) != 0;
  if (Display.PrevCells.size() != cellCount * 2) {
    // NOTE: the new copy holds nothing that was drawn, so every cell is drawn this time.
    Display.PrevCells.assign(cellCount * 2, 0);
    changedCellsOnly = false;
  }
  const size_t paletteBytes = sizeof(Display.SavedTextPalette);
  if (!changedCellsOnly || page_differs_from(page.palette, Display.SavedTextPalette, paletteBytes)) {
    copy_from_page(Display.SavedTextPalette, page.palette, paletteBytes);
    changedCellsOnly = false;
  }
  Display.shownCells.resize(cellCount * 2);
  copy_from_page(Display.shownCells.data(), page.pixels, cellCount * 2);

  int32_t cursorColumn = 0;
  int32_t cursorRow = 0;
  shown_cursor_cell(page, &cursorColumn, &cursorRow);
  const int32_t cursorPhase = static_cast<int32_t>((Display.FrameCount >> 2) & 1);
  const int32_t textPhase = static_cast<int32_t>((Display.FrameCount >> 3) & 1);
  const bool textBlinked = textPhase != Display.savedCursor.textPhase;
  CursorRows cursorRows = Display_CursorRows(page.cursorStart, page.cursorStop, cellHeight);
  if (page.cursorVisible == 0 || cursorPhase == 0) cursorRows = CursorRows{0, 0};
  // The cells where the cursor is and where it was are drawn again whenever the cursor looks any
  // different (it moved, appeared, went, blinked or changed shape), so the change shows at once.
  const bool cursorChanged = cursorColumn != Display.savedCursor.column || cursorRow != Display.savedCursor.row ||
                             cursorRows.count != Display.savedCursor.rowCount ||
                             (cursorRows.count > 0 && cursorRows.first != Display.savedCursor.firstRow);

  const size_t stride = static_cast<size_t>(VideoMode.WindowWidth);
  const int32_t offsetX = VideoMode.ViewOffsetX.load(std::memory_order_relaxed);
  const int32_t offsetY = VideoMode.ViewOffsetY.load(std::memory_order_relaxed);
  const int32_t scaleX = VideoMode.ViewScaleX.load(std::memory_order_relaxed);
  const int32_t scaleY = VideoMode.ViewScaleY.load(std::memory_order_relaxed);
  const uint8_t* cells = Display.shownCells.data();
  uint8_t* previous = Display.PrevCells.data();
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x, cells += 2, previous += 2) {
      const uint8_t code = cells[0];
      const uint8_t attribute = cells[1];
      const bool atCursor = x == cursorColumn && y == cursorRow;
      if (changedCellsOnly && code == previous[0] && attribute == previous[1] &&
          ((attribute & ATTRIBUTE_BLINK) == 0 || !textBlinked) &&
          !(cursorChanged && (atCursor || (x == Display.savedCursor.column && y == Display.savedCursor.row)))) {
        continue;
      }
      previous[0] = code;
      previous[1] = attribute;
      const uint32_t background = (attribute >> 4) & 7;
      uint32_t foreground = attribute & 0x0F;
      if ((attribute & ATTRIBUTE_BLINK) != 0 && textPhase == 1) foreground = background;
      uint32_t* target = VideoMode.FrameBuffer +
                         (static_cast<size_t>(offsetY) + static_cast<size_t>(y) * cellHeight * scaleY) * stride +
                         offsetX + static_cast<size_t>(x) * cellWidth * scaleX;
      // Loaded fonts are drawn by the facility that loads them; here their cells stay blank.
      draw_cell(target, stride, Font_BuiltinGlyph(page.font, code), cellWidth, cellHeight, scaleX, scaleY,
                Display.SavedTextPalette[foreground], Display.SavedTextPalette[background]);
      if (cursorRows.count > 0 && atCursor) {
        const uint32_t colour = Display.SavedTextPalette[attribute & 0x0F];
        const size_t linePixels = static_cast<size_t>(cellWidth) * scaleX;
        for (int32_t row = 0; row < cursorRows.count * scaleY; ++row) {
          uint32_t* line = target + (static_cast<size_t>(cursorRows.first) * scaleY + row) * stride;
          std::fill(line, line + linePixels, colour);
        }
      }
    }
  }
  Display.savedCursor =
      SavedCursorState{cursorColumn, cursorRow, cursorPhase, textPhase, cursorRows.first, cursorRows.count};
  DisplayState.FrameValid.store(1, std::memory_order_relaxed);
  Display.frameFromPalette = false;
}

}  // namespace

namespace {

// Pixels compared and converted at a time when only the changes are drawn.
constexpr size_t CHANGE_CHUNK = 8;

// Writes the colours of count drawn bytes of page row y from column x on into FrameBuffer at the
// view offset, doubled by the scales.
void put_span(const uint8_t* drawn, int32_t x, int32_t y, size_t count, const uint32_t* colours) {
  const int32_t scaleX = VideoMode.ViewScaleX.load(std::memory_order_relaxed);
  const int32_t scaleY = VideoMode.ViewScaleY.load(std::memory_order_relaxed);
  const size_t stride = static_cast<size_t>(VideoMode.WindowWidth);
  uint32_t* target =
      VideoMode.FrameBuffer +
      (static_cast<size_t>(VideoMode.ViewOffsetY.load(std::memory_order_relaxed)) + static_cast<size_t>(y) * scaleY) *
          stride +
      VideoMode.ViewOffsetX.load(std::memory_order_relaxed) + static_cast<size_t>(x) * scaleX;
  put_row(target, drawn, static_cast<int32_t>(count), scaleX, [colours](uint8_t value) { return colours[value]; });
  if (scaleY == 2) std::memcpy(target + stride, target, count * scaleX * sizeof(uint32_t));
}

// Converts only what changed since the last pass. The page is read whole at once, as for a full
// conversion; rows of it that differ from the copy last drawn are compared a chunk of 8 bytes at
// a time, and each chunk that differs is converted. What was read becomes the copy, so the frame
// shows exactly what a full conversion of it would. False when nothing changed.
bool draw_changes(const ImageRecord& page, const uint32_t* colours) {
  const size_t width = page.width;
  const size_t count = Display.PrevPixels.size();
  if (!page_differs_from(page.pixels, Display.PrevPixels.data(), count)) return false;
  Display.shownPixels.resize(count);
  copy_from_page(Display.shownPixels.data(), page.pixels, count);
  const bool unscaled = VideoMode.ViewScaleX.load(std::memory_order_relaxed) == 1 &&
                        VideoMode.ViewScaleY.load(std::memory_order_relaxed) == 1;
  const size_t stride = static_cast<size_t>(VideoMode.WindowWidth);
  uint32_t* frameRow = VideoMode.FrameBuffer +
                       static_cast<size_t>(VideoMode.ViewOffsetY.load(std::memory_order_relaxed)) * stride +
                       VideoMode.ViewOffsetX.load(std::memory_order_relaxed);
  for (int32_t y = 0; y < page.height; ++y, frameRow += stride) {
    const uint8_t* shown = Display.shownPixels.data() + static_cast<size_t>(y) * width;
    const uint8_t* drawn = Display.PrevPixels.data() + static_cast<size_t>(y) * width;
    if (std::memcmp(shown, drawn, width) == 0) continue;
    size_t x = 0;
    for (; x + CHANGE_CHUNK <= width; x += CHANGE_CHUNK) {
      if (std::memcmp(shown + x, drawn + x, CHANGE_CHUNK) == 0) continue;
      if (!unscaled) {
        put_span(shown + x, static_cast<int32_t>(x), y, CHANGE_CHUNK, colours);
        continue;
      }
      uint32_t* target = frameRow + x;
      for (size_t k = 0; k < CHANGE_CHUNK; ++k) target[k] = colours[shown[x + k]];
    }
    if (x < width) put_span(shown + x, static_cast<int32_t>(x), y, width - x, colours);
  }
  Display.PrevPixels.swap(Display.shownPixels);
  return true;
}

}  // namespace

int32_t Display_DrawPalette(const ImageRecord& page) {
  if (page.pixels == nullptr || page.palette == nullptr) return 0;
  uint32_t* palette = page.palette;
  if (page.modeRow->pseudoColors) refresh_pseudo_colours(palette);
  const size_t count = static_cast<size_t>(page.width) * static_cast<size_t>(page.height);
  const size_t paletteBytes = sizeof(uint32_t) << std::min<uint32_t>(page.bitsPerPixel, 8);

  bool whole = DisplayState.FrameValid.load(std::memory_order_relaxed) == 0 || !Display.frameFromPalette;
  if (Display.PrevPixels.size() != count) {
    Display.PrevPixels.resize(count);
    whole = true;
  }
  whole = whole || page_differs_from(palette, Display.SavedPalette, paletteBytes);
  if (!whole) return draw_changes(page, Display.SavedPalette) ? 1 : 0;

  // The frame is converted from the copy, so it shows exactly what the next pass compares with.
  copy_from_page(Display.PrevPixels.data(), page.pixels, count);
  copy_from_page(Display.SavedPalette, palette, paletteBytes);
  const uint32_t* colours = Display.SavedPalette;
  const uint8_t* drawn = Display.PrevPixels.data();
  const size_t width = page.width;
  put_page(
      page.width, page.height, [drawn, width](int32_t y) { return drawn + static_cast<size_t>(y) * width; },
      [colours](uint8_t value) { return colours[value]; });
  Display.frameFromPalette = true;
  return 1;
}

void Display_DrawCopy(const ImageRecord& page) {
  if (page.pixels == nullptr) return;
  Display.frameFromPalette = false;
  const uint32_t* source = reinterpret_cast<const uint32_t*>(page.pixels);
  const size_t width = page.width;
  Display.shownRow.resize(width);
  uint32_t* row = Display.shownRow.data();
  put_page(
      page.width, page.height,
      [source, width, row](int32_t y) {
        copy_from_page(row, source + static_cast<size_t>(y) * width, width * sizeof(uint32_t));
        return row;
      },
      [](uint32_t value) { return value; });
}

void Display_ConvertFrame(SDL_Surface* surface) {
  // Byte position of each channel in the surface's pixels, from its mask.
  const auto shift_of = [](Uint32 mask) -> uint32_t {
    return mask == 0xFF ? 0 : mask == 0xFF00 ? 8 : mask == 0xFF0000 ? 16 : 24;
  };
  const SDL_PixelFormat& format = *surface->format;
  const uint32_t redShift = shift_of(format.Rmask);
  const uint32_t greenShift = shift_of(format.Gmask);
  const uint32_t blueShift = shift_of(format.Bmask);
  const uint32_t* source = VideoMode.ShadowFrame.data();
  auto* row = static_cast<uint8_t*>(surface->pixels);
  for (int32_t y = 0; y < VideoMode.WindowHeight; ++y, row += surface->pitch, source += VideoMode.WindowWidth) {
    uint32_t* target = reinterpret_cast<uint32_t*>(row);
    for (int32_t x = 0; x < VideoMode.WindowWidth; ++x) {
      const uint32_t value = source[x];
      target[x] =
          ((value & 0xFF) << blueShift) | (((value >> 8) & 0xFF) << greenShift) | (((value >> 16) & 0xFF) << redShift);
    }
  }
}

namespace {

// The frame drawn in SDL 2's window surface into the video-mode surface, which has its layout.
void copy_to_layer_surface() {
  std::memcpy(VideoMode.WindowSurface->pixels, VideoMode.FrameBuffer,
              static_cast<size_t>(VideoMode.WindowWidth) * static_cast<size_t>(VideoMode.WindowHeight) *
                  DISPLAY_FRAME_PIXEL_BYTES);
}

// Lays the page out in the window, draws it by its kind and presents the frame.
void render_page(const ImageRecord& page) {
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  page_pixel_size(page, &pageWidth, &pageHeight);
  if (pageWidth <= 0 || pageHeight <= 0 || page.pixels == nullptr) return;
  if (!VideoMode_PrepareWindow(pageWidth, pageHeight)) return;
  // The composition picture is drawn over every frame while it shows, and the frame after it is
  // drawn whole, so that it leaves no trace.
  const bool composing = Input.CompositionState.load(std::memory_order_relaxed) == COMPOSITION_ACTIVE;
  bool present = true;
  if (DisplayState.FrameValid.load(std::memory_order_relaxed) == 0) {
    std::memset(VideoMode.FrameBuffer, 0,
                static_cast<size_t>(VideoMode.WindowWidth) * static_cast<size_t>(VideoMode.WindowHeight) *
                    DISPLAY_FRAME_PIXEL_BYTES);
  }
  const ScreenModeInfo& row = *page.modeRow;
  if (row.textPage) {
    draw_text(page);
  } else if (!row.paletted) {
    Display_DrawCopy(page);
  } else {
    present = Display_DrawPalette(page) != 0 || composing;
  }
  if (!present) return;
  if (VideoMode.FrameConvert != 0) Display_ConvertFrame(VideoMode.WindowSurface);
  // NOTE: the whole window every frame, though little of it may have changed: an X server without
  // a compositor keeps nothing of what another window covered, and presenting only what changed
  // left an uncovered part blank.
  if (!VideoMode.windowFrame || composing || !VideoMode_PresentWindowFrame()) {
    // Through the SDL 1.2 layer: the composition picture is drawn on its surface, and it is the
    // way left when SDL 2 refused to show its window surface.
    if (VideoMode.windowFrame) copy_to_layer_surface();
    if (composing) Composition_Overlay(VideoMode.WindowSurface);
    SDL_UpdateRect(VideoMode.WindowSurface, 0, 0, 0, 0);
  }
  ++Display.presentCount;
  DisplayState.FrameValid.store(composing ? 0 : 1, std::memory_order_relaxed);
}

}  // namespace

namespace {

// One render: the shown page drawn and presented when it changed, the render lock granted.
void render_frame() {
  grant_render_lock();
  // The page record is read only after the lock test: from a request on, the program thread may
  // be replacing the pages. The test is an acquire, so pages built before the lock was freed are
  // seen whole, and so is a page made visible since (DisplayImage is published the same way).
  if (DisplayState.ScreenHidden.load(std::memory_order_relaxed) == 0 &&
      DisplayState.RenderLock.load(std::memory_order_acquire) == RENDER_LOCK_FREE) {
    const ImageRecord* shown = Image.DisplayImage.record;
    if (shown != nullptr) render_page(*shown);
  }
  grant_render_lock();
  int32_t switching = -1;
  DisplayState.AutoDisplay.compare_exchange_strong(switching, 0, std::memory_order_relaxed);
}

}  // namespace

void Display_Render() {
  ++Display.FrameCount;
  render_frame();
}

void Display_RenderBetweenPasses() {
  // Before the window is first shown, only a screen the program has made is shown early: the
  // start-up screen waits for the first render pass, as the program may replace it at once (and
  // a window shown for it would be set up twice).
  if (VideoMode.WindowSurface == nullptr && !Display.lockGranted) {
    grant_render_lock();
    if (!Display.lockGranted) return;
  }
  render_frame();
}

void Display_Reset() { State_Reset(Display); }
