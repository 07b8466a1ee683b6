// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs programs against a private virtual X server and lets tests watch and steer them from
// outside. The fixture makes a temporary folder, starts Xvfb and connects to it, then forks
// children whose output goes to files in that folder; teardown undoes this in reverse. State lives
// in two records the caller passes in: the server (process, display name, connection) and the
// child (process, stderr path, exit code once reaped). The window functions ask the X server
// through that connection and treat a vanished window as an ordinary answer. Waiting is done by
// polling against a deadline on the monotonic clock.
extern char** environ;

namespace {

constexpr int32_t XVFB_START_TIMEOUT_MS = 20000;
constexpr int32_t XVFB_STOP_TIMEOUT_MS = 5000;
// Also the limit for the other short-lived tools run through run_tool and Keymap_SetLayout.
constexpr int32_t XDOTOOL_TIMEOUT_MS = 20000;
// The code shells use for a command that cannot be found. It reaches the test through
// Process_WaitExit, since the parent does not learn of a failed exec at the fork.
constexpr int32_t CHILD_EXEC_FAILED = 127;

// Windows come and go while the harness looks at them; a request on a vanished one must not
// end the test process, as Xlib's default handler would.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Folds both ways of ending into one number, as a shell does: an exit with code 3 gives 3, and
// death by SIGKILL (signal 9) gives 128 + 9 = 137. A program that itself exits with 137 looks the
// same.
int32_t decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for a child with a deadline; false when it is still running.
bool wait_child(pid_t pid, int32_t timeoutMs, int* status) {
  const int64_t deadline = Clock_Ms() + timeoutMs;
  for (;;) {
    // WNOHANG makes this return 0 at once while the child runs. The look comes before the deadline
    // check, so a timeout of 0 still notices a child that has already ended.
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    // An error such as "no such child" will not change by asking again, so it ends the wait. The
    // status then keeps whatever the caller stored in it.
    if (done < 0 && errno != EINTR) return true;
    if (Clock_Ms() >= deadline) return false;
    Clock_SleepMs(HARNESS_POLL_MS);
  }
}

// The child's side of a start: redirections, environment, then exec. Only async-signal-safe
// work happens here except the environment edits, which touch the child's copy alone.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const StartOptions& options, const std::string& workDir, const std::string& stderrPath) {
  // A process group of its own keeps signals meant for the test's group, such as Ctrl+C in the
  // terminal, from reaching the child directly.
  setpgid(0, 0);
  const char* input = options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str();
  const int in = open(input, O_RDWR);
  if (in >= 0) dup2(in, STDIN_FILENO);
  // Standard output goes beside the error file, so "stderr-0.txt" gets "stderr-0.txt.out". The
  // null device is the exception, because adding the suffix would name a new file in /dev.
  const std::string stdoutPath = stderrPath == "/dev/null" ? stderrPath : stderrPath + ".out";
  const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) dup2(err, STDERR_FILENO);
  // The output files are opened before this, so a relative path for them is still taken from the
  // test's own folder, not from workDir.
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(CHILD_EXEC_FAILED);
  // An empty display must remove the variable: otherwise the child would inherit the DISPLAY of
  // the person running the tests and open its windows there.
  if (options.display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", options.display.c_str(), 1);
  }
  // "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the first equals
  // sign, so "A=b=c" gives A the value "b=c". These edits come after DISPLAY and can therefore
  // override it.
  for (const std::string& entry : options.environment) {
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    } else {
      unsetenv(entry.c_str());
    }
  }
  // The pointers borrow from the strings, which stay alive until exec replaces the process. The
  // list must end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Searches PATH when the name has no slash and passes on the environment edited above. It
  // returns only on failure, so the exit below is reached only then.
  execvp(program.c_str(), argv.data());
  _exit(CHILD_EXEC_FAILED);
}

// Reads a text property, or "" when the window is gone or the property is missing, of another type
// or not made of bytes. The length is counted in 32-bit units, so 1024 means at most 4096 bytes
// and a longer text is cut.
std::string text_property(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 8) value.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return value;
}

