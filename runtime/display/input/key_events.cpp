// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/key_events.h"

#include <iterator>

#include "platform/platform.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"

namespace {

// The most releases still queued that a press is compared with.
constexpr int32_t QUEUED_RELEASES_READ = 128;
// NOTE: sdl12-compat passes SDL 2's Scroll Lock modifier through in this bit, which SDL 1.2
// itself leaves unused.
constexpr uint32_t SCROLL_LOCK_MODIFIER = 0x8000;

struct SdlKeyCode {
  int32_t sdlKey;
  int32_t code;
};

// Keys without a character that name an extended code.
constexpr SdlKeyCode NAVIGATION_KEYS[] = {
    {SDLK_HOME, 0x4700}, {SDLK_UP, 0x4800},   {SDLK_PAGEUP, 0x4900},   {SDLK_LEFT, 0x4B00},   {SDLK_RIGHT, 0x4D00},
    {SDLK_END, 0x4F00},  {SDLK_DOWN, 0x5000}, {SDLK_PAGEDOWN, 0x5100}, {SDLK_INSERT, 0x5200}, {SDLK_DELETE, 0x5300},
};

struct CtrlPair {
  uint32_t character;
  int32_t sdlKey;
};

// Characters that Ctrl gives with these keys; the press is then the key itself.
constexpr CtrlPair CTRL_KEY_PAIRS[] = {
    {8, SDLK_BACKSPACE}, {10, SDLK_RETURN},      {27, SDLK_ESCAPE},    {32, SDLK_SPACE},
    {30, SDLK_6},        {27, SDLK_LEFTBRACKET}, {28, SDLK_BACKSLASH}, {29, SDLK_RIGHTBRACKET},
};

bool ctrl_down() { return Keyboard_IsDown(KEYBOARD_LEFT_CTRL) != 0 || Keyboard_IsDown(KEYBOARD_RIGHT_CTRL) != 0; }

// A letter's case follows Caps Lock and Shift together: upper case when exactly one is on.
bool upper_case() {
  const bool shift = Keyboard_IsDown(KEYBOARD_LEFT_SHIFT) != 0 || Keyboard_IsDown(KEYBOARD_RIGHT_SHIFT) != 0;
  return (Keyboard_IsDown(KEYBOARD_CAPS_LOCK) != 0) != shift;
}

bool is_alt(int32_t sdlKey) { return sdlKey == SDLK_LALT || sdlKey == SDLK_RALT; }

void follow_alt_code(int32_t sdlKey) {
  if (is_alt(sdlKey) && Keyboard_IsDown(KEYBOARD_LEFT_ALT) == 0 && Keyboard_IsDown(KEYBOARD_RIGHT_ALT) == 0) {
    Input.AltCodeState = ALT_CODE_ALT_DOWN;
    Input.AltCodeValue = 0;
  }
  if (Input.AltCodeState == ALT_CODE_IDLE) return;
  if (sdlKey >= SDLK_KP0 && sdlKey <= SDLK_KP9) {
    Input.AltCodeState = ALT_CODE_TYPING;
    Input.AltCodeValue = Input.AltCodeValue * 10 + static_cast<uint64_t>(sdlKey - SDLK_KP0);
  } else if (!is_alt(sdlKey)) {
    Input.AltCodeState = ALT_CODE_IDLE;
  }
}

void press_with_character(int32_t sdlKey, uint32_t character) {
  if (sdlKey >= SDLK_KP0 && sdlKey <= SDLK_KP_ENTER) {
    Keyboard_KeyDown(KEYBOARD_SDL_KEY + sdlKey);
    return;
  }
  if (ctrl_down()) {
    for (const CtrlPair& pair : CTRL_KEY_PAIRS) {
      if (pair.character == character && pair.sdlKey == sdlKey) {
        Keyboard_KeyDown(sdlKey);
        return;
      }
    }
    if (character >= 1 && character <= 26) {
      Keyboard_KeyDown(static_cast<int32_t>(character) + (upper_case() ? 'A' - 1 : 'a' - 1));
      return;
    }
  }
  Keyboard_CharDown(character);
  // A character without a key has no release of its own.
  if (sdlKey == 0) Keyboard_CharUp(character);
}

// The code a key without a character presses, with Ctrl held or not; 0 for none.
int32_t code_without_character(int32_t sdlKey, bool ctrl) {
  if (sdlKey == 0) return 0;
  if (sdlKey >= SDLK_KP0 && sdlKey <= SDLK_KP_PERIOD) return KEYBOARD_KEYPAD_PLAIN_FIRST + sdlKey - SDLK_KP0;
  if (sdlKey >= SDLK_KP_DIVIDE && sdlKey <= SDLK_KP_ENTER) return KEYBOARD_SDL_KEY + sdlKey;
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F10) return (sdlKey - SDLK_F1 + 59) * 256;
  if (sdlKey == SDLK_F11 || sdlKey == SDLK_F12) return (sdlKey - SDLK_F11 + 133) * 256;
  for (const SdlKeyCode& key : NAVIGATION_KEYS) {
    if (key.sdlKey == sdlKey) return key.code;
  }
  if (ctrl && ((sdlKey >= 32 && sdlKey <= 96) || sdlKey == SDLK_BACKSPACE || sdlKey == SDLK_TAB ||
               sdlKey == SDLK_RETURN || sdlKey == SDLK_ESCAPE)) {
    return sdlKey;
  }
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return upper_case() ? sdlKey - ('a' - 'A') : sdlKey;
  if (sdlKey >= 32 && sdlKey <= 127) return 0;
  // NOTE: on X11 the Break key (Ctrl+Pause on a PC keyboard) arrives as the Pause key with Ctrl
  // held. This names the key; what Break does is the keyboard's Keyboard_ProgramKey.
  if (sdlKey == SDLK_PAUSE && ctrl) return KEYBOARD_BREAK;
  return KEYBOARD_SDL_KEY + sdlKey;
}

