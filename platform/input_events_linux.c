// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL 2 side of the input method's events. The only file that sees SDL 2's headers, for its
// event layouts and constants; the rest of the program is built on SDL 1.2's, which give the same
// type names other layouts, so this file is C, where two translation units may do that. SDL 2's
// functions are looked up in the copy the SDL 1.2 layer has already loaded, never linked.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_hints.h>
#include <SDL2/SDL_scancode.h>
#include <pthread.h>
#include <string.h>

#include "platform/input_events.h"
#include "platform/sdl2_lookup.h"

struct ScancodeKey {
  SDL_Scancode scancode;
  int32_t mediaKey;
};

static const struct ScancodeKey MEDIA_KEYS[] = {
    {SDL_SCANCODE_AUDIONEXT, PLATFORM_MEDIA_KEY_NEXT_TRACK}, {SDL_SCANCODE_AUDIOPREV, PLATFORM_MEDIA_KEY_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, PLATFORM_MEDIA_KEY_STOP},       {SDL_SCANCODE_AUDIOPLAY, PLATFORM_MEDIA_KEY_PLAY_PAUSE},
    {SDL_SCANCODE_MUTE, PLATFORM_MEDIA_KEY_VOLUME_MUTE},     {SDL_SCANCODE_VOLUMEDOWN, PLATFORM_MEDIA_KEY_VOLUME_DOWN},
    {SDL_SCANCODE_VOLUMEUP, PLATFORM_MEDIA_KEY_VOLUME_UP},
};

static pthread_t WatchThread;
static PlatformInputEventCallback WatchCallback;

static int32_t media_key(SDL_Scancode scancode) {
  for (size_t i = 0; i < sizeof MEDIA_KEYS / sizeof MEDIA_KEYS[0]; ++i) {
    if (MEDIA_KEYS[i].scancode == scancode) return MEDIA_KEYS[i].mediaKey;
  }
  return PLATFORM_MEDIA_KEY_NONE;
}

// NOTE: SDL 2 calls the watch while the main loop polls, on the main thread. What the callback
// feeds belongs to that thread, so an event that arrived on any other is dropped.
// NOTE: the watch only reads the text of SDL_TEXTEDITING_EXT; freeing it falls to whoever takes
// the event from SDL 2's queue, which is the SDL 1.2 layer (and it does not).
static int watch(void* unused, SDL_Event* event) {
  (void)unused;
  if (!pthread_equal(pthread_self(), WatchThread)) return 1;
  PlatformInputEventCallback report = WatchCallback;
  switch (event->type) {
    case SDL_KEYDOWN:
      report(PLATFORM_INPUT_KEY_DOWN, media_key(event->key.keysym.scancode), NULL, 0, 0);
      break;
    case SDL_KEYUP:
      report(PLATFORM_INPUT_KEY_UP, media_key(event->key.keysym.scancode), NULL, 0, 0);
      break;
    case SDL_TEXTEDITING:
      report(PLATFORM_INPUT_EDITING, PLATFORM_MEDIA_KEY_NONE, event->edit.text, event->edit.start, event->edit.length);
      break;
    case SDL_TEXTEDITING_EXT:
      report(PLATFORM_INPUT_EDITING, PLATFORM_MEDIA_KEY_NONE, event->editExt.text, event->editExt.start,
             event->editExt.length);
      break;
    case SDL_TEXTINPUT:
      report(PLATFORM_INPUT_TEXT, PLATFORM_MEDIA_KEY_NONE, event->text.text, 0, 0);
      break;
    case SDL_POLLSENTINEL:
      report(PLATFORM_INPUT_END_OF_POLL, PLATFORM_MEDIA_KEY_NONE, NULL, 0, 0);
      break;
    default:
      report(PLATFORM_INPUT_OTHER, PLATFORM_MEDIA_KEY_NONE, NULL, 0, 0);
      break;
  }
  return 1;
}

int32_t Platform_WatchInputEvents(PlatformInputEventCallback callback) {
  void* sdl2 = Sdl2Lookup_Library();
  if (sdl2 == NULL) return 0;
  SDL_bool (*setHint)(const char*, const char*) = NULL;
  void (*addWatch)(SDL_EventFilter, void*) = NULL;
  Sdl2Lookup_Function(sdl2, "SDL_SetHint", &setHint, sizeof setHint);
  Sdl2Lookup_Function(sdl2, "SDL_AddEventWatch", &addWatch, sizeof addWatch);
  if (setHint == NULL || addWatch == NULL) return 0;
  setHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  WatchThread = pthread_self();
  WatchCallback = callback;
  addWatch(watch, NULL);
  return 1;
}
