// SPDX-License-Identifier: GPL-2.0-or-later
// The real program on a Wayland compositor with no X server named (weston, its output a window
// on the test's Xvfb): it shows its picture, stays lean, writes no file anywhere and ends with 0
// on SIGTERM; and a Wayland socket nobody answers is one line of ours on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t OUTPUT_WIDTH = 1280;
constexpr int32_t OUTPUT_HEIGHT = 720;
constexpr const char* SOCKET_NAME = "wayland-scatter-test";
constexpr int32_t PICTURE_TIMEOUT_MS = 30000;
constexpr int32_t SETTLE_MS = 3000;
constexpr int64_t MIN_THREADS = 4;
constexpr int64_t MAX_THREADS = 8;
// NOTE: SDL 2 has no software framebuffer on Wayland, so frames go through the GL library's
// software rasteriser, whose code generator alone keeps some 57 MB resident.
constexpr int64_t MAX_RESIDENT_KIB = 144 * 1024;
constexpr int32_t NO_DISPLAY_EXIT_CODE = 100;
constexpr int32_t NO_DISPLAY_DEADLINE_MS = 5000;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
// Of the page's 224,000 pixels, most are black; weston's own desktop has few black pixels.
constexpr int64_t PAGE_BLACK_PIXELS = 150000;
constexpr int64_t LIT_PIXELS = 30;

// Only what the test names reaches the program: no X display, no choice of driver, renderer or
// GL settings of the user's, no toolkit scale.
std::vector<std::string> wayland_environment(const std::string& home) {
  std::vector<std::string> entries = Home_Environment(home);
  for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                           "SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_SCALE_METHOD", "GDK_SCALE", "QT_SCALE_FACTOR",
                           "MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE",
                           "LP_NUM_THREADS", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "WAYLAND_SOCKET"}) {
    entries.push_back(name);
  }
  return entries;
}

class WaylandE2eTest : public E2eTest {
 protected:
  WaylandE2eTest() { screen = "1440x900x24"; }

  // The runtime folder of the session, as a login would make it.
  std::string MakeRuntimeDir(const std::string& name) {
    const std::string path = TempPath(name);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), 0700);
    return path;
  }
};

// What a frame of weston's output shows against what it showed before the program started:
// pixels that turned black (the page) and that turned light grey (its text and dots).
struct OutputChange {
  int64_t newBlack = 0;
  int64_t newLit = 0;
};

OutputChange compare_output(const Screenshot& before, const Screenshot& now) {
  OutputChange change;
  if (before.pixels.size() != now.pixels.size()) return change;
  for (size_t i = 0; i < now.pixels.size(); ++i) {
    if (now.pixels[i] == before.pixels[i]) continue;
    if (now.pixels[i] == BLACK) ++change.newBlack;
    if (now.pixels[i] == LIGHT_GREY) ++change.newLit;
  }
  return change;
}