// Walks the tree depth first and adds a pair for each title found. A window whose old-style and
// UTF-8 names differ appears twice, so a search can match either one; equal names are added once.
void collect_titles(Display* display, Window window, std::vector<std::pair<Window, std::string>>* found) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const std::string wmName = text_property(display, window, XA_WM_NAME, AnyPropertyType);
  const std::string utfName = text_property(display, window, netName, utf8);
  if (!wmName.empty()) found->push_back({window, wmName});
  if (!utfName.empty() && utfName != wmName) found->push_back({window, utfName});

  Window root = 0;
  Window parent = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  // The window may have vanished since its parent listed it. Its branch then ends here and the
  // rest of the walk goes on.
  if (XQueryTree(display, window, &root, &parent, &kids, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) collect_titles(display, kids[i], found);
  if (kids != nullptr) XFree(kids);
}

// IsViewable requires the ancestors to be mapped too, so a mapped window inside a hidden one does
// not count.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  return attributes.map_state == IsViewable;
}

// Scales one colour channel to 0..255 whatever its width in the pixel. With the 5-bit mask 0xF800
// the shift is 11 and max is 31, so a raw 31 becomes 255 and a raw 16 becomes 16 * 255 / 31 = 131.
int channel_value(unsigned long pixel, unsigned long mask) {
  // Without this, the loop below would look for a set bit that does not exist, and the division
  // would be by zero.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Where every thread of a stuck process stands, for the failure message (gdb, when there is one).
std::string thread_stacks(pid_t pid) {
  // The time limit keeps a debugger that hangs itself from blocking the test. The filter leaves
  // the thread headings and stack frames; with no gdb the output is empty and so is the result.
  const std::string command = "timeout 30 gdb -p " + std::to_string(pid) +
                              " -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)'";
  std::FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) return "";
  std::string stacks;
  char line[512];
  while (std::fgets(line, sizeof line, output) != nullptr) stacks += line;
  pclose(output);
  return stacks.empty() ? "" : "its threads:\n" + stacks;
}

}  // namespace

// Milliseconds from a clock that is not moved when the system time is set, so deadlines hold. Only
// differences mean anything. 12 s and 345678901 ns give 12345.
int64_t Clock_Ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The time is split because the nanosecond part must stay below one second: 1500 ms becomes 1 s
// and 500000000 ns.
void Clock_SleepMs(int32_t ms) {
  timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep writes the time left into the same variable, so
  // the next turn sleeps only the remainder.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Succeeds in two stages under one deadline: Xvfb reports its display number through a pipe, then
// a connection to that display is opened. If only the second stage fails, the process is left in
// the record for Xvfb_Stop to end.
bool Xvfb_Start(XvfbServer* server, const std::string& logPath, const std::string& screen) {
  int pipeEnds[2];
  // Close-on-exec keeps both ends from passing into an executed program by default; the child
  // below lifts it for the one end that Xvfb needs.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setpgid(0, 0);
    // The write end must survive exec: Xvfb writes its display number there once it listens.
    fcntl(pipeEnds[1], F_SETFD, 0);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    const std::string fd = std::to_string(pipeEnds[1]);
    // With -displayfd the server picks a free display number itself, so tests running side by side
    // do not collide. -noreset keeps its state when the last client disconnects, which happens
    // between one tool and the next.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(CHILD_EXEC_FAILED);
  }
  // The parent must give up its copy of the write end, or the read below would never see end of
  // file when Xvfb dies early.
  close(pipeEnds[1]);
  server->pid = pid;

  std::string number;
  const int64_t deadline = Clock_Ms() + XVFB_START_TIMEOUT_MS;
  bool complete = false;
  while (!complete && Clock_Ms() < deadline) {
    pollfd wait{pipeEnds[0], POLLIN, 0};
    // A short wait rather than an endless one, so that the loop comes back to check the deadline.
    // A timeout or an interrupted poll simply tries again.
    const int ready = poll(&wait, 1, HARNESS_POLL_MS * 10);
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t got = read(pipeEnds[0], &c, 1);
    // End of file before the newline means that the server ended without announcing a display.
    if (got <= 0) break;
    // The newline marks the number as whole: after "10" alone, another digit could still follow.
    // "104" and a newline make the display name ":104".
    if (c == '\n') {
      complete = true;
    } else {
      number += c;
    }
  }
  close(pipeEnds[0]);
  if (!complete || number.empty()) {
    Xvfb_Stop(server);
    return false;
  }
  server->number = std::atoi(number.c_str());
  server->name = ":" + number;
  // The handler applies to the whole process and stays installed. It is set before the first
  // connection so that it covers the harness's requests from the start.
  XSetErrorHandler(ignore_x_error);
  while (server->display == nullptr && Clock_Ms() < deadline) {
    server->display = XOpenDisplay(server->name.c_str());
    if (server->display == nullptr) Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  return server->display != nullptr;
}

// Can be called after a failed start or twice, since each part is skipped once its field is reset.
// The connection is closed first, because Xlib ends the whole process when it finds its server
// gone.
void Xvfb_Stop(XvfbServer* server) {
  if (server->display != nullptr) {
    XCloseDisplay(server->display);
    server->display = nullptr;
  }
  if (server->pid > 0) {
    kill(server->pid, SIGTERM);
    int status = 0;
    // A server that ignores SIGTERM for the allowed time is killed. The plain waitpid then reaps
    // it, so no zombie remains.
    if (!wait_child(server->pid, XVFB_STOP_TIMEOUT_MS, &status)) {
      kill(server->pid, SIGKILL);
      waitpid(server->pid, &status, 0);
    }
    server->pid = -1;
  }
}

// The caller sets stderrPath beforehand. True means only that the fork worked: a program that
// cannot be executed shows up later as exit code 127.
bool Process_Start(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                   const StartOptions& options, const std::string& workDir) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) exec_child(program, args, options, workDir, child->stderrPath);
  child->pid = pid;
  child->reaped = false;
  child->exitCode = -1;
  return true;
}

