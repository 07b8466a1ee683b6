// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/text/print.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "runtime/common/fonts.h"
#include "runtime/common/state.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/strings/string.h"
#include "runtime/text/cursor.h"
#include "runtime/text/draw.h"

TextState Text;

void Text_Reset() { State_Reset(Text); }

namespace {

enum class ControlAction : uint8_t {
  NONE,
  BELL,
  TAB,
  NEW_LINE,
  HOME,
  FORM_FEED,
  CURSOR_RIGHT,
  CURSOR_LEFT,
  CURSOR_UP,
  CURSOR_DOWN,
};

struct ControlCode {
  uint8_t code;
  ControlAction action;
};

// The only codes PRINT interprets; every other code is drawn as a glyph.
constexpr ControlCode CONTROL_CODES[] = {
    {TEXT_BELL, ControlAction::BELL},
    {TEXT_TAB, ControlAction::TAB},
    {TEXT_LINE_FEED, ControlAction::NEW_LINE},
    {TEXT_HOME, ControlAction::HOME},
    {TEXT_FORM_FEED, ControlAction::FORM_FEED},
    // NOTE: a carriage return is a whole line advance, so CR LF advances two lines.
    {TEXT_CARRIAGE_RETURN, ControlAction::NEW_LINE},
    {TEXT_CURSOR_RIGHT, ControlAction::CURSOR_RIGHT},
    {TEXT_CURSOR_LEFT, ControlAction::CURSOR_LEFT},
    {TEXT_CURSOR_UP, ControlAction::CURSOR_UP},
    {TEXT_CURSOR_DOWN, ControlAction::CURSOR_DOWN},
};

// One entry for every 8-bit code, so that a byte of the text indexes it directly.
constexpr int32_t CONTROL_RANGE = 256;

struct ControlTable {
  ControlAction actions[CONTROL_RANGE];
};

constexpr ControlTable build_control_table() {
  ControlTable table{};
  for (const ControlCode& entry : CONTROL_CODES) table.actions[entry.code] = entry.action;
  return table;
}

constexpr ControlTable CONTROL_TABLE = build_control_table();
// While either switch is on: no code is a control code.
constexpr ControlTable NO_CONTROL_TABLE{};

constexpr uint8_t SPACE = 32;
// Every control code lies below the space.
static_assert(TEXT_BELL < SPACE && TEXT_TAB < SPACE && TEXT_LINE_FEED < SPACE && TEXT_HOME < SPACE &&
              TEXT_FORM_FEED < SPACE && TEXT_CARRIAGE_RETURN < SPACE && TEXT_CURSOR_RIGHT < SPACE &&
              TEXT_CURSOR_LEFT < SPACE && TEXT_CURSOR_UP < SPACE && TEXT_CURSOR_DOWN < SPACE);
constexpr uint64_t BYTES_OF_SPACE = 0x2020202020202020ULL;
constexpr uint64_t BYTE_HIGH_BITS = 0x8080808080808080ULL;

// Whether a word holds a byte below the space: a byte below it borrows into its high bit, which
// a byte of 128 or more has set already and is masked out.
inline bool word_below_space(uint64_t word) { return ((word - BYTES_OF_SPACE) & ~word & BYTE_HIGH_BITS) != 0; }

// Whether any of n bytes (n >= 1) lies below the space: whole words, the last one overlapping,
// so that only the n bytes are read.
[[gnu::always_inline]] inline bool any_below_space(const uint8_t* bytes, int32_t n) {
  const auto size = static_cast<size_t>(n);
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i limit = _mm_set1_epi8(SPACE - 1);
    const __m128i zero = _mm_setzero_si128();
    for (size_t at = 0;; at += 16) {
      if (at + 16 > size) at = size - 16;
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      // A byte saturates to 0 when it is at most 31.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(chunk, limit), zero)) != 0) return true;
      if (at + 16 == size) return false;
    }
  }
#endif
  if (size >= 8) {
    uint64_t head = 0;
    uint64_t tail = 0;
    for (size_t at = 0; at + 8 < size; at += 8) {
      std::memcpy(&head, bytes + at, 8);
      if (word_below_space(head)) return true;
    }
    std::memcpy(&tail, bytes + size - 8, 8);
    return word_below_space(tail);
  }
  if (size >= 4) {
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + size - 4, 4);
    return word_below_space((uint64_t{head} << 32) | tail);
  }
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] < SPACE) return true;
  }
  return false;
}
constexpr int32_t UNICODE_CHAR_BYTES = 4;

