// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/window_restore.h"

#include "platform/platform.h"
#include "runtime/shared/display_state.h"

uintptr_t WindowHandle = DISPLAY_NO_WINDOW_HANDLE;

void WindowRestore_FetchHandle() {
  uintptr_t handle = DISPLAY_NO_WINDOW_HANDLE;
  if (Platform_WindowHandle(&handle)) WindowHandle = handle;
}

// Runs on the program thread after the dialog's Yes. The full-screen window may now lie under
// other windows: map and raise it again.
void WindowRestore_AfterDialog() {
  if (FullScreenMode.load(std::memory_order_relaxed) == DISPLAY_WINDOWED) return;
  Platform_RaiseWindow();
}
