// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xkb_linux.h"

#include <X11/XKBlib.h>

// Opens a separate X connection and queries the keyboard extension on it, closing it again if the
// query fails.
Display* Xkb_OpenDisplay(int* xkbEventBase) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int opcode = 0;
  int errorBase = 0;
  // The query takes the built-against version in these variables and writes a version back.
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, xkbEventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return display;
}
