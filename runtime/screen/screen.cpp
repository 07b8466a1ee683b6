// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/screen.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/modes.h"

ScreenState Screen;

namespace {

constexpr int32_t CHANGE_MODE = 1;
constexpr int32_t CHANGE_PAGE = 2;
// A screen page that cannot be allocated ends the process: nothing may draw into a
// screen without a buffer.
constexpr int32_t ERROR_SCREEN_PAGE_MEMORY = 505;

struct TextSize {
  int32_t columns;
  int32_t rows;
  int32_t font;
};

// With nothing pending, SCREEN 0 keeps these old text sizes; anything else becomes 80 x 25.
constexpr TextSize KEPT_TEXT_SIZES[] = {
    {80, 50, 8}, {40, 50, 9}, {80, 43, 8}, {40, 43, 9}, {40, 25, 17},
};
constexpr TextSize DEFAULT_TEXT_SIZE = {80, 25, 16};

constexpr int32_t PAGE_BYTES_40X25 = 2048;
constexpr int32_t PAGE_BYTES_80X25 = 4096;

// Redraws the function-key line when KEY ON is in force and clears KeyLineRefresh. NOTE: the
// key line belongs to the KEY statement, which this program does not use, so there is never a
// line to draw.
void refresh_key_line() { Screen.KeyLineRefresh = 0; }

bool render_handshake_on() {
  return DisplayState.AutoDisplay.load(std::memory_order_relaxed) != 0 &&
         Flags.ProgramThreadStarted.load(std::memory_order_relaxed) != 0;
}

// The grant is taken with acquire: the renderer's reads of the old pages happen before they are
// freed.
void take_render_lock() {
  if (DisplayState.RenderLock.load(std::memory_order_relaxed) == RENDER_LOCK_FREE) {
    DisplayState.RenderLock.store(RENDER_LOCK_REQUESTED, std::memory_order_relaxed);
  }
  while (DisplayState.RenderLock.load(std::memory_order_acquire) != RENDER_LOCK_GRANTED) {
    // NOTE: shutdown stops the main loop's renderer while it waits for this thread, so a
    // request then would never be granted; nothing is drawing any more, so go on.
    if (Flags.StopRequested.load(std::memory_order_acquire) != 0) return;
    Platform_Sleep(0);
  }
}

// Old text size in cells of the current page 0; 0 x 0 before the first screen.
void old_text_size(int32_t current, int32_t* columns, int32_t* rows) {
  *columns = 0;
  *rows = 0;
  if (current == 0) return;
  *columns = Image_TextColumns(&Image.ImageTable[current]);
  *rows = Image_TextRows(&Image.ImageTable[current]);
}

void free_old_pages() {
  for (int32_t page = 1; page < Image.PageTableSize; ++page) {
    if (Image.PageTable[page] != 0) Image_Destroy(Image.PageTable[page]);
    Image.PageTable[page] = 0;
  }
  if (Image.PageTable[0] != 0) {
    if (Screen.ScreenIsUserImage) {
      Image.ImageTable[Image.PageTable[0]].flags &= ~IMAGE_IS_PAGE;
    } else {
      Image_Destroy(Image.PageTable[0]);
    }
  }
  Screen.ScreenIsUserImage = 0;
  Image.PageTableSize = 1;
  Image.PageTable[0] = 0;
  // The freed records must not stay reachable through the current images.
  Image_SetCurrent(0);
}

TextSize choose_text_size(int32_t oldColumns, int32_t oldRows) {
  TextSize size = DEFAULT_TEXT_SIZE;
  if (Screen.PendingTextColumns != SCREEN_NO_PENDING_TEXT && Screen.PendingTextRows != SCREEN_NO_PENDING_TEXT &&
      Screen.PendingTextFont != SCREEN_NO_PENDING_TEXT) {
    size = {Screen.PendingTextColumns, Screen.PendingTextRows, Screen.PendingTextFont};
    Screen.PendingTextColumns = Screen.PendingTextRows = Screen.PendingTextFont = SCREEN_NO_PENDING_TEXT;
  } else if (Screen.PendingTextColumns != SCREEN_NO_PENDING_TEXT) {
    size.columns = Screen.PendingTextColumns;
    Screen.PendingTextColumns = SCREEN_NO_PENDING_TEXT;
    size.rows = 25;
    size.font = 16;
    if (oldRows == 43) {
      size.rows = 43;
      size.font = 14;
    } else if (oldRows == 50) {
      size.rows = 50;
      size.font = 8;
    }
    if (size.columns == 40) ++size.font;
  } else if (Screen.PendingTextRows != SCREEN_NO_PENDING_TEXT) {
    size.rows = Screen.PendingTextRows;
    Screen.PendingTextRows = SCREEN_NO_PENDING_TEXT;
    size.font = size.rows == 43 ? 14 : size.rows == 50 ? 8 : 16;
    size.columns = 80;
    if (oldColumns == 40) {
      size.columns = 40;
      ++size.font;
    }
  } else {
    for (const TextSize& kept : KEPT_TEXT_SIZES) {
      if (kept.columns == oldColumns && kept.rows == oldRows) size = kept;
    }
  }
  return size;
}

// Page table entries 0 to 7 become text pages of the row's mode; false when one could not be made.
bool build_text_screen(const ScreenModeInfo& row, int32_t oldColumns, int32_t oldRows) {
  TextSize size = choose_text_size(oldColumns, oldRows);
  int32_t pageBytes = size.columns * size.rows * 2;
  if (size.columns == 40 && size.rows == 25) {
    pageBytes = PAGE_BYTES_40X25;
    size.font = 17;
  } else if (size.columns == 80 && size.rows == 25) {
    pageBytes = PAGE_BYTES_80X25;
    size.font = 16;
  }
  int32_t inMemory = pageBytes > 0 ? SCREEN_TEXT_MEMORY_SIZE / pageBytes : 0;
  if (inMemory > SCREEN_TEXT_PAGES) inMemory = SCREEN_TEXT_PAGES;
  if (!Page_GrowTable(SCREEN_TEXT_PAGES)) return false;
  for (int32_t page = 0; page < SCREEN_TEXT_PAGES; ++page) {
    const int32_t index =
        page < inMemory ? Image_CreateRecord(Screen.TextVideoMemory + page * pageBytes, size.columns, size.rows, row)
                        : Image_New(size.columns, size.rows, row);
    if (index == 0) return false;
    Image_SetFont(size.font, &Image.ImageTable[index]);
    Image.ImageTable[index].flags |= IMAGE_IS_PAGE;
    Image.PageTable[page] = index;
  }
  for (int32_t i = 0; i < SCREEN_TEXT_MEMORY_SIZE; i += 2) {
    Screen.TextVideoMemory[i] = IMAGE_BLANK_CHAR;
    Screen.TextVideoMemory[i + 1] = IMAGE_BLANK_ATTRIBUTE;
  }
  return true;
}

// Replaces the pages by those of the new mode's row, or by the user image of a negative handle
// (without a row).
void change_mode(int32_t mode, const ScreenModeInfo* row) {
  int32_t oldColumns = 0;
  int32_t oldRows = 0;
  old_text_size(Image.PageTable[0], &oldColumns, &oldRows);
  free_old_pages();
  int32_t index = 0;
  if (row == nullptr) {
    index = -mode;
    Screen.ScreenIsUserImage = 1;
  } else if (row->textPage) {
    if (!build_text_screen(*row, oldColumns, oldRows)) {
      Error_Raise(ERROR_SCREEN_PAGE_MEMORY);
      return;
    }
    index = Image.PageTable[0];
  } else if (row->fixedStore) {
    index = Image_CreateRecord(Screen.GraphicsVideoMemory, row->screenWidth, row->screenHeight, *row);
    if (index != 0) std::memset(Screen.GraphicsVideoMemory, 0, SCREEN_MODE_13_BYTES);
  } else {
    index = Image_New(row->screenWidth, row->screenHeight, *row);
    if (index != 0 && row->font8Rows != 0 && oldColumns == row->font8Columns && oldRows == row->font8Rows) {
      Image_SetFont(8, &Image.ImageTable[index]);
    }
  }
  if (index == 0) {
    Error_Raise(ERROR_SCREEN_PAGE_MEMORY);
    return;
  }
  Image.ImageTable[index].flags |= IMAGE_IS_PAGE;
  Image.PageTable[0] = index;
  Image_SetCurrent(index);
  Image.WriteImage.record->drawAngle = 0.0;
  Image.WriteImage.record->drawScale = 1.0;
  Screen.LastActivePage = 0;
  Screen.KeyLineRefresh = 1;
  refresh_key_line();
}

// The text window of WriteImage after a page change; the cursor row stays where it fits.
void reset_text_window() {
  ImageRecord* image = Image.WriteImage.record;
  image->textTop = 1;
  if (Image_TextRows(image) < image->cursorRow) image->cursorRow = 1;
  image->textBottom = Image_TextBottom(image);
  TextStamp_Bump();
}

// Page_Get, raising "Out of memory" when the page cannot be made; 0 then.
int32_t existing_page(int32_t page) {
  const int32_t index = Page_Get(page);
  if (index == 0) Error_Raise(ERROR_OUT_OF_MEMORY);
  return index;
}

// SCREEN's test of an active or visual page number: false after raising an error. Without a
// mode change the page is made to exist and *index is its image; with one, *index is 0. A number
// below 0 or beyond what the page table holds is refused before anything is allocated or changed.
bool check_page(int32_t page, bool modeChanges, int32_t* index) {
  *index = 0;
  if (!Page_NumberFits(page)) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return false;
  }
  if (modeChanges) return true;
  *index = existing_page(page);
  return *index != 0;
}

