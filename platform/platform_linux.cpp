// SPDX-License-Identifier: GPL-2.0-or-later
// Linux implementation of the platform contract (platform.h), for X11 desktops.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <fpu_control.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/xkb_linux.h"

ExitHook PlatformExitHook = nullptr;

namespace {

pthread_t MainThreadId{};
bool MainThreadKnown = false;

// The driver list Platform_PrepareVideo gave SDL; empty when the user named the driver.
std::string ChosenVideoDrivers;

// An environment variable's value, or "" when it is unset.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether the key with this keysym is held in an XQueryKeymap bit vector.
bool key_held(Display* display, const char* keys, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return false;
  return (keys[code / 8] >> (code % 8)) & 1;
}

// The index of a named lock's indicator (the server's own name for its LED); -1 when none.
int indicator_index(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return -1;
  int index = -1;
  if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr)) return -1;
  return index;
}

// The connection that watches the lock indicators, opened on first use. Xlib locks the display
// itself (XInitThreads); the guard keeps the fields below in step with the events taken.
struct LockWatch {
  std::mutex guard;
  bool tried = false;
  Display* display = nullptr;
  int xkbEventBase = 0;
  unsigned int indicators = 0;  // one bit per indicator index, set while lit
  int capsIndex = -1;
  int numIndex = -1;
  int scrollIndex = -1;
};
LockWatch Locks;

void find_indicators(LockWatch& watch) {
  watch.capsIndex = indicator_index(watch.display, "Caps Lock");
  watch.numIndex = indicator_index(watch.display, "Num Lock");
  watch.scrollIndex = indicator_index(watch.display, "Scroll Lock");
}

// With the guard held: true when the connection is open (the first call opens it).
bool lock_watch_open(LockWatch& watch) {
  if (watch.tried) return watch.display != nullptr;
  watch.tried = true;
  Display* display = Xkb_OpenDisplay(&watch.xkbEventBase);
  if (display == nullptr) return false;
  watch.display = display;
  // Changes are asked for before the first reading, so that none falls between the two.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask, XkbAllIndicatorsMask);
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbNamesNotify, XkbIndicatorNamesMask, XkbIndicatorNamesMask);
  find_indicators(watch);
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &watch.indicators) != Success) watch.indicators = 0;
  return true;
}

// With the guard held: takes the events that have arrived, without waiting for any.
void take_lock_events(LockWatch& watch) {
  while (XPending(watch.display) > 0) {
    XEvent event;
    XNextEvent(watch.display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != watch.xkbEventBase) continue;
    XkbEvent xkb;
    std::memcpy(&xkb, &event, sizeof(event));
    if (xkb.any.xkb_type == XkbIndicatorStateNotify) watch.indicators = xkb.indicators.state;
    if (xkb.any.xkb_type == XkbNamesNotify) find_indicators(watch);
  }
}

bool lit(const LockWatch& watch, int index) { return index >= 0 && ((watch.indicators >> index) & 1) != 0; }

KeyLockToggles read_toggles(const LockWatch& watch) {
  return KeyLockToggles{lit(watch, watch.capsIndex), lit(watch, watch.numIndex), lit(watch, watch.scrollIndex)};
}

// The X server has gone (the session ended, the server died): every connection of the process
// is dead and any thread may be the one that notices. The exit-time shutdowns would run under
// threads still inside SDL and crash, so the process ends at once, as after a critical error.
int display_lost(Display* display) {
  std::fprintf(stderr, "Lost the connection to the X server %s\n", display != nullptr ? DisplayString(display) : "");
  std::fflush(nullptr);
  _exit(PLATFORM_DISPLAY_FAILED_EXIT_CODE);
}

// The X server refused a request that no one expected to fail (another client destroyed the
// window, for one). The X library's own handler would print it and exit, and the exit-time
// shutdowns would crash as above; so it is reported in one line and the process ends at once,
// with the X library's exit code. SDL's own handler, which restores the desktop's video mode,
// runs first: it wraps whatever handler it found when it started.
int display_refused(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X Error of failed request: %s (request %u.%u) on the X server %s\n", text,
               static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
               DisplayString(display));
  std::fflush(nullptr);
  _exit(PLATFORM_DISPLAY_FAILED_EXIT_CODE);
}

// The processor's word that the cycle counter is invariant: extended leaf 0x80000007, EDX bit 8.
constexpr unsigned int CPUID_POWER_LEAF = 0x80000007;
constexpr unsigned int CPUID_INVARIANT_COUNTER = 1u << 8;
constexpr const char* KERNEL_CLOCK_SOURCE = "/sys/devices/system/clocksource/clocksource0/current_clocksource";

