// SPDX-License-Identifier: GPL-2.0-or-later
// The input method end to end: the composition picture in a real window under Xvfb, driven by
// the window procedure with a manager of the test program's own, and by a real input method
// (IBus with its Hangul and Anthy engines) with keys typed through xdotool.
#include <SDL.h>
#include <SDL_ttf.h>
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
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/font_service.h"

namespace {

// One of the names the runtime looks for in the fonts folder of "WinDir".
constexpr const char* FONT_NAME = "cyberbit.ttf";
// All four names the picture's font is looked for at: beside the program, then in the fonts
// folder of "WinDir".
const std::vector<std::string> FONT_NAMES = {"cyberbit.ttf", "fonts/cyberbit.ttf", "fonts/arialuni.ttf",
                                             "fonts/msmincho.ttf"};
constexpr int32_t FONT_SIZE = 29;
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

// ---- Characters ----

std::u32string utf32_of(const std::string& text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int32_t follow = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t value = follow == 0 ? lead : follow == 1 ? lead & 0x1F : follow == 2 ? lead & 0x0F : lead & 0x07;
    for (int32_t i = 1; i <= follow && at + i < text.size(); ++i) value = (value << 6) | (text[at + i] & 0x3F);
    characters += value;
    at += static_cast<size_t>(follow) + 1;
  }
  return characters;
}

