// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/composition.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/common/display_state.h"
#include "runtime/display/display.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/video_mode.h"
#include "tests/support/font_service.h"
#include "tests/support/ime_fixture.h"
#include "tests/support/render_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// NOTE: the font service's library loses a few hundred bytes of its own while it parses its
// configuration, once per process (at its first query); the leak checker's report of that is
// not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
// A row above every glyph of the font at this size: background only.
constexpr int32_t BACKGROUND_ROW = 1;

uint32_t pixel(const SDL_Surface* surface, int32_t x, int32_t y) {
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
  Uint8 red = 0;
  Uint8 green = 0;
  Uint8 blue = 0;
  SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &red, &green, &blue);
  return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

// A Latin font found through the font service, for the tests that need some font.
std::string latin_font() { return FontService_FirstChoice(U"abcdefgh|").file; }

// Brings up SDL's video (dummy) and the font library, and a composition surface as start-up
// makes it.
class CompositionTest : public ImeTest {
 protected:
  void SetUp() override {
    ImeTest::SetUp();
    if (TTF_WasInit() == 0) {
      ASSERT_EQ(TTF_Init(), 0);
    }
    ASSERT_TRUE(Composition_Start(nullptr));
    fontFile = latin_font();
    font = TTF_OpenFont(fontFile.c_str(), COMPOSITION_FONT_SIZE);
    ASSERT_NE(font, nullptr) << "no Latin font from the font service: \"" << fontFile << "\"";
  }
  void TearDown() override {
    ImeTest::TearDown();
    TTF_CloseFont(font);
  }
  // The module's font, as the main loop opens it; the module closes it.
  void use_font() const { Composition.CompositionFont = TTF_OpenFont(fontFile.c_str(), COMPOSITION_FONT_SIZE); }
  // The width SDL_ttf gives the text in the font, as the picture's pieces must have it.
  int32_t width_of(const char16_t* text) const {
    int w = 0;
    int h = 0;
    TTF_SizeUNICODE(font, reinterpret_cast<const Uint16*>(text), &w, &h);
    return w;
  }
  // Draws the change message (text, cursor, clause) as the main loop's handling does.
  static void draw(const char16_t* text, int32_t cursor, int32_t clauseStart, int32_t clauseLength) {
    InputMethod_ResetState();
    InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, text, cursor, clauseStart, clauseLength);
    Composition_HandleCurrentEvent();
  }
  // The background of the picture's columns [from, to) on a row above every glyph.
  static std::vector<uint32_t> background(int32_t from, int32_t to) {
    std::vector<uint32_t> colours;
    for (int32_t x = from; x < to; ++x) colours.push_back(pixel(Composition.CompositionSurface, x, BACKGROUND_ROW));
    return colours;
  }
  // The longest run of dark pixels down the column.
  static int32_t dark_run(int32_t x) {
    int32_t longest = 0;
    int32_t run = 0;
    for (int32_t y = 0; y < COMPOSITION_SURFACE_HEIGHT; ++y) {
      run = (pixel(Composition.CompositionSurface, x, y) & 0xFF) < 0x40 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
  std::string fontFile;
  TTF_Font* font = nullptr;
};

TEST_F(CompositionTest, FontNamesFollowWinDir) {
  Composition_SetFontNames("/win");
  EXPECT_EQ(std::vector<std::string>(Composition.CompositionFontNames,
                                     Composition.CompositionFontNames + COMPOSITION_FONT_NAME_COUNT),
            (std::vector<std::string>{"cyberbit.ttf", "/win/fonts/cyberbit.ttf", "/win/fonts/arialuni.ttf",
                                      "/win/fonts/msmincho.ttf"}));
  Composition_SetFontNames(nullptr);
  EXPECT_EQ(
      std::vector<std::string>(Composition.CompositionFontNames,
                               Composition.CompositionFontNames + COMPOSITION_FONT_NAME_COUNT),
      (std::vector<std::string>{"cyberbit.ttf", "/fonts/cyberbit.ttf", "/fonts/arialuni.ttf", "/fonts/msmincho.ttf"}));
}

std::vector<std::string> Opened;
TTF_Font* record_open(const char* file, int size) {
  Opened.push_back(std::string(file) + " " + std::to_string(size));
  return std::string(file) == "/win/fonts/arialuni.ttf" ? TTF_OpenFont(latin_font().c_str(), size) : nullptr;
}

TEST_F(CompositionTest, FontIsOpenedOnceACompositionBeginsAndAMissingOneIsTriedOnce) {
  Composition_SetFontNames("/win");
  Composition.fontOpenHook = record_open;
  Opened.clear();
  Composition_OpenFont();
  EXPECT_TRUE(Opened.empty());  // no composition yet
  Input.CompositionState.store(COMPOSITION_ENDED);
  Composition_OpenFont();
  EXPECT_EQ(Opened,
            (std::vector<std::string>{"cyberbit.ttf 29", "/win/fonts/cyberbit.ttf 29", "/win/fonts/arialuni.ttf 29"}));
  EXPECT_NE(Composition.CompositionFont, nullptr);
  Composition_OpenFont();
  EXPECT_EQ(Opened.size(), 3u);

  Composition_Reset();
  ASSERT_TRUE(Composition_Start("/nowhere"));
  Composition.fontOpenHook = record_open;
  Opened.clear();
  Input.CompositionState.store(COMPOSITION_ACTIVE);
  Composition_OpenFont();
  EXPECT_EQ(Opened.size(), 4u);
  EXPECT_EQ(Composition.CompositionFont, nullptr);
  EXPECT_EQ(Composition.CompositionFontFailed, 1);
  Composition_OpenFont();
  EXPECT_EQ(Opened.size(), 4u);
}

TEST_F(CompositionTest, ClauseIsWhiteOnBlackBetweenBlackOnWhitePiecesWithTheCaret) {
  use_font();
  draw(u"abcdefgh", 7, 2, 3);
  const int32_t ab = width_of(u"ab");
  const int32_t cde = width_of(u"cde");
  const int32_t fg = width_of(u"fg");
  const int32_t caret = width_of(u"|");
  const int32_t h = width_of(u"h");
  ASSERT_EQ(Composition.CompositionWidth, ab + cde + fg + caret + h);
  EXPECT_EQ(background(0, ab), std::vector<uint32_t>(static_cast<size_t>(ab), WHITE));
  EXPECT_EQ(background(ab, ab + cde), std::vector<uint32_t>(static_cast<size_t>(cde), BLACK));
  EXPECT_EQ(background(ab + cde, Composition.CompositionWidth),
            std::vector<uint32_t>(static_cast<size_t>(fg + caret + h), WHITE));
  // White letters in the clause.
  int32_t light = 0;
  for (int32_t x = ab; x < ab + cde; ++x) {
    for (int32_t y = 0; y < COMPOSITION_SURFACE_HEIGHT; ++y)
      light += pixel(Composition.CompositionSurface, x, y) == WHITE ? 1 : 0;
  }
  EXPECT_GT(light, 20);
  // The caret is the tallest mark of the picture, between g and h.
  int32_t tallest = 0;
  int32_t tallestAt = -1;
  for (int32_t x = 0; x < Composition.CompositionWidth; ++x) {
    if (x >= ab && x < ab + cde) continue;
    if (dark_run(x) > tallest) {
      tallest = dark_run(x);
      tallestAt = x;
    }
  }
  EXPECT_GE(tallestAt, ab + cde + fg);
  EXPECT_LT(tallestAt, ab + cde + fg + caret);
  // Nothing is drawn beyond the picture.
  EXPECT_EQ(background(Composition.CompositionWidth, Composition.CompositionWidth + 40),
            std::vector<uint32_t>(40, WHITE));
}

struct PieceCase {
  const char* name;
  const char16_t* text;
  int32_t cursor;
  int32_t clauseStart;
  int32_t clauseLength;
  std::vector<std::pair<const char16_t*, uint32_t>> pieces;  // text and background, in order
};

TEST_F(CompositionTest, PiecesFollowTheClauseAndTheCaret) {
  use_font();
  const PieceCase cases[] = {
      {"no clause", u"abc", 1, 0, 0, {{u"a", WHITE}, {u"|", WHITE}, {u"bc", WHITE}}},
      {"clause is everything", u"abc", 3, 0, 3, {{u"abc", BLACK}, {u"|", WHITE}}},
      {"caret inside the clause",
       u"abcd",
       2,
       1,
       2,
       {{u"a", WHITE}, {u"b", BLACK}, {u"|", WHITE}, {u"c", BLACK}, {u"d", WHITE}}},
      {"caret at the start", u"ab", 0, 0, 1, {{u"|", WHITE}, {u"a", BLACK}, {u"b", WHITE}}},
      {"caret outside the string", u"ab", 5, 0, 0, {{u"ab", WHITE}}},
      {"negative caret", u"ab", -1, 0, 0, {{u"ab", WHITE}}},
      {"clause beyond the end is cut", u"ab", -1, 1, 9, {{u"a", WHITE}, {u"b", BLACK}}},
  };
  for (const PieceCase& c : cases) {
    draw(c.text, c.cursor, c.clauseStart, c.clauseLength);
    int32_t x = 0;
    for (const auto& [text, colour] : c.pieces) {
      const int32_t w = width_of(text);
      EXPECT_EQ(background(x, x + w), std::vector<uint32_t>(static_cast<size_t>(w), colour))
          << c.name << ": " << ImeTest_Text(text);
      x += w;
    }
    EXPECT_EQ(Composition.CompositionWidth, x) << c.name;
  }
  draw(u"", 0, 0, 0);
  EXPECT_EQ(Composition.CompositionWidth, 0);
  EXPECT_EQ(background(0, 40), std::vector<uint32_t>(40, WHITE));
}

TEST_F(CompositionTest, ResultFeedsEverySixteenBitUnitToTheKeyboard) {
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"a\u00E9\U0001F600", 0, 0, 0);
  Composition_HandleCurrentEvent();
  EXPECT_EQ(ImeTest_Hits(),
            (std::vector<int32_t>{'a', -'a', 0x82, -0x82, ImeTest_Unicode(0xD83D), -ImeTest_Unicode(0xD83D),
                                  ImeTest_Unicode(0xDE00), -ImeTest_Unicode(0xDE00)}));
}

