// SPDX-License-Identifier: GPL-2.0-or-later
// The platform contract: what the runtime needs from the operating system, and what each
// call must yield. One implementation, for Linux with X11, lives in platform_linux.cpp.
#pragma once

#include <cstdint>
#include <string>

// Answers of Platform_MessageBox.
enum MessageBoxResult : int32_t {
  MESSAGE_BOX_FAILED = 0,
  MESSAGE_BOX_OK = 1,
  MESSAGE_BOX_YES = 6,
  MESSAGE_BOX_NO = 7,
};

enum MessageBoxButtons : int32_t {
  MESSAGE_BOX_BUTTONS_OK = 0,
  MESSAGE_BOX_BUTTONS_YES_NO = 4,
};

// Full path of the running program file; empty when it cannot be read.
std::string Platform_ProgramPath();

// Prepares SDL's video start (call just before SDL_Init). Frames are presented through SDL's
// software framebuffer, never through OpenGL, unless the user's environment already chooses
// (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION). Unless the user names a video driver
// (SDL_VIDEODRIVER), SDL is limited to the display servers this session names (DISPLAY,
// WAYLAND_DISPLAY), so that it never falls back to a headless driver. Returns false when the
// session names none; `reason` then says why.
bool Platform_PrepareVideo(std::string* reason);
// What to add to SDL's error text when SDL_Init failed after Platform_PrepareVideo ("" if nothing).
std::string Platform_VideoFailureDetail();
// Called after SDL_Init succeeded: the environment is left as the user had it.
void Platform_VideoStarted();

// Suspends the calling thread for the given milliseconds; 0 yields the processor once.
void Platform_Sleep(uint32_t milliseconds);

// Whether each lock of the keyboard is on (its indicator lit).
struct KeyLockToggles {
  bool capsLockOn;
  bool numLockOn;
  bool scrollLockOn;
};

// Lock toggles and held modifiers of the keyboard at this moment.
struct KeyLockState {
  KeyLockToggles toggles;
  bool scrollLockHeld;
  bool leftShiftHeld;
  bool rightShiftHeld;
  bool leftCtrlHeld;
  bool rightCtrlHeld;
  bool leftAltHeld;
  bool rightAltHeld;
};

// Both read the X server named by DISPLAY over one connection that stays open for the life of
// the process (either call may be made from any thread). With no display the documented
// fallback is all off and nothing held (a terminal cannot tell key-lock state), and the
// connection is not tried again.
// The toggles and the keys held now (start-up): two requests to the server.
KeyLockState Platform_KeyLockState();
// The toggles alone, cheap enough for every input pass: the server reports changes of its lock
// indicators as events, so a call only reads what has arrived on the connection (no request).
KeyLockToggles Platform_KeyLockToggles();

// A modal dialog with the exact caption, text and buttons; returns the button chosen.
// On an X display it is a real window; with no display the caption and text go to standard
// error and the answer is read from the terminal when one is attached, else it is No (or OK).
int32_t Platform_MessageBox(const char* caption, const char* text, int32_t buttons);

// Test seam: when set, Platform_MessageBox calls this instead of showing anything.
using MessageBoxHook = int32_t (*)(const char* caption, const char* text, int32_t buttons);
extern MessageBoxHook PlatformMessageBoxHook;

// Ends the process with the given code. From the main thread the functions registered at
// exit run; from any other thread the process ends at once (after flushing standard output),
// because running SDL's shutdown under a main thread that is still using SDL is not safe.
[[noreturn]] void Platform_ExitProcess(int32_t code);

// Test seam: when set, Platform_ExitProcess calls this instead of ending the process (the hook
// must not return; tests leave by ending the thread or by a death test).
using ExitHook = void (*)(int32_t code);
extern ExitHook PlatformExitHook;

// Exit code when the X server goes away under the running program, or refuses one of its
// requests that nothing was ready to see fail (the X library's own).
constexpr int32_t PLATFORM_DISPLAY_FAILED_EXIT_CODE = 1;

// Called first on the main thread: marks it as the main thread (for Platform_ExitProcess) and
// prepares the X library for use from several threads (the dialog runs on the program thread).
// Losing the X server, or a request it refuses where no caller set a handler of its own, then
// ends the process at once with PLATFORM_DISPLAY_FAILED_EXIT_CODE and one line on standard error,
// from whichever thread notices it.
void Platform_Init();

// Ends the calling thread; never returns.
[[noreturn]] void Platform_ExitThread();

// Sets the calling thread's x87 precision control to the 64-bit significand (extended).
void Platform_SetExtendedPrecision();

// The processor's cycle counter, cheap enough for every call of a hot path. It measures time
// only where Platform_CycleCounterSteady says so; 0 on processors without one.
inline uint64_t Platform_CycleCount() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_ia32_rdtsc();
#else
  return 0;
#endif
}

// True when the cycle counter runs at one constant rate on every core and in every power state
// (the processor's invariant-counter flag) and the kernel keeps its own clocks on it, which it
// does only while the cores' counters agree. Decided once; the same answer for the whole run.
bool Platform_CycleCounterSteady();

