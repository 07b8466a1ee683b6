// SPDX-License-Identifier: GPL-2.0-or-later
// Words the main loop's input side shares with the keyboard and with the statements that trap
// closing and keys. Kept apart from both so that neither has to include the other.
#pragma once

#include <atomic>
#include <cstdint>

// Set while the program intercepts closing the window and Ctrl+Break (the exit-trap function).
extern int32_t ExitTrapEnabled;
// Bit 0: the window was closed; bit 1: Ctrl+Break was pressed (while ExitTrapEnabled).
extern std::atomic<int32_t> ExitTrapFlags;
constexpr int32_t EXIT_TRAP_CLOSED = 1;
constexpr int32_t EXIT_TRAP_BREAK = 2;

// Entry of a character code by holding Alt and typing its decimal value on the keypad.
constexpr int32_t ALT_CODE_IDLE = 0;
constexpr int32_t ALT_CODE_ALT_DOWN = 1;  // Alt pressed, no digit yet
constexpr int32_t ALT_CODE_TYPING = 2;    // a digit typed; the keyboard then queues nothing
extern int32_t AltCodeState;
extern uint64_t AltCodeValue;

// An input method's composition as the key rules see it: 0 none; 1 composing (key events
// belong to the input method); 2 ended (the next press is swallowed, then 3); 3 the next
// release is swallowed, then 0.
// NOTE: the input method's window procedure sets it; on Linux the mapping of SDL 2's events
// also ends a composition at 0 when no key press is left to swallow (ime_events.cpp).
extern std::atomic<int32_t> CompositionState;
constexpr int32_t COMPOSITION_NONE = 0;
constexpr int32_t COMPOSITION_ACTIVE = 1;
constexpr int32_t COMPOSITION_ENDED = 2;
constexpr int32_t COMPOSITION_SWALLOW_RELEASE = 3;