TEST_F(CompositionTest, OtherMessagesOnlyClearThePicture) {
  use_font();
  draw(u"abc", 0, 0, 3);
  const int32_t width = Composition.CompositionWidth;
  InputMethod_ResetState();
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0);
  Composition_HandleCurrentEvent();
  EXPECT_EQ(background(0, width), std::vector<uint32_t>(static_cast<size_t>(width), WHITE));
  EXPECT_EQ(Composition.CompositionWidth, width);
  EXPECT_TRUE(ImeTest_Hits().empty());
}

TEST_F(CompositionTest, WithoutAFontAChangeDrawsNothing) {
  draw(u"abc", 0, 0, 3);
  EXPECT_EQ(Composition.CompositionWidth, 0);
  EXPECT_EQ(background(0, 40), std::vector<uint32_t>(40, WHITE));
}

// The picture as SDL_ttf draws the text and then the caret, black on white, in the given font,
// on a surface of the picture's size: what the picture must hold, pixel for pixel.
std::vector<uint32_t> reference_picture(TTF_Font* reference, const std::u16string& text, int32_t* width) {
  SDL_Surface* surface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, COMPOSITION_SURFACE_WIDTH, COMPOSITION_SURFACE_HEIGHT, 32, 0, 0, 0, 0);
  SDL_FillRect(surface, nullptr, 0xFFFFFFFF);
  int32_t x = 0;
  for (const std::u16string& piece : {text, std::u16string(u"|")}) {
    SDL_Surface* drawn = TTF_RenderUNICODE_Shaded(reference, reinterpret_cast<const Uint16*>(piece.c_str()),
                                                  SDL_Color{0, 0, 0, 0}, SDL_Color{255, 255, 255, 0});
    if (drawn == nullptr) continue;
    SDL_Rect place{static_cast<Sint16>(x), 0, 0, 0};
    SDL_BlitSurface(drawn, nullptr, surface, &place);
    x += drawn->w;
    SDL_FreeSurface(drawn);
  }
  *width = x;
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < COMPOSITION_SURFACE_HEIGHT; ++y) {
    for (int32_t column = 0; column < x; ++column) pixels.push_back(pixel(surface, column, y));
  }
  SDL_FreeSurface(surface);
  return pixels;
}