// Returns the exit code, and the same one again on later calls. A child still running at the
// deadline is a test failure: it is reported, killed and answered with -1.
int32_t Process_WaitExit(ChildProcess* child, int32_t timeoutMs) {
  if (child->reaped) return child->exitCode;
  int status = 0;
  if (!wait_child(child->pid, timeoutMs, &status)) {
    ADD_FAILURE() << "process " << child->pid << " still running after " << timeoutMs << " ms; killed\n"
                  << thread_stacks(child->pid);
    Process_Kill(child);
    return -1;
  }
  child->reaped = true;
  child->exitCode = decode_status(status);
  return child->exitCode;
}

// Looking also reaps: once waitpid has reported the end, the kernel forgets the child, so the exit
// code is kept here for a later Process_WaitExit.
bool Process_Running(ChildProcess* child) {
  if (child->reaped || child->pid <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(child->pid, &status, WNOHANG);
  if (done == 0) return true;
  child->reaped = true;
  child->exitCode = done == child->pid ? decode_status(status) : -1;
  return false;
}

void Process_Signal(const ChildProcess& child, int signalNumber) {
  // After reaping, the kernel may give the process number to an unrelated process, so no signal is
  // sent then. A child that has ended but is not yet reaped still holds its number.
  if (child.pid > 0 && !child.reaped) kill(child.pid, signalNumber);
}

void Process_Kill(ChildProcess* child) {
  if (child->pid <= 0 || child->reaped) return;
  kill(child->pid, SIGKILL);
  int status = 0;
  // Waits without a limit, which is enough after SIGKILL because a process cannot catch or ignore
  // it.
  waitpid(child->pid, &status, 0);
  child->reaped = true;
  child->exitCode = decode_status(status);
}

// Reads the file as it stands now, so a running program may have written only part of its output.
std::string Process_Stderr(const ChildProcess& child) { return File_Read(child.stderrPath); }

namespace {

// Returns the decimal number of a "Name:  value" line, or -1 when the file or the field is
// missing. The colon belongs to the search, so "Vm" does not match "VmRSS:". From "VmRSS:  1234
// kB" the result is 1234, as parsing skips the blanks and stops at the unit.
int64_t status_value(const std::string& path, const std::string& field) {
  std::ifstream status(path);
  const std::string prefix = field + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
  }
  return -1;
}

}  // namespace