void activate_page(int32_t activePage) {
  const int32_t index = existing_page(activePage);
  if (index == 0) return;
  if (index == Image.WriteImage.index && index == Image.SourceImage.index) return;
  Image.WriteImage = {index, &Image.ImageTable[index]};
  Image.SourceImage = Image.WriteImage;
  Image_ResetColors();
  reset_text_window();
  if (activePage == Screen.LastActivePage) return;
  ImageRecord* page = Image.WriteImage.record;
  const int32_t from = Screen.LastActivePage < Image.PageTableSize ? Image.PageTable[Screen.LastActivePage] : 0;
  // The view port, WINDOW, graphics cursor and DRAW state follow the active page.
  if (!page->isText && from != 0 && from != index) {
    std::memcpy(reinterpret_cast<uint8_t*>(page) + IMAGE_GRAPHICS_STATE_OFFSET,
                reinterpret_cast<const uint8_t*>(&Image.ImageTable[from]) + IMAGE_GRAPHICS_STATE_OFFSET,
                IMAGE_GRAPHICS_STATE_SIZE);
  }
  Screen.LastActivePage = activePage;
}

void show_page(int32_t visualPage) {
  const int32_t index = existing_page(visualPage);
  if (index == 0) return;
  if (index == Image.DisplayImage.index) return;
  Image.DisplayImage = {index, &Image.ImageTable[index]};
  Image_ResetColors();
  reset_text_window();
}

}  // namespace

