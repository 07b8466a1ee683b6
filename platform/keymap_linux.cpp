// SPDX-License-Identifier: GPL-2.0-or-later
// Linux: what the keyboard asks the X server at the moment a key needs it (platform.h, last
// section): whether the right Alt key is the keymap's AltGr, and whether Ctrl is really held.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/xkb_linux.h"

RightAltIsAltGrHook PlatformRightAltIsAltGrHook = nullptr;
CtrlHeldHook PlatformCtrlHeldHook = nullptr;

namespace {

// The X server's name of the key SDL reports as right Alt.
constexpr char RIGHT_ALT_KEY_NAME[XkbKeyNameLength] = {'R', 'A', 'L', 'T'};

// A connection of its own, opened on first need and kept. The answer about right Alt is kept
// until the server reports a change of the keymap or of the layout group in use.
struct KeymapWatch {
  std::mutex guard;
  bool tried = false;
  Display* display = nullptr;
  int xkbEventBase = 0;
  bool answerKnown = false;
  bool rightAltIsAltGr = false;
};
KeymapWatch Keymap;

// With the guard held: true when the connection is open (the first call opens it).
bool keymap_open(KeymapWatch& watch) {
  if (watch.tried) return watch.display != nullptr;
  watch.tried = true;
  Display* display = Xkb_OpenDisplay(&watch.xkbEventBase);
  if (display == nullptr) return false;
  watch.display = display;
  // Asked for before the first reading, so that no change falls between the two.
  const unsigned int changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
  XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
  return true;
}

// With the guard held: takes the events that have arrived, without waiting; any of them may
// have changed what the right Alt key is.
void take_keymap_events(KeymapWatch& watch) {
  while (XPending(watch.display) > 0) {
    XEvent event;
    XNextEvent(watch.display, &event);
    if (event.type == watch.xkbEventBase || event.type == MappingNotify) watch.answerKnown = false;
  }
}

// The keysym of the right Alt key at its first level, in the layout group in use.
bool read_right_alt_is_altgr(Display* display) {
  XkbDescPtr keyboard = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
  if (keyboard == nullptr) return false;
  bool altGr = false;
  XkbStateRec state{};
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
      keyboard->names->keys != nullptr && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
      if (std::memcmp(keyboard->names->keys[code].name, RIGHT_ALT_KEY_NAME, XkbKeyNameLength) != 0) continue;
      const int groups = XkbKeyNumGroups(keyboard, code);
      if (groups > 0) altGr = XkbKeySymEntry(keyboard, code, 0, state.group % groups) == XK_ISO_Level3_Shift;
      break;
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return altGr;
}

}  // namespace

bool Platform_RightAltIsAltGr() {
  if (PlatformRightAltIsAltGrHook != nullptr) return PlatformRightAltIsAltGrHook();
  std::lock_guard<std::mutex> hold(Keymap.guard);
  if (!keymap_open(Keymap)) return false;
  take_keymap_events(Keymap);
  if (!Keymap.answerKnown) {
    Keymap.rightAltIsAltGr = read_right_alt_is_altgr(Keymap.display);
    Keymap.answerKnown = true;
  }
  return Keymap.rightAltIsAltGr;
}

int32_t Platform_CtrlHeld() {
  if (PlatformCtrlHeldHook != nullptr) return PlatformCtrlHeldHook();
  std::lock_guard<std::mutex> hold(Keymap.guard);
  if (!keymap_open(Keymap)) return PLATFORM_HELD_UNKNOWN;
  take_keymap_events(Keymap);
  // The modifiers of the keys held now, whichever keys the keymap gives Ctrl to.
  XkbStateRec state{};
  if (XkbGetState(Keymap.display, XkbUseCoreKbd, &state) != Success) return PLATFORM_HELD_UNKNOWN;
  return (state.base_mods & ControlMask) != 0 ? PLATFORM_HELD_YES : PLATFORM_HELD_NO;
}
