// SPDX-License-Identifier: GPL-2.0-or-later
// The values the runtime is built to show, written down once for the tests from the system's
// design: its tables of error messages, screen modes and palettes and its clock rates. They are
// typed in from that design, never taken from the runtime's own tables, so that a test comparing
// the two finds a fault in either.
#pragma once

#include <cstdint>

// ---- Errors ------------------------------------------------------------------------------------

struct ReferenceErrorMessage {
  uint32_t number;
  const char* message;
};

// The dialog's message of every listed error number; any other number shows
// REFERENCE_UNLISTED_MESSAGE.
inline constexpr ReferenceErrorMessage REFERENCE_ERROR_MESSAGES[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};
inline constexpr const char* REFERENCE_UNLISTED_MESSAGE = "Unprintable error";

// The memory-block errors: reported as critical, with OK only, and the process ends.
inline constexpr uint32_t REFERENCE_MEMORY_BLOCK_FIRST = 300;
inline constexpr uint32_t REFERENCE_MEMORY_BLOCK_LAST = 313;

struct ReferenceCriticalError {
  int32_t number;
  const char* caption;
  const char* text;
};

// The critical numbers raised directly, apart from the allocation sites below.
inline constexpr ReferenceCriticalError REFERENCE_CRITICAL_ERRORS[] = {
    {11, "Critical Error", "Division by zero"},
    {256, "Critical Error", "Out of stack space"},
    {257, "Critical Error #1", "Out of memory"},
    {259, "Critical Error", "Cannot find dynamic library file"},
    {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
};
// Allocation sites 502 to 518: caption "Critical Error #" and the number less 500, text
// "Out of memory".
inline constexpr int32_t REFERENCE_ALLOCATION_FIRST = 502;
inline constexpr int32_t REFERENCE_ALLOCATION_LAST = 518;
inline constexpr const char* REFERENCE_ALLOCATION_TEXT = "Out of memory";

// ---- Screen modes ------------------------------------------------------------------------------

struct ReferenceMode {
  int32_t mode;
  int32_t width;  // pixels; for mode 0, columns
  int32_t height;  // pixels; for mode 0, rows
  uint8_t bitsPerPixel;
  uint32_t font;  // cell height of the page's font
  int32_t columns;  // text grid
  int32_t rows;
  uint32_t foreColor;  // default colours
  uint32_t backColor;
  int32_t pages;  // pages SCREEN creates
};

// The screen modes with their default text size (no earlier WIDTH).
inline constexpr ReferenceMode REFERENCE_MODES[] = {
    {0, 80, 25, 16, 16, 80, 25, 7, 0, 8},       {1, 320, 200, 2, 8, 40, 25, 3, 0, 1},
    {2, 640, 200, 1, 8, 80, 25, 1, 0, 1},       {7, 320, 200, 4, 8, 40, 25, 15, 0, 1},
    {8, 640, 200, 4, 8, 80, 25, 15, 0, 1},      {9, 640, 350, 4, 14, 80, 25, 15, 0, 1},
    {10, 640, 350, 2, 14, 80, 25, 3, 0, 1},     {11, 640, 480, 1, 16, 80, 30, 1, 0, 1},
    {12, 640, 480, 4, 16, 80, 30, 15, 0, 1},    {13, 320, 200, 8, 8, 40, 25, 15, 0, 1},
};

// ---- Palettes ----------------------------------------------------------------------------------

// The 64 EGA colours: for entry n with bits b0 to b5, red = 0xAA b2 + 0x55 b5, green =
// 0xAA b1 + 0x55 b4, blue = 0xAA b0 + 0x55 b3 (the tests compute the table from this rule).

// The standard VGA 256-colour palette, without the alpha byte.
inline constexpr uint32_t REFERENCE_VGA_FIRST_SIXTEEN[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Entries 16 to 31: greys of equal components.
inline constexpr uint8_t REFERENCE_VGA_GREYS[16] = {0x00, 0x14, 0x20, 0x2D, 0x39, 0x45, 0x51, 0x61,
                                                    0x71, 0x82, 0x92, 0xA2, 0xB6, 0xCA, 0xE3, 0xFF};
// Entries 32 to 247: nine blocks of 24 hues, each hue (red, green, blue) as level numbers of its
// block's five levels; entries 248 to 255 are black.
inline constexpr uint8_t REFERENCE_VGA_HUES[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
inline constexpr uint8_t REFERENCE_VGA_BLOCK_LEVELS[9][5] = {
    {0x00, 0x41, 0x7D, 0xBE, 0xFF}, {0x7D, 0x9E, 0xBE, 0xDF, 0xFF}, {0xB6, 0xC6, 0xDB, 0xEB, 0xFF},
    {0x00, 0x1C, 0x39, 0x55, 0x71}, {0x39, 0x45, 0x55, 0x61, 0x71}, {0x51, 0x59, 0x61, 0x69, 0x71},
    {0x00, 0x10, 0x20, 0x31, 0x41}, {0x20, 0x28, 0x31, 0x39, 0x41}, {0x2D, 0x31, 0x35, 0x3D, 0x41}};
inline constexpr int32_t REFERENCE_VGA_FIRST_HUE = 32;

// Mode 10's pseudo-colours, two phases of nine, without an alpha byte.
inline constexpr uint32_t REFERENCE_PSEUDO_COLORS[2][9] = {
    {0, 0, 0, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF}};

// The EGA entries SCREEN 9's default palette takes, and the colours it then shows.
inline constexpr int32_t REFERENCE_SCREEN9_EGA_ENTRIES[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
inline constexpr uint32_t REFERENCE_SCREEN9_COLORS[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
// SCREEN 1's default entries 0 to 3: VGA entries 0, 3, 5 and 7.
inline constexpr int32_t REFERENCE_SCREEN1_VGA_ENTRIES[4] = {0, 3, 5, 7};
// SCREEN 10's default entries 4 to 7: the pseudo-colour numbers of attributes 0 to 3.
inline constexpr uint32_t REFERENCE_SCREEN10_PSEUDO_NUMBERS[4] = {0, 4, 6, 8};
// Modes 2 and 11: entry 0 black and entry 1 white, both without an alpha byte.
inline constexpr uint32_t REFERENCE_TWO_COLOUR_ENTRIES[2] = {0x00000000, 0x00FFFFFF};

// COLOR's accepted arguments in each mode (compared unsigned): the largest foreground and
// background, and whether a border may be given.
struct ReferenceColorRule {
  int32_t mode;
  uint32_t foreMax;
  uint32_t backMax;
  bool borderAccepted;
};
inline constexpr uint32_t REFERENCE_ANY = 0xFFFFFFFF;
inline constexpr ReferenceColorRule REFERENCE_COLOR_RULES[] = {
    {0, 31, 15, true},      {1, 15, REFERENCE_ANY, false},
    {2, 1, 15, false},      {7, 15, 15, false},
    {8, 15, 15, false},     {9, 15, 63, false},
    {10, 3, 8, false},      {11, 1, 1, false},
    {12, 15, 15, false},    {13, 255, 255, false},
    {256, 255, 255, false}, {32, REFERENCE_ANY, REFERENCE_ANY, false},
};

// PALETTE's accepted arguments in each mode: the largest attribute (after AND 255) and the largest
// colour number; REFERENCE_VGA_COMPONENTS instead where the colour is three 6-bit components.
struct ReferencePaletteRule {
  int32_t mode;
  uint32_t attributeMax;
  uint32_t colorMax;
};
inline constexpr uint32_t REFERENCE_VGA_COMPONENTS = 0x3F3F3F;
inline constexpr ReferencePaletteRule REFERENCE_PALETTE_RULES[] = {
    {13, 255, REFERENCE_VGA_COMPONENTS},
    {256, 255, REFERENCE_VGA_COMPONENTS},
    {12, 15, REFERENCE_VGA_COMPONENTS},
    {11, 1, REFERENCE_VGA_COMPONENTS},
    {10, 3, 8},
    {9, 15, 63},
    {0, 15, 63},
    {7, 15, 15},
    {8, 15, 15},
    {1, 15, 15},
    {2, 1, 15},
};

// The one mode whose attributes 0 to 3 show pseudo-colours.
inline constexpr int32_t REFERENCE_PSEUDO_COLOR_MODE = 10;

// ---- Clocks ------------------------------------------------------------------------------------

// The PC clock: 18.2 ticks a second, that is 182 in ten seconds (10000 ms).
inline constexpr int64_t REFERENCE_BIOS_TICKS_PER_10000_MS = 182;
inline constexpr uint32_t REFERENCE_MS_PER_DAY = 86400000;
