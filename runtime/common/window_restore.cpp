// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/window_restore.h"

#include "platform/platform.h"
#include "runtime/common/display_state.h"
#include "runtime/common/state.h"

WindowRestoreState WindowRestore;

void WindowRestore_Reset() { State_Reset(WindowRestore); }

void WindowRestore_FetchHandle() {
  uintptr_t handle = DISPLAY_NO_WINDOW_HANDLE;
  if (Platform_WindowHandle(&handle)) WindowRestore.WindowHandle = handle;
}

// Runs on the program thread after the dialog's Yes. The full-screen window may now lie under
// other windows: map and raise it again.
void WindowRestore_AfterDialog() {
  if (DisplayState.FullScreenMode.load(std::memory_order_relaxed) == DISPLAY_WINDOWED) return;
  Platform_RaiseWindow();
}
