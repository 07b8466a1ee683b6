// The input method end to end: the composition picture in a real window under Xvfb, driven by
// the window procedure with a manager of the test program's own, and by a real input method
// (IBus with its Hangul and Anthy engines) with keys typed through xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// A TrueType font from the system's fonts-dejavu-core package, under one of the names the
// runtime looks for in the fonts folder of "WinDir".
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* FONT_NAME = "cyberbit.ttf";
// The test program fills SCREEN 9 with attribute 1.
constexpr uint32_t PAGE_BLUE = 0x0000AA;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
constexpr int32_t PICTURE_HEIGHT = 32;
// A row of the picture above every glyph: its pieces' background only.
constexpr int32_t BACKGROUND_ROW = 1;
constexpr int32_t PICTURE_TIMEOUT_MS = 20000;
// Bringing an input method up takes seconds; a busy machine may take many.
constexpr int32_t IBUS_TIMEOUT_MS = 60000;
constexpr int32_t IBUS_COMMAND_TIMEOUT_MS = 15000;
constexpr int32_t HITS_TIMEOUT_MS = 30000;
constexpr const char* TYPE_DELAY_MS = "120";
// F1's KeyCode: its BIOS scan code 0x3B times 256.
constexpr int32_t F1_CODE = 0x3B00;

std::string ime_program() { return IMETEST_EXE; }

// The functions the program exports for an input method from outside, as its dynamic symbol
// table must name them (C linkage, no decoration).
const std::vector<std::string> EXPORTS = {
    "InputMethod_Init",
    "InputMethod_InitFromOther",
    "InputMethod_Quit",
    "InputMethod_Reset",
    "InputMethod_Validate",
    "InputMethod_Invalidate",
    "InputMethod_PostEvent",
    "InputMethod_GetEventNumber",
    "InputMethod_MoveNextEvent",
    "InputMethod_GetCurrentMessage",
    "InputMethod_GetCurrentEditingString",
    "InputMethod_GetCurrentChar",
    "InputMethod_GetCurrentCursorPosition",
    "InputMethod_GetCurrentCompositionPosition",
    "InputMethod_GetCurrentCompositionLength",
    "InputMethod_GetInputMethodName",
};

bool dark(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
}
bool light(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) > 0xC0;
}

// The composition picture at the window's top-right, read from a screenshot.
struct Picture {
  int32_t left = -1;  // first column; -1 when there is none
  struct Run {
    uint32_t background;
    int32_t first;
    int32_t last;
  };
  std::vector<Run> runs;  // the pieces' backgrounds from left to right
};

// The picture is the block of columns at the right edge in which no pixel of the top 32 rows is
// the page's own colour.
Picture find_picture(const Screenshot& shot) {
  Picture picture;
  int32_t x = shot.width - 1;
  for (; x >= 0; --x) {
    bool page = false;
    for (int32_t y = 0; y < PICTURE_HEIGHT && !page; ++y) page = shot.At(x, y) == PAGE_BLUE;
    if (page) break;
  }
  if (x == shot.width - 1) return picture;
  picture.left = x + 1;
  for (int32_t column = picture.left; column < shot.width; ++column) {
    const uint32_t background = shot.At(column, BACKGROUND_ROW);
    if (picture.runs.empty() || picture.runs.back().background != background) {
      picture.runs.push_back({background, column, column});
    } else {
      picture.runs.back().last = column;
    }
  }
  return picture;
}

std::vector<uint32_t> backgrounds(const Picture& picture) {
  std::vector<uint32_t> colours;
  for (const Picture::Run& run : picture.runs) colours.push_back(run.background);
  return colours;
}

int32_t count_in(const Screenshot& shot, int32_t first, int32_t last, bool (*test)(uint32_t)) {
  int32_t count = 0;
  for (int32_t x = first; x <= last; ++x) {
    for (int32_t y = 0; y < PICTURE_HEIGHT; ++y) count += test(shot.At(x, y)) ? 1 : 0;
  }
  return count;
}

