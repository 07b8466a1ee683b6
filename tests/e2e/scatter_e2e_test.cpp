// SPDX-License-Identifier: GPL-2.0-or-later
// The real scatter program as a person sees it: its window under Xvfb, read pixel by pixel.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
constexpr int32_t CELL_WIDTH = 8;
constexpr int32_t CELL_HEIGHT = 14;
constexpr int32_t TEXT_ROW_BOTTOM = CELL_HEIGHT;  // row 1 covers y 0 to 13
// The faster the passes, the more frames catch row 1 half written (a few in a hundred show it
// whole at full speed), so frames are read until enough are whole or this much time has gone.
constexpr int64_t READ_DEADLINE_MS = 90000;

// The 8 x 14 glyphs: rows 1 to 14 of the 8 x 16 bitmaps, read from runtime/common/fonts.
struct Glyphs14 {
  uint8_t rows[256][CELL_HEIGHT];
};

Glyphs14 load_glyphs() {
  Glyphs14 glyphs{};
  std::ifstream file(std::string(SCATTER_FONT_DIR) + "/cp437-8x16.bin", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), 4096u);
  if (bytes.size() != 4096u) return glyphs;
  for (int32_t c = 0; c < 256; ++c) {
    for (int32_t r = 0; r < CELL_HEIGHT; ++r) glyphs.rows[c][r] = static_cast<uint8_t>(bytes[c * 16 + 1 + r]);
  }
  return glyphs;
}

// The character whose 8 x 14 glyph cell `column` (1-based) of row 1 shows, among space and the
// digits; 0 when the cell matches none exactly.
char read_cell(const Screenshot& shot, const Glyphs14& glyphs, int32_t column) {
  const int32_t x0 = (column - 1) * CELL_WIDTH;
  for (char c : std::string(" 0123456789")) {
    bool same = true;
    for (int32_t r = 0; r < CELL_HEIGHT && same; ++r) {
      for (int32_t k = 0; k < CELL_WIDTH && same; ++k) {
        const bool ink = (glyphs.rows[static_cast<uint8_t>(c)][r] >> (7 - k)) & 1;
        same = shot.At(x0 + k, r) == (ink ? LIGHT_GREY : BLACK);
      }
    }
    if (same) return c;
  }
  return 0;
}

struct Reading {
  bool ok = false;
  int32_t x = 0;
  int32_t y = 0;
};

// A field as STR$ of a non-negative number leaves it: a space, one to three digits, then only
// the spaces that cleared what a longer value left behind.
bool parse_field(const std::string& field, int32_t* value) {
  if (field.empty() || field[0] != ' ') return false;
  size_t end = 1;
  *value = 0;
  while (end < field.size() && end <= 3 && field[end] >= '0' && field[end] <= '9') {
    *value = *value * 10 + (field[end] - '0');
    ++end;
  }
  if (end == 1) return false;
  return field.find_first_not_of(' ', end) == std::string::npos;
}

// Cells 1 to 9 of row 1 as a number followed by a number: x from column 1, y from column 5.
Reading read_coordinates(const Screenshot& shot, const Glyphs14& glyphs) {
  std::string text;
  for (int32_t column = 1; column <= 9; ++column) {
    const char c = read_cell(shot, glyphs, column);
    if (c == 0) return {};
    text += c;
  }
  Reading reading;
  reading.ok = parse_field(text.substr(0, 4), &reading.x) && parse_field(text.substr(4), &reading.y);
  return reading;
}

int32_t lit_below_text(const Screenshot& shot) {
  int32_t lit = 0;
  for (int32_t y = TEXT_ROW_BOTTOM; y < shot.height; ++y) {
    for (int32_t x = 0; x < shot.width; ++x) lit += shot.At(x, y) != BLACK;
  }
  return lit;
}

class ScatterE2eTest : public E2eTest {
 protected:
  // The program's window now. SDL replaces its first window once while it starts, so every use
  // looks the window up again rather than keeping the first id.
  Window program_window() { return Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS); }

  Window start_scatter(ChildProcess* scatter) {
    Start(scatter, SCATTER_EXE, {}, {});
    const Window window = Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS);
    EXPECT_NE(window, 0u) << "no window titled Untitled";
    return window;
  }
};