std::vector<uint32_t> picture_pixels(int32_t width) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < COMPOSITION_SURFACE_HEIGHT; ++y) {
    for (int32_t x = 0; x < width; ++x) pixels.push_back(pixel(Composition.CompositionSurface, x, y));
  }
  return pixels;
}

// No named font opens: every name is in a folder that does not exist.
void name_missing_fonts() {
  Composition_SetFontNames("/nonexistent-scatter-fonts");
  Composition.CompositionFontNames[0] = "/nonexistent-scatter-fonts/cyberbit.ttf";
  Input.CompositionState.store(COMPOSITION_ACTIVE);
  Composition_OpenFont();
}

// An unassigned code point: no font has it, so it is drawn as the font's missing-glyph box.
constexpr char16_t UNASSIGNED = 0x0378;

// Without any of the named fonts, each text is drawn in a font of the system's font service:
// the one it ranks first for the text, kept for later texts while it has their glyphs. The
// glyphs are the font's own, not its missing-glyph box.
TEST_F(CompositionTest, WithoutTheNamedFontsTheFontServicesFontDrawsTheGlyphs) {
  name_missing_fonts();
  ASSERT_EQ(Composition.CompositionFontFailed, 1);
  ASSERT_EQ(Composition.CompositionFont, nullptr);
  const std::u16string texts[] = {u"abc", u"한글漢字", u"かな", u"漢字를"};
  TTF_Font* reference = nullptr;
  std::string referenceName;
  for (const std::u16string& text : texts) {
    bool kept = reference != nullptr;
    for (char16_t c : text) kept = kept && TTF_GlyphIsProvided(reference, c) != 0;
    if (!kept) {
      if (reference != nullptr) TTF_CloseFont(reference);
      const FontChoice choice = FontService_FirstChoice(std::u32string(text.begin(), text.end()));
      reference = TTF_OpenFontIndex(choice.file.c_str(), COMPOSITION_FONT_SIZE, choice.face);
      referenceName = choice.file + " face " + std::to_string(choice.face);
      ASSERT_NE(reference, nullptr) << "the font service has no font for " << ImeTest_Text(text.c_str());
    }
    for (char16_t c : text + u"|") {
      ASSERT_NE(TTF_GlyphIsProvided(reference, c), 0)
          << "the font service's first font for \"" << ImeTest_Text(text.c_str()) << "\", " << referenceName
          << ", lacks " << ImeTest_Text(std::u16string(1, c).c_str())
          << "; install a font with Latin, Hangul, kana and kanji (fonts-noto-cjk)";
    }
    draw(text.c_str(), static_cast<int32_t>(text.size()), 0, 0);
    int32_t width = 0;
    const std::vector<uint32_t> expected = reference_picture(reference, text, &width);
    ASSERT_EQ(Composition.CompositionWidth, width) << ImeTest_Text(text.c_str()) << " in " << referenceName;
    EXPECT_TRUE(picture_pixels(width) == expected)
        << ImeTest_Text(text.c_str()) << " is not drawn as " << referenceName << " draws it";
    // The same number of missing-glyph boxes looks otherwise.
    int32_t boxWidth = 0;
    const std::vector<uint32_t> boxes =
        reference_picture(reference, std::u16string(text.size(), UNASSIGNED), &boxWidth);
    EXPECT_FALSE(boxWidth == width && picture_pixels(width) == boxes)
        << ImeTest_Text(text.c_str()) << " is drawn as missing-glyph boxes";
  }
  if (reference != nullptr) TTF_CloseFont(reference);
}

