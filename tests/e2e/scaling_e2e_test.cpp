// SPDX-License-Identifier: GPL-2.0-or-later
// The real program on high-density screens, as a user sees it: a window a whole number of times
// the 640 x 350 screen, full screen at the largest whole scale centred on black, each of the
// page's pixels an equal square of one of the palette's colours, and the mouse reaching the
// program in the page's own pixels.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
// The text row at the top of the scatter program's screen (font 14 rows).
constexpr int32_t TEXT_ROW_HEIGHT = 14;
// SCREEN 9's sixteen colours as the EGA shows them by default.
constexpr uint32_t EGA_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int32_t ENOUGH_DOTS = 20;
constexpr int32_t PICTURE_TIMEOUT_MS = 30000;

bool palette_colour(uint32_t pixel) {
  for (uint32_t colour : EGA_COLOURS) {
    if (pixel == colour) return true;
  }
  return false;
}

// What a screenshot shows of a page drawn at `scale` from (originX, originY).
struct PictureFacts {
  int64_t strayColours = 0;    // pixels of no palette colour
  int64_t unevenSquares = 0;   // scale x scale squares of the page grid not of one colour
  int64_t litOutsidePage = 0;  // lit pixels outside the page's rectangle
  int32_t isolatedDots = 0;    // lit squares with no lit square around them, below the text row
  int32_t topLitRow = -1;      // the first row (of the screenshot) with a lit pixel
  bool textRowLit = false;     // something lit in the page's text row
};

PictureFacts read_picture(const Screenshot& shot, int32_t originX, int32_t originY, int32_t scale) {
  PictureFacts facts;
  const int32_t pageRight = originX + PAGE_WIDTH * scale;
  const int32_t pageBottom = originY + PAGE_HEIGHT * scale;
  for (int32_t y = 0; y < shot.height; ++y) {
    for (int32_t x = 0; x < shot.width; ++x) {
      const uint32_t pixel = shot.At(x, y);
      if (!palette_colour(pixel)) ++facts.strayColours;
      if (pixel == 0) continue;
      if (facts.topLitRow < 0) facts.topLitRow = y;
      if (x < originX || y < originY || x >= pageRight || y >= pageBottom) ++facts.litOutsidePage;
    }
  }
  auto square_lit = [&](int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= PAGE_WIDTH || row >= PAGE_HEIGHT) return false;
    return shot.At(originX + column * scale, originY + row * scale) != 0;
  };
  for (int32_t row = 0; row < PAGE_HEIGHT; ++row) {
    for (int32_t column = 0; column < PAGE_WIDTH; ++column) {
      const int32_t left = originX + column * scale;
      const int32_t top = originY + row * scale;
      if (left + scale > shot.width || top + scale > shot.height) {
        ++facts.unevenSquares;
        continue;
      }
      const uint32_t first = shot.At(left, top);
      bool even = true;
      for (int32_t dy = 0; dy < scale && even; ++dy) {
        for (int32_t dx = 0; dx < scale && even; ++dx) even = shot.At(left + dx, top + dy) == first;
      }
      if (!even) ++facts.unevenSquares;
      if (first == 0) continue;
      if (row < TEXT_ROW_HEIGHT) {
        facts.textRowLit = true;
        continue;
      }
      bool alone = true;
      for (int32_t dy = -1; dy <= 1 && alone; ++dy) {
        for (int32_t dx = -1; dx <= 1 && alone; ++dx) {
          if ((dx != 0 || dy != 0) && square_lit(column + dx, row + dy)) alone = false;
        }
      }
      if (alone) ++facts.isolatedDots;
    }
  }
  return facts;
}

std::string describe(const PictureFacts& facts) {
  std::ostringstream text;
  text << "stray colours " << facts.strayColours << ", uneven squares " << facts.unevenSquares
       << ", lit outside the page " << facts.litOutsidePage << ", isolated dots " << facts.isolatedDots
       << ", top lit row " << facts.topLitRow << ", text row lit " << facts.textRowLit;
  return text.str();
}

// Screenshots until the picture holds dots and its text row (the program draws for ever), or
// the deadline; the last one read.
PictureFacts wait_for_dots(Display* display, Window window, int32_t originX, int32_t originY, int32_t scale) {
  const int64_t deadline = Clock_Ms() + PICTURE_TIMEOUT_MS;
  PictureFacts facts;
  do {
    facts = read_picture(Window_Screenshot(display, window), originX, originY, scale);
    if (facts.isolatedDots >= ENOUGH_DOTS && facts.textRowLit) break;
    Clock_SleepMs(HARNESS_POLL_MS * 10);
  } while (Clock_Ms() < deadline);
  return facts;
}

