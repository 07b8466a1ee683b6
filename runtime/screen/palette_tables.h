// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in colour tables and the default palettes the modes start with.
#pragma once

#include <cstdint>

constexpr int32_t PALETTE_EGA_SIZE = 64;
constexpr int32_t PALETTE_DEFAULT_SIZE = 256;
constexpr int32_t PALETTE_PSEUDO_SIZE = 18;
// With pseudo-colours, entries 4 to 7 hold the pseudo-colour numbers of attributes 0 to 3.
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

// The default palettes; each mode's row names its own. Each sets the entries it names.
enum class PaletteDefault : uint8_t {
  // No palette (32-bit images): nothing is set.
  NONE,
  // Entries 0 to 15: DefaultPalette256's first sixteen.
  VGA_SIXTEEN,
  // All 256 entries: DefaultPalette256.
  VGA_ALL,
  // Entries 0 to 3: DefaultPalette256 entries 0, 3, 5 and 7.
  FOUR_COLOR,
  // Entry 0 black and entry 1 white, both without an alpha byte.
  TWO_COLOR,
  // Entries 0 to 15: the EgaPalette64 entries that show as DefaultPalette256's first sixteen.
  EGA_SIXTEEN,
  // Entries PALETTE_PSEUDO_FIRST_ENTRY to 7: the pseudo-colour numbers 0, 4, 6 and 8.
  PSEUDO_NUMBERS,
};

// Loads a default palette into a palette of 256 entries; entries it does not name keep their value.
void PaletteTables_LoadDefaults(uint32_t* palette, PaletteDefault which);
