// SPDX-License-Identifier: GPL-2.0-or-later
// Failure paths end to end: a thread or an allocation of the runtime's own refused (the fault
// test program), and the window closed while the program is held (a pause, a mode change, an
// error dialog). Every way ends with code 0, never with a crash or a hang.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr const char* UNTITLED = "Untitled";
constexpr const char* CRITICAL_CAPTION = "Critical Error";
constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
// The keyboard test program rewrites its report after each of its sleeps of 50 ms; a report
// unchanged while its program thread slept this many times is held.
constexpr int64_t HELD_SLEEPS = 20;
constexpr int32_t CLOSE_RETRY_MS = 2000;

std::vector<std::string> titles_of(Display* display) { return Window_AllTitles(display); }

// What a run of the fault test program came to.
struct Outcome {
  std::string box;  // the caption of the critical box it showed; "" when it ran on
  int32_t exitCode = -1;
};

// "allocations A threads T" from a normal exit; -1 when the line is missing.
int64_t reported(const ChildProcess& child, const std::string& what) {
  std::istringstream words(File_Read(child.stderrPath + ".out"));
  for (std::string word; words >> word;) {
    int64_t value = -1;
    if (word == what && words >> value) return value;
  }
  return -1;
}

class FailureE2eTest : public E2eTest {
 protected:
  // The program's window now, or 0 (SDL may replace its window while it starts).
  Window ProgramWindow() { return Window_FindByTitle(server.display, UNTITLED, 0); }

  // Waits until the program shows its SCREEN 9 page in its window.
  bool WaitForPage(ChildProcess* child) {
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    while (Clock_Ms() < deadline && Process_Running(child)) {
      const WindowGeometry geometry = Window_Geometry(server.display, ProgramWindow());
      if (geometry.width == PAGE_WIDTH && geometry.height == PAGE_HEIGHT) return true;
      Clock_SleepMs(HARNESS_POLL_MS * 5);
    }
    return false;
  }

  // Closes the program's window as a window manager does, again while the program still runs
  // (a window it replaced meanwhile never got the request); returns the exit code.
  int32_t CloseAndWait(ChildProcess* child) {
    const int64_t deadline = Clock_Ms() + HARNESS_EXIT_TIMEOUT_MS;
    while (Process_Running(child) && Clock_Ms() < deadline) {
      const Window window = ProgramWindow();
      if (window != 0) Window_Close(server.display, window);
      const int64_t retry = Clock_Ms() + CLOSE_RETRY_MS;
      while (Process_Running(child) && Clock_Ms() < retry) Clock_SleepMs(HARNESS_POLL_MS);
    }
    return Process_WaitExit(child, 0);
  }

  // Runs the fault test program with one call refused: when it shows a critical box the box is
  // answered with Enter; when it reaches the scatter instead it is closed.
  Outcome RunRefusing(const std::string& variable, int64_t call) {
    ChildProcess child;
    StartOptions options;
    options.environment = {variable + "=" + std::to_string(call)};
    Start(&child, FAULTTEST_EXE, {}, options);
    Outcome outcome;
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    Window box = 0;
    bool page = false;
    while (box == 0 && !page && Process_Running(&child) && Clock_Ms() < deadline) {
      for (const std::string& title : titles_of(server.display)) {
        if (title.rfind(CRITICAL_CAPTION, 0) == 0) outcome.box = title;
      }
      if (!outcome.box.empty()) {
        box = Window_FindByTitle(server.display, outcome.box, HARNESS_WINDOW_TIMEOUT_MS);
        break;
      }
      const WindowGeometry geometry = Window_Geometry(server.display, ProgramWindow());
      page = geometry.width == PAGE_WIDTH && geometry.height == PAGE_HEIGHT;
      if (!page) Clock_SleepMs(HARNESS_POLL_MS * 5);
    }
    if (box != 0) {
      EXPECT_TRUE(Process_Running(&child)) << "the box did not wait for its answer";
      EXPECT_TRUE(Window_WaitFocused(server.display, box, HARNESS_WINDOW_TIMEOUT_MS));
      PressAndRelease(box, "Return");
      outcome.exitCode = Process_WaitExit(&child, HARNESS_EXIT_TIMEOUT_MS);
    } else if (page) {
      outcome.exitCode = CloseAndWait(&child);
    } else {
      ADD_FAILURE() << "refusing " << variable << " call " << call
                    << ": neither a box nor the page; titles:" << ::testing::PrintToString(titles_of(server.display))
                    << "\n"
                    << Process_Stderr(child);
      outcome.exitCode = Process_Running(&child) ? CloseAndWait(&child) : Process_WaitExit(&child, 0);
    }
    EXPECT_EQ(Process_Stderr(child).find("Sanitizer"), std::string::npos) << Process_Stderr(child);
    // The server takes the windows of an ended program down in its own time; the next run must
    // not meet them.
    EXPECT_TRUE(WaitWindowsGone());
    return outcome;
  }

