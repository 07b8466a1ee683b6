// The block standing for the first megabyte of PC memory, and the BIOS data-area offsets the
// runtime keeps in it.
#pragma once

#include <cstdint>

constexpr uint32_t CONVENTIONAL_MEMORY_SIZE = 1114099;
// Zero-filled at start-up; the keyboard buffer, its flags and the clock tick live in it.
extern uint8_t* ConventionalMemory;

// The clock tick count: three bytes, least significant first.
constexpr uint32_t BIOS_TICK_COUNT = 0x46C;
// Head and tail words of the keyboard buffer; both hold BIOS_KEYBOARD_EMPTY when it is empty.
constexpr uint32_t BIOS_KEYBOARD_HEAD = 0x41A;
constexpr uint32_t BIOS_KEYBOARD_TAIL = 0x41C;
constexpr uint16_t BIOS_KEYBOARD_EMPTY = 0x001E;
