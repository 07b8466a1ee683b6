// SPDX-License-Identifier: GPL-2.0-or-later
// The program frame end to end: the real program and the error test program under Xvfb.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr int32_t SCREEN_WIDTH = 1024;
constexpr int32_t SCREEN_HEIGHT = 768;
// A pixel this dark in every channel is ink (text or a button frame) on the dialog.
constexpr uint32_t INK_LEVEL = 0x60;
constexpr int32_t BUTTON_MIN_RUN = 40;
constexpr int32_t EXIT_SDL_INIT = 100;

std::string error_program() { return ERRORTEST_EXE; }

bool ink(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < INK_LEVEL && ((pixel >> 8) & 0xFF) < INK_LEVEL && (pixel & 0xFF) < INK_LEVEL;
}

struct InkRun {
  int32_t first;
  int32_t last;
};

// The runs of ink on one row that are at least BUTTON_MIN_RUN long: button frame edges.
std::vector<InkRun> long_runs(const Screenshot& shot, int32_t y) {
  std::vector<InkRun> runs;
  int32_t start = -1;
  for (int32_t x = 0; x <= shot.width; ++x) {
    const bool dark = x < shot.width && ink(shot.At(x, y));
    if (dark && start < 0) start = x;
    if (!dark && start >= 0) {
      if (x - start >= BUTTON_MIN_RUN) runs.push_back({start, x - 1});
      start = -1;
    }
  }
  return runs;
}

// The top row of the button frames (the first row with a long run of ink), or -1.
int32_t button_row(const Screenshot& shot) {
  for (int32_t y = 0; y < shot.height; ++y) {
    if (!long_runs(shot, y).empty()) return y;
  }
  return -1;
}

// The number of separate bands of rows with ink above the buttons: the text's lines.
int32_t text_bands(const Screenshot& shot) {
  const int32_t buttons = button_row(shot);
  int32_t bands = 0;
  bool inBand = false;
  for (int32_t y = 0; y < buttons; ++y) {
    bool dark = false;
    for (int32_t x = 0; x < shot.width && !dark; ++x) dark = ink(shot.At(x, y));
    if (dark && !inBand) ++bands;
    inBand = dark;
  }
  return bands;
}

struct ButtonBox {
  int32_t x;  // centre, in window coordinates
  int32_t y;
};

// The centres of the buttons, left to right, read from the frames drawn on the screenshot.
std::vector<ButtonBox> buttons_on(const Screenshot& shot) {
  std::vector<ButtonBox> boxes;
  const int32_t top = button_row(shot);
  if (top < 0) return boxes;
  for (const InkRun& run : long_runs(shot, top)) {
    int32_t bottom = top;
    while (bottom + 1 < shot.height && ink(shot.At(run.first, bottom + 1))) ++bottom;
    boxes.push_back({(run.first + run.last) / 2, (top + bottom) / 2});
  }
  return boxes;
}

// A screenshot of the dialog once its buttons show. NOTE: the program's window may be shown
// over the dialog for a moment before the dialog raises itself again.
// Polls until the dialog shows the given number of buttons and, when textLines is not negative,
// that many lines of text. A window shown over the dialog (the program's own, with no window
// manager) makes it raise itself and redraw; until then part of it can be blank.
Screenshot wait_for_drawn(Display* display, Window dialog, size_t buttons, int32_t textLines) {
  Screenshot shot;
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  for (;;) {
    // A window shown over the dialog (the program's own, before the dialog raises itself again)
    // would be read as the dialog's pixels.
    const bool shown = Window_Unobscured(display, dialog);
    shot = Window_Screenshot(display, dialog);
    const bool drawn = shown && Window_Unobscured(display, dialog) && buttons_on(shot).size() == buttons &&
                       (textLines < 0 || text_bands(shot) == textLines);
    if (drawn || Clock_Ms() >= deadline) return shot;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
}

std::string describe_titles(Display* display) {
  std::string all;
  for (const std::string& title : Window_AllTitles(display)) all += "\"" + title + "\" ";
  return all;
}

// Whether the file /proc/<pid>/status shows SIGTERM caught and at least the given threads.
bool started_with_handler(pid_t pid, int32_t threads) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool caught = false;
  int32_t count = 0;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      caught = ((mask >> (SIGTERM - 1)) & 1) != 0 && ((mask >> (SIGINT - 1)) & 1) != 0;
    } else if (line.rfind("Threads:", 0) == 0) {
      count = std::stoi(line.substr(8));
    }
  }
  return caught && count >= threads;
}

