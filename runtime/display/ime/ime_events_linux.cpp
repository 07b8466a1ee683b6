// SPDX-License-Identifier: GPL-2.0-or-later
// The input method's events on Linux: the platform's watch of SDL 2's events, mapped onto the
// calls of ime_events.h.
#include "platform/platform.h"
#include "runtime/display/ime/ime_events.h"
#include "runtime/display/ime/ime_window_proc.h"
#include "runtime/display/ime/input_method.h"

namespace {

// Each event from the platform's watch enters through on_input_event, which forwards it to one
// ImeEvents call and keeps no state of its own. Key events first have their media key number
// looked up in a table of virtual keys. Ime_HookWindow starts the watch and sets the flag that
// makes the window procedure take its active path.
struct MediaKeyVirtualKey {
  int32_t mediaKey;
  uintptr_t virtualKey;
};

// The keys SDL 1.2 never delivers that the window procedure reports.
constexpr MediaKeyVirtualKey MEDIA_AND_VOLUME_KEYS[] = {
    {PLATFORM_MEDIA_KEY_NEXT_TRACK, IME_VK_MEDIA_NEXT_TRACK},
    {PLATFORM_MEDIA_KEY_PREV_TRACK, IME_VK_MEDIA_PREV_TRACK},
    {PLATFORM_MEDIA_KEY_STOP, IME_VK_MEDIA_STOP},
    {PLATFORM_MEDIA_KEY_PLAY_PAUSE, IME_VK_MEDIA_PLAY_PAUSE},
    {PLATFORM_MEDIA_KEY_VOLUME_MUTE, IME_VK_VOLUME_MUTE},
    {PLATFORM_MEDIA_KEY_VOLUME_DOWN, IME_VK_VOLUME_DOWN},
    {PLATFORM_MEDIA_KEY_VOLUME_UP, IME_VK_VOLUME_UP},
};

uintptr_t virtual_key(int32_t mediaKey) {
  for (const MediaKeyVirtualKey& key : MEDIA_AND_VOLUME_KEYS) {
    if (key.mediaKey == mediaKey) return key.virtualKey;
  }
  // 0 marks an ordinary key: ImeEvents_KeyDown and ImeEvents_KeyUp then send no key message and
  // only keep track of the order of events.
  return 0;
}

void on_input_event(int32_t kind, int32_t mediaKey, const char* text, int32_t start, int32_t length) {
  switch (kind) {
    case PLATFORM_INPUT_KEY_DOWN:
      ImeEvents_KeyDown(virtual_key(mediaKey));
      break;
    case PLATFORM_INPUT_KEY_UP:
      ImeEvents_KeyUp(virtual_key(mediaKey));
      break;
    case PLATFORM_INPUT_EDITING:
      ImeEvents_Editing(text, start, length);
      break;
    case PLATFORM_INPUT_TEXT:
      ImeEvents_Text(text);
      break;
    case PLATFORM_INPUT_END_OF_POLL:
      ImeEvents_EndOfPoll();
      break;
    default:
      // These still have to be forwarded: they settle a composition end that is waiting for its
      // commit, and cut the tie between a key press and later text.
      ImeEvents_Other();
      break;
  }
}

}  // namespace

bool ImeEvents_Install() { return Platform_WatchInputEvents(on_input_event) != 0; }

int32_t Ime_HookWindow() {
  ImeEvents_Install();
  InputMethod.active = 1;
  return 0;
}
