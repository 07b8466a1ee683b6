// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/modes.h"

namespace {

constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;
constexpr uint32_t ANY = 0xFFFFFFFF;

using C = ColorEffect;
using F = PaletteColorForm;
using P = PaletteDefault;

// clang-format off
constexpr ScreenModeInfo SCREEN_MODES[] = {
    // mode, bits, bytes, font, fore, back, screen, width, height, fixed store, font 8 from (columns, rows),
    // text page, paletted, pseudo-colours, default palette,
    // COLOR {fore max, fore effect, back max, back effect, back mask, border accepted},
    // PALETTE {attribute max, colour form}
    {0, 16, 2, 16, 7, 0, true, 0, 0, false, 0, 0,
     true, true, false, P::VGA_SIXTEEN,
     {31, C::FIELD, 15, C::FIELD, 7, true}, {15, F::EGA_NUMBER}},
    {1, 2, 1, 8, 3, 0, true, 320, 200, false, 0, 0,
     false, true, false, P::FOUR_COLOR,
     // NOTE: in mode 1 COLOR's first argument is the background colour, palette entry 0.
     {15, C::ATTRIBUTE_ZERO, ANY, C::PALETTE_SET, ANY, false}, {15, F::VGA_NUMBER}},
    {2, 1, 1, 8, 1, 0, true, 640, 200, false, 0, 0,
     false, true, false, P::TWO_COLOR,
     {1, C::FIELD, 15, C::ATTRIBUTE_ZERO, ANY, false}, {1, F::VGA_NUMBER}},
    {7, 4, 1, 8, 15, 0, true, 320, 200, false, 0, 0,
     false, true, false, P::VGA_SIXTEEN,
     {15, C::FIELD, 15, C::ATTRIBUTE_ZERO, ANY, false}, {15, F::VGA_NUMBER}},
    {8, 4, 1, 8, 15, 0, true, 640, 200, false, 0, 0,
     false, true, false, P::VGA_SIXTEEN,
     {15, C::FIELD, 15, C::ATTRIBUTE_ZERO, ANY, false}, {15, F::VGA_NUMBER}},
    {9, 4, 1, 14, 15, 0, true, 640, 350, false, 80, 43,
     false, true, false, P::EGA_SIXTEEN,
     {15, C::FIELD, 63, C::ATTRIBUTE_ZERO, ANY, false}, {15, F::EGA_NUMBER}},
    {10, 2, 1, 14, 3, 0, true, 640, 350, false, 80, 43,
     false, true, true, P::PSEUDO_NUMBERS,
     {3, C::FIELD, 8, C::ATTRIBUTE_ZERO, ANY, false}, {3, F::PSEUDO_NUMBER}},
    {11, 1, 1, 16, 1, 0, true, 640, 480, false, 80, 60,
     false, true, false, P::TWO_COLOR,
     {1, C::FIELD, 1, C::FIELD, ANY, false}, {1, F::VGA_COMPONENTS}},
    {12, 4, 1, 16, 15, 0, true, 640, 480, false, 80, 60,
     false, true, false, P::VGA_SIXTEEN,
     {15, C::FIELD, 15, C::FIELD, ANY, false}, {15, F::VGA_COMPONENTS}},
    {13, 8, 1, 8, 15, 0, true, 320, 200, true, 0, 0,
     false, true, false, P::VGA_ALL,
     {255, C::FIELD, 255, C::FIELD, ANY, false}, {255, F::VGA_COMPONENTS}},
    {32, 32, 4, 16, OPAQUE_WHITE, OPAQUE_BLACK, false, 0, 0, false, 0, 0,
     false, false, false, P::NONE,
     {ANY, C::FIELD, ANY, C::FIELD, ANY, false}, {0, F::NONE}},
    {256, 8, 1, 16, 15, 0, false, 0, 0, false, 0, 0,
     false, true, false, P::VGA_ALL,
     {255, C::FIELD, 255, C::FIELD, ANY, false}, {255, F::VGA_COMPONENTS}},
};
// clang-format on

// The columns that say the same thing in other words agree: a mode has a palette exactly when it
// has a default palette and a PALETTE form; a text page shows through its palette; pseudo-colours
// are set as pseudo-colour numbers.
constexpr bool rows_agree() {
  for (const ScreenModeInfo& row : SCREEN_MODES) {
    if (row.paletted != (row.defaultPalette != PaletteDefault::NONE)) return false;
    if (row.paletted != (row.palette.form != PaletteColorForm::NONE)) return false;
    if (row.textPage && !row.paletted) return false;
    if (row.pseudoColors != (row.palette.form == PaletteColorForm::PSEUDO_NUMBER)) return false;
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