TEST_F(WaylandE2eTest, ShowsItsPictureLeanAndWritesNothing) {
  const std::string runtime = MakeRuntimeDir("runtime");
  ChildProcess weston;
  ASSERT_TRUE(Weston_Start(&weston, server, runtime, TempPath("weston-home"), SOCKET_NAME, OUTPUT_WIDTH, OUTPUT_HEIGHT,
                           TempPath("weston.log")))
      << File_Read(TempPath("weston.log")) << File_Read(TempPath("weston.log.weston"));
  children.push_back(&weston);
  const Window output = Weston_OutputWindow(server.display);
  ASSERT_NE(output, 0u);
  const Screenshot before = Window_Screenshot(server.display, output);
  ASSERT_GT(before.width, 0);
  const std::vector<std::string> runtimeBefore = Folder_Tree(runtime);

  const std::string home = TempPath("home");
  std::filesystem::create_directories(home);
  StartOptions options;
  options.noDisplay = true;
  options.environment = wayland_environment(home);
  options.environment.push_back("WAYLAND_DISPLAY=" + std::string(SOCKET_NAME));
  options.environment.push_back("XDG_RUNTIME_DIR=" + runtime);
  ChildProcess scatter;
  Start(&scatter, SCATTER_EXE, {}, options);

  // The page appears on weston's output: a large black area with light-grey text and dots.
  OutputChange change;
  const int64_t deadline = Clock_Ms() + PICTURE_TIMEOUT_MS;
  do {
    change = compare_output(before, Window_Screenshot(server.display, output));
    if (change.newBlack >= PAGE_BLACK_PIXELS && change.newLit >= LIT_PIXELS) break;
    ASSERT_TRUE(Process_Running(&scatter)) << Process_Stderr(scatter);
    Clock_SleepMs(HARNESS_POLL_MS * 10);
  } while (Clock_Ms() < deadline);
  EXPECT_GE(change.newBlack, PAGE_BLACK_PIXELS) << Process_Stderr(scatter);
  EXPECT_GE(change.newLit, LIT_PIXELS) << Process_Stderr(scatter);

  // Some seconds of drawing, then the figures.
  const int64_t started = Clock_Ms();
  while (Clock_Ms() - started < SETTLE_MS) Clock_SleepMs(100);
  const int64_t threads = Process_StatusValue(scatter.pid, "Threads");
  const int64_t resident = Process_StatusValue(scatter.pid, "VmRSS");
  std::printf("on Wayland: %lld threads, %lld KiB resident\n", static_cast<long long>(threads),
              static_cast<long long>(resident));
  EXPECT_GE(threads, MIN_THREADS);
  EXPECT_LE(threads, MAX_THREADS);
  EXPECT_GT(resident, 0);
  if (!HARNESS_THREAD_CHECKED) {
    EXPECT_LT(resident, MAX_RESIDENT_KIB);
  }

  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
  EXPECT_EQ(Process_Stderr(scatter), "");
  EXPECT_EQ(Paths_Joined(Folder_Tree(home)), "");
  EXPECT_EQ(Paths_Joined(Folder_Tree(runtime)), Paths_Joined(runtimeBefore));
}

struct NoCompositorCase {
  const char* name;
  bool absolute;       // WAYLAND_DISPLAY an absolute path in the test's folder
  bool runtimeFolder;  // XDG_RUNTIME_DIR set (to an empty folder)
};

// WAYLAND_DISPLAY names a socket that nobody listens on (and DISPLAY is unset): the program says
// so in one line of its own and ends with the start-up failure code.
TEST_F(WaylandE2eTest, NoCompositorIsAnErrorOfOneLine) {
  const NoCompositorCase cases[] = {
      {"a name in the runtime folder", false, true},
      {"a name with no runtime folder", false, false},
      {"an absolute path", true, true},
  };
  const std::string runtime = MakeRuntimeDir("empty-runtime");
  for (const NoCompositorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.absolute ? TempPath("no-socket") : "wayland-nobody";
    const std::string home = TempPath("home");
    std::filesystem::create_directories(home);
    StartOptions options;
    options.noDisplay = true;
    options.environment = wayland_environment(home);
    options.environment.push_back("WAYLAND_DISPLAY=" + name);
    options.environment.push_back(c.runtimeFolder ? "XDG_RUNTIME_DIR=" + runtime : "XDG_RUNTIME_DIR");
    ChildProcess scatter;
    Start(&scatter, SCATTER_EXE, {}, options);
    EXPECT_EQ(Process_WaitExit(&scatter, NO_DISPLAY_DEADLINE_MS), NO_DISPLAY_EXIT_CODE);
    const std::string text = Process_Stderr(scatter);
    EXPECT_EQ(text.rfind("Unable to init SDL: ", 0), 0u) << text;
    EXPECT_NE(text.find(name), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Paths_Joined(Folder_Tree(runtime)), "");
  }
}

}  // namespace
