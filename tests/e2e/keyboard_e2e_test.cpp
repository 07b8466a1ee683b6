// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard as a person uses it: keys typed with xdotool into the real program's window under
// Xvfb, and what the program then shows, reads or does.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
constexpr int32_t SCATTER_X_LIMIT = 400;  // x never exceeds 399
constexpr int32_t TEXT_ROW_HEIGHT = 14;
constexpr uint32_t BLACK = 0x000000;
constexpr int32_t REPORT_TIMEOUT_MS = 20000;
// A thread that went to sleep this many times by itself while nothing changed is held.
constexpr int64_t HELD_SLEEPS = 20;
constexpr const char* SLEEPS = "voluntary_ctxt_switches";
// Reports come every 50 ms: this many is well over a second of the program's input passes.
constexpr int64_t SETTLE_REPORTS = 30;

// Key codes as the keyboard reports them.
constexpr int32_t KEY_LEFT_CTRL = 100306;
constexpr int32_t KEY_RIGHT_ALT = 100307;
constexpr int32_t KEY_PAUSE = 100019;
constexpr int32_t KEY_LEFT_ALT = 100308;
constexpr int32_t KEY_CAPS_LOCK = 100301;
constexpr int32_t KEY_F1 = 0x3B00;

struct ModeSize {
  int32_t width;
  int32_t height;
};

// What the keyboard test program has read so far.
struct KeyReport {
  bool ok = false;
  int64_t snapshot = 0;
  int32_t flags[3] = {0, 0, 0};  // 0x417, 0x418, 0x496
  std::vector<int32_t> hits;
  std::vector<int32_t> inkey;
  std::vector<int32_t> buffer;  // (character, scan byte) of each BIOS buffer entry taken
  std::vector<ModeSize> modes;
};

std::vector<int32_t> numbers(std::istringstream& line) {
  std::vector<int32_t> values;
  for (int32_t value = 0; line >> value;) values.push_back(value);
  return values;
}

KeyReport parse_report(const std::string& text) {
  KeyReport report;
  std::istringstream lines(text);
  std::string line;
  int32_t seen = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "snapshot") {
      words >> report.snapshot;
    } else if (name == "flags") {
      words >> report.flags[0] >> report.flags[1] >> report.flags[2];
    } else if (name == "hits") {
      report.hits = numbers(words);
    } else if (name == "inkey") {
      report.inkey = numbers(words);
    } else if (name == "buffer") {
      report.buffer = numbers(words);
    } else if (name == "modes") {
      for (std::string mode; words >> mode;) {
        const size_t x = mode.find('x');
        if (x != std::string::npos) report.modes.push_back({std::atoi(mode.c_str()), std::atoi(mode.c_str() + x + 1)});
      }
    } else {
      continue;
    }
    ++seen;
  }
  report.ok = seen == 6;
  return report;
}

std::vector<int32_t> tail_from(const std::vector<int32_t>& values, size_t from) {
  return from < values.size() ? std::vector<int32_t>(values.begin() + static_cast<std::ptrdiff_t>(from), values.end())
                              : std::vector<int32_t>{};
}

// The full-screen choice of the renderer's rules, stated again: modes at least 640 wide that
// hold the page; the nearest by (width - page width) + (height - page height), the later mode
// winning a tie; the nearest 4:3 the same among modes whose width / 4 equals height / 3.
struct FullScreenPick {
  int32_t nearest = -1;
  int32_t nearest43 = -1;
};

FullScreenPick pick_full_screen(const std::vector<ModeSize>& modes, int32_t w, int32_t h) {
  FullScreenPick pick;
  int32_t best = 0;
  int32_t best43 = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(modes.size()); ++i) {
    const ModeSize& m = modes[i];
    if (m.width < 640 || m.width < w || m.height < h) continue;
    const int32_t distance = (m.width - w) + (m.height - h);
    if (pick.nearest < 0 || distance <= best) {
      pick.nearest = i;
      best = distance;
    }
    if (m.width / 4 == m.height / 3 && (pick.nearest43 < 0 || distance <= best43)) {
      pick.nearest43 = i;
      best43 = distance;
    }
  }
  return pick;
}

int32_t lit_outside(const Screenshot& shot, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t lit = 0;
  for (int32_t y = 0; y < shot.height; ++y) {
    for (int32_t x = 0; x < shot.width; ++x) {
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      if (!inside && shot.At(x, y) != BLACK) ++lit;
    }
  }
  return lit;
}

