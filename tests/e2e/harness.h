// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end harness: a private Xvfb display per test, programs started on it, windows found by
// title, screenshots, keys and clicks through xdotool, closing as a window manager does, signals
// and exit codes. Every wait polls with a deadline; nothing depends on a fixed sleep.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Xlib's own declarations of these two, so that its macros (None, Bool, Status ...) stay out
// of the test files, where they collide with GoogleTest's names.
typedef struct _XDisplay Display;
typedef unsigned long Window;

// Generous deadlines: test machines may have two cores and be busy.
constexpr int32_t HARNESS_WINDOW_TIMEOUT_MS = 20000;
constexpr int32_t HARNESS_EXIT_TIMEOUT_MS = 20000;
constexpr int32_t HARNESS_POLL_MS = 10;
// The programs under test are built with the thread checker (as this harness then is), whose
// shadow memory makes their resident memory say nothing about the programs themselves.
#if defined(__SANITIZE_THREAD__)
constexpr bool HARNESS_THREAD_CHECKED = true;
#else
constexpr bool HARNESS_THREAD_CHECKED = false;
#endif

// A private X server and the harness's own connection to it.
struct XvfbServer {
  pid_t pid = -1;
  int32_t number = -1;
  std::string name;  // ":N"
  Display* display = nullptr;
};

// A started program.
struct ChildProcess {
  pid_t pid = -1;
  std::string stderrPath;
  bool reaped = false;
  int32_t exitCode = -1;
};

// Options of a start: the display to use ("" leaves DISPLAY unset; E2eTest::Start fills in its
// own unless noDisplay), extra environment entries "NAME=value" (a bare "NAME" unsets it), and a
// file to use as standard input ("" means /dev/null).
struct StartOptions {
  std::string display;
  bool noDisplay = false;
  std::vector<std::string> environment;
  std::string stdinPath;
};

// A window's pixels, 0xRRGGBB, row by row.
struct Screenshot {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct WindowGeometry {
  int32_t x = 0;  // on the root window
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Starts Xvfb on a free display number (-displayfd) with one screen of the given size
// (WIDTHxHEIGHTxDEPTH) and connects to it; false on failure.
constexpr const char* HARNESS_DEFAULT_SCREEN = "1024x768x24";
bool Xvfb_Start(XvfbServer* server, const std::string& logPath, const std::string& screen = HARNESS_DEFAULT_SCREEN);
void Xvfb_Stop(XvfbServer* server);

// Starts a program in the given working directory with standard error captured to a file.
bool Process_Start(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                   const StartOptions& options, const std::string& workDir);
// Waits for the exit and returns the exit code (128 + signal for a killed process). On timeout
// the process is killed, a test failure is recorded, and -1 is returned.
int32_t Process_WaitExit(ChildProcess* child, int32_t timeoutMs);
// Whether the process is still running (reaps it when it has ended).
bool Process_Running(ChildProcess* child);
void Process_Signal(const ChildProcess& child, int signalNumber);
// Kills and reaps a process that is still running (tear-down).
void Process_Kill(ChildProcess* child);
std::string Process_Stderr(const ChildProcess& child);
// A number field of /proc/<pid>/status ("VmRSS" in KiB, "Threads"); -1 when it cannot be read.
int64_t Process_StatusValue(pid_t pid, const std::string& field);
// The same field of one thread's status ("voluntary_ctxt_switches": how often it went to sleep
// by itself); -1 when it cannot be read.
int64_t Thread_StatusValue(pid_t pid, int64_t thread, const std::string& field);
// The thread of the process that has used the most processor time so far; 0 when none is read.
int64_t Process_BusiestThread(pid_t pid);

// Finds a viewable window whose WM_NAME or _NET_WM_NAME is exactly the title, searching the
// whole tree; 0 after the timeout.
Window Window_FindByTitle(Display* display, const std::string& title, int32_t timeoutMs);
// Every window title on the display, for failure messages.
std::vector<std::string> Window_AllTitles(Display* display);
// Where the pointer is on the root window, and the top-level window it is over (0 for none).
struct PointerPlace {
  int32_t x = 0;
  int32_t y = 0;
  Window topLevel = 0;
};
PointerPlace Window_PointerPlace(Display* display);
// The window that has the keyboard focus now.
Window Window_Focus(Display* display);
// Waits until the window has the keyboard focus; false after the timeout.
bool Window_WaitFocused(Display* display, Window window, int32_t timeoutMs);
bool Window_Exists(Display* display, Window window);
// Whether no viewable top-level window above this one (in the root's stacking order) overlaps
// it, so that a screenshot of it shows its own pixels.
bool Window_Unobscured(Display* display, Window window);
WindowGeometry Window_Geometry(Display* display, Window window);
// The names of the atoms in a window's ATOM-list property (e.g. "_NET_WM_STATE").
std::vector<std::string> Window_AtomNames(Display* display, Window window, const char* property);
Screenshot Window_Screenshot(Display* display, Window window);
// Sends WM_DELETE_WINDOW, as a window manager does for the title bar's close button.
void Window_Close(Display* display, Window window);
// Destroys a window from this connection (a cover of Window_Cover, or another client's window as
// a misbehaving client might), once the server has done it.
void Window_Destroy(Display* display, Window window);

// Runs xdotool with the given arguments on the display; returns its exit code.
int32_t Xdotool_Run(const XvfbServer& server, const std::vector<std::string>& args);

// Waits until the file exists.
bool File_WaitExists(const std::string& path, int32_t timeoutMs);
std::string File_Read(const std::string& path);

// Milliseconds on a monotonic clock.
int64_t Clock_Ms();
// The pause between two polls.
void Clock_SleepMs(int32_t ms);

// A test with its own Xvfb and its own temporary folder.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a program on this test's display, standard error into the temporary folder.
  void Start(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
             StartOptions options);
  std::string TempPath(const std::string& name) const { return tempDir + "/" + name; }