TEST_F(ScatterE2eTest, ShowsTheScatterAndItsCoordinatesAndEndsOnClose) {
  ChildProcess scatter;
  const Window window = start_scatter(&scatter);
  ASSERT_NE(window, 0u);
  // Running: the window has the page's size and the first dots are drawn.
  Screenshot first;
  const int64_t shownDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (Clock_Ms() < shownDeadline) {
    first = Window_Screenshot(server.display, program_window());
    if (first.width == PAGE_WIDTH && first.height == PAGE_HEIGHT && lit_below_text(first) > 0) break;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  const WindowGeometry geometry = Window_Geometry(server.display, program_window());
  EXPECT_EQ(geometry.width, PAGE_WIDTH);
  EXPECT_EQ(geometry.height, PAGE_HEIGHT);
  ASSERT_EQ(first.width, PAGE_WIDTH);
  ASSERT_EQ(first.height, PAGE_HEIGHT);
  ASSERT_GT(lit_below_text(first), 0) << "no dot drawn";
  for (int32_t y = 0; y < first.height; ++y) {
    for (int32_t x = 0; x < first.width; ++x) {
      const uint32_t pixel = first.At(x, y);
      ASSERT_TRUE(pixel == BLACK || pixel == LIGHT_GREY) << std::hex << pixel << " at " << std::dec << x << "," << y;
      if (y >= TEXT_ROW_BOTTOM && x >= 400) {
        ASSERT_EQ(pixel, BLACK) << x << "," << y;
      }
    }
  }
  const int32_t litFirst = lit_below_text(first);

  // The frame is taken while the program runs flat out, so some frames catch the text half
  // written; read until frames show whole coordinates, and check their points. A pass prints its
  // point's coordinates and then plots it, so a frame may show coordinates whose point is not
  // drawn yet; but once a later frame shows other coordinates, that point's pass is over and the
  // point must be lit in it.
  const Glyphs14 glyphs = load_glyphs();
  int32_t readings = 0;
  int32_t checked = 0;
  int32_t unlit = 0;
  std::string firstUnlit;
  bool pending = false;
  Reading previous;
  const int64_t readingStarted = Clock_Ms();
  while (Clock_Ms() - readingStarted < READ_DEADLINE_MS && (checked < 5 || readings < 10)) {
    const Screenshot shot = Window_Screenshot(server.display, program_window());
    const Reading reading = read_coordinates(shot, glyphs);
    if (reading.ok) {
      ++readings;
      if (pending && (reading.x != previous.x || reading.y != previous.y)) {
        ++checked;
        if (shot.At(previous.x, previous.y) != LIGHT_GREY && unlit++ == 0) {
          firstUnlit = std::to_string(previous.x) + "," + std::to_string(previous.y);
        }
        pending = false;
      }
      // Points below the screen are not drawn; points in row 1 are left out, as its text may be
      // painted over them (the renderer copies the page from the top down, so a point below the
      // text is copied after the text that shows a later pass).
      if (!pending && reading.y >= TEXT_ROW_BOTTOM && reading.y < PAGE_HEIGHT) {
        previous = reading;
        pending = true;
      }
    }
    Clock_SleepMs(20);
  }
  std::printf("frames read as two numbers: %d; points checked in a later frame: %d; unlit: %d\n", readings, checked,
              unlit);
  EXPECT_GE(readings, 10) << "row 1 never read as two numbers";
  EXPECT_GE(checked, 1);
  EXPECT_EQ(unlit, 0) << "the first unlit point: " << firstUnlit;

  // The scatter goes on: more dots than in the first frame.
  bool grew = false;
  const int64_t growDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (!grew && Clock_Ms() < growDeadline) {
    grew = lit_below_text(Window_Screenshot(server.display, program_window())) > litFirst;
    if (!grew) Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  EXPECT_TRUE(grew) << "no more dots than the " << litFirst << " of the first frame";

  Window_Close(server.display, program_window());
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
}

// Pixels of the rectangle (left, top, width, height) of a screenshot that have the colour.
int32_t count_colour(const Screenshot& shot, int32_t left, int32_t top, int32_t width, int32_t height,
                     uint32_t colour) {
  int32_t count = 0;
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = left; x < left + width; ++x) count += shot.At(x, y) == colour;
  }
  return count;
}

