// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop's key rules: SDL 1.2 key events become presses and releases of KeyCode values
// for the keyboard, with Alt codes typed on the keypad, and the lock keys follow the platform.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/platform.h"

// The key-down rule for the SDL key number and the Unicode character it typed (0 for none).
void KeyEvents_KeyDown(int32_t sdlKey, uint32_t character);
// The key-up rule for the SDL key number.
void KeyEvents_KeyUp(int32_t sdlKey);

// Scroll Lock, Caps Lock and Num Lock, in that order, brought in step with the platform's
// toggles where they differ.
void KeyEvents_FollowLocks(const KeyLockToggles& toggles);

// One key event as sdl12-compat gives it on X11, brought to the form the rules expect, then
// passed through them. Outside a composition, a press that would end the program with Ctrl
// first has Ctrl confirmed by the display server (a Ctrl release SDL lost is made good).
void KeyEvents_Translate(const SDL_KeyboardEvent& key);
// Whether a press is a repeat sdl12-compat goes on sending for a key already released: the key
// is up and none of the releases still queued (count of them) is its own.
bool KeyEvents_LeftoverRepeat(int32_t sdlKey, bool keyHeld, const SDL_Event* queuedReleases, int32_t count);
// The main loop's entry: drops leftover repeats, then translates.
void KeyEvents_Handle(const SDL_KeyboardEvent& key);