// Waits until the program's quit handling is installed and its program and timer threads run
// beside the main thread, so that a signal meets the running main loop.
bool wait_running(pid_t pid) {
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (Clock_Ms() < deadline) {
    if (started_with_handler(pid, 3)) return true;
    Clock_SleepMs(HARNESS_POLL_MS * 5);
  }
  return false;
}

class FrameE2eTest : public E2eTest {};

// ---- Signals -------------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signalNumber;
};

constexpr SignalCase SIGNAL_CASES[] = {{"Term", SIGTERM}, {"Interrupt", SIGINT}};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalE2eTest : public E2eTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalE2eTest, RealProgramEndsWithCodeZero) {
  ChildProcess scatter;
  Start(&scatter, SCATTER_EXE, {}, {});
  ASSERT_TRUE(wait_running(scatter.pid)) << Process_Stderr(scatter);
  ASSERT_TRUE(Process_Running(&scatter)) << Process_Stderr(scatter);

  const int64_t sent = Clock_Ms();
  Process_Signal(scatter, GetParam().signalNumber);
  // Code 0 after a signal comes only from the shutdown, once both threads have reported; the
  // shutdown waits for nothing else, so it ends within the generous deadline on any machine.
  EXPECT_EQ(Process_WaitExit(&scatter, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(scatter);
  std::printf("ended %lld ms after the signal\n", static_cast<long long>(Clock_Ms() - sent));
}

TEST_P(SignalE2eTest, TestProgramEndsWithCodeZero) {
  ChildProcess program;
  Start(&program, error_program(), {"loop"}, {});
  ASSERT_TRUE(wait_running(program.pid)) << Process_Stderr(program);
  Process_Signal(program, GetParam().signalNumber);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalE2eTest, ::testing::ValuesIn(SIGNAL_CASES),
                         [](const ::testing::TestParamInfo<SignalCase>& entry) {
                           return std::string(entry.param.name);
                         });

// ---- The error dialog ----------------------------------------------------------------------

enum class Answer {
  KEY_Y_TO_WINDOW,  // xdotool key --window <dialog> y
  KEY_N_TO_WINDOW,  // xdotool key --window <dialog> n
  KEY_Y_FOCUSED,    // xdotool key y, to whatever has the keyboard focus
  KEY_N_FOCUSED,
  KEY_RETURN,    // the first button
  KEY_ESCAPE,    // No, or OK
  CLICK_FIRST,   // a mouse click on the first button (Yes, or OK)
  CLICK_SECOND,  // a mouse click on the second button (No)
  CLOSE_WINDOW,  // WM_DELETE_WINDOW, as the title bar's close button
};

// Sends keys with xdotool. NOTE: the dialog closes on the key going down, so xdotool's own
// key-up may find the window gone and xdotool then reports an X error: its exit code says
// nothing about the key, and the outcome is what the test checks.
void send_keys(const XvfbServer& server, Window dialog, const std::vector<std::string>& args) {
  // Until the dialog has the keyboard, a key typed to "the focused window" may go elsewhere.
  ASSERT_TRUE(Window_WaitFocused(server.display, dialog, HARNESS_WINDOW_TIMEOUT_MS));
  ASSERT_GE(Xdotool_Run(server, args), 0);
}

// Gives the dialog its answer the way a person would.
void answer_dialog(const XvfbServer& server, Window dialog, Answer answer, size_t buttons) {
  const std::string id = std::to_string(dialog);
  switch (answer) {
    case Answer::KEY_Y_TO_WINDOW:
      send_keys(server, dialog, {"key", "--window", id, "y"});
      break;
    case Answer::KEY_N_TO_WINDOW:
      send_keys(server, dialog, {"key", "--window", id, "n"});
      break;
    case Answer::KEY_Y_FOCUSED:
      send_keys(server, dialog, {"key", "y"});
      break;
    case Answer::KEY_N_FOCUSED:
      send_keys(server, dialog, {"key", "n"});
      break;
    case Answer::KEY_RETURN:
      send_keys(server, dialog, {"key", "--window", id, "Return"});
      break;
    case Answer::KEY_ESCAPE:
      send_keys(server, dialog, {"key", "--window", id, "Escape"});
      break;
    case Answer::CLICK_FIRST:
    case Answer::CLICK_SECOND: {
      const size_t which = answer == Answer::CLICK_FIRST ? 0 : 1;
      // As for a key: until the dialog has taken the keyboard (and with it the pointer), a
      // window shown over it may take the click.
      ASSERT_TRUE(Window_WaitFocused(server.display, dialog, HARNESS_WINDOW_TIMEOUT_MS));
      const std::vector<ButtonBox> boxes = buttons_on(wait_for_drawn(server.display, dialog, buttons, -1));
      ASSERT_GT(boxes.size(), which) << "no button frames drawn";
      const WindowGeometry where = Window_Geometry(server.display, dialog);
      const int32_t x = where.x + boxes[which].x;
      const int32_t y = where.y + boxes[which].y;
      ASSERT_EQ(Xdotool_Run(server, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
      // What the click met, for the failure message when the dialog does not answer it.
      const PointerPlace place = Window_PointerPlace(server.display);
      const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
      while (Window_Exists(server.display, dialog) && Clock_Ms() < deadline) Clock_SleepMs(HARNESS_POLL_MS);
      EXPECT_FALSE(Window_Exists(server.display, dialog))
          << "the click at " << x << "," << y << " (button " << which << " at " << boxes[which].x << ","
          << boxes[which].y << " in the dialog at " << where.x << "," << where.y << ", " << where.width << "x"
          << where.height << ") left the dialog open; the pointer is at " << place.x << "," << place.y
          << " over window " << place.topLevel << " (the dialog is " << dialog << ", the program's window "
          << Window_FindByTitle(server.display, "Untitled", 0) << "); titles: " << describe_titles(server.display);
      break;
    }
    case Answer::CLOSE_WINDOW:
      Window_Close(server.display, dialog);
      break;
  }
}

struct DialogCase {
  const char* name;
  const char* command;  // verb and number; the line and the marker path follow for "raise"
  const char* caption;
  int32_t textLines;
  int32_t buttons;
  Answer answer;
  bool goesOn;  // the program continues after the answer
};

// Texts shown: "Line:46" / message / "Continue?" for an ordinary error, "Line:46" / message
// for a memory-block error, the message alone for a critical number raised directly.
constexpr DialogCase DIALOG_CASES[] = {
    {"YesByKey", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_Y_TO_WINDOW, true},
    {"YesByFocusedKey", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_Y_FOCUSED, true},
    {"YesByClick", "raise 5", "Unhandled Error #5", 3, 2, Answer::CLICK_FIRST, true},
    {"YesByReturn", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_RETURN, true},
    {"NoByKey", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_N_TO_WINDOW, false},
    {"NoByFocusedKey", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_N_FOCUSED, false},
    {"NoByClick", "raise 5", "Unhandled Error #5", 3, 2, Answer::CLICK_SECOND, false},
    {"NoByEscape", "raise 5", "Unhandled Error #5", 3, 2, Answer::KEY_ESCAPE, false},
    {"NoByClosing", "raise 5", "Unhandled Error #5", 3, 2, Answer::CLOSE_WINDOW, false},
    {"ZeroBecomesFive", "raise 0", "Unhandled Error #5", 3, 2, Answer::KEY_N_TO_WINDOW, false},
    {"UnprintableYes", "raise 77", "Unhandled Error #77", 3, 2, Answer::KEY_Y_TO_WINDOW, true},
    {"MemoryBlockOk", "raise 300", "Critical Error #300", 2, 1, Answer::KEY_RETURN, false},
    {"MemoryBlockClosed", "raise 313", "Critical Error #313", 2, 1, Answer::CLOSE_WINDOW, false},
    {"DivisionByZeroOk", "critical 11", "Critical Error", 1, 1, Answer::KEY_RETURN, false},
    {"DivisionByZeroClick", "critical 11", "Critical Error", 1, 1, Answer::CLICK_FIRST, false},
    {"VariableMemoryOk", "critical 504", "Critical Error #4", 1, 1, Answer::KEY_ESCAPE, false},
    {"OutOfMemoryClosed", "critical 257", "Critical Error #1", 1, 1, Answer::CLOSE_WINDOW, false},
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class DialogE2eTest : public E2eTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogE2eTest, RealDialogAnswerDrivesTheOutcome) {
  const DialogCase& c = GetParam();
  const std::string marker = TempPath("continued");
  std::vector<std::string> args;
  std::istringstream words(c.command);
  for (std::string word; words >> word;) args.push_back(word);
  if (args[0] == "raise") args.push_back("46");
  args.push_back(marker);

  ChildProcess program;
  Start(&program, error_program(), args, {});
  const Window dialog = Window_FindByTitle(server.display, c.caption, HARNESS_WINDOW_TIMEOUT_MS);
  ASSERT_NE(dialog, 0u) << "no window titled \"" << c.caption << "\"; titles: " << describe_titles(server.display)
                        << "\nstderr: " << Process_Stderr(program);

  // The program waits inside the dialog.
  EXPECT_FALSE(File_WaitExists(marker, 0));
  EXPECT_TRUE(Process_Running(&program));

  // A dialog, modal and above, centred on the screen, with the text and buttons drawn.
  const std::vector<std::string> type = Window_AtomNames(server.display, dialog, "_NET_WM_WINDOW_TYPE");
  EXPECT_EQ(type, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  const std::vector<std::string> states = Window_AtomNames(server.display, dialog, "_NET_WM_STATE");
  EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL"), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
  const WindowGeometry where = Window_Geometry(server.display, dialog);
  EXPECT_NEAR(where.x + where.width / 2, SCREEN_WIDTH / 2, 2);
  EXPECT_NEAR(where.y + where.height / 2, SCREEN_HEIGHT / 2, 2);

  // The first frame may still be on its way: poll until the buttons are drawn.
  const Screenshot shot = wait_for_drawn(server.display, dialog, static_cast<size_t>(c.buttons), c.textLines);
  EXPECT_EQ(static_cast<int32_t>(buttons_on(shot).size()), c.buttons);
  EXPECT_EQ(text_bands(shot), c.textLines);

  answer_dialog(server, dialog, c.answer, static_cast<size_t>(c.buttons));

  if (c.goesOn) {
    EXPECT_TRUE(File_WaitExists(marker, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(program);
    EXPECT_TRUE(Process_Running(&program));
    EXPECT_FALSE(Window_Exists(server.display, dialog));
    // The program's own window, when it shows one, has the keyboard back. SDL replaces its
    // window once while it starts, so the window is looked up again at every poll.
    if (Window_FindByTitle(server.display, "Untitled", 0) != 0) {
      const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
      bool focused = false;
      while (!focused && Clock_Ms() < deadline) {
        const Window current = Window_FindByTitle(server.display, "Untitled", 0);
        focused = current != 0 && Window_Focus(server.display) == current;
        if (!focused) Clock_SleepMs(HARNESS_POLL_MS);
      }
      EXPECT_TRUE(focused) << "the program's window never had the keyboard back";
    }
    Process_Signal(program, SIGTERM);
  }
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
  if (!c.goesOn) {
    EXPECT_FALSE(File_WaitExists(marker, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DialogE2eTest, ::testing::ValuesIn(DIALOG_CASES),
                         [](const ::testing::TestParamInfo<DialogCase>& entry) {
                           return std::string(entry.param.name);
                         });

// ---- No display ----------------------------------------------------------------------------

// Whether this machine's SDL starts without a display; when it does not, the program must end
// with the start-up failure line instead.
bool expect_sdl_failure_line(ChildProcess* program) {
  const int32_t code = Process_WaitExit(program, HARNESS_EXIT_TIMEOUT_MS);
  if (code != EXIT_SDL_INIT) {
    EXPECT_EQ(code, 0) << Process_Stderr(*program);
    return false;
  }
  EXPECT_NE(Process_Stderr(*program).find("Unable to init SDL: "), std::string::npos) << Process_Stderr(*program);
  return true;
}

TEST_F(FrameE2eTest, WithoutDisplayErrorGoesToStandardErrorAndAnswersNo) {
  const std::string marker = TempPath("continued");
  ChildProcess program;
  StartOptions options;
  options.noDisplay = true;
  Start(&program, error_program(), {"raise", "5", "46", marker}, options);
  if (expect_sdl_failure_line(&program)) return;
  EXPECT_NE(Process_Stderr(program).find("Unhandled Error #5\nLine:46\nIllegal function call\nContinue?\n"),
            std::string::npos)
      << Process_Stderr(program);
  EXPECT_FALSE(File_WaitExists(marker, 0));
}

TEST_F(FrameE2eTest, WithoutDisplayCriticalErrorGoesToStandardError) {
  ChildProcess program;
  StartOptions options;
  options.noDisplay = true;
  Start(&program, error_program(), {"critical", "11", TempPath("continued")}, options);
  if (expect_sdl_failure_line(&program)) return;
  EXPECT_NE(Process_Stderr(program).find("Critical Error\nDivision by zero\n"), std::string::npos)
      << Process_Stderr(program);
  EXPECT_FALSE(File_WaitExists(TempPath("continued"), 0));
}

// ---- No display, a terminal attached -------------------------------------------------------

struct TerminalCase {
  const char* name;
  const char* command;  // the marker path follows
  const char* prompt;
  const char* typed;
  int32_t prompts;  // how many times the question is asked
  bool goesOn;
};

constexpr TerminalCase TERMINAL_CASES[] = {
    {"Yes", "raise 5 46", "[y/n] ", "y\n", 1, true},
    {"UpperNo", "raise 5 46", "[y/n] ", "N\n", 1, false},
    {"AskedAgain", "raise 5 46", "[y/n] ", "maybe\nyes\n", 2, true},
    {"CriticalOk", "critical 11", "Press Enter for OK: ", "\n", 1, false},
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eTest : public E2eTest, public ::testing::WithParamInterface<TerminalCase> {};

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(TerminalE2eTest, AnswerIsReadFromTheTerminal) {
  const TerminalCase& c = GetParam();
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const char* slave = ptsname(master);
  ASSERT_NE(slave, nullptr);

  const std::string marker = TempPath("continued");
  std::vector<std::string> args;
  std::istringstream words(c.command);
  for (std::string word; words >> word;) args.push_back(word);
  args.push_back(marker);
  ChildProcess program;
  StartOptions options;
  options.noDisplay = true;
  options.stdinPath = slave;
  Start(&program, error_program(), args, options);

  // The question is asked first; the answer is typed after it.
  const int64_t deadline = Clock_Ms() + HARNESS_WINDOW_TIMEOUT_MS;
  while (Process_Stderr(program).find(c.prompt) == std::string::npos && Process_Running(&program) &&
         Clock_Ms() < deadline) {
    Clock_SleepMs(HARNESS_POLL_MS);
  }
  if (!Process_Running(&program)) {
    // This machine's SDL does not start without a display: then the start-up failure shows.
    EXPECT_EQ(Process_WaitExit(&program, 0), EXIT_SDL_INIT) << Process_Stderr(program);
    EXPECT_NE(Process_Stderr(program).find("Unable to init SDL: "), std::string::npos);
    close(master);
    return;
  }
  ASSERT_NE(Process_Stderr(program).find(c.prompt), std::string::npos) << Process_Stderr(program);
  const std::string typed = c.typed;
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  if (c.goesOn) {
    EXPECT_TRUE(File_WaitExists(marker, HARNESS_WINDOW_TIMEOUT_MS)) << Process_Stderr(program);
    Process_Signal(program, SIGTERM);
  }
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
  if (!c.goesOn) {
    EXPECT_FALSE(File_WaitExists(marker, 0));
  }
  EXPECT_EQ(count_of(Process_Stderr(program), c.prompt), static_cast<size_t>(c.prompts)) << Process_Stderr(program);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalE2eTest, ::testing::ValuesIn(TERMINAL_CASES),
                         [](const ::testing::TestParamInfo<TerminalCase>& entry) {
                           return std::string(entry.param.name);
                         });

}  // namespace