  // Presses a key on the window and lets it go. NOTE: the dialog closes on the key going down, so
  // a key-up sent to the window would find it gone and xdotool would stop before letting the key
  // go; the server would then keep it down and swallow the next press of it. The key-up goes to
  // whatever has the keyboard instead.
  void PressAndRelease(Window window, const std::string& key) {
    EXPECT_GE(Xdotool_Run(server, {"keydown", "--window", std::to_string(window), key}), 0);
    EXPECT_EQ(Xdotool_Run(server, {"keyup", key}), 0);
  }

  // Waits until no window of the program or of its boxes is left on the display.
  bool WaitWindowsGone() {
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    for (;;) {
      bool left = false;
      for (const std::string& title : titles_of(server.display)) {
        left = left || title == UNTITLED || title.rfind(CRITICAL_CAPTION, 0) == 0;
      }
      if (!left) return true;
      if (Clock_Ms() >= deadline) return false;
      Clock_SleepMs(HARNESS_POLL_MS);
    }
  }
};

// ---- Refused threads -----------------------------------------------------------------------

struct ThreadCase {
  const char* name;
  int64_t refused;  // the program thread is the first, the timer thread the second
};

constexpr ThreadCase THREAD_CASES[] = {{"ProgramThread", 1}, {"TimerThread", 2}};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class RefusedThreadE2eTest : public FailureE2eTest, public ::testing::WithParamInterface<ThreadCase> {};

