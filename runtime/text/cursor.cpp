// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/text/cursor.h"

#include <cstring>

#include "runtime/common/fonts.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"

namespace {

bool in_range(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Row and column tests without the divisions of Image_TextRows and Image_TextColumns (LOCATE
// runs before every PRINT of the scatter loop): with cells of h pixels, row r is the last row when
// r * h <= height < (r + 1) * h, and column c exists when 1 <= c and c * w <= width; an image
// smaller than a cell has its one cut-off row and column 1.
int64_t cell_height(const ImageRecord* image) { return image->isText ? 1 : Font.FontCellHeight[image->font]; }

int64_t cell_width(const ImageRecord* image) {
  if (image->isText) return 1;
  const int32_t width = Font.FontCellWidth[image->font];
  return width != 0 ? width : 1;
}

bool is_last_row(const ImageRecord* image, int32_t row) {
  const int64_t h = cell_height(image);
  if (image->height < h) return row == 1;
  return row >= 1 && row * h <= image->height && (row + 1) * h > image->height;
}

bool column_exists(const ImageRecord* image, int32_t column) {
  return column >= 1 && (column == 1 || column * cell_width(image) <= image->width);
}

// WIDTH 80, 50 on the start-up screen, keeping its first 25 rows of text and its colours.
void grow_start_up_screen() {
  uint8_t kept[TEXT_AUTO_KEPT_BYTES];
  std::memcpy(kept, Screen.TextVideoMemory, sizeof kept);
  const uint32_t fore = Image.WriteImage.record->foreColor;
  const uint32_t back = Image.WriteImage.record->backColor;
  Screen.PendingTextColumns = TEXT_AUTO_COLUMNS;
  Screen.PendingTextRows = TEXT_AUTO_ROWS;
  Screen.PendingTextFont = TEXT_AUTO_FONT;
  Screen_SetMode(0, 0, 0, 0, 0, SCREEN_HAS_MODE);
  if (Error_IsPending()) return;
  std::memcpy(Screen.TextVideoMemory, kept, sizeof kept);
  Image.WriteImage.record->foreColor = fore;
  Image.WriteImage.record->backColor = back;
  TextStamp_Bump();
}

// Writes the cursor visibility or shape of WriteImage into every page of the screen.
void share_cursor_with_pages(bool visibility, bool shape) {
  const ImageRecord* source = Image.WriteImage.record;
  for (int32_t page = 0; page < Image.PageTableSize; ++page) {
    const int32_t index = Image.PageTable[page];
    if (index == 0) continue;
    ImageRecord& target = Image.ImageTable[index];
    if (visibility) target.cursorVisible = source->cursorVisible;
    if (shape) {
      target.cursorStart = source->cursorStart;
      target.cursorStop = source->cursorStop;
    }
  }
}

// A row outside the text window that is not the page's last row: an error, except that the
// start-up screen may first grow to 80 x 50. The record to go on with, or null after an error.
[[gnu::noinline]] ImageRecord* locate_outside_window(int32_t row, int32_t column, bool hasColumn) {
  ImageRecord* image = Image.WriteImage.record;
  if (row < image->textTop || Screen.TextAutoResizeAllowed == 0) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return nullptr;
  }
  // NOTE: the flag goes even when the row or column then turns out to be bad.
  Screen.TextAutoResizeAllowed = 0;
  if (row > TEXT_AUTO_ROWS || (hasColumn && !column_exists(image, column))) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return nullptr;
  }
  grow_start_up_screen();
  if (Error_IsPending()) return nullptr;
  return Image.WriteImage.record;
}

}  // namespace

void Text_Locate(int32_t row, int32_t column, int32_t cursor, int32_t start, int32_t stop, int32_t present) {
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  const bool hasRow = (present & LOCATE_ROW) != 0;
  const bool hasColumn = (present & LOCATE_COLUMN) != 0;
  if (hasRow && (row < image->textTop || row > image->textBottom) && !is_last_row(image, row)) {
    image = locate_outside_window(row, column, hasColumn);
    if (image == nullptr) return;
  }
  const bool hasCursor = (present & LOCATE_CURSOR) != 0;
  const bool hasStart = (present & LOCATE_START) != 0;
  const bool hasStop = (present & LOCATE_STOP) != 0;
  if ((hasColumn && !column_exists(image, column)) || (hasCursor && !in_range(cursor, 0, 1)) ||
      (hasStart && !in_range(start, 0, TEXT_CURSOR_LINE_MAX)) ||
      (hasStop && !in_range(stop, 0, TEXT_CURSOR_LINE_MAX))) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (hasRow) {
    image->cursorRow = static_cast<int16_t>(row);
    image->pendingWrap = TEXT_WRAP_NONE;
  }
  if (hasColumn) {
    image->cursorColumn = static_cast<int16_t>(column);
    image->pendingWrap = TEXT_WRAP_NONE;
  }
  if (!hasRow && !hasColumn && image->pendingWrap != TEXT_WRAP_NONE) image->pendingWrap = TEXT_WRAP_PENDING_LOCATED;
  if (hasCursor) image->cursorVisible = cursor != 0 ? 1 : 0;
  if (hasStart) image->cursorStart = static_cast<uint8_t>(start);
  if (hasStop) image->cursorStop = static_cast<uint8_t>(stop);
  if ((image->flags & IMAGE_IS_PAGE) != 0 && (hasCursor || hasStart || hasStop)) {
    share_cursor_with_pages(hasCursor, hasStart || hasStop);
  }
}

void Text_ViewPrint(int32_t top, int32_t bottom, int32_t present) {
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  const int32_t rows = Image_TextRows(image);
  if (present == 0) {
    top = 1;
    bottom = rows;
  } else if (!in_range(top, 1, rows) || !in_range(bottom, top, rows)) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  image->textTop = static_cast<int16_t>(top);
  image->textBottom = static_cast<int16_t>(bottom);
  TextStamp_Bump();
  image->cursorRow = static_cast<int16_t>(top);
  image->cursorColumn = 1;
  image->pendingWrap = TEXT_WRAP_NONE;
}

int32_t Text_CursorRow() {
  const ImageRecord* image = Image.WriteImage.record;
  if (image->pendingWrap == TEXT_WRAP_NONE) return image->cursorRow;
  return image->cursorRow >= image->textBottom ? image->textBottom : image->cursorRow + 1;
}

int32_t Text_CursorColumn() {
  const ImageRecord* image = Image.WriteImage.record;
  return image->pendingWrap != TEXT_WRAP_NONE ? 1 : static_cast<int32_t>(image->cursorColumn);
}