// The attribute of a blank cell that scrolling or clearing leaves on a text page.
uint8_t blank_attribute(const ImageRecord* image) {
  return static_cast<uint8_t>(((image->backColor & 7) * 16 + (image->foreColor & 16) * 8 + (image->foreColor & 15)) &
                              0xFF);
}

// Fills count elements from element first with the blank of the page: blank cells on a text page,
// backColor on a graphics page (its low 8 bits, not masked, with one byte per pixel).
void blank_elements(ImageRecord* image, size_t first, size_t count) {
  if (image->isText) {
    const uint8_t attribute = blank_attribute(image);
    uint8_t* cell = image->pixels + first * 2;
    for (size_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = SPACE;
      cell[1] = attribute;
    }
    return;
  }
  if (image->bytesPerPixel == 1) {
    std::memset(image->pixels + first, static_cast<int>(image->backColor & 0xFF), count);
    return;
  }
  uint32_t* pixel = reinterpret_cast<uint32_t*>(image->pixels) + first;
  for (size_t i = 0; i < count; ++i) pixel[i] = image->backColor;
}

// Elements (cells or pixels) in one text row of the page.
size_t row_elements(const ImageRecord* image) {
  if (image->isText) return image->width;
  return static_cast<size_t>(image->width) * static_cast<size_t>(Font.FontCellHeight[image->font]);
}

size_t element_bytes(const ImageRecord* image) { return image->isText ? 2 : image->bytesPerPixel; }

// Moves the text rows top + 1 to bottom of the window up by one and blanks the bottom row.
void scroll_window(ImageRecord* image) {
  const int32_t top = image->textTop;
  const int32_t bottom = image->textBottom;
  const size_t rowCount = row_elements(image);
  const size_t rowBytes = rowCount * element_bytes(image);
  // The window lies within the page's text rows (every writer of textBottom keeps it so).
  assert(top >= 1 && top <= bottom && bottom <= Image_TextRows(image));
  uint8_t* windowStart = image->pixels + static_cast<size_t>(top - 1) * rowBytes;
  std::memmove(windowStart, windowStart + rowBytes, static_cast<size_t>(bottom - top) * rowBytes);
  // The bottom row of a page lower than one cell is the part of it the page has.
  const size_t first = static_cast<size_t>(bottom - 1) * rowCount;
  const size_t elements = static_cast<size_t>(image->width) * image->height;
  blank_elements(image, first, rowCount < elements - first ? rowCount : elements - first);
}

// The form feed: clears the whole page as CLS does and puts the cursor at the window's top.
void clear_page(ImageRecord* image) {
  blank_elements(image, 0, static_cast<size_t>(image->width) * image->height);
  image->cursorRow = image->textTop;
  image->cursorColumn = 1;
}

struct PrintContext {
  ImageRecord* image;
  int32_t cellWidth;  // 1 for a font without a fixed cell width
  int32_t lineEnd;
};

bool past_right_edge(const PrintContext& print) {
  const ImageRecord* image = print.image;
  if (image->isText) return image->cursorColumn > image->width;
  return (image->cursorColumn - 1) * print.cellWidth > image->width - print.cellWidth;
}

// Draws code at the cursor and moves on; returns true when the right edge made a line advance.
bool put_char(const PrintContext& print, int32_t code, bool last) {
  ImageRecord* image = print.image;
  Text_DrawChar(code);
  ++image->cursorColumn;
  if (!past_right_edge(print)) return false;
  if (print.lineEnd == 0 && last) {
    image->cursorColumn = static_cast<int16_t>(Image_TextColumns(image));
    image->pendingWrap = TEXT_WRAP_PENDING;
    return false;
  }
  Text_NewLine();
  return true;
}

// Spaces up to and including the next column that is a multiple of 8; returns the last space's
// wrap mark.
bool put_tab(const PrintContext& print, bool last) {
  ImageRecord* image = print.image;
  // NOTE: a row of fewer than 8 columns has no tab stop, and the spaces would go on for ever;
  // there the tab ends at its line advance.
  const bool stopless = Image_TextColumns(image) < TEXT_TAB_COLUMNS;
  bool wrapped = false;
  int32_t before = 0;
  do {
    before = image->cursorColumn;
    wrapped = put_char(print, SPACE, last);
    // A held line advance keeps the cursor on the last column: the tab ends there.
  } while (before % TEXT_TAB_COLUMNS != 0 && image->pendingWrap == TEXT_WRAP_NONE && !(wrapped && stopless));
  return wrapped;
}