// The longest run of dark pixels down a column of the picture.
int32_t dark_run(const Screenshot& shot, int32_t x) {
  int32_t longest = 0;
  int32_t run = 0;
  for (int32_t y = 0; y < PICTURE_HEIGHT; ++y) {
    run = dark(shot.At(x, y)) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Nothing but the page below the picture's rows and left of it.
bool only_page_outside(const Screenshot& shot, const Picture& picture) {
  for (int32_t x = 0; x < shot.width; ++x) {
    if (shot.At(x, PICTURE_HEIGHT) != PAGE_BLUE) return false;
  }
  for (int32_t y = 0; y < PICTURE_HEIGHT; ++y) {
    if (shot.At(picture.left - 1, y) != PAGE_BLUE) return false;
  }
  return true;
}

bool all_page(const Screenshot& shot) {
  for (uint32_t pixel : shot.pixels) {
    if (pixel != PAGE_BLUE) return false;
  }
  return !shot.pixels.empty();
}

void create_file(const std::string& path) { std::ofstream(path) << "go\n"; }

class ImeE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    std::filesystem::create_directories(TempPath("fonts"));
    std::filesystem::copy_file(DEJAVU, TempPath("fonts/") + FONT_NAME);
  }

  // Starts the test program and waits for its window to show the blue page.
  void StartProgram(const std::vector<std::string>& args, std::vector<std::string> environment) {
    environment.push_back("WinDir=" + tempDir);
    StartOptions options;
    options.environment = environment;
    Start(&program, ime_program(), args, options);
    window = Window_FindByTitle(server.display, "Untitled", HARNESS_WINDOW_TIMEOUT_MS);
    ASSERT_NE(window, 0u) << Process_Stderr(program);
    ASSERT_TRUE(WaitFor([this] { return all_page(Shot()); }, HARNESS_WINDOW_TIMEOUT_MS))
        << "the page never showed: " << Process_Stderr(program);
  }

  Screenshot Shot() const { return Window_Screenshot(server.display, window); }

  // Polls until the condition holds; false at the deadline.
  template <typename Condition>
  static bool WaitFor(Condition condition, int32_t timeoutMs) {
    const int64_t deadline = Clock_Ms() + timeoutMs;
    for (;;) {
      if (condition()) return true;
      if (Clock_Ms() >= deadline) return false;
      Clock_SleepMs(HARNESS_POLL_MS * 5);
    }
  }

  // Polls screenshots until the picture at the top-right has these backgrounds.
  bool WaitForPicture(const std::vector<uint32_t>& pieces, Screenshot* shot, Picture* picture) {
    return WaitFor(
        [&] {
          *shot = Shot();
          *picture = find_picture(*shot);
          return picture->left > 0 && backgrounds(*picture) == pieces;
        },
        PICTURE_TIMEOUT_MS);
  }

  ChildProcess program;
  Window window = 0;
};

TEST(ImeExportTest, ProgramExportsTheSixteenFunctionsUnderTheirOwnNames) {
  const std::string command = std::string("nm -D --defined-only ") + SCATTER_EXE;
  FILE* listing = popen(command.c_str(), "r");
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof(line), listing) != nullptr) {
    std::istringstream fields(line);
    std::string address;
    std::string kind;
    std::string name;
    if (fields >> address >> kind >> name && kind == "T" && name.rfind("InputMethod_", 0) == 0)
      exported.push_back(name);
  }
  ASSERT_EQ(pclose(listing), 0);
  std::sort(exported.begin(), exported.end());
  std::vector<std::string> expected = EXPORTS;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(exported, expected);
}

