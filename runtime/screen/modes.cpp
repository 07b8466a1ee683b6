// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/modes.h"

namespace {

constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;

constexpr ScreenModeInfo SCREEN_MODES[] = {
    // mode, bits, bytes, font, fore, back, screen, width, height, fixed store, font 8 from
    {0, 16, 2, 16, 7, 0, true, 0, 0, false, 0, 0},
    {1, 2, 1, 8, 3, 0, true, 320, 200, false, 0, 0},
    {2, 1, 1, 8, 1, 0, true, 640, 200, false, 0, 0},
    {7, 4, 1, 8, 15, 0, true, 320, 200, false, 0, 0},
    {8, 4, 1, 8, 15, 0, true, 640, 200, false, 0, 0},
    {9, 4, 1, 14, 15, 0, true, 640, 350, false, 80, 43},
    {10, 2, 1, 14, 3, 0, true, 640, 350, false, 80, 43},
    {11, 1, 1, 16, 1, 0, true, 640, 480, false, 80, 60},
    {12, 4, 1, 16, 15, 0, true, 640, 480, false, 80, 60},
    {13, 8, 1, 8, 15, 0, true, 320, 200, true, 0, 0},
    {32, 32, 4, 16, OPAQUE_WHITE, OPAQUE_BLACK, false, 0, 0, false, 0, 0},
    {256, 8, 1, 16, 15, 0, false, 0, 0, false, 0, 0},
};

}  // namespace

const ScreenModeInfo* Modes_Find(int32_t mode) {
  for (const ScreenModeInfo& row : SCREEN_MODES) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}