void press_without_character(int32_t sdlKey) {
  const int32_t code = code_without_character(sdlKey, ctrl_down());
  if (code == 0) {
    Keyboard.LastSdlKey = 0;
    return;
  }
  Keyboard_KeyDown(code);
}

// NOTE: with Ctrl held, sdl12-compat gives the key's own character where SDL 1.2 on Windows,
// whose form the rules follow, gives the control character: 1 to 26 for the letters, 10 for
// Enter and none for Tab. Without this Ctrl+Enter would be the letter m.
uint32_t control_character(int32_t sdlKey, uint32_t character) {
  if (!ctrl_down()) return character;
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) return character & 0x1F;
  if (sdlKey == SDLK_RETURN && character == 13) return 10;
  if (sdlKey == SDLK_TAB && character == 9) return 0;
  return character;
}

// Keyboard_KeyDown toggles the Scroll Lock state on a fresh press that does not act on the
// program. When the lock sync has already taken the state this press leads to from the server,
// the state is first set back, so that the press's own toggle lands on it rather than away from it.
void align_scroll_lock(uint32_t modifiers) {
  if (Keyboard_IsDown(KEYBOARD_SCROLL_LOCK) != 0 ||
      Keyboard_ProgramKey(KEYBOARD_SCROLL_LOCK, ctrl_down()) != KEYBOARD_KEY) {
    return;
  }
  const bool onAfter = (modifiers & SCROLL_LOCK_MODIFIER) != 0;
  if ((Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON) != 0) != onAfter) return;
  if (onAfter) {
    Keyboard_RemoveDown(KEYBOARD_SCROLL_LOCK_ON);
  } else {
    Keyboard_AddDown(KEYBOARD_SCROLL_LOCK_ON);
  }
}