  XvfbServer server;
  // The size of the test's X screen; a fixture may set another in its constructor.
  std::string screen = HARNESS_DEFAULT_SCREEN;
  std::string tempDir;
  std::vector<ChildProcess*> children;
};

// Gives the server the keyboard layout named (for example "de"), compiled on this side and
// uploaded, so that the server writes no file; returns the exit code (0 when it took).
int32_t Keymap_SetLayout(const XvfbServer& server, const std::string& layout);

// ---- A private home (the input-method tests) ----
// Some libraries find the home folder in the user database (getpwuid), not in $HOME, and write
// there: the Japanese conversion engine keeps its learning history in it. A program started
// with Process_StartInPrivateHome, and everything it starts, runs in a mount namespace of its
// own in which a folder of the test is mounted over the user's home folder: nothing it writes
// there reaches the real home, and nothing the real home holds is read. Mounts need root.

// Whether a private home can be made for programs of a test whose folder is `testFolder`;
// when not, `why` says why.
bool PrivateHome_Available(const std::string& testFolder, std::string* why);
// Process_Start with the folder `home` mounted over the user's home folder.
bool Process_StartInPrivateHome(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                                const StartOptions& options, const std::string& workDir, const std::string& home);

// ---- X resources, a window manager and a Wayland compositor ----

// Replaces the X server's resources (the root window's RESOURCE_MANAGER, as xrdb -load does)
// with the given text; "" removes them. The text goes through a file in workDir. False when
// xrdb failed.
bool Xrdb_Load(const XvfbServer& server, const std::string& resources, const std::string& workDir);

// Starts openbox on the server, its home (and every folder it may write) under homeDir, its
// output into logPath; true once it has announced itself on the root window as the window
// manager.
bool WindowManager_Start(ChildProcess* child, const XvfbServer& server, const std::string& homeDir,
                         const std::string& logPath);

// Starts weston with its X11 backend, its output a width × height window on the server, its
// socket named socketName in runtimeDir (which must exist with mode 0700), its home under
// homeDir; true once the socket accepts a connection and the output window shows the desktop.
bool Weston_Start(ChildProcess* child, const XvfbServer& server, const std::string& runtimeDir,
                  const std::string& homeDir, const std::string& socketName, int32_t width, int32_t height,
                  const std::string& logPath);
// The X window that shows weston's output (0 when there is none).
Window Weston_OutputWindow(Display* display);

// The environment entries that point a home's folders (HOME and the XDG base folders) into
// homeDir, for programs that must write nowhere else.
std::vector<std::string> Home_Environment(const std::string& homeDir);

// ---- What a folder holds ----

// A new private folder, named from the prefix, under TMPDIR (or /tmp); "" when none can be made.
std::string Folder_MakeTemporary(const std::string& prefix);

// Every path under a folder, relative to it, in sorted order (none when it cannot be read).
std::vector<std::string> Folder_Tree(const std::string& folder);
// The paths one a line, each indented, for a failure message that names them ("" when none).
std::string Paths_Joined(const std::vector<std::string>& paths);

// A plain window of one colour at (x, y) on the root window, above every other and left alone
// by a window manager, shown once the server has it; Window_Destroy takes it away again.
// Screen_Screenshot is the whole screen, as a person sees it (a window's own picture may hold
// what another window covers).
Window Window_Cover(Display* display, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
Screenshot Screen_Screenshot(Display* display);