// Nanoseconds of the clock behind SDL's millisecond tick count (the raw monotonic clock, which
// runs at the cycle counter's rate when that is steady and stands still while the machine
// sleeps). NOTE: SDL counts the clock's seconds and nanoseconds apart, so besides the step at
// every millisecond its tick count takes one extra step at each whole second of this clock, and
// the steps beside that one come less than a millisecond apart.
int64_t Platform_TickClockNs();

// ---- The keymap and held keys, asked of the display server when a key needs them
// (keymap_linux.cpp). Either call may be made from any thread; with no display to ask, the
// first call's failure is kept and the connection is not tried again.

// Whether the key SDL reports as right Alt is AltGr: on X11 AltGr arrives as right Alt alone,
// and it is AltGr when the keymap gives that key ISO_Level3_Shift (in the layout group in use).
// The answer is kept until the server reports a change of the keymap or of the group.
bool Platform_RightAltIsAltGr();

// Answers of Platform_CtrlHeld.
constexpr int32_t PLATFORM_HELD_NO = 0;
constexpr int32_t PLATFORM_HELD_YES = 1;
constexpr int32_t PLATFORM_HELD_UNKNOWN = -1;  // no display server to ask
// Whether a Ctrl key is held at this moment, by the server's own modifier state (one request),
// so that a key the keymap gives Ctrl counts as well.
int32_t Platform_CtrlHeld();

// Test seams: when set, the call above answers with the hook instead of asking the server.
using RightAltIsAltGrHook = bool (*)();
extern RightAltIsAltGrHook PlatformRightAltIsAltGrHook;
using CtrlHeldHook = int32_t (*)();
extern CtrlHeldHook PlatformCtrlHeldHook;

// ---- Fonts (fonts_linux.cpp) ----

#include <cstdio>

// Opens the file for reading only when it is a regular file (a link to one counts). The open
// never waits: a named pipe would hold the caller until some writer came, so the file is opened
// without blocking and then checked, and a pipe, a folder or a device counts as no file at all.
// Null when there is none; the caller closes the stream.
std::FILE* Platform_OpenRegularFile(const char* path);

// A font file of the system's font service (fontconfig): the file and the face in it.
struct PlatformFont {
  std::string file;
  int32_t faceIndex = 0;
};

// A scalable font for the text (UTF-16 units, zero terminated; surrogate halves are not looked
// for), in the font service's order for it: the first that has every character of the text and
// of `wanted` too, else the first that has every character of the text, else the service's
// first. False when the service knows no scalable font. Called on one thread only.
bool Platform_FontCovering(const char16_t* text, const char16_t* wanted, PlatformFont* font);

// ---- The program window and the window manager (window_linux.cpp), through SDL's
// window-manager information.

// The window manager's handle of the program window; false (handle untouched) while SDL has no
// window or it is not an X11 one.
bool Platform_WindowHandle(uintptr_t* handle);
// Maps and raises the program window (its full-screen window when it has one) over every other
// window; nothing when there is no X11 window.
void Platform_RaiseWindow();

// ---- The input method's events from SDL 2 (input_events_linux.c). Declared in a header of
// their own that C can read as well: the implementation is C, to keep SDL 2's type names out
// of the C++ program.
#include "platform/input_events.h"

// ---- Desktop scale and presenting (desktop_linux.cpp) ----

// The whole scale the desktop asks windows to use, from the first of these that is set:
// GDK_SCALE, QT_SCALE_FACTOR (the toolkits' session variables), the X server's Xft.dpi resource
// (the desktop's own setting on X11: 96 dots per inch is scale 1). Halves round up; at least 1.
// 0 when none is set.
int32_t Platform_DesktopScaleSetting();
// Call just before SDL_Init. Unless the user set the compatibility layer's own scaling
// (SDL12COMPAT_WINDOW_SCALING or SDL12COMPAT_SCALE_METHOD), which then wins, makes every
// enlargement it does nearest-neighbour and returns true; false when the user's settings hold.
bool Platform_PrepareWindowScaling();
// After a true Platform_PrepareWindowScaling and SDL_Init, before the first video mode: every
// windowed video mode from now on shows each window pixel as scale × scale screen pixels. Call
// while only the main thread runs: it edits the environment.
void Platform_SetWindowScaling(int32_t scale);
// Whether a compositor accepts a connection on the socket WAYLAND_DISPLAY names (relative
// names in XDG_RUNTIME_DIR); asked before SDL is, so that nothing but the program's own line
// reaches standard error when none does.
bool Platform_WaylandDisplayAnswers();
// Chooses how SDL presents frames on the given driver list (the SDL_VIDEODRIVER form) unless the
// environment already chooses: SDL's software framebuffer on X11; on Wayland, where SDL has
// none, the GLES 2 renderer with its rasteriser on the calling thread and no shader cache.
void Platform_PreparePresenting(const std::string& drivers);
// Removes the names of the shared-memory files SDL made for its Wayland cursors in
// XDG_RUNTIME_DIR and would leave behind; the memory itself stays mapped and in use.
void Platform_ForgetSharedMemoryFiles();

// ---- The frame drawn straight into SDL 2's window surface (window_frame_linux.c). Declared in
// a header of their own that C can read as well, for the reason input_events.h gives.
#include "platform/window_frame.h"
