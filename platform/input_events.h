// SPDX-License-Identifier: GPL-2.0-or-later
// The input method's events as SDL 2 reports them, in plain values. Written in the common part
// of C and C++: input_events_linux.c, its one implementation, is C so that it alone sees SDL 2's
// headers (whose type names match SDL 1.2's, with other layouts); the runtime sees this file
// through platform/platform.h.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of event (enumerators, as C has no constexpr).
enum PlatformInputEventKind {
  PLATFORM_INPUT_KEY_DOWN = 1,
  PLATFORM_INPUT_KEY_UP = 2,
  // Editing text: start and length as the event gives them.
  PLATFORM_INPUT_EDITING = 3,
  PLATFORM_INPUT_TEXT = 4,
  // The end of a pump of SDL 2's queue, after the input method's own events.
  PLATFORM_INPUT_END_OF_POLL = 5,
  PLATFORM_INPUT_OTHER = 6,
};

// The keys of a key event that SDL 1.2 never delivers; PLATFORM_MEDIA_KEY_NONE for any other.
enum PlatformMediaKey {
  PLATFORM_MEDIA_KEY_NONE = 0,
  PLATFORM_MEDIA_KEY_NEXT_TRACK = 1,
  PLATFORM_MEDIA_KEY_PREV_TRACK = 2,
  PLATFORM_MEDIA_KEY_STOP = 3,
  PLATFORM_MEDIA_KEY_PLAY_PAUSE = 4,
  PLATFORM_MEDIA_KEY_VOLUME_MUTE = 5,
  PLATFORM_MEDIA_KEY_VOLUME_DOWN = 6,
  PLATFORM_MEDIA_KEY_VOLUME_UP = 7,
};

// One event: its kind; for a key event the media key; for editing text and text input the
// UTF-8 text (valid only during the call); for editing text its start and length (length -1:
// start is the caret; otherwise start and length are the target clause, in characters).
typedef void (*PlatformInputEventCallback)(int32_t kind, int32_t mediaKey, const char* text, int32_t start,
                                           int32_t length);

// Watches SDL 2's events, which SDL 1.2 never passes on, and reports each one that arrives on
// the calling thread (the main loop's: the events arrive while it polls) to the callback. Asks
// for whole editing strings, the caret while typing and the target clause once converted. SDL 2
// is looked up in the process, never loaded or linked: it is there once the SDL 1.2 layer has
// started video. Returns 0 (and watches nothing) when it is not there, else 1.
int32_t Platform_WatchInputEvents(PlatformInputEventCallback callback);

#ifdef __cplusplus
}
#endif