// A part of the window that another window covered and then uncovered shows the page again,
// though the page there hardly changes: the right-hand part stays black, and a dot once drawn
// stays (most passes plot a point already drawn). The cover is white, a colour the program never
// shows.
TEST_F(ScatterE2eTest, AnUncoveredPartOfTheWindowShowsThePageAgain) {
  constexpr uint32_t WHITE = 0xFFFFFF;
  constexpr int32_t COVER_LEFT = 300;  // over both the scatter and the empty part
  constexpr int32_t COVER_TOP = 100;
  constexpr int32_t COVER_WIDTH = 200;
  constexpr int32_t COVER_HEIGHT = 150;
  ChildProcess scatter;
  ASSERT_NE(start_scatter(&scatter), 0u);
  // Once there are dots under the cover (the scatter stays sparse: its points repeat).
  constexpr int32_t DOTS_UNDER_COVER = 20;
  Screenshot before;
  const int64_t dotsDeadline = Clock_Ms() + READ_DEADLINE_MS;
  bool dots = false;
  while (!dots && Clock_Ms() < dotsDeadline) {
    before = Window_Screenshot(server.display, program_window());
    dots = before.width == PAGE_WIDTH &&
           count_colour(before, COVER_LEFT, COVER_TOP, 100, COVER_HEIGHT, LIGHT_GREY) >= DOTS_UNDER_COVER;
    if (!dots) Clock_SleepMs(HARNESS_POLL_MS * 10);
  }
  ASSERT_TRUE(dots) << "fewer than " << DOTS_UNDER_COVER << " dots under the cover";

  // From here on the screen is read, as a person sees it: the window's own picture may hold the
  // page under the cover.
  const WindowGeometry geometry = Window_Geometry(server.display, program_window());
  const int32_t left = geometry.x + COVER_LEFT;
  const int32_t top = geometry.y + COVER_TOP;
  const Window cover = Window_Cover(server.display, left, top, COVER_WIDTH, COVER_HEIGHT, WHITE);
  bool covered = false;
  const int64_t coverDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (!covered && Clock_Ms() < coverDeadline) {
    const Screenshot seen = Screen_Screenshot(server.display);
    covered = seen.width >= left + COVER_WIDTH &&
              count_colour(seen, left, top, COVER_WIDTH, COVER_HEIGHT, WHITE) == COVER_WIDTH * COVER_HEIGHT;
    if (!covered) Clock_SleepMs(HARNESS_POLL_MS);
  }
  // A few frames under the cover.
  Clock_SleepMs(HARNESS_POLL_MS * 20);
  Window_Destroy(server.display, cover);
  ASSERT_TRUE(covered) << "the cover never showed";

  // The cover leaves no trace: no white, every dot drawn before it still grey, the right black.
  constexpr int32_t RIGHT_WIDTH = COVER_LEFT + COVER_WIDTH - 400;
  int32_t white = 0;
  int32_t lost = 0;
  int32_t black = 0;
  bool shown = false;
  const int64_t shownDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (!shown && Clock_Ms() < shownDeadline) {
    Clock_SleepMs(HARNESS_POLL_MS * 5);
    const Screenshot seen = Screen_Screenshot(server.display);
    if (seen.width < left + COVER_WIDTH) continue;
    white = count_colour(seen, left, top, COVER_WIDTH, COVER_HEIGHT, WHITE);
    lost = 0;
    for (int32_t y = COVER_TOP; y < COVER_TOP + COVER_HEIGHT; ++y) {
      for (int32_t x = COVER_LEFT; x < 400; ++x) {
        lost += before.At(x, y) == LIGHT_GREY && seen.At(geometry.x + x, geometry.y + y) != LIGHT_GREY;
      }
    }
    black = count_colour(seen, geometry.x + 400, top, RIGHT_WIDTH, COVER_HEIGHT, BLACK);
    shown = white == 0 && lost == 0 && black == RIGHT_WIDTH * COVER_HEIGHT;
  }
  EXPECT_TRUE(shown) << "after the cover went: " << white << " white, " << lost << " dots lost, " << black << " of "
                     << RIGHT_WIDTH * COVER_HEIGHT << " black on the right";
  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0);
}

// The soak: resident memory after the run is within 1 MiB of that after 10 seconds. CI runs it
// for SCATTER_SOAK_SECONDS (default 30); run it by hand with 600 for the full ten minutes.
TEST_F(ScatterE2eTest, ResidentMemoryStaysFlat) {
  if (HARNESS_THREAD_CHECKED) GTEST_SKIP() << "resident memory of a thread-checked build";
  const char* setting = std::getenv("SCATTER_SOAK_SECONDS");
  const int64_t seconds = setting != nullptr ? std::atoll(setting) : 30;
  ChildProcess scatter;
  const Window window = start_scatter(&scatter);
  ASSERT_NE(window, 0u);
  const int64_t started = Clock_Ms();
  while (Clock_Ms() - started < 10000) Clock_SleepMs(100);
  const int64_t early = Process_StatusValue(scatter.pid, "VmRSS");
  ASSERT_GT(early, 0);
  while (Clock_Ms() - started < seconds * 1000) Clock_SleepMs(200);
  const int64_t late = Process_StatusValue(scatter.pid, "VmRSS");
  std::printf("resident after 10 s: %lld KiB, after %lld s: %lld KiB\n", static_cast<long long>(early),
              static_cast<long long>(seconds), static_cast<long long>(late));
  EXPECT_LE(late - early, 1024);
  Process_Signal(scatter, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0);
}

}  // namespace