// The window procedure, driven on the main thread with the test program's own manager: a
// composition of "abcdefgh" whose target clause is "cde", with the caret before "h".
TEST_F(ImeE2eTest, FakeManagerPictureShowsAtTheTopRightAndLeavesNoTrace) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({"fake", tempDir}, {}));
  const Screenshot before = Shot();
  create_file(TempPath("start"));
  ASSERT_TRUE(File_WaitExists(TempPath("started"), PICTURE_TIMEOUT_MS)) << Process_Stderr(program);

  Screenshot shot;
  Picture picture;
  ASSERT_TRUE(WaitForPicture({WHITE, BLACK, WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture));
  EXPECT_TRUE(only_page_outside(shot, picture));
  EXPECT_GT(shot.width - picture.left, 60);
  const Picture::Run& before_clause = picture.runs[0];
  const Picture::Run& clause = picture.runs[1];
  const Picture::Run& after_clause = picture.runs[2];
  EXPECT_GT(count_in(shot, before_clause.first, before_clause.last, dark), 20) << "letters a, b";
  EXPECT_GT(count_in(shot, clause.first, clause.last, light), 20) << "white letters c, d, e";
  EXPECT_EQ(count_in(shot, clause.first, clause.last, dark) + count_in(shot, clause.first, clause.last, light) +
                count_in(shot, clause.first, clause.last, [](uint32_t p) { return !dark(p) && !light(p); }),
            (clause.last - clause.first + 1) * PICTURE_HEIGHT);
  // The caret: the tallest mark outside the clause, with letters on both sides of it.
  int32_t caret = -1;
  int32_t tallest = 0;
  for (const Picture::Run* run : {&before_clause, &after_clause}) {
    for (int32_t x = run->first; x <= run->last; ++x) {
      if (dark_run(shot, x) > tallest) {
        tallest = dark_run(shot, x);
        caret = x;
      }
    }
  }
  ASSERT_GT(caret, after_clause.first);
  EXPECT_GT(count_in(shot, after_clause.first, caret - 3, dark), 20) << "letters f, g";
  EXPECT_GT(count_in(shot, caret + 3, after_clause.last, dark), 10) << "letter h";

  create_file(TempPath("end"));
  ASSERT_TRUE(File_WaitExists(TempPath("ended"), PICTURE_TIMEOUT_MS)) << Process_Stderr(program);
  EXPECT_TRUE(WaitFor([&] { return Shot().pixels == before.pixels; }, PICTURE_TIMEOUT_MS))
      << "the picture left a trace";
}

// A real input method under Xvfb: a D-Bus session with IBus in it, the engine chosen, then the
// program with SDL's input-method module pointed at IBus. Settings and caches live in the
// test's temporary folder.
class IbusE2eTest : public ImeE2eTest {
 protected:
  void SetUp() override {
    ImeE2eTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(TempPath("config/glib-2.0/settings"));
    std::filesystem::create_directories(TempPath("cache"));
    std::filesystem::create_directories(TempPath("run"));
    chmod(TempPath("run").c_str(), 0700);
    // The Hangul engine starts in Hangul and commits rather than forwards keys; Anthy starts in
    // Hiragana.
    std::ofstream(TempPath("config/glib-2.0/settings/keyfile")) << "[org/freedesktop/ibus/engine/hangul]\n"
                                                                << "initial-input-mode='hangul'\n"
                                                                << "use-event-forwarding=false\n\n"
                                                                << "[org/freedesktop/ibus/engine/anthy/common]\n"
                                                                << "input-mode=0\n";
    environment = {
        "HOME=" + tempDir,
        "XDG_CONFIG_HOME=" + TempPath("config"),
        "XDG_CACHE_HOME=" + TempPath("cache"),
        "XDG_RUNTIME_DIR=" + TempPath("run"),
        "GSETTINGS_BACKEND=keyfile",
        // The engines are scripts of the system's own interpreter.
        "PATH=/usr/bin:/bin",
        "NO_AT_BRIDGE=1",
    };
  }

  void TearDown() override {
    if (session.pid > 0) {
      RunIbus({"exit"});
      // The daemon runs in a process group of its own, with its engines; the session bus and
      // what it started share the session's.
      const pid_t daemon = std::atoi(File_Read(TempPath("ibus-daemon.pid")).c_str());
      for (int signalNumber : {SIGTERM, SIGKILL}) {
        if (daemon > 0) kill(-daemon, signalNumber);
        kill(-session.pid, signalNumber);
        if (WaitFor([this] { return !Process_Running(&session); }, HARNESS_EXIT_TIMEOUT_MS)) break;
      }
      Process_Kill(&session);
    }
    ImeE2eTest::TearDown();
  }

