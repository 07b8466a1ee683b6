// SPDX-License-Identifier: GPL-2.0-or-later
// The block standing for the first megabyte of PC memory, and the BIOS data-area offsets the
// runtime keeps in it.
#pragma once

#include <cstdint>

constexpr uint32_t CONVENTIONAL_MEMORY_SIZE = 1114099;
struct ConventionalMemoryState {
  // Zero-filled at start-up; the keyboard buffer, its flags and the clock tick live in it. Null
  // until ConventionalMemory_Start.
  uint8_t* ConventionalMemory = nullptr;
};
extern ConventionalMemoryState ConventionalMemory;

// Frees the block: null again, as before start-up (tests).
void ConventionalMemory_Reset();
// Allocates the block, zero-filled, in place of any earlier one; 0 when memory ran out.
int32_t ConventionalMemory_Start();

// The clock tick count: three bytes, least significant first.
constexpr uint32_t BIOS_TICK_COUNT = 0x46C;

// The keyboard's part of the BIOS data area. The buffer holds 16 two-byte entries (character
// byte, scan byte) from BIOS_DATA_AREA + 0x1E to + 0x3D. The head and tail bytes hold offsets
// from BIOS_DATA_AREA that run from 0x1E to 0x3C in steps of 2 and wrap from 0x3E to 0x1E; the
// buffer is empty when they are equal.
constexpr uint32_t BIOS_DATA_AREA = 0x400;
constexpr uint32_t BIOS_SHIFT_FLAGS = 0x417;
constexpr uint32_t BIOS_SHIFT_FLAGS_2 = 0x418;
constexpr uint32_t BIOS_KEYBOARD_HEAD = 0x41A;
constexpr uint32_t BIOS_KEYBOARD_TAIL = 0x41C;
constexpr uint32_t BIOS_KEYBOARD_STATUS = 0x496;
constexpr uint8_t BIOS_KEYBOARD_FIRST = 0x1E;
constexpr uint8_t BIOS_KEYBOARD_END = 0x3E;
// The head and tail words of an empty buffer, as start-up leaves them.
constexpr uint16_t BIOS_KEYBOARD_EMPTY = BIOS_KEYBOARD_FIRST;