// Whether the key breaks when pressed with Ctrl and not without (Ctrl+Break, Ctrl+Scroll Lock).
bool breaks_only_with_ctrl(int32_t sdlKey) {
  return Keyboard_ProgramKey(code_without_character(sdlKey, true), true) == KEYBOARD_KEY_BREAK &&
         Keyboard_ProgramKey(code_without_character(sdlKey, false), false) != KEYBOARD_KEY_BREAK;
}

bool is_ctrl(int32_t sdlKey) { return sdlKey == SDLK_LCTRL || sdlKey == SDLK_RCTRL; }

// NOTE: under very fast synthetic typing SDL 2 sometimes never queues a Ctrl release that the X
// server did send, and the Ctrl left in the key-down list would make a later plain Pause or
// Scroll Lock end the program. So before a press ends it, Ctrl is confirmed: the server says it
// is held, or a Ctrl release still queued behind this press shows it was held at the press (or
// there is no server to ask). Otherwise the Ctrl keys down are released here, and the press
// counts as itself.
void confirm_ctrl() {
  if (!ctrl_down() || Platform_CtrlHeld() != PLATFORM_HELD_NO) return;
  // A release the server sent before it answered is on its way to SDL: taken in first, it is
  // seen below.
  SDL_PumpEvents();
  SDL_Event releases[QUEUED_RELEASES_READ];
  const int32_t count = SDL_PeepEvents(releases, QUEUED_RELEASES_READ, SDL_PEEKEVENT, SDL_KEYUPMASK);
  for (int32_t i = 0; i < count; ++i) {
    if (is_ctrl(releases[i].key.keysym.sym)) return;
  }
  for (const int32_t code : {KEYBOARD_LEFT_CTRL, KEYBOARD_RIGHT_CTRL}) {
    if (Keyboard_IsDown(code) != 0) Keyboard_KeyUp(code);
  }
}

// Caps Lock and Num Lock: the key-down list follows the lock itself.
void follow_lock(bool on, int32_t code) {
  if (on == (Keyboard_IsDown(code) != 0)) return;
  Keyboard.LastSdlKey = code - KEYBOARD_SDL_KEY;
  if (on) {
    Keyboard_KeyDown(code);
  } else {
    Keyboard_KeyUp(code);
  }
  Keyboard_UpdateBiosFlags();
}

}  // namespace

void KeyEvents_KeyDown(int32_t sdlKey, uint32_t character) {
  const int32_t composition = Input.CompositionState.load(std::memory_order_relaxed);
  if (composition != COMPOSITION_NONE) {
    // The press belongs to the input method.
    if (composition == COMPOSITION_ENDED) Input.CompositionState.store(COMPOSITION_SWALLOW_RELEASE);
    return;
  }
  follow_alt_code(sdlKey);
  Keyboard.LastSdlKey = sdlKey;
  // Backspace's character is 8; Delete has none.
  if (character == 127 && sdlKey == SDLK_BACKSPACE) character = 8;
  if (character == 127 && sdlKey == SDLK_DELETE) character = 0;
  if (character != 0) {
    press_with_character(sdlKey, character);
  } else {
    press_without_character(sdlKey);
  }
}

void KeyEvents_KeyUp(int32_t sdlKey) {
  const int32_t composition = Input.CompositionState.load(std::memory_order_relaxed);
  if (composition != COMPOSITION_NONE) {
    if (composition == COMPOSITION_SWALLOW_RELEASE) Input.CompositionState.store(COMPOSITION_NONE);
    return;
  }
  bool entered = false;
  int32_t code = 0;
  if (Input.AltCodeState != ALT_CODE_IDLE && is_alt(sdlKey)) {
    // The code typed is the value modulo 256.
    entered = Input.AltCodeState == ALT_CODE_TYPING;
    code = static_cast<int32_t>(Input.AltCodeValue & 0xFF);
    Input.AltCodeState = ALT_CODE_IDLE;
  }
  if (sdlKey != 0) Keyboard_KeyUpBySdlKey(sdlKey);
  if (entered) {
    Keyboard_KeyDown(code);
    Keyboard_KeyUp(code);
  }
}

