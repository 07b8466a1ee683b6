// SPDX-License-Identifier: GPL-2.0-or-later
// The input method's events on Linux mapped onto the window procedure's messages: start,
// change (string, caret, target clause), result and end of a composition, and the media keys.
// SDL 1.2 carries none of this. sdl12-compat runs on SDL 2, which it loads into the process;
// SDL 2 talks to the input method and reports its work as text-editing and text-input events,
// which an event watch sees (ime_events_linux.cpp). Tests feed the same calls directly.
//
// How SDL 2 reports a composition, and what follows from it:
//  - editing text that is not empty is the composition; an empty one ends it;
//  - text that directly follows a key press is that key's own, which also reaches the key
//    rules as an SDL 1.2 key event; any other text was committed by the input method, which
//    SDL 1.2 never delivers;
//  - keys the input method consumes produce no key events at all; a key it lets through while
//    composing (a space or a full stop that ends a Hangul syllable) comes first, then its own
//    text, then the end of the composition and the committed text, all within one poll of
//    the event queue, before the key's SDL 1.2 press is taken from the queue.
#pragma once

#include <cstdint>

// A key press or release: the virtual key of a media or volume key (IME_VK_...), else 0.
void ImeEvents_KeyDown(uintptr_t virtualKey);
void ImeEvents_KeyUp(uintptr_t virtualKey);
// Editing text (UTF-8). length -1: start is the caret; otherwise start and length are the
// target clause. Both count characters.
void ImeEvents_Editing(const char* text, int32_t start, int32_t length);
// Text input (UTF-8).
void ImeEvents_Text(const char* text);
// Any other event.
void ImeEvents_Other();
// The end of a poll of the event queue (SDL 2's, and the main loop's): a composition end that
// no commit followed is final, and the text of keys let through while composing follows.
void ImeEvents_EndOfPoll();

// Starts the event watch; false when SDL 2 is not in the process (Linux only).
bool ImeEvents_Install();
// The mapping back at its start (tests).
void ImeEvents_Reset();
