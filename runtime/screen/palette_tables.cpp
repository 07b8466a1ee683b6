// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/palette_tables.h"

#include <cstddef>
#include <iterator>

namespace {

// Builds the fixed colour tables at compile time and copies a chosen default palette into a
// caller's entries. Two constexpr builders compute the 64-entry and 256-entry tables; the smaller
// defaults are picked from those or written out. DEFAULT_PALETTES ties each PaletteDefault to a
// first entry, a count and a source table, and PaletteTables_LoadDefaults indexes it directly by
// the enum value. The tables depend on one another, so their definitions must stay in this order.
constexpr uint32_t OPAQUE = 0xFF000000u;

// Entry n: bits 0-2 are the strong blue, green and red (0xAA), bits 3-5 the weak ones (0x55).
template <int32_t N>
struct ColorTable {
  uint32_t entries[N];
  constexpr uint32_t& operator[](int32_t i) { return entries[i]; }
  constexpr const uint32_t& operator[](int32_t i) const { return entries[i]; }
};

// Each channel adds its strong and weak bits, giving 0x00, 0x55, 0xAA or 0xFF. Entry 20 is binary
// 010100: strong red and weak green, so 0xFFAA5500.
constexpr ColorTable<PALETTE_EGA_SIZE> build_ega_palette() {
  ColorTable<PALETTE_EGA_SIZE> table{};
  for (int32_t n = 0; n < PALETTE_EGA_SIZE; ++n) {
    const uint32_t red = 0xAA * ((n >> 2) & 1) + 0x55 * ((n >> 5) & 1);
    const uint32_t green = 0xAA * ((n >> 1) & 1) + 0x55 * ((n >> 4) & 1);
    const uint32_t blue = 0xAA * (n & 1) + 0x55 * ((n >> 3) & 1);
    table[n] = OPAQUE | red << 16 | green << 8 | blue;
  }
  return table;
}

constexpr uint32_t VGA_FIRST_16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr uint32_t VGA_GREYS[16] = {
    0x00, 0x14, 0x20, 0x2D, 0x39, 0x45, 0x51, 0x61, 0x71, 0x82, 0x92, 0xA2, 0xB6, 0xCA, 0xE3, 0xFF,
};

struct HueLevels {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};
// The 24 hues of each block as (red, green, blue) level numbers.
constexpr HueLevels VGA_HUES[24] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// Levels L0 to L4 of the nine blocks starting at 32, 56, ... 224.
constexpr uint8_t VGA_BLOCK_LEVELS[9][5] = {
    {0x00, 0x41, 0x7D, 0xBE, 0xFF}, {0x7D, 0x9E, 0xBE, 0xDF, 0xFF}, {0xB6, 0xC6, 0xDB, 0xEB, 0xFF},
    {0x00, 0x1C, 0x39, 0x55, 0x71}, {0x39, 0x45, 0x55, 0x61, 0x71}, {0x51, 0x59, 0x61, 0x69, 0x71},
    {0x00, 0x10, 0x20, 0x31, 0x41}, {0x20, 0x28, 0x31, 0x39, 0x41}, {0x2D, 0x31, 0x35, 0x3D, 0x41},
};

// Layout: 0 to 15 fixed colours, 16 to 31 greys, 32 to 247 nine blocks of 24 hues, 248 to 255
// opaque black.
constexpr ColorTable<PALETTE_DEFAULT_SIZE> build_default_palette() {
  ColorTable<PALETTE_DEFAULT_SIZE> table{};
  for (int32_t i = 0; i < 16; ++i) table[i] = OPAQUE | VGA_FIRST_16[i];
  // The multiplication copies the grey byte into all three channels: 0x14 becomes 0x141414.
  for (int32_t i = 0; i < 16; ++i) table[16 + i] = OPAQUE | VGA_GREYS[i] * 0x010101u;
  for (int32_t block = 0; block < 9; ++block) {
    const uint8_t* level = VGA_BLOCK_LEVELS[block];
    for (int32_t hue = 0; hue < 24; ++hue) {
      const HueLevels& h = VGA_HUES[hue];
      // The hue picks a level number per channel and the block turns it into a byte. The last
      // index is 32 + 8 * 24 + 23 = 247, just below the black tail.
      table[32 + block * 24 + hue] =
          OPAQUE | uint32_t{level[h.red]} << 16 | uint32_t{level[h.green]} << 8 | uint32_t{level[h.blue]};
    }
  }
  for (int32_t i = 248; i < 256; ++i) table[i] = OPAQUE;
  return table;
}

constexpr ColorTable<PALETTE_EGA_SIZE> EGA = build_ega_palette();
constexpr ColorTable<PALETTE_DEFAULT_SIZE> VGA = build_default_palette();

constexpr uint32_t PSEUDO_GREY = 0x808080;
constexpr uint32_t PSEUDO_WHITE = 0xFFFFFF;
// Number n has its second-phase colour at n + 9: number 6 is white at entry 6 but 0 at entry 15,
// while number 4 is grey at both 4 and 13.
constexpr ColorTable<PALETTE_PSEUDO_SIZE> PSEUDO = {{
    0,
    0,
    0,
    PSEUDO_GREY,
    PSEUDO_GREY,
    PSEUDO_GREY,
    PSEUDO_WHITE,
    PSEUDO_WHITE,
    PSEUDO_WHITE,
    0,
    PSEUDO_GREY,
    PSEUDO_WHITE,
    0,
    PSEUDO_GREY,
    PSEUDO_WHITE,
    0,
    PSEUDO_GREY,
    PSEUDO_WHITE,
}};

// The EGA entries that show as the first sixteen VGA colours (SCREEN 9's attributes 0 to 15).
constexpr uint8_t EGA_SIXTEEN_ENTRIES[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Entry 6 maps to 20 because EGA entry 6 would be 0xAAAA00, not the 0xAA5500 of the VGA table.
constexpr ColorTable<16> build_ega_sixteen() {
  ColorTable<16> table{};
  for (int32_t i = 0; i < 16; ++i) table[i] = EGA[EGA_SIXTEEN_ENTRIES[i]];
  return table;
}

constexpr ColorTable<16> EGA_SIXTEEN = build_ega_sixteen();
constexpr ColorTable<4> FOUR_COLOR = {{VGA[0], VGA[3], VGA[5], VGA[7]}};
constexpr ColorTable<2> TWO_COLOR = {{0x00000000, 0x00FFFFFF}};
constexpr ColorTable<4> PSEUDO_NUMBERS = {{0, 4, 6, 8}};

// A default palette: count entries from first on take the given values.
struct DefaultEntries {
  PaletteDefault which;
  int32_t first;
  int32_t count;
  // Borrowed from a table above; must hold at least count values. Null is allowed only with a
  // count of 0.
  const uint32_t* values;
};

// In the order of PaletteDefault.
constexpr DefaultEntries DEFAULT_PALETTES[] = {
    {PaletteDefault::NONE, 0, 0, nullptr},
    {PaletteDefault::VGA_SIXTEEN, 0, 16, VGA.entries},
    {PaletteDefault::VGA_ALL, 0, PALETTE_DEFAULT_SIZE, VGA.entries},
    {PaletteDefault::FOUR_COLOR, 0, 4, FOUR_COLOR.entries},
    {PaletteDefault::TWO_COLOR, 0, 2, TWO_COLOR.entries},
    {PaletteDefault::EGA_SIXTEEN, 0, 16, EGA_SIXTEEN.entries},
    {PaletteDefault::PSEUDO_NUMBERS, PALETTE_PSEUDO_FIRST_ENTRY, 4, PSEUDO_NUMBERS.entries},
};

// PaletteTables_LoadDefaults does no search and no range check, so each row must sit at its enum
// value and end within 256 entries. A row out of order stops the build.
constexpr bool defaults_in_order() {
  for (size_t i = 0; i < std::size(DEFAULT_PALETTES); ++i) {
    const DefaultEntries& entries = DEFAULT_PALETTES[i];
    if (static_cast<size_t>(entries.which) != i || entries.first + entries.count > PALETTE_DEFAULT_SIZE) return false;
  }
  return true;
}
static_assert(defaults_in_order());

}  // namespace

// Bound to the compile-time tables, so they hold their values before any code runs.
const uint32_t (&EgaPalette64)[PALETTE_EGA_SIZE] = EGA.entries;
const uint32_t (&DefaultPalette256)[PALETTE_DEFAULT_SIZE] = VGA.entries;
const uint32_t (&PseudoColorTable)[PALETTE_PSEUDO_SIZE] = PSEUDO.entries;

void PaletteTables_InitDefaults() {
  static_assert(EGA[7] == 0xFFAAAAAA && EGA[20] == 0xFFAA5500 && EGA[56] == 0xFF555555 && EGA[63] == 0xFFFFFFFF);
  // 33 is block 0, hue 1: levels 1, 0 and 4 give 0x41, 0x00 and 0xFF.
  static_assert(VGA[33] == 0xFF4100FF);
}

// The value of which must be a listed enumerator. NONE has count 0, so its null source is never
// read; PSEUDO_NUMBERS writes entries 4 to 7 only.
void PaletteTables_LoadDefaults(uint32_t* palette, PaletteDefault which) {
  const DefaultEntries& entries = DEFAULT_PALETTES[static_cast<size_t>(which)];
  for (int32_t i = 0; i < entries.count; ++i) palette[entries.first + i] = entries.values[i];
}
