// SPDX-License-Identifier: GPL-2.0-or-later
// COLOR and PALETTE: the statements that choose the colours of WriteImage.
#pragma once

#include <cstdint>

constexpr int32_t COLOR_HAS_FORE = 1;
constexpr int32_t COLOR_HAS_BACK = 2;
constexpr int32_t COLOR_HAS_BORDER = 4;

// COLOR fore, back, border on WriteImage; flags = COLOR_HAS_*.
void Color_Set(uint32_t fore, uint32_t back, uint32_t border, int32_t flags);
// PALETTE attribute, color on WriteImage; given = 0 restores the default palette.
void Palette_Set(int32_t attribute, uint32_t color, int32_t given);
