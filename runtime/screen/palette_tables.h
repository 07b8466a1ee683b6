// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in colour tables and the default palette of each mode.
#pragma once

#include <cstdint>

constexpr int32_t PALETTE_EGA_SIZE = 64;
constexpr int32_t PALETTE_DEFAULT_SIZE = 256;
constexpr int32_t PALETTE_PSEUDO_SIZE = 18;
// Mode 10: entries 4 to 7 hold the pseudo-colour numbers of attributes 0 to 3.
constexpr int32_t PALETTE_PSEUDO_FIRST_ENTRY = 4;
constexpr int32_t PALETTE_PSEUDO_PHASE_SIZE = 9;

// 0xAARRGGBB, alpha 0xFF. Constant from the start of the process.
extern const uint32_t (&EgaPalette64)[PALETTE_EGA_SIZE];
extern const uint32_t (&DefaultPalette256)[PALETTE_DEFAULT_SIZE];
// Two phases of nine pseudo-colours for mode 10, no alpha byte.
extern const uint32_t (&PseudoColorTable)[PALETTE_PSEUDO_SIZE];

// Start-up hook for the built-in tables. They are built at compile time, so this only
// checks them in debug builds; call it before the first SCREEN.
void PaletteTables_InitDefaults();

// Loads the default palette of a mode into a palette of 256 entries; entries the mode does not
// name keep their value.
void PaletteTables_LoadDefaults(uint32_t* palette, int32_t mode);