void Screen_SetMode(int32_t mode, int32_t colorSwitch, int32_t activePage, int32_t visualPage, int32_t reserved,
                    int32_t flags) {
  (void)colorSwitch;
  (void)reserved;
  if (Error_IsPending()) return;
  if (Screen.TextAutoResizeAllowed && (flags != SCREEN_HAS_MODE || mode != 0)) Screen.TextAutoResizeAllowed = 0;
  int32_t changes = 0;
  const int32_t current = Image.PageTableSize > 0 ? Image.PageTable[0] : 0;
  // The new mode's row, found once and handed to the mode change; none for a negative handle.
  const ScreenModeInfo* row = nullptr;

  if (flags & SCREEN_HAS_MODE) {
    if (mode < 0) {
      const uint32_t index = 0u - static_cast<uint32_t>(mode);
      if (index >= static_cast<uint32_t>(Image.ImageCount) || !Image.ImageTable[static_cast<int32_t>(index)].valid) {
        Error_Raise(ERROR_INVALID_HANDLE);
        return;
      }
      if (static_cast<int32_t>(index) != current) {
        // NOTE: a page of the current screen would be freed by the mode change and then
        // installed as the new screen; refuse it instead.
        if (Image.ImageTable[static_cast<int32_t>(index)].flags & IMAGE_IS_PAGE) {
          Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
          return;
        }
        changes |= CHANGE_MODE;
      }
    } else {
      row = Modes_Find(mode);
      if (row == nullptr || !row->screen) {
        Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
      }
      if (current == 0 || Image.ImageTable[current].compatMode != mode ||
          Screen.PendingTextColumns != SCREEN_NO_PENDING_TEXT || Screen.PendingTextRows != SCREEN_NO_PENDING_TEXT ||
          Screen.PendingTextFont != SCREEN_NO_PENDING_TEXT) {
        changes |= CHANGE_MODE;
      }
    }
  }
  if (flags & SCREEN_HAS_ACTIVE_PAGE) {
    int32_t index = 0;
    if (!check_page(activePage, (changes & CHANGE_MODE) != 0, &index)) return;
    if (!(flags & SCREEN_HAS_VISUAL_PAGE)) {
      flags |= SCREEN_HAS_VISUAL_PAGE;
      visualPage = activePage;
    }
    if (index != 0 && (index != Image.WriteImage.index || index != Image.SourceImage.index)) changes |= CHANGE_PAGE;
  }
  if (flags & SCREEN_HAS_VISUAL_PAGE) {
    int32_t index = 0;
    if (!check_page(visualPage, (changes & CHANGE_MODE) != 0, &index)) return;
    if (index != 0 && index != Image.DisplayImage.index) changes |= CHANGE_PAGE;
  }
  if (changes == 0) return;

  const bool handshake = render_handshake_on();
  if (handshake && (changes & CHANGE_MODE)) take_render_lock();
  DisplayState.FrameValid.store(0, std::memory_order_relaxed);
  if ((flags & SCREEN_HAS_MODE) && (changes & CHANGE_MODE)) change_mode(mode, row);
  if (!Error_IsPending()) {
    if (flags & SCREEN_HAS_ACTIVE_PAGE) activate_page(activePage);
    if ((flags & SCREEN_HAS_VISUAL_PAGE) && !Error_IsPending()) show_page(visualPage);
  }
  // A release: the renderer that finds the lock free sees the new pages whole.
  if (handshake) DisplayState.RenderLock.store(RENDER_LOCK_FREE, std::memory_order_release);
}

void Screen_Init() {
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  Screen.TextAutoResizeAllowed = 1;
}

void Screen_Reset() { State_Reset(Screen); }