int64_t Process_StatusValue(pid_t pid, const std::string& field) {
  return status_value("/proc/" + std::to_string(pid) + "/status", field);
}

int64_t Thread_StatusValue(pid_t pid, int64_t thread, const std::string& field) {
  return status_value("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status", field);
}

// Compares the processor time used since each thread began, not its present load. The result is 0
// when no thread can be read.
int64_t Process_BusiestThread(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  int64_t busiest = 0;
  int64_t most = -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    const std::string stat = File_Read(entry.path().string() + "/stat");
    // The name in parentheses may hold spaces; the fields after it are plain numbers, user
    // time and system time the 12th and 13th of them.
    const size_t close = stat.rfind(')');
    // A thread that ended after the folder was listed leaves an empty text, with no parenthesis in
    // it.
    if (close == std::string::npos) continue;
    // Skips the parenthesis and the space after it. In "12 (my prog) S 1 ..." the first field read
    // is then "S".
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    int64_t time = 0;
    for (int32_t i = 1; i <= 13 && fields >> field; ++i) {
      if (i >= 12) time += std::atoll(field.c_str());
    }
    // The strict comparison keeps the first of equals, and starting from -1 lets a thread that has
    // used no time yet be chosen.
    if (time > most) {
      most = time;
      busiest = std::atoll(entry.path().filename().c_str());
    }
  }
  return busiest;
}

// Needs the exact title and a visible window. The tree is walked anew on each turn, as windows may
// be created, replaced or renamed meanwhile. A timeout of 0 looks once, and 0 is returned when
// nothing matches.
Window Window_FindByTitle(Display* display, const std::string& title, int32_t timeoutMs) {
  const int64_t deadline = Clock_Ms() + timeoutMs;
  for (;;) {
    std::vector<std::pair<Window, std::string>> found;
    collect_titles(display, DefaultRootWindow(display), &found);
    for (const auto& [window, name] : found) {
      if (name == title && viewable(display, window)) return window;
    }
    if (Clock_Ms() >= deadline) return 0;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
}

std::vector<std::string> Window_AllTitles(Display* display) {
  std::vector<std::pair<Window, std::string>> found;
  collect_titles(display, DefaultRootWindow(display), &found);
  std::vector<std::string> titles;
  for (const auto& entry : found) titles.push_back(entry.second);
  return titles;
}

PointerPlace Window_PointerPlace(Display* display) {
  PointerPlace place;
  Window root = 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int mask = 0;
  // Asked of the root, the child is the root's direct child under the pointer: the frame when a
  // window manager has wrapped the window, or 0 over the bare background.
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask)) {
    place.x = x;
    place.y = y;
    place.topLevel = child;
  }
  return place;
}

// X may also answer with 0 for no focus or 1 for focus that follows the pointer, so the result is
// not always a real window.
Window Window_Focus(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

// The focus must be on this very window; a child of it does not count. Running out of time is
// recorded as a test failure here, besides the false result.
bool Window_WaitFocused(Display* display, Window window, int32_t timeoutMs) {
  const int64_t deadline = Clock_Ms() + timeoutMs;
  for (;;) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == window) return true;
    if (Clock_Ms() >= deadline) {
      ADD_FAILURE() << "focus is on " << focus << ", not on " << window;
      return false;
    }
    Clock_SleepMs(HARNESS_POLL_MS);
  }
}

bool Window_Exists(Display* display, Window window) {
  XWindowAttributes attributes{};
  // Makes the server handle the requests already sent on this connection, so that the answer
  // reflects them.
  XSync(display, False);
  return XGetWindowAttributes(display, window, &attributes) != 0;
}