// What stands at a font's name instead of a font file.
enum class Impostor { PIPE, FOLDER, DEVICE };

void make_impostor(Impostor kind, const std::string& path) {
  switch (kind) {
    case Impostor::PIPE:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case Impostor::FOLDER:
      ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
      break;
    case Impostor::DEVICE:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
  }
}

struct ImpostorCase {
  const char* name;
  Impostor kind;
  bool fontAtTheLastName;  // a real font at the fourth name, the impostor at the other three
};

// A named pipe, a folder or a device at a font's name counts as a missing font, and opening it
// never waits for a writer: the main loop goes on.
TEST_F(CompositionTest, PipeFolderOrDeviceAtAFontsNameCountsAsMissing) {
  const ImpostorCase cases[] = {
      {"a pipe at every name", Impostor::PIPE, false},     {"pipes, then a font", Impostor::PIPE, true},
      {"a folder at every name", Impostor::FOLDER, false}, {"folders, then a font", Impostor::FOLDER, true},
      {"a device at every name", Impostor::DEVICE, false}, {"devices, then a font", Impostor::DEVICE, true},
  };
  for (const ImpostorCase& c : cases) {
    char pattern[] = "/tmp/scatter-composition-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::filesystem::create_directory(folder + "/fonts");
    Composition_Reset();
    ASSERT_TRUE(Composition_Start(folder.c_str()));
    // The bare name is looked for in the working folder; here it stands in the test's folder.
    Composition.CompositionFontNames[0] = folder + "/cyberbit.ttf";
    for (int32_t i = 0; i < COMPOSITION_FONT_NAME_COUNT; ++i) {
      if (c.fontAtTheLastName && i == COMPOSITION_FONT_NAME_COUNT - 1) {
        std::filesystem::copy_file(fontFile, Composition.CompositionFontNames[i]);
      } else {
        ASSERT_NO_FATAL_FAILURE(make_impostor(c.kind, Composition.CompositionFontNames[i]));
      }
    }
    Input.CompositionState.store(COMPOSITION_ACTIVE);
    std::future<void> opening = std::async(std::launch::async, Composition_OpenFont);
    bool waited = false;
    // A generous deadline; an opener held by a pipe is let go by a writer that comes and goes.
    if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      waited = true;
      while (opening.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        for (const std::string& name : Composition.CompositionFontNames) {
          const int writer = open(name.c_str(), O_WRONLY | O_NONBLOCK);
          if (writer >= 0) close(writer);
        }
      }
    }
    opening.get();
    EXPECT_FALSE(waited) << c.name << ": opening the fonts waited for a writer";
    if (c.fontAtTheLastName) {
      ASSERT_NE(Composition.CompositionFont, nullptr) << c.name;
      EXPECT_EQ(Composition.CompositionFontFailed, 0) << c.name;
      EXPECT_STREQ(TTF_FontFaceFamilyName(Composition.CompositionFont), TTF_FontFaceFamilyName(font)) << c.name;
      // A named font keeps its precedence over the font service's, even for a text it lacks.
      draw(u"한글", 2, 0, 0);
      EXPECT_STREQ(TTF_FontFaceFamilyName(Composition.CompositionFont), TTF_FontFaceFamilyName(font)) << c.name;
    } else {
      EXPECT_EQ(Composition.CompositionFont, nullptr) << c.name;
      EXPECT_EQ(Composition.CompositionFontFailed, 1) << c.name;
    }
    Composition_Reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

// The renderer with the picture: shown at the top-right while composing, then gone.
class CompositionRenderTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(Composition_Start(nullptr));
    // A picture of 100 columns: white, with a black block in columns 10 to 19.
    SDL_FillRect(Composition.CompositionSurface, nullptr, 0xFFFFFFFF);
    SDL_Rect block{10, 0, 10, 32};
    SDL_FillRect(Composition.CompositionSurface, &block, 0);
    Composition.CompositionWidth = 100;
  }
  void TearDown() override {
    Input_Reset();
    Composition_Reset();
    RenderTest::TearDown();
  }
};

