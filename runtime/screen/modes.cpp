// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/modes.h"

namespace {

constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;

// clang-format off
constexpr ScreenModeInfo SCREEN_MODES[] = {
    // mode, bits, bytes, font, fore, back, screen, width, height, fixed store, font 8 from (columns, rows),
    // text page, paletted, pseudo-colours
    {0, 16, 2, 16, 7, 0, true, 0, 0, false, 0, 0,
     true, true, false},
    {1, 2, 1, 8, 3, 0, true, 320, 200, false, 0, 0,
     false, true, false},
    {2, 1, 1, 8, 1, 0, true, 640, 200, false, 0, 0,
     false, true, false},
    {7, 4, 1, 8, 15, 0, true, 320, 200, false, 0, 0,
     false, true, false},
    {8, 4, 1, 8, 15, 0, true, 640, 200, false, 0, 0,
     false, true, false},
    {9, 4, 1, 14, 15, 0, true, 640, 350, false, 80, 43,
     false, true, false},
    {10, 2, 1, 14, 3, 0, true, 640, 350, false, 80, 43,
     false, true, true},
    {11, 1, 1, 16, 1, 0, true, 640, 480, false, 80, 60,
     false, true, false},
    {12, 4, 1, 16, 15, 0, true, 640, 480, false, 80, 60,
     false, true, false},
    {13, 8, 1, 8, 15, 0, true, 320, 200, true, 0, 0,
     false, true, false},
    {32, 32, 4, 16, OPAQUE_WHITE, OPAQUE_BLACK, false, 0, 0, false, 0, 0,
     false, false, false},
    {256, 8, 1, 16, 15, 0, false, 0, 0, false, 0, 0,
     false, true, false},
};
// clang-format on

// The columns that say the same thing in other words agree: a text page shows through its
// palette, and so do pseudo-colours.
constexpr bool rows_agree() {
  for (const ScreenModeInfo& row : SCREEN_MODES) {
    if (row.textPage && !row.paletted) return false;
    if (row.pseudoColors && !row.paletted) return false;
  }
  return true;
}
static_assert(rows_agree());

}  // namespace

const ScreenModeInfo* Modes_Find(int32_t mode) {
  for (const ScreenModeInfo& row : SCREEN_MODES) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}