// Finds the window's top-level ancestor in the root's stacking order, then tests the visible
// windows above it for overlap. False also covers a window that has gone.
bool Window_Unobscured(Display* display, Window window) {
  const WindowGeometry mine = Window_Geometry(display, window);
  if (mine.width == 0) return false;
  Window root = 0;
  Window parent = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &count) == 0) return false;
  // Children come bottom first; everything after the window's own top-level is above it.
  bool above = false;
  bool covered = false;
  for (unsigned int i = 0; i < count && !covered; ++i) {
    if (!above) {
      Window top = window;
      // Climbs until the parent is the root, since a window manager may have put the window inside
      // a frame and only the frame is in the root's list.
      for (;;) {
        Window topRoot = 0;
        Window topParent = 0;
        Window* topKids = nullptr;
        unsigned int topCount = 0;
        if (XQueryTree(display, top, &topRoot, &topParent, &topKids, &topCount) == 0) break;
        if (topKids != nullptr) XFree(topKids);
        if (topParent == topRoot || topParent == 0) break;
        top = topParent;
      }
      // The match itself is skipped as well, so the window's own top-level is not counted as
      // covering it.
      above = kids[i] == top;
      continue;
    }
    if (!viewable(display, kids[i])) continue;
    const WindowGeometry other = Window_Geometry(display, kids[i]);
    // Two rectangles overlap when each starts before the other ends, on both axes. Shared edges do
    // not count: with mine at x 100 and 200 wide, another starting at 300 fails 300 < 300.
    covered = other.x < mine.x + mine.width && mine.x < other.x + other.width && other.y < mine.y + mine.height &&
              mine.y < other.y + other.height;
  }
  if (kids != nullptr) XFree(kids);
  // If the top-level was never met, perhaps because it was destroyed during the look, nothing was
  // compared and the answer must be no.
  return above && !covered;
}

WindowGeometry Window_Geometry(Display* display, Window window) {
  WindowGeometry geometry;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return geometry;
  Window child = 0;
  int x = 0;
  int y = 0;
  // The position in the attributes is relative to the parent, which may be a window manager's
  // frame. Translating the window's own corner gives screen coordinates in either case.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  geometry.x = x;
  geometry.y = y;
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

std::vector<std::string> Window_AtomNames(Display* display, Window window, const char* property) {
  std::vector<std::string> names;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 atoms. A missing property is not an error: it comes back with a count of 0
  // and gives an empty list.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &actualType,
                         &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return names;
  }
  if (format == 32) {
    // Xlib hands out 32-bit items as an array of longs, 8 bytes each on a 64-bit system, so the
    // data must be read as Atom and not as uint32_t.
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      if (name != nullptr) {
        names.emplace_back(name);
        XFree(name);
      }
    }
  }
  XFree(data);
  return names;
}

// Copies the pixels the server shows at the window's place, so a window lying over it appears in
// the picture. The result is empty when the window is gone or the image is refused, as for one
// that is not visible.
Screenshot Window_Screenshot(Display* display, Window window) {
  Screenshot shot;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return shot;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
  for (int32_t y = 0; y < shot.height; ++y) {
    for (int32_t x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const uint32_t r = static_cast<uint32_t>(channel_value(pixel, image->red_mask));
      const uint32_t g = static_cast<uint32_t>(channel_value(pixel, image->green_mask));
      const uint32_t b = static_cast<uint32_t>(channel_value(pixel, image->blue_mask));
      // Rows follow one another from the top, and each pixel is 0xRRGGBB whatever the server's own
      // format.
      shot.pixels[static_cast<size_t>(y) * shot.width + x] = (r << 16) | (g << 8) | b;
    }
  }
  XDestroyImage(image);
  return shot;
}

// Asks politely, as a title bar's close button does: the program receives a message and decides
// what to do, unlike with Window_Destroy.
void Window_Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  // No reply is awaited here, so without the flush the message could stay in Xlib's buffer.
  XFlush(display);
}

// Removes the window without asking the program that owns it, and returns once the server has
// handled the request.
void Window_Destroy(Display* display, Window window) {
  XDestroyWindow(display, window);
  XSync(display, False);
}

// Returns the tool's exit code, or -1 when it could not be forked or ran past its time limit; the
// latter is also a test failure.
int32_t Xdotool_Run(const XvfbServer& server, const std::vector<std::string>& args) {
  ChildProcess tool;
  tool.stderrPath = "/dev/null";
  StartOptions options;
  options.display = server.name;
  if (!Process_Start(&tool, "xdotool", args, options, "")) return -1;
  return Process_WaitExit(&tool, XDOTOOL_TIMEOUT_MS);
}