// The program's scaling comes from the desktop alone: the toolkit variables and the
// compatibility layer's own scaling and presenting choices are cleared, and every folder a
// library may write lies in the test's folder.
std::vector<std::string> scaling_environment(const std::string& home) {
  std::vector<std::string> entries = Home_Environment(home);
  for (const char* name :
       {"GDK_SCALE", "QT_SCALE_FACTOR", "SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_SCALE_METHOD", "SDL_RENDER_DRIVER",
        "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    entries.push_back(name);
  }
  return entries;
}

WindowGeometry wait_whole_multiple(Display* display, Window window) {
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  WindowGeometry geometry = Window_Geometry(display, window);
  while (Clock_Ms() < deadline &&
         (geometry.width < PAGE_WIDTH || geometry.width % PAGE_WIDTH != 0 || geometry.height % PAGE_HEIGHT != 0)) {
    Clock_SleepMs(HARNESS_POLL_MS * 5);
    geometry = Window_Geometry(display, window);
  }
  return geometry;
}

class ScaledProgramTest : public E2eTest {
 protected:
  // Starts exe with its home (folder homeName in the test's folder), the scaling environment and
  // the extra entries, and gives its window once it shows.
  void start_scaled(ChildProcess* program, const std::string& exe, const std::vector<std::string>& args,
                    const std::string& homeName, const std::vector<std::string>& extra, Window* window) {
    const std::string home = TempPath(homeName);
    std::filesystem::create_directories(home);
    StartOptions options;
    options.environment = scaling_environment(home);
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    Start(program, exe, args, options);
    *window = Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS);
    ASSERT_NE(*window, 0u) << Process_Stderr(*program);
  }
};

class ScalingE2eTest : public ScaledProgramTest {
 protected:
  ScalingE2eTest() { screen = "3840x2160x24"; }

  // Starts the mouse test program reporting into marker, and gives its window once it shows.
  void start_mouse_reporter(ChildProcess* program, const std::string& marker, Window* window) {
    start_scaled(program, MOUSETEST_EXE, {"report", marker}, "home", {}, window);
  }
};

// A 4K screen with the desktop's scale in the X resources at 192 dots per inch (scale 2), and
// again with no resource at all: the window is a whole multiple of 640 x 350, at least twice,
// and each of the page's pixels is an equal square of a palette colour.
TEST_F(ScalingE2eTest, WindowIsAWholeMultipleWithSquareDots) {
  struct Case {
    const char* name;
    const char* resources;
    int32_t scale;  // 0: whatever the screen's size gives, at least 2
  };
  const Case cases[] = {
      {"Xft.dpi 192", "Xft.dpi: 192\n", 2},
      {"no resource", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Xrdb_Load(server, c.resources, tempDir));
    ChildProcess scatter;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(
        start_scaled(&scatter, SCATTER_EXE, {}, std::string("home-") + (c.scale != 0 ? "dpi" : "none"), {}, &window));
    const WindowGeometry geometry = wait_whole_multiple(server.display, window);
    std::printf("%s: window %d x %d\n", c.name, geometry.width, geometry.height);
    ASSERT_EQ(geometry.width % PAGE_WIDTH, 0);
    ASSERT_EQ(geometry.height % PAGE_HEIGHT, 0);
    const int32_t scale = geometry.width / PAGE_WIDTH;
    EXPECT_EQ(geometry.height / PAGE_HEIGHT, scale);
    EXPECT_GE(geometry.width, 1280);
    EXPECT_GE(geometry.height, 700);
    if (c.scale != 0) {
      EXPECT_EQ(scale, c.scale);
    }

    const PictureFacts facts = wait_for_dots(server.display, window, 0, 0, scale);
    EXPECT_EQ(facts.strayColours, 0) << describe(facts);
    EXPECT_EQ(facts.unevenSquares, 0) << describe(facts);
    EXPECT_GE(facts.isolatedDots, ENOUGH_DOTS) << describe(facts);
    EXPECT_TRUE(facts.textRowLit) << describe(facts);

    Process_Signal(scatter, SIGTERM);
    EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
    EXPECT_EQ(Process_Stderr(scatter), "");
  }
}