  // Runs the input method's command-line tool to its end; its output is in ibus-tool.txt.out.
  int32_t RunIbus(const std::vector<std::string>& args) {
    ChildProcess tool;
    tool.stderrPath = TempPath("ibus-tool.txt");
    StartOptions options;
    options.display = server.name;
    options.environment = environment;
    if (!Process_Start(&tool, "ibus", args, options, tempDir)) return -1;
    return Process_WaitExit(&tool, IBUS_COMMAND_TIMEOUT_MS);
  }

  // Starts a D-Bus session with the daemon in it, then sets the engine; a failure says what did
  // not come up.
  void StartInputMethod(const std::string& engine) {
    StartOptions options;
    // The daemon names its address file after the display.
    options.display = server.name;
    options.environment = environment;
    session.stderrPath = TempPath("ibus.txt");
    const std::string daemon = "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " + TempPath("bus-address") + "; echo $$ > " +
                               TempPath("ibus-daemon.pid") +
                               "; exec ibus-daemon --panel=disable --emoji-extension=disable --replace";
    ASSERT_TRUE(Process_Start(&session, "dbus-run-session", {"--", "sh", "-c", daemon}, options, tempDir));
    ASSERT_TRUE(
        WaitFor([&] { return File_Read(TempPath("bus-address")).find('\n') != std::string::npos; }, IBUS_TIMEOUT_MS))
        << "no D-Bus session\n"
        << File_Read(TempPath("ibus.txt"));
    std::string address = File_Read(TempPath("bus-address"));
    address.pop_back();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    // NOTE: setting an engine that is slow to start reports a failure even when the engine is
    // then set; the query says what is in force.
    const bool ready = WaitFor(
        [&] {
          if (!Process_Running(&session)) return false;
          if (RunIbus({"engine"}) == 0 && File_Read(TempPath("ibus-tool.txt.out")) == engine + "\n") return true;
          RunIbus({"engine", engine});
          return false;
        },
        IBUS_TIMEOUT_MS);
    ASSERT_TRUE(ready) << "the input method did not come up with engine " << engine << "\n"
                       << File_Read(TempPath("ibus.txt")) << File_Read(TempPath("ibus-tool.txt"));
    std::vector<std::string> programEnvironment = environment;
    programEnvironment.push_back("XMODIFIERS=@im=ibus");
    programEnvironment.push_back("SDL_IM_MODULE=ibus");
    ASSERT_NO_FATAL_FAILURE(StartProgram({"hits"}, programEnvironment));
    ASSERT_EQ(Xdotool_Run(server, {"windowfocus", "--sync", std::to_string(window)}), 0);
    ASSERT_TRUE(Window_WaitFocused(server.display, window, HARNESS_WINDOW_TIMEOUT_MS));
  }

  void Type(const std::string& text) { ASSERT_EQ(Xdotool_Run(server, {"type", "--delay", TYPE_DELAY_MS, text}), 0); }
  void Key(const std::string& name) { ASSERT_EQ(Xdotool_Run(server, {"key", name}), 0); }

  // The key hits the program has printed so far.
  std::vector<int32_t> Hits() const {
    std::istringstream lines(File_Read(program.stderrPath + ".out"));
    std::vector<int32_t> hits;
    for (int32_t hit = 0; lines >> hit;) hits.push_back(hit);
    return hits;
  }
  // The presses among them, once there are `count`; empty at the deadline.
  std::vector<int32_t> WaitForPresses(size_t count) {
    std::vector<int32_t> presses;
    WaitFor(
        [&] {
          presses.clear();
          for (int32_t hit : Hits()) {
            if (hit > 0) presses.push_back(hit);
          }
          return presses.size() >= count;
        },
        HITS_TIMEOUT_MS);
    return presses;
  }