void cursor_right(const PrintContext& print) {
  ImageRecord* image = print.image;
  const int32_t columns = Image_TextColumns(image);
  if (image->cursorRow < image->textBottom) {
    if (++image->cursorColumn > columns) {
      ++image->cursorRow;
      image->cursorColumn = 1;
    }
  } else if (image->cursorColumn < columns) {
    ++image->cursorColumn;
  }
}

void cursor_left(const PrintContext& print) {
  ImageRecord* image = print.image;
  if (image->cursorColumn > 1) {
    --image->cursorColumn;
    return;
  }
  if (image->cursorRow == image->textTop || image->cursorRow > image->textBottom) return;
  --image->cursorRow;
  image->cursorColumn = static_cast<int16_t>(Image_TextColumns(image));
}

// Carries out a control code; returns the wrap mark it leaves (only a tab can set it).
bool run_control(const PrintContext& print, ControlAction action, bool last) {
  ImageRecord* image = print.image;
  switch (action) {
    case ControlAction::BELL:
      // The tone belongs to the sound facility; the pause stays so that timing matches.
      Platform_Sleep(TEXT_BELL_PAUSE_MS);
      return false;
    case ControlAction::TAB:
      // Fonts without a fixed cell width fill to 64-pixel stops; they are the loaded-font
      // facility's, so only fixed-width fonts tab here.
      if (image->isText || (Font.FontFlags[image->font] & FONT_FIXED_WIDTH) != 0) return put_tab(print, last);
      return false;
    case ControlAction::NEW_LINE:
      Text_NewLine();
      return false;
    case ControlAction::HOME:
      image->cursorColumn = 1;
      image->cursorRow = image->textTop;
      return false;
    case ControlAction::FORM_FEED:
      clear_page(image);
      return false;
    case ControlAction::CURSOR_RIGHT:
      cursor_right(print);
      return false;
    case ControlAction::CURSOR_LEFT:
      cursor_left(print);
      return false;
    case ControlAction::CURSOR_UP:
      if (image->cursorRow > image->textTop && image->cursorRow <= image->textBottom) --image->cursorRow;
      return false;
    case ControlAction::CURSOR_DOWN:
      if (image->cursorRow >= image->textTop && image->cursorRow < image->textBottom) ++image->cursorRow;
      return false;
    case ControlAction::NONE:
      break;
  }
  return false;
}

// The action of a code under a table; a code beyond 8 bits (a Unicode font's) is never a control.
ControlAction action_of(const ControlTable& table, int32_t code) {
  return code >= 0 && code < CONTROL_RANGE ? table.actions[code] : ControlAction::NONE;
}

// How many characters from the cursor's column can be drawn before one would pass the right edge
// (the one after the column (cursorColumn - 1) * cell width > width - cell width).
int32_t cells_before_edge(const PrintContext& print) {
  const ImageRecord* image = print.image;
  const int32_t width = image->width;
  const int32_t cellWidth = print.cellWidth;
  // The built-in cell widths are powers of two: a shift instead of a division.
  const int32_t columns = image->isText ? width
                          : (cellWidth & (cellWidth - 1)) == 0
                              ? width >> std::countr_zero(static_cast<uint32_t>(cellWidth))
                              : width / cellWidth;
  return columns - image->cursorColumn;
}

bool item_fits(const ImageRecord* image, int32_t length) {
  if (image->isText) return image->cursorColumn + length - 1 <= image->width;
  const int32_t cellWidth = Font.FontCellWidth[image->font] != 0 ? Font.FontCellWidth[image->font] : 1;
  // Every byte of an item counts 8 pixels with a built-in font, whatever the font.
  const int64_t needed =
      static_cast<int64_t>(image->cursorColumn - 1) * cellWidth + static_cast<int64_t>(length) * TEXT_BUILTIN_ADVANCE;
  return needed <= image->width;
}

}  // namespace

void Text_NewLineIfNoRoom(const BasicString* item) {
  if (Error_IsPending()) return;
  const ImageRecord* image = Image.WriteImage.record;
  // The console has no cursor; PRINT writes it to standard output as it comes.
  if (image->isConsole) return;
  if (image->pendingWrap != TEXT_WRAP_NONE || image->cursorColumn == 1) return;
  if (!item_fits(image, item->length)) Text_NewLine();
}

