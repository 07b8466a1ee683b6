// SPDX-License-Identifier: GPL-2.0-or-later
// Words the main loop's key rules share with the keyboard and with the input method: the Alt
// code being typed and the composition as the key rules see it. Kept apart from the keyboard and
// the key rules so that neither has to include the other.
#pragma once

#include <atomic>
#include <cstdint>

// Entry of a character code by holding Alt and typing its decimal value on the keypad.
constexpr int32_t ALT_CODE_IDLE = 0;
constexpr int32_t ALT_CODE_ALT_DOWN = 1;  // Alt pressed, no digit yet
constexpr int32_t ALT_CODE_TYPING = 2;    // a digit typed; the keyboard then queues nothing

// An input method's composition as the key rules see it: 0 none; 1 composing (key events
// belong to the input method); 2 ended (the next press is swallowed, then 3); 3 the next
// release is swallowed, then 0.
// NOTE: the input method's window procedure sets it; on Linux the mapping of SDL 2's events
// also ends a composition at 0 when no key press is left to swallow (ime_events.cpp).
constexpr int32_t COMPOSITION_NONE = 0;
constexpr int32_t COMPOSITION_ACTIVE = 1;
constexpr int32_t COMPOSITION_ENDED = 2;
constexpr int32_t COMPOSITION_SWALLOW_RELEASE = 3;

struct InputState {
  int32_t AltCodeState = ALT_CODE_IDLE;
  uint64_t AltCodeValue = 0;
  std::atomic<int32_t> CompositionState{COMPOSITION_NONE};
};
extern InputState Input;

// The Alt-code entry and the composition back at their start (start-up and tests).
void Input_Reset();