bool counter_invariant() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(CPUID_POWER_LEAF, &a, &b, &c, &d) == 0) return false;
  return (d & CPUID_INVARIANT_COUNTER) != 0;
#else
  return false;
#endif
}

// The kernel drops the counter as its clock source when it finds the cores disagree.
bool kernel_clock_on_counter() {
  std::ifstream file(KERNEL_CLOCK_SOURCE);
  std::string name;
  return static_cast<bool>(file >> name) && name == "tsc";
}

}  // namespace

std::string Platform_ProgramPath() {
  std::string path(65536, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return std::string();
  path.resize(static_cast<size_t>(length));
  return path;
}

bool Platform_PrepareVideo(std::string* reason) {
  ChosenVideoDrivers.clear();
  const std::string named = environment_value("SDL_VIDEODRIVER");
  if (!named.empty()) {
    Platform_PreparePresenting(named);
    return true;
  }
  std::string drivers;
  if (!environment_value("DISPLAY").empty()) drivers = "x11";
  const std::string wayland = environment_value("WAYLAND_DISPLAY");
  // The Wayland library would print its own complaint about a socket nobody listens on.
  const bool waylandAnswers = !wayland.empty() && Platform_WaylandDisplayAnswers();
  if (waylandAnswers) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) {
    *reason = wayland.empty() ? "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                              : "no display server answers at WAYLAND_DISPLAY=\"" + wayland + "\"";
    return false;
  }
  Platform_PreparePresenting(drivers);
  ChosenVideoDrivers = drivers;
  setenv("SDL_VIDEODRIVER", drivers.c_str(), 1);
  return true;
}

std::string Platform_VideoFailureDetail() {
  if (ChosenVideoDrivers.empty()) return "";
  std::string detail = " (no display server answers at";
  if (ChosenVideoDrivers.find("x11") != std::string::npos)
    detail += " DISPLAY=\"" + environment_value("DISPLAY") + "\"";
  if (ChosenVideoDrivers.find("wayland") != std::string::npos) {
    if (ChosenVideoDrivers != "wayland") detail += " or";
    detail += " WAYLAND_DISPLAY=\"" + environment_value("WAYLAND_DISPLAY") + "\"";
  }
  return detail + ")";
}

void Platform_VideoStarted() {
  if (!ChosenVideoDrivers.empty()) unsetenv("SDL_VIDEODRIVER");
  ChosenVideoDrivers.clear();
}

void Platform_Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

KeyLockState Platform_KeyLockState() {
  KeyLockState state{};
  std::lock_guard<std::mutex> hold(Locks.guard);
  if (!lock_watch_open(Locks)) return state;
  take_lock_events(Locks);
  // A fresh reading: start-up must not depend on events that are still on their way.
  if (XkbGetIndicatorState(Locks.display, XkbUseCoreKbd, &Locks.indicators) != Success) Locks.indicators = 0;
  state.toggles = read_toggles(Locks);
  Display* display = Locks.display;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  state.scrollLockHeld = key_held(display, keys, XK_Scroll_Lock);
  state.leftShiftHeld = key_held(display, keys, XK_Shift_L);
  state.rightShiftHeld = key_held(display, keys, XK_Shift_R);
  state.leftCtrlHeld = key_held(display, keys, XK_Control_L);
  state.rightCtrlHeld = key_held(display, keys, XK_Control_R);
  state.leftAltHeld = key_held(display, keys, XK_Alt_L);
  state.rightAltHeld = key_held(display, keys, XK_Alt_R);
  return state;
}

KeyLockToggles Platform_KeyLockToggles() {
  std::lock_guard<std::mutex> hold(Locks.guard);
  if (!lock_watch_open(Locks)) return KeyLockToggles{};
  take_lock_events(Locks);
  return read_toggles(Locks);
}

void Platform_Init() {
  XInitThreads();
  XSetIOErrorHandler(display_lost);
  XSetErrorHandler(display_refused);
  MainThreadId = pthread_self();
  MainThreadKnown = true;
}

void Platform_ExitProcess(int32_t code) {
  if (PlatformExitHook != nullptr) PlatformExitHook(code);
  std::fflush(nullptr);
  if (!MainThreadKnown || pthread_equal(MainThreadId, pthread_self())) std::exit(code);
  _exit(code);
}

void Platform_ExitThread() { pthread_exit(nullptr); }

void Platform_SetExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t control = 0;
  _FPU_GETCW(control);
  control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_EXTENDED);
  _FPU_SETCW(control);
#endif
}

bool Platform_CycleCounterSteady() {
  static const bool steady = counter_invariant() && kernel_clock_on_counter();
  return steady;
}

int64_t Platform_TickClockNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
