// SPDX-License-Identifier: GPL-2.0-or-later
// The window's icon and mouse cursor, built into the program.
#pragma once

#include <array>
#include <cstdint>

// A 32 x 32, 8 bits per pixel bitmap file with a 256-entry palette: 2102 bytes.
constexpr int32_t WINDOW_ICON_SIZE = 2102;
extern const std::array<uint8_t, WINDOW_ICON_SIZE> WindowIconBitmap;

// The arrow cursor: 32 rows of 32 characters ("X" black, "." white, space transparent).
constexpr int32_t CURSOR_SIZE = 32;
extern const char* const CursorPicture[CURSOR_SIZE];
// The hot spot, the pixel the pointer's position names: the top left.
constexpr int32_t CURSOR_HOT_SPOT_X = 0;
constexpr int32_t CURSOR_HOT_SPOT_Y = 0;

// SDL's cursor form: one bit a pixel, leftmost in the most significant bit of each byte.
struct CursorBits {
  uint8_t data[CURSOR_SIZE * CURSOR_SIZE / 8];
  uint8_t mask[CURSOR_SIZE * CURSOR_SIZE / 8];
};
CursorBits Cursor_Bits(const char* const* picture);
