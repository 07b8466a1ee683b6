// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/window_assets.h"

#include <cstring>

namespace {

// Supplies the window's two pictures in the forms a loader expects. The icon is a complete bitmap
// file computed by constexpr code: headers, palette, frame, then pseudo-random dots written over
// the black inside. The cursor is kept as rows of text, and Cursor_Bits turns such rows into the
// two bit planes SDL takes. The two halves share no state.
constexpr int32_t ICON_SIDE = 32;
constexpr int32_t FILE_HEADER = 14;
constexpr int32_t INFO_HEADER = 40;
constexpr int32_t PALETTE_BYTES = 256 * 4;
// 14 + 40 + 1024 = 1078 bytes come before the pixels; the 32 * 32 = 1024 pixel bytes after them
// bring the file to WINDOW_ICON_SIZE, 2102.
constexpr int32_t PIXEL_OFFSET = FILE_HEADER + INFO_HEADER + PALETTE_BYTES;

// Bitmap files are little-endian, so the low byte goes first: 1078 (0x0436) is stored as 0x36,
// 0x04.
constexpr void put16(std::array<uint8_t, WINDOW_ICON_SIZE>& out, int32_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr void put32(std::array<uint8_t, WINDOW_ICON_SIZE>& out, int32_t at, uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

// Our icon: a few light-grey dots scattered on black inside a dark-grey frame, the program in
// miniature. Palette index 0 black, 7 light grey, 8 dark grey.
constexpr std::array<uint8_t, WINDOW_ICON_SIZE> build_icon() {
  // Zero filling matters: header fields not written below stay 0, and palette entries 16 to 255
  // stay black.
  std::array<uint8_t, WINDOW_ICON_SIZE> out{};
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, WINDOW_ICON_SIZE);
  put32(out, 10, PIXEL_OFFSET);
  put32(out, 14, INFO_HEADER);
  put32(out, 18, ICON_SIDE);
  put32(out, 22, ICON_SIDE);  // positive height: rows stored bottom up
  put16(out, 26, 1);
  put16(out, 28, 8);
  // A row is 32 bytes, already a multiple of 4, so the format needs no padding between rows.
  put32(out, 34, ICON_SIDE * ICON_SIDE);
  put32(out, 46, 256);
  const uint32_t colors[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // Little-endian storage turns 0xRRGGBB into the blue, green, red, zero order of a bitmap
  // palette: 0xAA5500 becomes 00 55 AA 00.
  for (int32_t i = 0; i < 16; ++i) put32(out, FILE_HEADER + INFO_HEADER + i * 4, colors[i]);
  // The fixed start value gives the same dots in every build. The state is unsigned so that the
  // multiplication below wraps instead of overflowing, which a constant expression would reject.
  uint32_t state = 0x2F6B1u;
  for (int32_t y = 0; y < ICON_SIDE; ++y) {
    for (int32_t x = 0; x < ICON_SIDE; ++x) {
      uint8_t index = 0;
      if (x == 0 || y == 0 || x == ICON_SIDE - 1 || y == ICON_SIDE - 1) index = 8;
      out[PIXEL_OFFSET + y * ICON_SIDE + x] = index;
    }
  }
  // The dots stay left of x = 20, as the program's points stay left of x = 400.
  for (int32_t dot = 0; dot < 60; ++dot) {
    state = state * 1103515245u + 12345u;
    // The upper half of the state gives x from 2 to 19 and, below, y from 2 to 29, so no dot
    // touches the frame or the pixel next to it. Two dots may fall on the same pixel.
    const int32_t x = 2 + static_cast<int32_t>((state >> 16) % 18);
    state = state * 1103515245u + 12345u;
    const int32_t y = 2 + static_cast<int32_t>((state >> 16) % 28);
    out[PIXEL_OFFSET + y * ICON_SIDE + x] = 7;
  }
  return out;
}

}  // namespace

const std::array<uint8_t, WINDOW_ICON_SIZE> WindowIconBitmap = build_icon();

const char* const CursorPicture[CURSOR_SIZE] = {
    "X                               ", "XX                              ", "X.X                             ",
    "X..X                            ", "X...X                           ", "X....X                          ",
    "X.....X                         ", "X......X                        ", "X.......X                       ",
    "X........X                      ", "X.........X                     ", "X......XXXXX                    ",
    "X...X..X                        ", "X..XX..X                        ", "X.X  X..X                       ",
    "XX   X..X                       ", "X     X..X                      ", "      X..X                      ",
    "       X..X                     ", "       X..X                     ", "        XX                      ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ",
};

CursorBits Cursor_Bits(const char* const* picture) {
  // Both planes start at zero because the loop only sets bits.
  CursorBits bits{};
  for (int32_t row = 0; row < CURSOR_SIZE; ++row) {
    const char* text = picture[row];
    const size_t length = std::strlen(text);
    for (int32_t column = 0; column < CURSOR_SIZE; ++column) {
      // A row shorter than 32 characters counts as padded with transparent pixels, so nothing is
      // read past its end.
      const char pixel = static_cast<size_t>(column) < length ? text[column] : ' ';
      const int32_t byte = row * (CURSOR_SIZE / 8) + column / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (column % 8));
      // Black sets both planes, white only the mask, transparent neither. Row 2 of the arrow,
      // "X.X", gives data 0xA0 and mask 0xE0 in byte 2 * 4 + 0 = 8.
      if (pixel == 'X') bits.data[byte] |= bit;
      if (pixel == 'X' || pixel == '.') bits.mask[byte] |= bit;
    }
  }
  return bits;
}
