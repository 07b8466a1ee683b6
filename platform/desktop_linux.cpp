// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's scale setting, the compatibility layer's window-scaling variables, the Wayland
// socket probe and the way frames are presented on each display server (platform.h, last section).
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

// Dots per inch of an unscaled desktop: the X resource's value at scale 1.
constexpr double DESKTOP_UNSCALED_DPI = 96.0;
// The compatibility layer's scaling: the scale it reads at every video-mode change, the method
// when SDL starts.
constexpr const char* WINDOW_SCALING_VARIABLE = "SDL12COMPAT_WINDOW_SCALING";
constexpr const char* SCALE_METHOD_VARIABLE = "SDL12COMPAT_SCALE_METHOD";
// The name SDL 2 gives the shared-memory files of its Wayland cursors, in XDG_RUNTIME_DIR.
constexpr const char* SHARED_MEMORY_FILE_PREFIX = "/sdl-shared-";
constexpr const char* DELETED_MAPPING_SUFFIX = " (deleted)";

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A positive number at the start of the text; 0 when it holds none.
double positive_number(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value) || value <= 0) return 0;
  return value;
}

// A scale factor to a whole scale: halves round up (a 1.5 desktop reads text at 2 better than
// at 1), and anything below 1 counts as 1.
int32_t whole_scale(double factor) {
  const double rounded = std::floor(factor + 0.5);
  if (rounded < 1) return 1;
  if (rounded > 64) return 64;
  return static_cast<int32_t>(rounded);
}

// The Xft.dpi resource of the X server named by DISPLAY; 0 when it is not set or unreadable.
double x_resource_dpi() {
  if (environment_value("DISPLAY").empty()) return 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  double dpi = 0;
  const char* resources = XResourceManagerString(display);
  if (resources != nullptr) {
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database != nullptr) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr)
        dpi = positive_number(std::string(value.addr, value.size > 0 ? value.size - 1 : 0));
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(display);
  return dpi;
}

// Where libwayland would look for the compositor's socket; "" when it cannot tell.
std::string wayland_socket_path() {
  const std::string name = environment_value("WAYLAND_DISPLAY");
  if (name.empty()) return "";
  if (name[0] == '/') return name;
  const std::string folder = environment_value("XDG_RUNTIME_DIR");
  if (folder.empty()) return "";
  return folder + "/" + name;
}

}  // namespace

int32_t Platform_DesktopScaleSetting() {
  // The toolkit variables are the user's own choice for this session; GDK_SCALE is by its
  // definition a whole window scale, QT_SCALE_FACTOR a factor. Then the desktop's setting.
  const double gdk = positive_number(environment_value("GDK_SCALE"));
  if (gdk > 0) return whole_scale(gdk);
  const double qt = positive_number(environment_value("QT_SCALE_FACTOR"));
  if (qt > 0) return whole_scale(qt);
  const double dpi = x_resource_dpi();
  if (dpi > 0) return whole_scale(dpi / DESKTOP_UNSCALED_DPI);
  return 0;
}

bool Platform_PrepareWindowScaling() {
  if (!environment_value(WINDOW_SCALING_VARIABLE).empty() || !environment_value(SCALE_METHOD_VARIABLE).empty())
    return false;
  // Read when SDL starts: set later, it holds for the first video mode only.
  setenv(SCALE_METHOD_VARIABLE, "nearest", 1);
  return true;
}

void Platform_SetWindowScaling(int32_t scale) { setenv(WINDOW_SCALING_VARIABLE, std::to_string(scale).c_str(), 1); }

bool Platform_WaylandDisplayAnswers() {
  const std::string path = wayland_socket_path();
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool answers = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(socketFd);
  return answers;
}

void Platform_PreparePresenting(const std::string& drivers) {
  // SDL 2 has no software framebuffer on Wayland: there frames go through a GL renderer, the
  // GLES 2 one as the lightest. Its software rasteriser draws on the calling thread (one small
  // texture per frame needs no helpers) and keeps no shader cache on disk.
  const bool waylandFirst = drivers.rfind("wayland", 0) == 0;
  if (waylandFirst) setenv("SDL_RENDER_DRIVER", "opengles2", 0);
  if (drivers.find("wayland") != std::string::npos) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
  }
  // NOTE: on X11 the default path presents through OpenGL too, which on a machine without a
  // GPU runs a software rasteriser with many threads and writes a shader cache under the home.
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

void Platform_ForgetSharedMemoryFiles() {
  const std::string folder = environment_value("XDG_RUNTIME_DIR");
  if (folder.empty()) return;
  const std::string prefix = folder + SHARED_MEMORY_FILE_PREFIX;
  const std::string deleted = DELETED_MAPPING_SUFFIX;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t start = line.find(prefix);
    if (start == std::string::npos) continue;
    const std::string path = line.substr(start);
    if (path.size() >= deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      continue;
    // The mapping and the compositor's copy of the descriptor keep the memory; only the name goes.
    unlink(path.c_str());
  }
}