int32_t lit_inside(const Screenshot& shot, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t lit = 0;
  for (int32_t y = top; y < bottom && y < shot.height; ++y) {
    for (int32_t x = left; x < right && x < shot.width; ++x) lit += shot.At(x, y) != BLACK;
  }
  return lit;
}

class KeyboardE2eTest : public E2eTest {
 protected:
  // The program's window now (SDL may replace its window while it starts).
  Window program_window() { return Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS); }

  // Starts a program, waits for its window and for the keyboard to be on it. SDL may replace
  // the window it shows first, so the window is looked up again until the focus is on it.
  bool start_focused(ChildProcess* child, const std::string& program, const std::vector<std::string>& args,
                     StartOptions options = {}) {
    Start(child, program, args, options);
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    for (;;) {
      const Window window = program_window();
      if (window != 0 && Window_Focus(server.display) == window) return true;
      if (Clock_Ms() >= deadline) {
        ADD_FAILURE() << "window " << window << " never had the focus (" << Window_Focus(server.display)
                      << " has): " << Process_Stderr(*child);
        return false;
      }
      Clock_SleepMs(HARNESS_POLL_MS);
    }
  }

  // Runs xdotool; keys are held about as long as a person holds them.
  void keys(const std::vector<std::string>& args) { ASSERT_EQ(Xdotool_Run(server, args), 0); }

  // Waits for a report that satisfies the condition; the last report read otherwise.
  template <typename Condition>
  KeyReport wait_report(const std::string& marker, Condition condition, const std::string& what = "a report") {
    const int64_t deadline = Clock_Ms() + REPORT_TIMEOUT_MS;
    KeyReport report;
    for (;;) {
      const KeyReport read = parse_report(File_Read(marker));
      if (read.ok) report = read;
      if (report.ok && condition(report)) return report;
      if (Clock_Ms() >= deadline) {
        ADD_FAILURE() << "no report showed " << what << "; the last:\n" << File_Read(marker);
        return report;
      }
      Clock_SleepMs(HARNESS_POLL_MS);
    }
  }
  // The report once the program has gone on for a while after the given one.
  KeyReport settled(const std::string& marker, const KeyReport& after) {
    return wait_report(marker, [&](const KeyReport& r) { return r.snapshot >= after.snapshot + SETTLE_REPORTS; });
  }

  // Waits until the program's window has this size.
  bool wait_size(int32_t width, int32_t height) {
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    for (;;) {
      const WindowGeometry geometry = Window_Geometry(server.display, program_window());
      if (geometry.width == width && geometry.height == height) return true;
      if (Clock_Ms() >= deadline) {
        ADD_FAILURE() << "window is " << geometry.width << " x " << geometry.height << ", not " << width << " x "
                      << height;
        return false;
      }
      Clock_SleepMs(HARNESS_POLL_MS * 5);
    }
  }

  // Waits for a frame with something lit in the rectangle and nothing lit outside it.
  bool wait_picture_at(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    for (;;) {
      const Screenshot shot = Window_Screenshot(server.display, program_window());
      if (lit_inside(shot, left, top, right, bottom) > 0 && lit_outside(shot, left, top, right, bottom) == 0)
        return true;
      if (Clock_Ms() >= deadline) {
        ADD_FAILURE() << "no frame with the picture at " << left << "," << top
                      << " only; lit outside: " << lit_outside(shot, left, top, right, bottom);
        return false;
      }
      Clock_SleepMs(HARNESS_POLL_MS * 5);
    }
  }

  // Waits until the program stands still: two reports a second apart are the same one.
  bool wait_held(const std::string& marker) {
    const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
    while (Clock_Ms() < deadline) {
      const KeyReport before = parse_report(File_Read(marker));
      Clock_SleepMs(1000);
      const KeyReport after = parse_report(File_Read(marker));
      if (before.ok && after.ok && before.snapshot == after.snapshot) return true;
    }
    return false;
  }

  void alt_enter() {
    keys({"keydown", "Alt_L", "keydown", "Return", "sleep", "0.08", "keyup", "Return", "keyup", "Alt_L"});
  }
};

TEST_F(KeyboardE2eTest, CapsLockOnAtStartShowsInTheFlagByteWithoutAKeyHit) {
  keys({"key", "Caps_Lock"});
  const std::string marker = TempPath("report");
  ChildProcess program;
  ASSERT_TRUE(start_focused(&program, KEYBOARDTEST_EXE, {"report", marker}));
  const KeyReport first = wait_report(marker, [](const KeyReport&) { return true; });
  const KeyReport report = settled(marker, first);
  EXPECT_EQ(report.flags[0], 0x40);  // Caps Lock on, and nothing else
  EXPECT_EQ(report.flags[1], 0x00);
  EXPECT_EQ(report.flags[2], 0x10);  // bit 4 is always set
  EXPECT_TRUE(report.hits.empty());
  EXPECT_TRUE(report.inkey.empty());
  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0);
}