bool File_WaitExists(const std::string& path, int32_t timeoutMs) {
  const int64_t deadline = Clock_Ms() + timeoutMs;
  for (;;) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return true;
    if (Clock_Ms() >= deadline) return false;
    Clock_SleepMs(HARNESS_POLL_MS);
  }
}

// A file that is missing or cannot be opened reads as "", the same as an empty one.
std::string File_Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Folder_MakeTemporary(const std::string& prefix) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp") + "/" +
                        prefix + "-XXXXXX";
  // mkdtemp replaces the X's inside the string itself, so the pattern holds the real name
  // afterwards. An empty TMPDIR is treated like an unset one.
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void E2eTest::SetUp() {
  // The folder comes first because the server's log is written into it. When a check here fails,
  // the test body is skipped but TearDown still runs.
  tempDir = Folder_MakeTemporary("scatter-e2e");
  ASSERT_FALSE(tempDir.empty()) << "cannot make a temporary folder";
  ASSERT_TRUE(Xvfb_Start(&server, TempPath("xvfb.log"), screen))
      << "Xvfb did not start: " << File_Read(TempPath("xvfb.log"));
}

void E2eTest::TearDown() {
  // The children go before their display, and the folder goes last, once the processes started
  // through the fixture no longer write into it.
  for (ChildProcess* child : children) Process_Kill(child);
  children.clear();
  Xvfb_Stop(&server);
  if (!tempDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
  }
}

void E2eTest::Start(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                    StartOptions options) {
  // Programs get the fixture's server unless the test names another. noDisplay wins over both: the
  // name is cleared, and exec_child then removes DISPLAY.
  if (!options.noDisplay && options.display.empty()) options.display = server.name;
  if (options.noDisplay) options.display.clear();
  // Numbered by the children started so far, so a test's second program writes to "stderr-1.txt"
  // and leaves the first one's file alone.
  child->stderrPath = TempPath("stderr-" + std::to_string(children.size()) + ".txt");
  ASSERT_TRUE(Process_Start(child, program, args, options, tempDir)) << "cannot start " << program;
  children.push_back(child);
}

int32_t Keymap_SetLayout(const XvfbServer& server, const std::string& layout) {
  ChildProcess tool;
  tool.stderrPath = "/dev/null";
  StartOptions options;
  options.display = server.name;
  // After the script, "sh" fills $0, the server name $1 and the layout $2, so the values are not
  // pasted into the script's text. setxkbmap only prints the keymap; xkbcomp compiles it and loads
  // it into the server, and its exit code is the one returned.
  const std::vector<std::string> args = {
      "-c", "setxkbmap -display \"$1\" -layout \"$2\" -print | xkbcomp -w 0 - \"$1\"", "sh", server.name, layout};
  if (!Process_Start(&tool, "sh", args, options, "")) return -1;
  return Process_WaitExit(&tool, XDOTOOL_TIMEOUT_MS);
}

// ---- A private home ----