// The same with sdl12-compat's own scaling variables set: the user's choice wins.
TEST_F(ScalingE2eTest, TheCompatibilityLayersOwnScalingWins) {
  ASSERT_TRUE(Xrdb_Load(server, "Xft.dpi: 192\n", tempDir));
  ChildProcess scatter;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(start_scaled(&scatter, SCATTER_EXE, {}, "home",
                                       {"SDL12COMPAT_WINDOW_SCALING=3", "SDL12COMPAT_SCALE_METHOD=nearest"}, &window));
  const WindowGeometry geometry = wait_whole_multiple(server.display, window);
  EXPECT_EQ(geometry.width, 3 * PAGE_WIDTH);
  EXPECT_EQ(geometry.height, 3 * PAGE_HEIGHT);
  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
}

// With the window focused, Alt+Enter, held about as long as a person holds the keys; then waits
// until the full-screen window covers the screen (width x height) and gives its geometry.
void enter_full_screen(const XvfbServer& server, Window window, int32_t width, int32_t height, WindowGeometry* full) {
  ASSERT_TRUE(Window_WaitFocused(server.display, window, HARNESS_WINDOW_TIMEOUT_MS));
  ASSERT_EQ(Xdotool_Run(server, {"keydown", "Alt_L", "keydown", "Return", "sleep", "0.08", "keyup", "Return", "keyup",
                                 "Alt_L"}),
            0);
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  *full = Window_Geometry(server.display, window);
  while (Clock_Ms() < deadline && (full->width != width || full->height != height)) {
    Clock_SleepMs(HARNESS_POLL_MS * 5);
    *full = Window_Geometry(server.display, window);
  }
  ASSERT_EQ(full->width, width);
  ASSERT_EQ(full->height, height);
}

struct FullScreenCase {
  const char* screen;
  int32_t width;
  int32_t height;
};

class FullScreenScalingE2eTest : public ScaledProgramTest, public ::testing::WithParamInterface<FullScreenCase> {
 protected:
  FullScreenScalingE2eTest() { screen = GetParam().screen; }
};