TEST_F(KeyboardE2eTest, TypedKeysReachTheReaders) {
  const std::string marker = TempPath("report");
  ChildProcess program;
  ASSERT_TRUE(start_focused(&program, KEYBOARDTEST_EXE, {"report", marker}));
  KeyReport report = wait_report(marker, [](const KeyReport&) { return true; });
  ASSERT_TRUE(report.hits.empty());

  // What each step adds to the hits and to what INKEY$ gave.
  struct Step {
    const char* name;
    std::vector<std::string> xdotool;
    std::vector<int32_t> hits;
    std::vector<int32_t> inkey;
    int32_t shiftFlags;
  };
  const Step steps[] = {
      {"a", {"keydown", "a", "sleep", "0.08", "keyup", "a"}, {'a', -'a'}, {'a'}, 0},
      // A tap whose press and release arrive together: reported once, with no repeats after.
      {"F1 tapped", {"keydown", "F1", "keyup", "F1"}, {KEY_F1, -KEY_F1}, {0, 59}, 0},
      {"Shift+F1",
       {"keydown", "Shift_L", "keydown", "F1", "sleep", "0.08", "keyup", "F1", "keyup", "Shift_L"},
       {100304, KEY_F1, -KEY_F1, -100304},
       {0, 84},
       0},
      // The lock's press once, and no release while the lock stays on.
      {"Caps Lock on", {"key", "Caps_Lock"}, {KEY_CAPS_LOCK}, {}, 0x40},
      {"Caps Lock off", {"key", "Caps_Lock"}, {-KEY_CAPS_LOCK}, {}, 0},
      {"Alt+6, 5 on the keypad",
       {"keydown", "Alt_L", "key", "KP_Right", "KP_Begin", "sleep", "0.08", "keyup", "Alt_L"},
       {KEY_LEFT_ALT, -KEY_LEFT_ALT, 65, -65},
       {65},
       0},
      {"Ctrl+Enter",
       {"keydown", "Control_L", "keydown", "Return", "sleep", "0.08", "keyup", "Return", "keyup", "Control_L"},
       {KEY_LEFT_CTRL, 13, -13, -KEY_LEFT_CTRL},
       {10},
       0},
  };
  for (const Step& step : steps) {
    const size_t hitsBefore = report.hits.size();
    const size_t inkeyBefore = report.inkey.size();
    keys(step.xdotool);
    const KeyReport reached = wait_report(
        marker, [&](const KeyReport& r) { return r.hits.size() >= hitsBefore + step.hits.size(); },
        std::string("the hits of ") + step.name);
    report = settled(marker, reached);
    EXPECT_EQ(tail_from(report.hits, hitsBefore), step.hits) << step.name;
    EXPECT_EQ(tail_from(report.inkey, inkeyBefore), step.inkey) << step.name;
    EXPECT_EQ(report.flags[0], step.shiftFlags) << step.name;
  }
  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0);
}

TEST_F(KeyboardE2eTest, CtrlBreakEndsScatterWithCodeZero) {
  ChildProcess scatter;
  ASSERT_TRUE(start_focused(&scatter, SCATTER_EXE, {}));
  keys({"keydown", "Control_L", "keydown", "Pause", "sleep", "0.08", "keyup", "Pause", "keyup", "Control_L"});
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
}