namespace {

// Differs from the 127 of a failed exec, so a test can tell a refused mount from a program that
// did not start.
constexpr int32_t PRIVATE_HOME_FAILED = 125;

// Taken from the user database and not from HOME, so a changed environment does not redirect it.
// Empty when the user has no entry.
std::string user_home() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// In the child: a mount namespace of its own whose mounts propagate nowhere, then the folder
// over the home. A bind mount replaces the whole home, so nothing has to be created in the real
// one (a mount point inside it, such as its history folder, would have to exist first).
bool enter_private_home(const char* home, const char* userHome) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  // A new namespace starts as a copy that may still share mount events with the old one. This must
  // come before the bind mount, which could otherwise appear outside too.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(home, userHome, nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

bool PrivateHome_Available(const std::string& testFolder, std::string* why) {
  if (geteuid() != 0) {
    *why =
        "not root: the private home needs a mount namespace, and without one the input method's engines "
        "would write into the real home";
    return false;
  }
  const std::string home = user_home();
  struct stat info {};
  // The test folder must lie outside the home, or the mount would hide it. The added slashes
  // compare whole names: with home /home/a, the folder /home/ab/t is accepted and /home/a/t is
  // not.
  if (home.empty() || home == "/" || stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      (testFolder + "/").rfind(home + "/", 0) == 0) {
    *why = "the user's home \"" + home + "\" is not a folder a private one can be mounted over";
    return false;
  }
  const std::string probe = testFolder + "/private-home-probe";
  std::filesystem::create_directories(probe);
  const pid_t pid = fork();
  // Tries the real steps in a throwaway child, whose namespace and mount vanish with it. _exit
  // skips the exit handlers and buffered output copied from the test process.
  if (pid == 0) _exit(enter_private_home(probe.c_str(), home.c_str()) ? 0 : 1);
  int status = 0;
  const bool made = pid > 0 && waitpid(pid, &status, 0) == pid && decode_status(status) == 0;
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  if (!made) *why = "no private mount namespace here (mounting over " + home + " failed)";
  return made;
}

// Works like Process_Start, but the mount comes before exec_child, so the working folder and the
// program are looked up with the private home in place. A failed mount appears as exit code 125,
// not as a false result.
bool Process_StartInPrivateHome(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                                const StartOptions& options, const std::string& workDir, const std::string& home) {
  const std::string userHome = user_home();
  if (userHome.empty()) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!enter_private_home(home.c_str(), userHome.c_str())) _exit(PRIVATE_HOME_FAILED);
    exec_child(program, args, options, workDir, child->stderrPath);
  }
  child->pid = pid;
  child->reaped = false;
  child->exitCode = -1;
  return true;
}

// ---- X resources, a window manager and a Wayland compositor ----

namespace {

constexpr int32_t HELPER_START_TIMEOUT_MS = 30000;
constexpr const char* WESTON_OUTPUT_TITLE_START = "Weston Compositor";

// True only for exit code 0. The tool's messages are discarded, so a failure shows just as false.
bool run_tool(const XvfbServer& server, const std::string& program, const std::vector<std::string>& args) {
  ChildProcess tool;
  tool.stderrPath = "/dev/null";
  StartOptions options;
  options.display = server.name;
  if (!Process_Start(&tool, program, args, options, "")) return false;
  return Process_WaitExit(&tool, XDOTOOL_TIMEOUT_MS) == 0;
}

bool root_has_property(Display* display, const char* name) {
  // Asks for the atom without creating it. If the server has never heard the name, no window can
  // have such a property.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Only existence matters, so a single unit is requested and any type accepted; an absent
  // property is reported with the type None.
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False, AnyPropertyType,
                                        &actualType, &format, &count, &after, &data) == Success &&
                     actualType != None;
  if (data != nullptr) XFree(data);
  return found;
}

bool socket_accepts(const std::string& path) {
  sockaddr_un address{};
  // The path and its closing zero must fit the fixed array, so a path exactly as long as the array
  // is already too long.
  if (path.size() >= sizeof(address.sun_path)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The socket file may exist before or after anyone listens on it; only a connection shows that
  // the server is there.
  const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return accepted;
}

// weston's output stays black until its shell has drawn the desktop.
bool desktop_drawn(const Screenshot& shot) {
  if (shot.pixels.empty()) return false;
  size_t black = 0;
  for (uint32_t pixel : shot.pixels) black += pixel == 0 ? 1 : 0;
  // Half the picture decides: at 1024 by 768, that is 786432 pixels, fewer than 393216 may be
  // black.
  return black < shot.pixels.size() / 2;
}

}  // namespace

// Replaces the server's resources with the given text, or removes them when it is empty. With
// -nocpp the text is loaded as written, without a preprocessor run.
bool Xrdb_Load(const XvfbServer& server, const std::string& resources, const std::string& workDir) {
  if (resources.empty()) return run_tool(server, "xrdb", {"-remove"});
  const std::string path = workDir + "/resources.txt";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // xrdb reads it.
  std::ofstream(path) << resources;
  return run_tool(server, "xrdb", {"-nocpp", "-load", path});
}

// The XDG folders are named as well because values inherited from the tester's environment would
// take precedence over HOME and lead elsewhere.
std::vector<std::string> Home_Environment(const std::string& homeDir) {
  return {"HOME=" + homeDir, "XDG_CACHE_HOME=" + homeDir + "/.cache", "XDG_CONFIG_HOME=" + homeDir + "/.config",
          "XDG_DATA_HOME=" + homeDir + "/.local/share", "XDG_STATE_HOME=" + homeDir + "/.local/state"};
}

