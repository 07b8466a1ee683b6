// Kept apart from the renderer because the window manager's headers bring in the X library's
// names.
#include "runtime/display/window_restore.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "runtime/display/display_state.h"

uintptr_t WindowHandle = DISPLAY_NO_WINDOW_HANDLE;

namespace {

// The window-manager structure in its 1.2.12 layout, which carries the full-screen window.
bool window_info(SDL_SysWMinfo* info) {
  info->version.major = 1;
  info->version.minor = 2;
  info->version.patch = 12;
  return SDL_GetWMInfo(info) == 1 && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

void Display_FetchWindowHandle() {
  SDL_SysWMinfo info{};
  if (window_info(&info)) WindowHandle = static_cast<uintptr_t>(info.info.x11.window);
}

// Runs on the program thread after the dialog's Yes. The full-screen window may now lie under
// other windows: map and raise it again, under SDL's display lock since SDL's own thread uses
// the same connection.
void Display_RestoreAfterDialog() {
  if (FullScreenMode.load(std::memory_order_relaxed) == DISPLAY_WINDOWED) return;
  SDL_SysWMinfo info{};
  if (!window_info(&info) || info.info.x11.display == nullptr) return;
  const Window target = info.info.x11.fswindow != 0 ? info.info.x11.fswindow : info.info.x11.wmwindow;
  if (target == 0) return;
  if (info.info.x11.lock_func != nullptr) info.info.x11.lock_func();
  XMapRaised(info.info.x11.display, target);
  XFlush(info.info.x11.display);
  if (info.info.x11.unlock_func != nullptr) info.info.x11.unlock_func();
}