TEST_F(KeyboardE2eTest, PauseFreezesTheDotsUntilAnotherKey) {
  ChildProcess scatter;
  ASSERT_TRUE(start_focused(&scatter, SCATTER_EXE, {}));
  ASSERT_TRUE(wait_size(PAGE_WIDTH, PAGE_HEIGHT));
  keys({"keydown", "Pause", "sleep", "0.08", "keyup", "Pause"});

  // Held: the program thread, which never sleeps while it plots, goes to sleep again and again
  // (a held thread polls the pause with short sleeps) while the screen stays the same. Counted
  // in the thread's own sleeps, so a machine too busy to run the program cannot pass for held.
  // The program thread is the busiest one: it has plotted at full speed since the start.
  const int64_t programThread = Process_BusiestThread(scatter.pid);
  ASSERT_NE(programThread, 0);
  Screenshot frozen;
  bool held = false;
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (!held && Clock_Ms() < deadline) {
    const Screenshot before = Window_Screenshot(server.display, program_window());
    const int64_t first = Thread_StatusValue(scatter.pid, programThread, SLEEPS);
    int64_t sleeps = first;
    while (first >= 0 && sleeps >= 0 && sleeps < first + HELD_SLEEPS && Clock_Ms() < deadline) {
      Clock_SleepMs(HARNESS_POLL_MS);
      sleeps = Thread_StatusValue(scatter.pid, programThread, SLEEPS);
    }
    frozen = Window_Screenshot(server.display, program_window());
    held = sleeps >= first + HELD_SLEEPS && !frozen.pixels.empty() && frozen.pixels == before.pixels;
  }
  ASSERT_TRUE(held) << "the program thread was never held asleep with the dots standing still";
  Clock_SleepMs(1000);
  EXPECT_EQ(Window_Screenshot(server.display, program_window()).pixels, frozen.pixels) << "moved while paused";
  EXPECT_TRUE(Process_Running(&scatter));

  keys({"keydown", "space", "sleep", "0.08", "keyup", "space"});
  const int64_t resumeDeadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  int32_t changed = 0;
  while (changed == 0 && Clock_Ms() < resumeDeadline) {
    const Screenshot now = Window_Screenshot(server.display, program_window());
    for (size_t i = 0; i < now.pixels.size() && i < frozen.pixels.size(); ++i) {
      // Below the text row, a pixel that was black and is lit now is a new dot.
      if (i >= static_cast<size_t>(TEXT_ROW_HEIGHT * now.width) && frozen.pixels[i] == BLACK &&
          now.pixels[i] != BLACK) {
        ++changed;
      }
    }
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  EXPECT_GT(changed, 0) << "no new dot after the key";
  Window_Close(server.display, program_window());
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0);
}

TEST_F(KeyboardE2eTest, AltEnterSwitchesToFullScreenByTheListedModesAndBack) {
  // The modes this X server lists, as the program takes them at start-up.
  const std::string marker = TempPath("report");
  ChildProcess lister;
  Start(&lister, KEYBOARDTEST_EXE, {"report", marker}, {});
  const KeyReport listed = wait_report(marker, [](const KeyReport&) { return true; });
  Process_Signal(lister, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&lister, HARNESS_EXIT_TIMEOUT_MS), 0);
  const FullScreenPick pick = pick_full_screen(listed.modes, PAGE_WIDTH, PAGE_HEIGHT);
  ASSERT_GE(pick.nearest, 0) << "no listed mode holds the page";

  // The listed modes serve full screen when the user chose the compatibility layer's own
  // scaling (otherwise full screen is the desktop at a whole scale).
  StartOptions options;
  options.environment = {"SDL12COMPAT_SCALE_METHOD=nearest"};
  ChildProcess scatter;
  ASSERT_TRUE(start_focused(&scatter, SCATTER_EXE, {}, options));
  ASSERT_TRUE(wait_size(PAGE_WIDTH, PAGE_HEIGHT));

  // Window, the nearest mode, the nearest 4:3 mode when it is another one, then the window.
  std::vector<ModeSize> cycle = {listed.modes[pick.nearest]};
  if (pick.nearest43 >= 0 && pick.nearest43 != pick.nearest) cycle.push_back(listed.modes[pick.nearest43]);
  for (const ModeSize& mode : cycle) {
    alt_enter();
    ASSERT_TRUE(wait_size(mode.width, mode.height));
    // The page is centred; the scatter stays left of x 400 and inside the page.
    const int32_t left = (mode.width - PAGE_WIDTH) / 2;
    const int32_t top = (mode.height - PAGE_HEIGHT) / 2;
    EXPECT_TRUE(wait_picture_at(left, top, left + SCATTER_X_LIMIT, top + PAGE_HEIGHT))
        << mode.width << "x" << mode.height;
  }
  alt_enter();
  ASSERT_TRUE(wait_size(PAGE_WIDTH, PAGE_HEIGHT));
  EXPECT_TRUE(wait_picture_at(0, 0, SCATTER_X_LIMIT, PAGE_HEIGHT));
  EXPECT_TRUE(Process_Running(&scatter));
  Window_Close(server.display, program_window());
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0);
}

// The evdev key codes of the keys as a German keyboard has them: right Alt (AltGr there) and Q.
constexpr const char* KEYCODE_RIGHT_ALT = "108";
constexpr const char* KEYCODE_Q = "24";

