// The SDL 2 side of the input method's events on Linux. Only this file sees SDL 2's headers
// (for its event layouts and constants); its functions are looked up in the copy of SDL 2
// that sdl12-compat has already loaded, never linked.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_hints.h>
#include <SDL2/SDL_scancode.h>
#include <dlfcn.h>
#include <pthread.h>

#include "runtime/display/ime_events.h"
#include "runtime/display/ime_window_proc.h"
#include "runtime/display/input_method.h"

namespace {

constexpr const char* SDL2_LIBRARY = "libSDL2-2.0.so.0";

struct ScancodeKey {
  SDL_Scancode scancode;
  uintptr_t virtualKey;
};

// The keys SDL 1.2 never delivers that the window procedure reports.
constexpr ScancodeKey MEDIA_AND_VOLUME_KEYS[] = {
    {SDL_SCANCODE_AUDIONEXT, IME_VK_MEDIA_NEXT_TRACK}, {SDL_SCANCODE_AUDIOPREV, IME_VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, IME_VK_MEDIA_STOP},       {SDL_SCANCODE_AUDIOPLAY, IME_VK_MEDIA_PLAY_PAUSE},
    {SDL_SCANCODE_MUTE, IME_VK_VOLUME_MUTE},           {SDL_SCANCODE_VOLUMEDOWN, IME_VK_VOLUME_DOWN},
    {SDL_SCANCODE_VOLUMEUP, IME_VK_VOLUME_UP},
};

pthread_t WatchThread{};

uintptr_t virtual_key(SDL_Scancode scancode) {
  for (const ScancodeKey& key : MEDIA_AND_VOLUME_KEYS) {
    if (key.scancode == scancode) return key.virtualKey;
  }
  return 0;
}

// NOTE: SDL 2 calls the watch while the main loop polls, on the main thread. The queue and
// the keyboard belong to that thread, so an event that arrived on any other would be dropped.
// NOTE: the watch only reads the text of SDL_TEXTEDITING_EXT; freeing it falls to whoever takes
// the event from SDL 2's queue, which is sdl12-compat (and it does not).
int watch(void*, SDL_Event* event) {
  if (!pthread_equal(pthread_self(), WatchThread)) return 1;
  switch (event->type) {
    case SDL_KEYDOWN:
      ImeEvents_KeyDown(virtual_key(event->key.keysym.scancode));
      break;
    case SDL_KEYUP:
      ImeEvents_KeyUp(virtual_key(event->key.keysym.scancode));
      break;
    case SDL_TEXTEDITING:
      ImeEvents_Editing(event->edit.text, event->edit.start, event->edit.length);
      break;
    case SDL_TEXTEDITING_EXT:
      ImeEvents_Editing(event->editExt.text, event->editExt.start, event->editExt.length);
      break;
    case SDL_TEXTINPUT:
      ImeEvents_Text(event->text.text);
      break;
    case SDL_POLLSENTINEL:
      // SDL 2 ends each pump of its queue with this, after the input method's own events.
      ImeEvents_EndOfPoll();
      break;
    default:
      ImeEvents_Other();
      break;
  }
  return 1;
}

}  // namespace

bool ImeEvents_Install() {
  // sdl12-compat has loaded SDL 2 by the time SDL is initialised; without it there is no watch.
  void* sdl2 = dlopen(SDL2_LIBRARY, RTLD_NOLOAD | RTLD_NOW);
  if (sdl2 == nullptr) return false;
  auto* setHint = reinterpret_cast<SDL_bool (*)(const char*, const char*)>(dlsym(sdl2, "SDL_SetHint"));
  auto* addWatch = reinterpret_cast<void (*)(SDL_EventFilter, void*)>(dlsym(sdl2, "SDL_AddEventWatch"));
  if (setHint == nullptr || addWatch == nullptr) return false;
  // Whole editing strings, the caret while typing, and the target clause once converted.
  setHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  WatchThread = pthread_self();
  addWatch(watch, nullptr);
  return true;
}

int32_t Ime_HookWindow() {
  ImeEvents_Install();
  InputMethod.active = 1;
  return 0;
}
