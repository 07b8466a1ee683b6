// SPDX-License-Identifier: GPL-2.0-or-later
// How the real program starts, as a user meets it: what it leaves on disk, what it costs, and
// what it says when there is no display to open its window on.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t NO_DISPLAY_EXIT_CODE = 100;
constexpr int32_t SETTLE_MS = 5000;
constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
// Beyond what a plain SDL program started the same way costs (the library stack's share, which
// differs from machine to machine): the program and timer threads, and the runtime's own memory
// (the PC's first megabyte, the video stores, the pages and string pools, a few MiB in all).
constexpr int64_t OWN_THREADS = 2;
constexpr int64_t MAX_OWN_RESIDENT_KIB = 8 * 1024;

// Waits until the program's window shows the scatter's light grey: it is running.
bool shows_dots(Display* display) {
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (Clock_Ms() < deadline) {
    const Screenshot shot = Window_Screenshot(display, Window_FindByTitle(display, "Untitled", 0));
    if (std::find(shot.pixels.begin(), shot.pixels.end(), LIGHT_GREY) != shot.pixels.end()) return true;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  return false;
}

class StartupE2eTest : public E2eTest {};

// The program runs from a folder of its own (its working folder), with a fresh home and cache as
// a new user has, and no session runtime folder, so that every library would fall back to the
// home. After five seconds nothing has appeared in the home, the cache or the program's folder,
// and the process is lean: beside a plain SDL program started the same way it has only its own
// two threads more and a few MiB of its own memory.
TEST_F(StartupE2eTest, WritesNoFileAndStaysLean) {
  // ":" and "\\" are ordinary characters of a folder name; the program works in its own folder.
  const std::string app = TempPath("app:one\\two");
  const std::string home = TempPath("home");
  const std::string cache = TempPath("cache");
  for (const std::string& folder : {app, home, cache}) std::filesystem::create_directories(folder);
  std::filesystem::copy_file(SCATTER_EXE, app + "/scatter");

  StartOptions options;
  options.environment = {"HOME=" + home, "XDG_CACHE_HOME=" + cache, "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                         "XDG_DATA_HOME"};
  const std::string baselineHome = TempPath("baseline-home");
  std::filesystem::create_directories(baselineHome);
  StartOptions baselineOptions = options;
  baselineOptions.environment[0] = "HOME=" + baselineHome;
  ChildProcess baseline;
  Start(&baseline, BASELINE_EXE, {}, baselineOptions);
  // Both windows open at the same place: the program's is shown second, so that it lies on top and
  // its screenshots show its own pixels.
  ASSERT_NE(Window_FindByTitle(server.display, "Baseline", HARNESS_WINDOW_TIMEOUT_MS), 0u) << Process_Stderr(baseline);
  ChildProcess scatter;
  Start(&scatter, app + "/scatter", {}, options);
  ASSERT_NE(Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS), 0u) << Process_Stderr(scatter);
  // The five seconds count from when the scatter shows its first dots, however slow the machine.
  ASSERT_TRUE(shows_dots(server.display)) << Process_Stderr(scatter);
  const int64_t started = Clock_Ms();
  while (Clock_Ms() - started < SETTLE_MS) Clock_SleepMs(100);

  const int64_t threads = Process_StatusValue(scatter.pid, "Threads");
  const int64_t resident = Process_StatusValue(scatter.pid, "VmRSS");
  const int64_t baselineThreads = Process_StatusValue(baseline.pid, "Threads");
  const int64_t baselineResident = Process_StatusValue(baseline.pid, "VmRSS");
  std::printf("after 5 s: %lld threads, %lld KiB resident; a plain SDL program: %lld threads, %lld KiB\n",
              static_cast<long long>(threads), static_cast<long long>(resident),
              static_cast<long long>(baselineThreads), static_cast<long long>(baselineResident));
  ASSERT_GT(threads, 0);
  ASSERT_GT(baselineThreads, 0);
  EXPECT_LE(threads - baselineThreads, OWN_THREADS);
  ASSERT_GT(resident, 0);
  ASSERT_GT(baselineResident, 0);
  if (!HARNESS_THREAD_CHECKED) {
    EXPECT_LE(resident - baselineResident, MAX_OWN_RESIDENT_KIB);
  }
  Process_Signal(baseline, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&baseline, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(baseline);
  EXPECT_EQ(Paths_Joined(Folder_Tree(baselineHome)), "");
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(scatter.pid) + "/cwd", error).string(), app);
  EXPECT_EQ(Paths_Joined(Folder_Tree(home)), "");
  EXPECT_EQ(Paths_Joined(Folder_Tree(cache)), "");
  EXPECT_EQ(Paths_Joined(Folder_Tree(app)), Paths_Joined({"scatter"}));

  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
  EXPECT_EQ(Process_Stderr(scatter), "");
}