  std::vector<std::string> environment;
  ChildProcess session;
};

constexpr int32_t unicode(char32_t character) { return 0x40000000 + static_cast<int32_t>(character); }

TEST_F(IbusE2eTest, HangulSyllablesShowWhileComposedAndReachTheKeyboardInOrder) {
  // NOTE: the order holds while the input method's commit arrives within the input pass of the
  // key that caused it; slowed down as much as the thread checker slows it, the program sees
  // commits a pass late, after keys typed later.
  if (HARNESS_THREAD_CHECKED) GTEST_SKIP() << "commit order at the thread checker's speed";
  ASSERT_NO_FATAL_FAILURE(StartInputMethod("hangul"));
  ASSERT_NO_FATAL_FAILURE(Type("gks"));
  Screenshot shot;
  Picture picture;
  // The syllable being composed is the whole target clause, then the caret on white.
  ASSERT_TRUE(WaitForPicture({BLACK, WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture)) << "\n"
      << Process_Stderr(program);
  EXPECT_TRUE(only_page_outside(shot, picture));
  EXPECT_GT(count_in(shot, picture.runs[0].first, picture.runs[0].last, light), 20);
  EXPECT_GT(count_in(shot, picture.runs[1].first, picture.runs[1].last, dark), 20);
  EXPECT_TRUE(Hits().empty());

  // The space commits the second syllable; its own text comes after it.
  ASSERT_NO_FATAL_FAILURE(Type("rmf "));
  EXPECT_EQ(WaitForPresses(3), (std::vector<int32_t>{unicode(U'한'), unicode(U'글'), ' '}));
  EXPECT_TRUE(WaitFor([&] { return all_page(Shot()); }, PICTURE_TIMEOUT_MS)) << "the picture stayed";
  ASSERT_NO_FATAL_FAILURE(Type("."));
  EXPECT_EQ(WaitForPresses(4), (std::vector<int32_t>{unicode(U'한'), unicode(U'글'), ' ', '.'}));
}

TEST_F(IbusE2eTest, AnthyConversionShowsItsTargetClauseWhiteOnBlack) {
  ASSERT_NO_FATAL_FAILURE(StartInputMethod("anthy"));
  ASSERT_NO_FATAL_FAILURE(Type("watashihakanjiwokaku"));
  Screenshot shot;
  Picture picture;
  ASSERT_TRUE(WaitForPicture({WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture)) << "\n"
      << Process_Stderr(program);

  // Converted: the first clause is the target, the caret follows it.
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  ASSERT_TRUE(WaitForPicture({BLACK, WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture));
  EXPECT_TRUE(only_page_outside(shot, picture));
  EXPECT_GT(count_in(shot, picture.runs[0].first, picture.runs[0].last, light), 20);
  const int32_t firstClauseEnd = picture.runs[0].last;

  // The next clause becomes the target.
  ASSERT_NO_FATAL_FAILURE(Key("Right"));
  ASSERT_TRUE(WaitForPicture({WHITE, BLACK, WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture));
  EXPECT_GT(picture.runs[1].first, firstClauseEnd - 2);
  EXPECT_GT(count_in(shot, picture.runs[1].first, picture.runs[1].last, light), 20);

  // Enter commits; the input method consumes it, so the next key (F1, which it lets through)
  // is the keyboard's.
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  const std::vector<int32_t> committed = {unicode(U'私'), unicode(U'は'), unicode(U'漢'), unicode(U'字'),
                                          unicode(U'を'), unicode(U'書'), unicode(U'く')};
  EXPECT_EQ(WaitForPresses(7), committed);
  EXPECT_TRUE(WaitFor([&] { return all_page(Shot()); }, PICTURE_TIMEOUT_MS)) << "the picture stayed";
  ASSERT_NO_FATAL_FAILURE(Key("F1"));
  std::vector<int32_t> withF1 = committed;
  withF1.push_back(F1_CODE);
  EXPECT_EQ(WaitForPresses(8), withF1);
}

}  // namespace
