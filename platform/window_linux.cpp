// SPDX-License-Identifier: GPL-2.0-or-later
// The program window's dealings with the X window manager, through SDL's window-manager
// information (which brings in the X library's names).
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/platform.h"

namespace {

// The window-manager structure in its 1.2.12 layout, which carries the full-screen window.
bool window_info(SDL_SysWMinfo* info) {
  info->version.major = 1;
  info->version.minor = 2;
  info->version.patch = 12;
  return SDL_GetWMInfo(info) == 1 && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool Platform_WindowHandle(uintptr_t* handle) {
  SDL_SysWMinfo info{};
  if (!window_info(&info)) return false;
  *handle = static_cast<uintptr_t>(info.info.x11.window);
  return true;
}

// Under SDL's display lock, since SDL's own thread uses the same connection.
void Platform_RaiseWindow() {
  SDL_SysWMinfo info{};
  if (!window_info(&info) || info.info.x11.display == nullptr) return;
  const Window target = info.info.x11.fswindow != 0 ? info.info.x11.fswindow : info.info.x11.wmwindow;
  if (target == 0) return;
  if (info.info.x11.lock_func != nullptr) info.info.x11.lock_func();
  XMapRaised(info.info.x11.display, target);
  XFlush(info.info.x11.display);
  if (info.info.x11.unlock_func != nullptr) info.info.x11.unlock_func();
}