bool WindowManager_Start(ChildProcess* child, const XvfbServer& server, const std::string& homeDir,
                         const std::string& logPath) {
  // The folder is also the working folder, and exec_child gives up when it cannot enter it.
  std::filesystem::create_directories(homeDir);
  StartOptions options;
  options.display = server.name;
  options.environment = Home_Environment(homeDir);
  child->stderrPath = logPath;
  if (!Process_Start(child, "openbox", {}, options, homeDir)) return false;
  const int64_t deadline = Clock_Ms() + HELPER_START_TIMEOUT_MS;
  while (Clock_Ms() < deadline) {
    // A window manager following the EWMH standard sets this property on the root once it has
    // taken charge. Waiting for it keeps later windows from appearing unmanaged.
    if (root_has_property(server.display, "_NET_SUPPORTING_WM_CHECK")) return true;
    if (!Process_Running(child)) return false;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  return false;
}

Window Weston_OutputWindow(Display* display) {
  for (const std::string& title : Window_AllTitles(display)) {
    // The title only begins with a known text, so the full one found is used for the exact search.
    // That search also requires the window to be visible, and gives 0 otherwise.
    if (title.rfind(WESTON_OUTPUT_TITLE_START, 0) == 0) return Window_FindByTitle(display, title, 0);
  }
  return 0;
}

bool Weston_Start(ChildProcess* child, const XvfbServer& server, const std::string& runtimeDir,
                  const std::string& homeDir, const std::string& socketName, int32_t width, int32_t height,
                  const std::string& logPath) {
  std::filesystem::create_directories(homeDir);
  StartOptions options;
  options.display = server.name;
  options.environment = Home_Environment(homeDir);
  options.environment.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  // Without an equals sign this removes the variable, so the compositor does not inherit the name
  // of an outer Wayland session.
  options.environment.push_back("WAYLAND_DISPLAY");
  child->stderrPath = logPath;
  // Draws in software through pixman, and an idle time of 0 keeps the output from fading when
  // there is no input. The compositor's own log gets a separate file beside its error output.
  const std::vector<std::string> args = {
      "--backend=x11-backend.so",           "--socket=" + socketName, "--width=" + std::to_string(width),
      "--height=" + std::to_string(height), "--use-pixman",           "--idle-time=0",
      "--log=" + logPath + ".weston"};
  if (!Process_Start(child, "weston", args, options, homeDir)) return false;
  const std::string socketPath = runtimeDir + "/" + socketName;
  const int64_t deadline = Clock_Ms() + HELPER_START_TIMEOUT_MS;
  while (Clock_Ms() < deadline) {
    const Window output = Weston_OutputWindow(server.display);
    // Ready needs all three: a visible output window, a socket that takes clients and a drawn
    // desktop. The screenshot is the costliest check, so it comes last and is skipped while an
    // earlier one fails.
    if (output != 0 && socket_accepts(socketPath) && desktop_drawn(Window_Screenshot(server.display, output)))
      return true;
    if (!Process_Running(child)) return false;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  return false;
}

// Lists files and folders at every depth, relative to the folder. A missing folder gives an empty
// list, and an error on the way ends the walk with what was found so far.
std::vector<std::string> Folder_Tree(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    paths.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  // The system lists entries in no fixed order; sorting lets two listings be compared directly.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Paths_Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += "\n  " + path;
  return text;
}

Window Window_Cover(Display* display, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  XSetWindowAttributes attributes{};
  // A window manager leaves such a window alone, so it stays at the given place and size without a
  // frame.
  attributes.override_redirect = True;
  attributes.background_pixel = colour;
  const Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  // On return the server has mapped the cover on top. It stays until Window_Destroy or until the
  // connection closes.
  XSync(display, False);
  return cover;
}

// The root's image includes the visible windows on it, so this is the whole screen as a person
// would see it.
Screenshot Screen_Screenshot(Display* display) { return Window_Screenshot(display, DefaultRootWindow(display)); }