TEST_F(KeyboardE2eTest, AltGrWithQOnAGermanKeymapBuffersTheAtSign) {
  ASSERT_EQ(Keymap_SetLayout(server, "de"), 0);
  const std::string marker = TempPath("report");
  ChildProcess program;
  ASSERT_TRUE(start_focused(&program, KEYBOARDTEST_EXE, {"report", marker}));
  KeyReport report = wait_report(marker, [](const KeyReport&) { return true; });
  ASSERT_TRUE(report.hits.empty());

  // On this keymap right Alt is AltGr, and AltGr+Q types the at sign: the buffer takes the
  // character with the scan code of the key that has it on a PC keyboard (the 2 key, 3), not
  // the Alt entry of that key (0, 0x79).
  struct Step {
    const char* layout;  // "" keeps the one in use
    std::vector<int32_t> hits;
    std::vector<int32_t> buffer;
  };
  const Step steps[] = {
      {"", {KEY_RIGHT_ALT, '@', -'@', -KEY_RIGHT_ALT}, {'@', 3}},
      // Back on a US keymap while the program runs, right Alt is Alt again: Alt+Q is (0, 16).
      {"us", {KEY_RIGHT_ALT, 'q', -'q', -KEY_RIGHT_ALT}, {0, 16}},
  };
  for (const Step& step : steps) {
    if (*step.layout != 0) {
      ASSERT_EQ(Keymap_SetLayout(server, step.layout), 0);
    }
    const size_t hitsBefore = report.hits.size();
    const size_t bufferBefore = report.buffer.size();
    keys({"keydown", KEYCODE_RIGHT_ALT, "sleep", "0.08", "keydown", KEYCODE_Q, "sleep", "0.08", "keyup", KEYCODE_Q,
          "sleep", "0.08", "keyup", KEYCODE_RIGHT_ALT});
    const KeyReport reached = wait_report(
        marker, [&](const KeyReport& r) { return r.hits.size() >= hitsBefore + step.hits.size(); },
        std::string("the hits of right Alt+Q on ") + (*step.layout != 0 ? step.layout : "de"));
    report = settled(marker, reached);
    EXPECT_EQ(tail_from(report.hits, hitsBefore), step.hits) << step.layout;
    EXPECT_EQ(tail_from(report.buffer, bufferBefore), step.buffer) << step.layout;
  }
  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0);
}

TEST_F(KeyboardE2eTest, PauseAfterACtrlReleaseSdlLostHoldsTheProgramInsteadOfEndingIt) {
  const std::string marker = TempPath("report");
  ChildProcess program;
  ASSERT_TRUE(start_focused(&program, KEYBOARDTEST_EXE, {"report", marker, "lose-ctrl-release"}));
  const KeyReport first = wait_report(marker, [](const KeyReport&) { return true; });
  ASSERT_TRUE(first.hits.empty());

  // The release never reaches the runtime: Ctrl stays down in its picture (flag bit 2).
  keys({"keydown", "Control_L", "sleep", "0.08", "keyup", "Control_L"});
  const KeyReport pressed = wait_report(
      marker, [](const KeyReport& r) { return !r.hits.empty(); }, "the Ctrl press");
  const KeyReport stale = settled(marker, pressed);
  ASSERT_EQ(stale.hits, std::vector<int32_t>{KEY_LEFT_CTRL});
  ASSERT_EQ(stale.flags[0] & 0x04, 0x04);

  // A plain Pause then pauses: the program is held, and still running.
  keys({"keydown", "Pause", "sleep", "0.08", "keyup", "Pause"});
  EXPECT_TRUE(wait_held(marker)) << "the program was never held";
  ASSERT_TRUE(Process_Running(&program)) << "the program ended: " << Process_Stderr(program);

  // The next key lets it go on and does nothing else. The lost release was made good when Ctrl
  // was found not held; the pause key's own release is queued as any release is.
  keys({"keydown", "space", "sleep", "0.08", "keyup", "space"});
  const KeyReport resumed = wait_report(
      marker, [&](const KeyReport& r) { return r.snapshot > stale.snapshot && r.hits.size() >= 4; },
      "the program going on");
  const KeyReport report = settled(marker, resumed);
  EXPECT_EQ(report.hits, (std::vector<int32_t>{KEY_LEFT_CTRL, -KEY_LEFT_CTRL, -KEY_PAUSE, -' '}));
  EXPECT_EQ(report.flags[0], 0);
  EXPECT_TRUE(report.inkey.empty());
  EXPECT_TRUE(Process_Running(&program));
  Process_Signal(program, SIGTERM);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0);
}

}  // namespace