std::string utf8_of(const std::u32string& characters) {
  std::string out;
  for (char32_t c : characters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The key hits as text, so that a failure shows characters: a character outside code page 437
// is 0x40000000 plus its value, a code below 128 is that character, any other key <key N>.
std::string text_of_hits(const std::vector<int32_t>& hits) {
  std::string text;
  for (int32_t hit : hits) {
    if (hit >= 0x40000000) {
      text += utf8_of(std::u32string(1, static_cast<char32_t>(hit - 0x40000000)));
    } else if (hit > 0 && hit < 0x80) {
      text += static_cast<char>(hit);
    } else {
      text += "<key " + std::to_string(hit) + ">";
    }
  }
  return text;
}

// Texts compared as characters: a failure prints both as UTF-8, not as escaped bytes.
::testing::AssertionResult same_text(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got \"" << got << "\", expected \"" << expected << "\"";
}

// ---- What the input method showed, as the test program recorded it ----

// One editing text: start and length in characters (length -1 or 0: start is the caret;
// otherwise they are the target clause).
struct Editing {
  int32_t start = 0;
  int32_t length = -1;
  std::u32string text;
};

// The editing texts recorded so far, complete lines only, in order.
std::vector<Editing> recorded_editing(const std::string& path) {
  std::vector<Editing> edits;
  std::istringstream lines(File_Read(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line still being written
    if (line.rfind("edit ", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    Editing edit;
    fields >> edit.start >> edit.length;
    std::string text;
    std::getline(fields, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    edit.text = utf32_of(text);
    edits.push_back(edit);
  }
  return edits;
}

// ---- The picture the test expects, drawn with the font library itself ----

// The fonts the picture must be drawn in when no named font opens: for each text, the font
// service's first font for it, kept for the texts after it while it has their characters.
class ExpectedFonts {
 public:
  ~ExpectedFonts() {
    for (auto& [choice, font] : opened_) TTF_CloseFont(font);
  }
  // The font for the texts in order, the last one's; null with a reason when there is none.
  TTF_Font* For(const std::vector<Editing>& edits, std::string* why) {
    TTF_Font* current = nullptr;
    for (const Editing& edit : edits) {
      if (edit.text.empty()) continue;
      bool kept = current != nullptr;
      for (char32_t c : edit.text) kept = kept && TTF_GlyphIsProvided(current, static_cast<Uint16>(c)) != 0;
      if (kept) continue;
      const FontChoice choice = FontService_FirstChoice(edit.text);
      if (opened_.count(choice) == 0) {
        TTF_Font* font = TTF_OpenFontIndex(choice.file.c_str(), FONT_SIZE, choice.face);
        if (font == nullptr) {
          *why = "cannot open the font service's font " + choice.file;
          return nullptr;
        }
        opened_[choice] = font;
      }
      current = opened_[choice];
      for (char32_t c : edit.text + U"|") {
        if (TTF_GlyphIsProvided(current, static_cast<Uint16>(c)) == 0) {
          *why = "the font service's first font for " + utf8_of(edit.text) + ", " + choice.file + ", lacks " +
                 utf8_of(std::u32string(1, c)) + "; install a font with Latin, Hangul, kana and kanji (fonts-noto-cjk)";
          return nullptr;
        }
      }
    }
    return current;
  }

 private:
  std::map<FontChoice, TTF_Font*> opened_;
};

// The picture of an editing text, 0xRRGGBB row by row, its top 32 rows: the pieces before and
// after the target clause black on white, the clause white on black, and the caret "|" black on
// white, at the clause's end when there is a clause, else at the start position; each piece
// drawn on its own, one after the other.
Screenshot expected_picture(TTF_Font* font, const Editing& edit) {
  const auto length = static_cast<int32_t>(edit.text.size());
  const bool clause = edit.length > 0;
  const int32_t clauseStart = std::clamp(edit.start, 0, length);
  const int32_t clauseEnd = clause ? std::clamp(edit.start + edit.length, clauseStart, length) : clauseStart;
  const int32_t caret = clause ? clauseEnd : clauseStart;
  struct Piece {
    std::u32string text;
    bool inverse;
  };
  std::vector<Piece> pieces;
  const auto part = [&](int32_t from, int32_t to) { return edit.text.substr(from, to - from); };
  if (clause) {
    pieces = {{part(0, clauseStart), false},
              {part(clauseStart, clauseEnd), true},
              {U"|", false},
              {part(clauseEnd, length), false}};
  } else {
    pieces = {{part(0, caret), false}, {U"|", false}, {part(caret, length), false}};
  }
  Screenshot picture;
  picture.height = PICTURE_HEIGHT;
  std::vector<SDL_Surface*> drawn;
  for (const Piece& piece : pieces) {
    if (piece.text.empty()) continue;
    std::u16string units;
    for (char32_t c : piece.text) units += static_cast<char16_t>(c);
    const SDL_Color black{0, 0, 0, 0};
    const SDL_Color white{255, 255, 255, 0};
    SDL_Surface* surface = TTF_RenderUNICODE_Shaded(font, reinterpret_cast<const Uint16*>(units.c_str()),
                                                    piece.inverse ? white : black, piece.inverse ? black : white);
    if (surface == nullptr) continue;
    drawn.push_back(surface);
    picture.width += surface->w;
  }
  picture.pixels.assign(static_cast<size_t>(picture.width) * PICTURE_HEIGHT, WHITE);
  int32_t x = 0;
  for (SDL_Surface* surface : drawn) {
    const auto* palette = surface->format->palette;
    for (int32_t y = 0; y < PICTURE_HEIGHT && y < surface->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
      for (int32_t column = 0; column < surface->w; ++column) {
        const SDL_Color colour = palette->colors[row[column]];
        picture.pixels[static_cast<size_t>(y) * picture.width + x + column] =
            (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
      }
    }
    x += surface->w;
    SDL_FreeSurface(surface);
  }
  return picture;
}

// Whether the window shows exactly this picture at its top-right, the page beside it.
bool shows_picture(const Screenshot& shot, const Screenshot& picture) {
  const int32_t left = shot.width - picture.width;
  if (picture.width <= 0 || left < 1 || shot.height < PICTURE_HEIGHT) return false;
  for (int32_t y = 0; y < PICTURE_HEIGHT; ++y) {
    if (shot.At(left - 1, y) != PAGE_BLUE) return false;
    for (int32_t x = 0; x < picture.width; ++x) {
      if (shot.At(left + x, y) != picture.At(x, y)) return false;
    }
  }
  return true;
}

class ImeE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (TTF_WasInit() == 0) {
      ASSERT_EQ(TTF_Init(), 0);
    }
  }

  // Starts the test program (by default the built one) and waits for its window to show the
  // blue page. With privateHome set, the program runs with it over the user's home.
  void StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                    const std::string& file = ime_program()) {
    StartOptions options;
    options.display = server.name;
    options.environment = environment;
    if (privateHome.empty()) {
      Start(&program, file, args, options);
    } else {
      program.stderrPath = TempPath("stderr-" + std::to_string(children.size()) + ".txt");
      ASSERT_TRUE(Process_StartInPrivateHome(&program, file, args, options, tempDir, privateHome));
      children.push_back(&program);
    }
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
  std::string privateHome;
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
  // A Latin font the font service knows, under a name of the fonts folder of "WinDir".
  const FontChoice latin = FontService_FirstChoice(U"abcdefgh|");
  std::filesystem::create_directories(TempPath("fonts"));
  ASSERT_TRUE(std::filesystem::copy_file(latin.file, TempPath("fonts/") + FONT_NAME)) << latin.file;
  ASSERT_NO_FATAL_FAILURE(StartProgram({"fake", tempDir}, {"WinDir=" + tempDir}));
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

// Named pipes at all four font names: beside the program (a copy of it in the test's folder, so
// that its own folder is the test's) and in the fonts folder of "WinDir". Opening one must not
// wait for a writer: the composition shows in the font service's font, and closing the window
// ends the program.
TEST_F(ImeE2eTest, PipesAtTheFontNamesNeitherHoldTheWindowNorHideThePicture) {
  const std::string copy = TempPath("imetest_program");
  ASSERT_TRUE(std::filesystem::copy_file(ime_program(), copy));
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(TempPath("fonts"));
  for (const std::string& name : FONT_NAMES) ASSERT_EQ(mkfifo(TempPath(name).c_str(), 0600), 0) << name;
  ASSERT_NO_FATAL_FAILURE(StartProgram({"fake", tempDir}, {"WinDir=" + tempDir}, copy));

  create_file(TempPath("start"));
  ASSERT_TRUE(File_WaitExists(TempPath("started"), PICTURE_TIMEOUT_MS)) << Process_Stderr(program);
  Screenshot shot;
  Picture picture;
  EXPECT_TRUE(WaitForPicture({WHITE, BLACK, WHITE}, &shot, &picture))
      << "picture pieces: " << ::testing::PrintToString(backgrounds(picture));
  for (const std::string& name : FONT_NAMES) {
    struct stat info {};
    EXPECT_TRUE(stat(TempPath(name).c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << name << " is still a pipe";
  }

  const int64_t closed = Clock_Ms();
  Window_Close(server.display, window);
  EXPECT_EQ(Process_WaitExit(&program, HARNESS_EXIT_TIMEOUT_MS), 0) << Process_Stderr(program);
  const int64_t ended = Clock_Ms() - closed;
  std::cout << "the program ended " << ended << " ms after the window was closed\n";
  RecordProperty("endedAfterCloseMs", std::to_string(ended));
}

// A real input method under Xvfb: a D-Bus session with IBus in it, the engine chosen, then the
// program with SDL's input-method module pointed at IBus. Settings, caches and the engines'
// history live in the test's temporary folder: its "home" is mounted over the user's home for
// everything the test starts, since the Japanese engine finds its home in the user database,
// not in $HOME. "WinDir" is unset and no named font exists, so the picture is drawn in a font of
// the system's font service.
class IbusE2eTest : public ImeE2eTest {
 protected:
  void SetUp() override {
    ImeE2eTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!PrivateHome_Available(tempDir, &why)) GTEST_SKIP() << "no private home for the input method: " << why;
    privateHome = TempPath("home");
    std::filesystem::create_directories(privateHome);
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
        "HOME=" + privateHome,
        "XDG_CONFIG_HOME=" + TempPath("config"),
        "XDG_CACHE_HOME=" + TempPath("cache"),
        "XDG_RUNTIME_DIR=" + TempPath("run"),
        "GSETTINGS_BACKEND=keyfile",
        // The engines are scripts of the system's own interpreter.
        "PATH=/usr/bin:/bin",
        "NO_AT_BRIDGE=1",
        "WinDir",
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
    if (!Process_StartInPrivateHome(&tool, "ibus", args, options, tempDir, privateHome)) return -1;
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
    ASSERT_TRUE(Process_StartInPrivateHome(&session, "dbus-run-session", {"--", "sh", "-c", daemon}, options, tempDir,
                                           privateHome));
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
    ASSERT_NO_FATAL_FAILURE(StartProgram({"hits", tempDir}, programEnvironment));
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
  // The presses among them, once there are `count`; what there is at the deadline.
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

  std::vector<Editing> Edits() const { return recorded_editing(TempPath("editing.txt")); }
  // The last editing text that was not empty.
  Editing LastEditing() const {
    Editing last;
    for (const Editing& edit : Edits()) {
      if (!edit.text.empty()) last = edit;
    }
    return last;
  }

  // Polls until the input method's last editing text passes the check and the window shows its
  // picture, exactly as the font library draws it in the font the runtime must have taken.
  // Returns that text; a failure says what the window showed instead.
  Editing WaitForEditingPicture(bool (*check)(const Editing&)) {
    Editing last;
    std::string why;
    Screenshot shot;
    const bool shown = WaitFor(
        [&] {
          const std::vector<Editing> edits = Edits();
          if (edits.empty() || edits.back().text.empty()) return false;
          last = edits.back();
          if (!check(last)) return false;
          TTF_Font* font = fonts.For(edits, &why);
          if (font == nullptr) return false;
          shot = Shot();
          return shows_picture(shot, expected_picture(font, last));
        },
        PICTURE_TIMEOUT_MS);
    const Picture picture = find_picture(shot);
    EXPECT_TRUE(shown) << "the picture of \"" << utf8_of(last.text) << "\" (start " << last.start << ", length "
                       << last.length << ") did not show; " << why << "\nthe window shows "
                       << (picture.left < 0 ? 0 : shot.width - picture.left) << " columns with backgrounds "
                       << ::testing::PrintToString(backgrounds(picture)) << "\n"
                       << Process_Stderr(program);
    return last;
  }

  std::vector<std::string> environment;
  ChildProcess session;
  ExpectedFonts fonts;
};

// Each step waits until the program has seen what the keys before it did, so that the order
// the keyboard receives does not depend on how fast the machine is.
TEST_F(IbusE2eTest, HangulSyllablesShowWhileComposedAndReachTheKeyboardInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartInputMethod("hangul"));
  ASSERT_NO_FATAL_FAILURE(Type("gks"));
  // The syllable being composed is the whole target clause, then the caret on white.
  const Editing syllable = WaitForEditingPicture([](const Editing& e) { return e.text == U"한"; });
  EXPECT_TRUE(same_text(utf8_of(syllable.text), "한"));
  EXPECT_TRUE(same_text(text_of_hits(Hits()), ""));

  // The next syllable's first letter commits the first one.
  ASSERT_NO_FATAL_FAILURE(Type("rmf"));
  WaitForEditingPicture([](const Editing& e) { return e.text == U"글"; });
  EXPECT_TRUE(same_text(text_of_hits(WaitForPresses(1)), "한"));

  // The space commits the second syllable; its own text comes after it.
  ASSERT_NO_FATAL_FAILURE(Type(" "));
  EXPECT_TRUE(same_text(text_of_hits(WaitForPresses(3)), "한글 ")) << "what the input method reported:\n"
                                                                   << File_Read(TempPath("editing.txt"));
  EXPECT_TRUE(WaitFor([&] { return all_page(Shot()); }, PICTURE_TIMEOUT_MS)) << "the picture stayed";
  ASSERT_NO_FATAL_FAILURE(Type("."));
  EXPECT_TRUE(same_text(text_of_hits(WaitForPresses(4)), "한글 ."));
}

// The conversion's texts are the dictionary's; what the test knows is the reading typed, and
// that what is committed is what the input method last showed.
TEST_F(IbusE2eTest, AnthyConversionShowsItsTargetClauseWhiteOnBlack) {
  ASSERT_NO_FATAL_FAILURE(StartInputMethod("anthy"));
  ASSERT_NO_FATAL_FAILURE(Type("watashihakanjiwokaku"));
  const Editing reading = WaitForEditingPicture([](const Editing& e) { return e.text == U"わたしはかんじをかく"; });
  EXPECT_TRUE(same_text(utf8_of(reading.text), "わたしはかんじをかく"));

  // Converted: the first clause is the target, the caret follows it.
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  const Editing first = WaitForEditingPicture([](const Editing& e) { return e.length > 0 && e.start == 0; });
  EXPECT_GT(first.length, 0) << utf8_of(first.text);
  EXPECT_LT(first.length, static_cast<int32_t>(first.text.size())) << utf8_of(first.text);

  // The next clause becomes the target.
  ASSERT_NO_FATAL_FAILURE(Key("Right"));
  const Editing next = WaitForEditingPicture([](const Editing& e) { return e.length > 0 && e.start > 0; });
  EXPECT_EQ(next.start, first.length) << utf8_of(next.text);

  // Enter commits what was shown; the input method consumes it, so the next key (F1, which it
  // lets through) is the keyboard's.
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  const std::string shown = utf8_of(LastEditing().text);
  EXPECT_TRUE(same_text(text_of_hits(WaitForPresses(next.text.size())), shown))
      << "committed, against the text shown last";
  EXPECT_TRUE(WaitFor([&] { return all_page(Shot()); }, PICTURE_TIMEOUT_MS)) << "the picture stayed";
  ASSERT_NO_FATAL_FAILURE(Key("F1"));
  EXPECT_TRUE(
      same_text(text_of_hits(WaitForPresses(next.text.size() + 1)), shown + "<key " + std::to_string(F1_CODE) + ">"));
  // The engine's history, which learns what was committed, went to the test's own home.
  const std::string history = privateHome + "/.anthy/last-record2_default.utf8";
  const std::string firstClause = utf8_of(first.text.substr(0, static_cast<size_t>(first.length)));
  EXPECT_TRUE(WaitFor([&] { return File_Read(history).find(firstClause) != std::string::npos; }, HITS_TIMEOUT_MS))
      << "the test's home has no history of \"" << firstClause << "\" in " << history;
}

}  // namespace