struct NoDisplayCase {
  const char* name;
  bool unset;             // DISPLAY not set at all
  const char* display;    // otherwise: a display with no server behind it
  const char* mentioned;  // what the line must name
};

// With no display the program does not fall back to a window nobody sees: it says so in one line
// and ends with the start-up failure code, without waiting for anything (the time it took is
// printed; the deadline is the generous one of every exit).
TEST_F(StartupE2eTest, NoDisplayIsAnErrorOfOneLine) {
  const NoDisplayCase cases[] = {
      {"no DISPLAY", true, "", "DISPLAY"},
      {"a display with no server", false, ":65001", ":65001"},
  };
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOptions options;
    options.noDisplay = c.unset;
    if (!c.unset) options.display = c.display;
    options.environment = {"WAYLAND_DISPLAY="};
    ChildProcess scatter;
    const int64_t started = Clock_Ms();
    Start(&scatter, SCATTER_EXE, {}, options);
    const int32_t code = Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS);
    const int64_t elapsed = Clock_Ms() - started;
    EXPECT_EQ(code, NO_DISPLAY_EXIT_CODE);
    std::printf("%s: exit %d after %lld ms\n", c.name, code, static_cast<long long>(elapsed));
    const std::string text = Process_Stderr(scatter);
    EXPECT_EQ(text.rfind("Unable to init SDL: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.mentioned), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

// The X server going away under the running program (the session ends) ends it at once with the
// X library's exit code and one line, whichever thread notices first; it used to crash in the
// exit-time shutdowns that ran under threads still inside SDL.
TEST_F(StartupE2eTest, LosingTheDisplayEndsTheProgramWithoutACrash) {
  ChildProcess scatter;
  Start(&scatter, SCATTER_EXE, {}, {});
  ASSERT_NE(Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS), 0u) << Process_Stderr(scatter);
  const std::string name = server.name;
  Xvfb_Stop(&server);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 1) << Process_Stderr(scatter);
  EXPECT_EQ(Process_Stderr(scatter), "Lost the connection to the X server " + name + "\n");
}

// Another client destroying the program's window makes the X server refuse the program's next
// request on it. That ends the program with the X library's exit code and one line; the X
// library's own handler exited under threads still inside SDL, and the exit-time shutdowns then
// crashed in about half the runs, so the test destroys three windows in turn.
TEST_F(StartupE2eTest, AWindowDestroyedByAnotherClientEndsTheProgramWithoutACrash) {
  constexpr int32_t RUNS = 3;
  for (int32_t run = 1; run <= RUNS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess scatter;
    Start(&scatter, SCATTER_EXE, {}, {});
    const Window window = Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS);
    ASSERT_NE(window, 0u) << Process_Stderr(scatter);
    Window_Destroy(server.display, window);
    EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 1) << Process_Stderr(scatter);
    const std::string text = Process_Stderr(scatter);
    EXPECT_EQ(text.rfind("X Error of failed request: ", 0), 0u) << text;
    EXPECT_NE(text.find(" on the X server " + server.name + "\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