// The line on standard error, then code 0 with the program's own exit work done (its report of
// what it made is written at exit): a timer thread refused after the program thread started
// leaves no thread running under the exit.
TEST_P(RefusedThreadE2eTest, EndsWithTheLineAndCodeZero) {
  ChildProcess child;
  StartOptions options;
  options.environment = {"SCATTER_FAIL_THREAD=" + std::to_string(GetParam().refused)};
  Start(&child, FAULTTEST_EXE, {}, options);
  EXPECT_EQ(Process_WaitExit(&child, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(child);
  EXPECT_EQ(Process_Stderr(child), "Unable to create thread: refused by the test\n");
  EXPECT_EQ(reported(child, "threads"), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Threads, RefusedThreadE2eTest, ::testing::ValuesIn(THREAD_CASES),
                         [](const ::testing::TestParamInfo<ThreadCase>& entry) {
                           return std::string(entry.param.name);
                         });

// ---- Refused allocations -------------------------------------------------------------------

// Every allocation the runtime makes up to the running scatter, refused in turn. The boxes come
// in the order of start-up and of their sites' numbers ("Critical Error #" the number less 500,
// 257 for the conventional memory):
//   static initialisation: the guard records' first chunk and free stack; without them the
//     program runs on (a guard record is made only when needed, and this program needs none)
//   the image table (502), the variable storage (504), the conventional memory (257)
//   the strings: free-record stack (508), text pool (512), string list (510), temporary list
//     (511), low-memory list (509), then the record of the shared space string (508)
//   the pages of the start-up SCREEN 0 and of the program's SCREEN 9 (505)
// and after the last of them the program runs on.
TEST_F(FailureE2eTest, EveryOwnAllocationRefusedEndsWithItsBoxAndCodeZero) {
  // How many allocations there are up to the running scatter.
  ChildProcess counting;
  Start(&counting, FAULTTEST_EXE, {}, {});
  ASSERT_TRUE(WaitForPage(&counting)) << Process_Stderr(counting);
  ASSERT_EQ(CloseAndWait(&counting), 0) << Process_Stderr(counting);
  const int64_t allocations = reported(counting, "allocations");
  ASSERT_GT(allocations, 0) << File_Read(counting.stderrPath + ".out");

  const std::vector<std::string> expected = {
      "",
      "Critical Error #2",
      "Critical Error #4",
      "Critical Error #1",
      "Critical Error #8",
      "Critical Error #12",
      "Critical Error #10",
      "Critical Error #11",
      "Critical Error #9",
      "Critical Error #8",
      "Critical Error #5",
      "",
  };
  std::vector<std::string> seen;
  for (int64_t call = 1; call <= allocations + 1; ++call) {
    SCOPED_TRACE("allocation " + std::to_string(call));
    const Outcome outcome = RunRefusing("SCATTER_FAIL_ALLOCATION", call);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.box;
    if (seen.empty() || seen.back() != outcome.box) seen.push_back(outcome.box);
  }
  EXPECT_EQ(seen, expected);
}

// ---- Closing while the program is held -----------------------------------------------------

// The number after "thread " in the keyboard test program's report: its program thread; 0 when
// missing.
int64_t program_thread(const std::string& report) {
  const size_t at = report.find("\nthread ");
  return at == std::string::npos ? 0 : std::atoll(report.c_str() + at + 8);
}

// Waits until the keyboard test program is held: its program thread goes on sleeping (a held
// thread polls the pause with short sleeps) while the report it rewrites after each of its few
// sleeps stays the same. Counted in the thread's own sleeps, so a slow machine cannot pass it.
bool wait_held(const std::string& report, pid_t pid) {
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (Clock_Ms() < deadline) {
    const std::string before = File_Read(report);
    const int64_t thread = program_thread(before);
    const int64_t first = Thread_StatusValue(pid, thread, "voluntary_ctxt_switches");
    if (thread == 0 || first < 0) return false;
    int64_t sleeps = first;
    while (sleeps >= 0 && sleeps < first + HELD_SLEEPS && Clock_Ms() < deadline) {
      Clock_SleepMs(HARNESS_POLL_MS);
      sleeps = Thread_StatusValue(pid, thread, "voluntary_ctxt_switches");
    }
    if (sleeps >= first + HELD_SLEEPS && File_Read(report) == before) return true;
  }
  return false;
}

TEST_F(FailureE2eTest, ClosingDuringAPauseEndsWithCodeZero) {
  const std::string report = TempPath("report");
  ChildProcess child;
  Start(&child, KEYBOARDTEST_EXE, {"report", report}, {});
  ASSERT_TRUE(File_WaitExists(report, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(child);
  // The keyboard's Pause goes to the window that has the focus.
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  bool focused = false;
  while (!focused && Clock_Ms() < deadline) {
    const Window window = ProgramWindow();
    focused = window != 0 && Window_Focus(server.display) == window;
    if (!focused) Clock_SleepMs(HARNESS_POLL_MS);
  }
  ASSERT_TRUE(focused) << "the program's window never had the keyboard";
  ASSERT_EQ(Xdotool_Run(server, {"keydown", "Pause", "sleep", "0.08", "keyup", "Pause"}), 0);
  ASSERT_TRUE(wait_held(report, child.pid)) << "the program was never held";
  EXPECT_EQ(CloseAndWait(&child), 0) << Process_Stderr(child);
}

// The program changes modes one after the other, each waiting for the renderer's grant; closing
// stops the renderer, so a change then under way must still end.
TEST_F(FailureE2eTest, ClosingDuringModeChangesEndsWithCodeZero) {
  constexpr int32_t RUNS = 6;
  for (int32_t run = 0; run < RUNS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess child;
    Start(&child, ERRORTEST_EXE, {"screens"}, {});
    // Two different window sizes seen: the changes are running.
    std::vector<int32_t> widths;
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    while (widths.size() < 2 && Clock_Ms() < deadline && Process_Running(&child)) {
      const int32_t width = Window_Geometry(server.display, ProgramWindow()).width;
      if (width > 0 && (widths.empty() || widths.back() != width)) widths.push_back(width);
      Clock_SleepMs(HARNESS_POLL_MS);
    }
    ASSERT_EQ(widths.size(), 2u) << Process_Stderr(child);
    Clock_SleepMs(run * 30);
    EXPECT_EQ(CloseAndWait(&child), 0) << Process_Stderr(child);
  }
}

struct DialogCloseCase {
  const char* name;
  const char* key;  // the answer given after the window was closed
};

constexpr DialogCloseCase DIALOG_CLOSE_CASES[] = {{"AnsweredYes", "y"}, {"AnsweredNo", "n"}};

void PrintTo(const DialogCloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingWithDialogE2eTest : public FailureE2eTest, public ::testing::WithParamInterface<DialogCloseCase> {};

// The program thread waits in the error dialog; closing the program's window meanwhile ends the
// process once the dialog is answered, whatever the answer.
TEST_P(ClosingWithDialogE2eTest, EndsWithCodeZeroOnceAnswered) {
  ChildProcess child;
  Start(&child, ERRORTEST_EXE, {"raise", "5", "46", TempPath("continued")}, {});
  const Window dialog = Window_FindByTitle(server.display, "Unhandled Error #5", HARNESS_WINDOW_TIMEOUT_MS);
  ASSERT_NE(dialog, 0u) << Process_Stderr(child);
  const Window window = Window_FindByTitle(server.display, UNTITLED, HARNESS_WINDOW_TIMEOUT_MS);
  ASSERT_NE(window, 0u);
  Window_Close(server.display, window);
  // Still there: the shutdown waits for the program thread, which waits for the answer.
  ASSERT_TRUE(Window_Exists(server.display, dialog));
  EXPECT_TRUE(Process_Running(&child));
  ASSERT_TRUE(Window_WaitFocused(server.display, dialog, HARNESS_WINDOW_TIMEOUT_MS));
  PressAndRelease(dialog, GetParam().key);
  EXPECT_EQ(Process_WaitExit(&child, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(child);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosingWithDialogE2eTest, ::testing::ValuesIn(DIALOG_CLOSE_CASES),
                         [](const ::testing::TestParamInfo<DialogCloseCase>& entry) {
                           return std::string(entry.param.name);
                         });

}  // namespace