void KeyEvents_FollowLocks(const KeyLockToggles& toggles) {
  if (toggles.scrollLockOn != (Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON) != 0)) {
    if (toggles.scrollLockOn) {
      Keyboard_AddDown(KEYBOARD_SCROLL_LOCK_ON);
    } else {
      Keyboard_RemoveDown(KEYBOARD_SCROLL_LOCK_ON);
    }
    Keyboard_UpdateBiosFlags();
  }
  follow_lock(toggles.capsLockOn, KEYBOARD_CAPS_LOCK);
  follow_lock(toggles.numLockOn, KEYBOARD_NUM_LOCK);
}

void KeyEvents_Translate(const SDL_KeyboardEvent& key) {
  const int32_t sdlKey = key.keysym.sym;
  const uint32_t modifiers = key.keysym.mod;
  if (sdlKey == SDLK_CAPSLOCK || sdlKey == SDLK_NUMLOCK) {
    // NOTE: sdl12-compat reports both ends of every press of a lock key. The rules expect SDL
    // 1.2's own form, a press when the lock turns on and a release when it turns off; the
    // press's modifiers say which it is. When the lock sync has already followed the lock,
    // nothing is left to do.
    if (key.type != SDL_KEYDOWN) return;
    const bool on = (modifiers & (sdlKey == SDLK_CAPSLOCK ? KMOD_CAPS : KMOD_NUM)) != 0;
    if (on == (Keyboard_IsDown(KEYBOARD_SDL_KEY + sdlKey) != 0)) return;
    if (on) {
      KeyEvents_KeyDown(sdlKey, 0);
    } else {
      KeyEvents_KeyUp(sdlKey);
    }
    return;
  }
  if (key.type != SDL_KEYDOWN) {
    KeyEvents_KeyUp(sdlKey);
    return;
  }
  // A press during a composition belongs to the input method: nothing here may touch the
  // keyboard's state for it.
  if (Input.CompositionState.load(std::memory_order_relaxed) == COMPOSITION_NONE) {
    if (breaks_only_with_ctrl(sdlKey)) confirm_ctrl();
    if (sdlKey == SDLK_SCROLLOCK) align_scroll_lock(modifiers);
  }
  KeyEvents_KeyDown(sdlKey, control_character(sdlKey, key.keysym.unicode));
}

bool KeyEvents_LeftoverRepeat(int32_t sdlKey, bool keyHeld, const SDL_Event* queuedReleases, int32_t count) {
  if (sdlKey == 0 || keyHeld) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (queuedReleases[i].key.keysym.sym == sdlKey) return false;
  }
  return true;
}

// NOTE: when a key goes down and up between two of the loop's reads of the queue (a quick tap),
// or the window changes its video mode while the key is down, sdl12-compat goes on repeating
// the press after the release until another key is pressed. A real press of a key that is up
// again has its release still queued behind it; a press with neither is such a leftover.
void KeyEvents_Handle(const SDL_KeyboardEvent& key) {
  const int32_t sdlKey = key.keysym.sym;
  if (key.type == SDL_KEYDOWN && sdlKey > 0 && sdlKey < SDLK_LAST) {
    const Uint8* keys = SDL_GetKeyState(nullptr);
    const bool held = keys == nullptr || keys[sdlKey] != 0;
    if (!held) {
      SDL_Event releases[QUEUED_RELEASES_READ];
      const int32_t count = SDL_PeepEvents(releases, QUEUED_RELEASES_READ, SDL_PEEKEVENT, SDL_KEYUPMASK);
      if (KeyEvents_LeftoverRepeat(sdlKey, held, releases, count < 0 ? 0 : count)) return;
    }
  }
  KeyEvents_Translate(key);
}
