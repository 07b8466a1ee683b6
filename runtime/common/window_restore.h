// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's dealings with the window manager.
#pragma once

#include <cstdint>

// The window's handle from the window manager, fetched after the first video-mode change;
// DISPLAY_NO_WINDOW_HANDLE while unknown.
constexpr uintptr_t DISPLAY_NO_WINDOW_HANDLE = 0;
struct WindowRestoreState {
  uintptr_t WindowHandle = DISPLAY_NO_WINDOW_HANDLE;
};
extern WindowRestoreState WindowRestore;

// The handle unknown again (tests).
void WindowRestore_Reset();

// Fetches WindowHandle from the window manager (once, after the first video-mode change).
void WindowRestore_FetchHandle();

// After the error dialog's Yes: in full screen, show the window maximised again.
void WindowRestore_AfterDialog();