namespace {

// Text_Print past its common cases: the console, an owed line advance, control codes, the edge,
// pages the fast fill does not take.
[[gnu::noinline]] void print_general(ImageRecord* image, const BasicString* text, int32_t lineEnd) {
  if (image->isConsole) {
    if (text->length > 0) std::fwrite(text->text, 1, static_cast<size_t>(text->length), stdout);
    if (lineEnd != 0) std::fputc('\n', stdout);
    return;
  }
  if (text->length == 0) {
    // Nothing to draw: only the line end and a held line advance are left to settle.
    if (lineEnd == 0) return;
    if (image->pendingWrap != TEXT_WRAP_NONE) image->pendingWrap = TEXT_WRAP_NONE;
    Text_NewLine();
    return;
  }
  // A held line advance comes before the first character.
  if (image->pendingWrap != TEXT_WRAP_NONE) {
    image->pendingWrap = TEXT_WRAP_NONE;
    Text_NewLine();
  }
  const int32_t cellWidth = image->isText ? 1 : Font.FontCellWidth[image->font];
  const PrintContext print{image, cellWidth != 0 ? cellWidth : 1, lineEnd};
  const ControlTable& controls =
      Text.controlCharsOff == 0 && Text.keyLinePrinting == 0 ? CONTROL_TABLE : NO_CONTROL_TABLE;
  // A Unicode font takes four bytes a character; an incomplete group at the end is ignored.
  const bool unicode = !image->isText && (Font.FontFlags[image->font] & FONT_UNICODE) != 0;
  const int32_t step = unicode ? UNICODE_CHAR_BYTES : 1;
  const int32_t count = text->length / step;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text->text);
  bool justWrapped = false;
  for (int32_t i = 0; i < count;) {
    int32_t code = bytes[i];
    if (unicode) std::memcpy(&code, bytes + static_cast<size_t>(i) * UNICODE_CHAR_BYTES, sizeof code);
    const bool last = i == count - 1;
    justWrapped = false;
    const ControlAction action = action_of(controls, code);
    if (action != ControlAction::NONE) {
      justWrapped = run_control(print, action, last);
      ++i;
      continue;
    }
    if (!unicode) {
      // The glyphs up to the next control code that leave the cursor short of the right edge go
      // as one run: nothing is owed to the edge after any of them.
      const int32_t room = std::min(cells_before_edge(print), count - i);
      int32_t run = 0;
      if (room > 0 && !any_below_space(bytes + i, room)) {
        run = room;
      } else {
        while (run < room && controls.actions[bytes[i + run]] == ControlAction::NONE) ++run;
      }
      if (run > 0) {
        Text_DrawRun(bytes + i, run);
        image->cursorColumn = static_cast<int16_t>(image->cursorColumn + run);
        i += run;
        continue;
      }
    }
    justWrapped = put_char(print, code, last);
    ++i;
  }
  if (lineEnd != 0 && !justWrapped) Text_NewLine();
}

// The glyphs of a text with no control code, none of them at the right edge, on a page the fast
// fill takes: drawn, the cursor moved past them, true; otherwise nothing done, false.
[[gnu::noinline]] bool print_run(const uint8_t* codes, int32_t length) {
  if ((Text.controlCharsOff | Text.keyLinePrinting) != 0 || any_below_space(codes, length)) return false;
  return Text_PrintRunBeforeEdge(codes, length);
}

}  // namespace

void Text_Print(const BasicString* text, int32_t lineEnd) {
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  const int32_t length = text->length;
  const auto* codes = reinterpret_cast<const uint8_t*>(text->text);
  // The common cases first, with no line advance owed: glyphs only, none of them at the right edge,
  // on a page the fast fill takes (never the console); or only the line end on a page.
  if (image->pendingWrap == TEXT_WRAP_NONE) {
    if (length > 0 && print_run(codes, length)) {
      if (lineEnd != 0) Text_NewLine();
      return;
    }
    if (length == 0 && lineEnd != 0 && !image->isConsole) {
      Text_NewLine();
      return;
    }
  }
  print_general(image, text, lineEnd);
}

void Text_NewLineBelowWindow(ImageRecord* image) {
  scroll_window(image);
  image->cursorRow = image->textBottom;
}