TEST_F(CompositionRenderTest, PictureShowsAtTheTopRightWhileComposingAndLeavesNoTrace) {
  ImageRecord& page = ScreenNine();
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 500; x < 640; ++x) SetPagePixel(page, x, y, 1);
  }
  Display_Render();
  ASSERT_EQ(Display.presentCount, 1u);
  Input.CompositionState.store(COMPOSITION_ACTIVE);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 2u);  // presented although the page did not change
  EXPECT_EQ(DisplayState.FrameValid.load(), 0);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 530; x < 640; ++x) {
      uint32_t expected = 0x0000AA;
      if (y < 32 && x >= 540) expected = x >= 550 && x < 560 ? 0x000000 : 0xFFFFFF;
      ASSERT_EQ(WindowPixel(x, y), expected) << x << "," << y;
    }
  }
  Display_Render();
  EXPECT_EQ(Display.presentCount, 3u);
  Input.CompositionState.store(COMPOSITION_ENDED);
  Display_Render();
  EXPECT_EQ(Display.presentCount, 4u);
  EXPECT_EQ(DisplayState.FrameValid.load(), 1);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 500; x < 640; ++x) ASSERT_EQ(WindowPixel(x, y), 0x0000AAu) << x << "," << y;
  }
  Display_Render();
  EXPECT_EQ(Display.presentCount, 4u);  // and the page alone is not presented again
}

TEST_F(CompositionRenderTest, TextPageIsRedrawnWholeUnderThePicture) {
  Display_Render();  // the start-up text screen
  ASSERT_EQ(Display.presentCount, 1u);
  Input.CompositionState.store(COMPOSITION_ACTIVE);
  Display_Render();
  EXPECT_EQ(WindowPixel(VideoMode.WindowWidth - 1, 0), 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(VideoMode.WindowWidth - 95, 31), 0xFFFFFFu);
  Input.CompositionState.store(COMPOSITION_NONE);
  Display_Render();
  // The empty text screen is black there again.
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = VideoMode.WindowWidth - 100; x < VideoMode.WindowWidth; ++x)
      ASSERT_EQ(WindowPixel(x, y), 0x000000u) << x << "," << y;
  }
}

}  // namespace
