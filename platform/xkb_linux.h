// SPDX-License-Identifier: GPL-2.0-or-later
// A connection of the platform layer's own to the X server with its keyboard extension, for the
// watches of the keymap and of the lock lights. Seen only inside platform/.
#pragma once

#include <X11/Xlib.h>

// Opens a connection to the display the environment names and checks that the server has the
// keyboard extension; the extension's first event number goes to *xkbEventBase. Null (and no
// connection left open) when either fails.
Display* Xkb_OpenDisplay(int* xkbEventBase);