// Under a window manager, Alt+Enter shows the page at the largest whole scale the screen holds,
// centred on black: every pixel a palette colour, the page's pixels equal squares on the grid
// that starts at the centred origin, nothing lit outside the page, and the text row at its top.
TEST_P(FullScreenScalingE2eTest, FullScreenIsAWholeMultipleCentred) {
  const FullScreenCase& c = GetParam();
  ChildProcess manager;
  ASSERT_TRUE(WindowManager_Start(&manager, server, TempPath("wm-home"), TempPath("openbox.log")))
      << File_Read(TempPath("openbox.log"));
  children.push_back(&manager);
  ChildProcess scatter;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(start_scaled(&scatter, SCATTER_EXE, {}, "home", {}, &window));
  const WindowGeometry windowed = wait_whole_multiple(server.display, window);
  const int32_t windowScale = windowed.width / PAGE_WIDTH;
  ASSERT_GE(windowScale, 1);
  const PictureFacts inWindow = wait_for_dots(server.display, window, 0, 0, windowScale);
  ASSERT_TRUE(inWindow.textRowLit) << describe(inWindow);

  WindowGeometry full;
  ASSERT_NO_FATAL_FAILURE(enter_full_screen(server, window, c.width, c.height, &full));

  // The largest whole scale of 640 x 350 the screen holds, and the page in the middle.
  const int32_t across = c.width / PAGE_WIDTH;
  const int32_t down = c.height / PAGE_HEIGHT;
  const int32_t scale = across < down ? across : down;
  const int32_t originX = (c.width - PAGE_WIDTH * scale) / 2;
  const int32_t originY = (c.height - PAGE_HEIGHT * scale) / 2;
  std::printf("%s: window %d x %d, full screen %d x %d, page at %d x from (%d, %d)\n", c.screen, windowed.width,
              windowed.height, full.width, full.height, scale, originX, originY);
  // Wait for a full-screen frame: the first ones may still be the window's, stretched.
  PictureFacts facts;
  const int64_t pictureDeadline = Clock_Ms() + PICTURE_TIMEOUT_MS;
  do {
    facts = wait_for_dots(server.display, window, originX, originY, scale);
    if (facts.unevenSquares == 0 && facts.litOutsidePage == 0 && facts.strayColours == 0) break;
    Clock_SleepMs(HARNESS_POLL_MS * 10);
  } while (Clock_Ms() < pictureDeadline);
  EXPECT_EQ(facts.strayColours, 0) << describe(facts);
  EXPECT_EQ(facts.unevenSquares, 0) << describe(facts);
  EXPECT_EQ(facts.litOutsidePage, 0) << describe(facts);
  EXPECT_GE(facts.isolatedDots, ENOUGH_DOTS) << describe(facts);
  // The text row starts the page: its first lit row lies in the page's first character row.
  EXPECT_GE(facts.topLitRow, originY) << describe(facts);
  EXPECT_LT(facts.topLitRow, originY + TEXT_ROW_HEIGHT * scale) << describe(facts);

  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
  EXPECT_EQ(Process_Stderr(scatter), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenScalingE2eTest,
                         ::testing::Values(FullScreenCase{"3840x2160x24", 3840, 2160},
                                           FullScreenCase{"1920x1080x24", 1920, 1080}),
                         [](const ::testing::TestParamInfo<FullScreenCase>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

// The mouse queue's newest record after the pointer moved, read from the test program's report.
struct MouseRecord {
  int32_t x = -1;
  int32_t y = -1;
  int32_t buttons = -1;
};

MouseRecord read_mouse(const std::string& marker) {
  std::istringstream text(File_Read(marker));
  std::string word;
  MouseRecord record;
  while (text >> word) {
    if (word == "mouse") text >> record.x >> record.y >> record.buttons;
  }
  return record;
}

bool wait_mouse(const std::string& marker, int32_t x, int32_t y, int32_t buttons, MouseRecord* seen) {
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  for (;;) {
    *seen = read_mouse(marker);
    if (seen->x == x && seen->y == y && seen->buttons == buttons) return true;
    if (Clock_Ms() >= deadline) return false;
    Clock_SleepMs(HARNESS_POLL_MS * 2);
  }
}

// At scale 3 (288 dots per inch) every window pixel of a page pixel's square, its first, middle
// and last, reaches the mouse queue as that page pixel, for moves and for a button press.
TEST_F(ScalingE2eTest, MousePositionsArriveInPagePixels) {
  constexpr int32_t SCALE = 3;
  ASSERT_TRUE(Xrdb_Load(server, "Xft.dpi: 288\n", tempDir));
  const std::string marker = TempPath("mouse.txt");
  ChildProcess program;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(start_mouse_reporter(&program, marker, &window));
  const WindowGeometry geometry = wait_whole_multiple(server.display, window);
  ASSERT_EQ(geometry.width, SCALE * PAGE_WIDTH);
  ASSERT_EQ(geometry.height, SCALE * PAGE_HEIGHT);
  ASSERT_TRUE(File_WaitExists(marker, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(program);

  struct Point {
    int32_t pageX;
    int32_t pageY;
    int32_t withinX;  // which window pixel of the square: 0 .. SCALE - 1
    int32_t withinY;
  };
  const Point points[] = {
      {200, 100, 1, 1}, {0, 0, 0, 0}, {1, 2, 2, 2}, {123, 45, 0, 2}, {399, 200, 2, 0}, {639, 349, 2, 2},
  };
  const std::string id = std::to_string(window);
  for (const Point& p : points) {
    const int32_t windowX = p.pageX * SCALE + p.withinX;
    const int32_t windowY = p.pageY * SCALE + p.withinY;
    SCOPED_TRACE("window pixel " + std::to_string(windowX) + ", " + std::to_string(windowY));
    ASSERT_EQ(Xdotool_Run(server, {"mousemove", "--window", id, std::to_string(windowX), std::to_string(windowY)}), 0);
    MouseRecord seen;
    EXPECT_TRUE(wait_mouse(marker, p.pageX, p.pageY, 0, &seen))
        << "the queue holds " << seen.x << ", " << seen.y << " buttons " << seen.buttons;
  }
  // A press of the left button where the pointer is, the last point.
  ASSERT_EQ(Xdotool_Run(server, {"mousedown", "1"}), 0);
  MouseRecord seen;
  EXPECT_TRUE(wait_mouse(marker, 639, 349, 1, &seen))
      << "the queue holds " << seen.x << ", " << seen.y << " buttons " << seen.buttons;
  ASSERT_EQ(Xdotool_Run(server, {"mouseup", "1"}), 0);
  EXPECT_TRUE(wait_mouse(marker, 639, 349, 0, &seen))
      << "the queue holds " << seen.x << ", " << seen.y << " buttons " << seen.buttons;

  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
}

// In full screen at 3840 x 2160 (under a window manager) the page is shown 6 times in a 640 x 360
// surface, 5 rows down, with the pointer hidden, where the compatibility layer follows the
// mouse by its movement (as SDL 1.2 does with a hidden pointer in full screen): 60 screen pixels
// across and 30 down move the queue's position by 10 and 5 page pixels.
TEST_F(ScalingE2eTest, MouseMovesInFullScreenArriveInPagePixels) {
  constexpr int32_t SCALE = 6;
  constexpr int32_t SURFACE_TOP = 5;  // (360 - 350) / 2
  constexpr int32_t STEP_X = 10;
  constexpr int32_t STEP_Y = 5;
  ChildProcess manager;
  ASSERT_TRUE(WindowManager_Start(&manager, server, TempPath("wm-home"), TempPath("openbox.log")))
      << File_Read(TempPath("openbox.log"));
  children.push_back(&manager);
  const std::string marker = TempPath("mouse.txt");
  ChildProcess program;
  Window window = 0;
  ASSERT_NO_FATAL_FAILURE(start_mouse_reporter(&program, marker, &window));
  ASSERT_TRUE(File_WaitExists(marker, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(program);
  WindowGeometry full;
  ASSERT_NO_FATAL_FAILURE(enter_full_screen(server, window, 3840, 2160, &full));
  // The program's own report of the view: the page 5 rows down its surface.
  const std::string view = "view 0 " + std::to_string(SURFACE_TOP) + "\n";
  const int64_t viewDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  std::string report = File_Read(marker);
  while (Clock_Ms() < viewDeadline && report.find(view) == std::string::npos) {
    Clock_SleepMs(HARNESS_POLL_MS * 5);
    report = File_Read(marker);
  }
  ASSERT_NE(report.find(view), std::string::npos) << report;

  // Two moves from wherever the position has settled after the mode change (the queue starts
  // afresh there), towards the middle so that none stops at an edge. With the pointer hidden the
  // position follows relative moves only, from wherever it was, so a position that settled at
  // or beyond an edge is first moved well inside (a busy machine may leave it there).
  constexpr int32_t SETTLED_MS = 500;
  const auto settled = [&] {
    MouseRecord at = read_mouse(marker);
    int64_t since = Clock_Ms();
    const int64_t settleDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    while (Clock_Ms() - since < SETTLED_MS && Clock_Ms() < settleDeadline) {
      Clock_SleepMs(HARNESS_POLL_MS * 2);
      const MouseRecord now = read_mouse(marker);
      if (now.x != at.x || now.y != at.y || now.buttons != at.buttons) {
        at = now;
        since = Clock_Ms();
      }
    }
    return at;
  };
  const auto inside = [&](const MouseRecord& r) {
    return r.x >= 4 * STEP_X && r.x < PAGE_WIDTH - 4 * STEP_X && r.y >= 4 * STEP_Y && r.y < PAGE_HEIGHT - 4 * STEP_Y;
  };
  MouseRecord at = settled();
  for (int32_t nudge = 0; nudge < 3 && at.x >= 0 && !inside(at); ++nudge) {
    const int32_t towardsX = (PAGE_WIDTH / 2 - at.x) * SCALE;
    const int32_t towardsY = (PAGE_HEIGHT / 2 - at.y) * SCALE;
    ASSERT_EQ(Xdotool_Run(server, {"mousemove_relative", "--", std::to_string(towardsX), std::to_string(towardsY)}), 0);
    at = settled();
  }
  ASSERT_GE(at.x, 0);
  ASSERT_TRUE(inside(at)) << "the position stays at " << at.x << ", " << at.y;
  const int32_t signX = at.x >= 320 ? -1 : 1;
  const int32_t signY = at.y >= 180 ? -1 : 1;
  for (int32_t step = 1; step <= 2; ++step) {
    SCOPED_TRACE("move " + std::to_string(step) + " from " + std::to_string(at.x) + ", " + std::to_string(at.y));
    const int32_t moveX = signX * STEP_X * SCALE;
    const int32_t moveY = signY * STEP_Y * SCALE;
    ASSERT_EQ(Xdotool_Run(server, {"mousemove_relative", "--", std::to_string(moveX), std::to_string(moveY)}), 0);
    MouseRecord seen;
    EXPECT_TRUE(wait_mouse(marker, at.x + signX * STEP_X, at.y + signY * STEP_Y, 0, &seen))
        << "the queue holds " << seen.x << ", " << seen.y << " buttons " << seen.buttons;
    at = seen;
  }

  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
}

}  // namespace
