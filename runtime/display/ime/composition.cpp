// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/composition.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/common/state.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"

namespace {

// NOTE: the fonts folder is named as the platform spells paths.
constexpr const char* FONTS_FOLDER = "/fonts/";
constexpr const char* FONT_FILES[] = {"cyberbit.ttf", "cyberbit.ttf", "arialuni.ttf", "msmincho.ttf"};
constexpr uint32_t WHITE_PIXEL = 0xFFFFFFFF;
constexpr SDL_Color BLACK = {0, 0, 0, 0};
constexpr SDL_Color WHITE = {255, 255, 255, 0};
constexpr char16_t CARET[] = u"|";

size_t text_units(const char16_t* text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

// Opens a font file as the picture's font, or null: only a regular file, and never by a call
// that could wait (a named pipe at a font's name would hold the main loop for good).
TTF_Font* open_font_file(const char* file, int pointSize, long faceIndex) {
  std::FILE* stream = Platform_OpenRegularFile(file);
  if (stream == nullptr) return nullptr;
  SDL_RWops* source = SDL_RWFromFP(stream, 1);
  if (source == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  // The font owns the source from here, also when it fails to open.
  return TTF_OpenFontIndexRW(source, 1, pointSize, faceIndex);
}

// Whether the font has a glyph for every character of the text (surrogate halves, which the
// renderer cannot take one by one, are not asked for).
bool covers(TTF_Font* font, const char16_t* text) {
  for (size_t i = 0; text[i] != 0; ++i) {
    const char16_t unit = text[i];
    if ((unit < 0xD800 || unit > 0xDFFF) && TTF_GlyphIsProvided(font, unit) == 0) return false;
  }
  return true;
}

// The system font service's font for the text, when none of the named fonts opened: kept while
// it has the text's glyphs, replaced by the service's choice for a text it lacks some of.
void use_system_font_for(const char16_t* text) {
  if (text == nullptr || text[0] == 0) return;
  if (Composition.CompositionFont != nullptr && covers(Composition.CompositionFont, text)) return;
  // The caret is drawn in the same font; one that also has it is taken first.
  PlatformFont found;
  if (!Platform_FontCovering(text, CARET, &found)) return;
  if (Composition.CompositionFont != nullptr && found.file == Composition.systemFont.file &&
      found.faceIndex == Composition.systemFont.faceIndex)
    return;
  TTF_Font* font = open_font_file(found.file.c_str(), COMPOSITION_FONT_SIZE, found.faceIndex);
  if (font == nullptr) return;
  if (Composition.CompositionFont != nullptr) TTF_CloseFont(Composition.CompositionFont);
  Composition.CompositionFont = font;
  Composition.systemFont = found;
}

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

// Renders the text shaded and places it at x on the picture; returns its width.
int32_t draw_piece(const std::u16string& text, bool inverse, int32_t x) {
  if (text.empty()) return 0;
  SDL_Surface* piece =
      TTF_RenderUNICODE_Shaded(Composition.CompositionFont, reinterpret_cast<const Uint16*>(text.c_str()),
                               inverse ? WHITE : BLACK, inverse ? BLACK : WHITE);
  if (piece == nullptr) return 0;
  SDL_Rect place{static_cast<Sint16>(x), 0, 0, 0};
  if (x < COMPOSITION_SURFACE_WIDTH) SDL_BlitSurface(piece, nullptr, Composition.CompositionSurface, &place);
  const int32_t width = piece->w;
  SDL_FreeSurface(piece);
  return width;
}

}  // namespace

CompositionPictureState Composition;

void Composition_SetFontNames(const char* winDir) {
  const std::string folder = std::string(winDir != nullptr ? winDir : "") + FONTS_FOLDER;
  Composition.CompositionFontNames[0] = FONT_FILES[0];
  for (int32_t i = 1; i < COMPOSITION_FONT_NAME_COUNT; ++i)
    Composition.CompositionFontNames[i] = folder + FONT_FILES[i];
}

void Composition_OpenFont() {
  if (Input.CompositionState.load(std::memory_order_relaxed) == COMPOSITION_NONE ||
      Composition.CompositionFont != nullptr || Composition.CompositionFontFailed != 0) {
    return;
  }
  for (const std::string& name : Composition.CompositionFontNames) {
    if (name.empty()) continue;
    Composition.CompositionFont = Composition.fontOpenHook != nullptr
                                      ? Composition.fontOpenHook(name.c_str(), COMPOSITION_FONT_SIZE)
                                      : open_font_file(name.c_str(), COMPOSITION_FONT_SIZE, 0);
    if (Composition.CompositionFont != nullptr) return;
  }
  Composition.CompositionFontFailed = 1;
}

void Composition_Draw() {
  const char16_t* text = InputMethod_GetCurrentEditingString();
  if (Composition.CompositionFont == nullptr || Composition.CompositionSurface == nullptr || text == nullptr) return;
  const auto length = static_cast<int32_t>(text_units(text));
  const int32_t clauseStart = clamp(InputMethod_GetCurrentCompositionPosition(), 0, length);
  const int32_t clauseEnd = clauseStart + clamp(InputMethod_GetCurrentCompositionLength(), 0, length - clauseStart);
  // A caret outside the string is not drawn, nor one in an empty string, which has no piece.
  const int32_t cursor = InputMethod_GetCurrentCursorPosition();
  const bool caret = cursor >= 0 && cursor <= length && length > 0;

  // The string cut where a piece or the caret begins; each stretch keeps its piece's colours.
  std::vector<int32_t> cuts{0, clauseStart, clauseEnd, length};
  if (caret) cuts.push_back(cursor);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  int32_t x = 0;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const int32_t from = cuts[i];
    const int32_t to = cuts[i + 1];
    if (caret && from == cursor) x += draw_piece(CARET, false, x);
    x += draw_piece(std::u16string(text + from, text + to), from >= clauseStart && to <= clauseEnd, x);
  }
  if (caret && cursor == length) x += draw_piece(CARET, false, x);
  Composition.CompositionWidth = x < COMPOSITION_SURFACE_WIDTH ? x : COMPOSITION_SURFACE_WIDTH;
}

void Composition_HandleCurrentEvent() {
  if (Composition.CompositionSurface != nullptr) SDL_FillRect(Composition.CompositionSurface, nullptr, WHITE_PIXEL);
  switch (InputMethod_GetCurrentMessage()) {
    case INPUT_METHOD_MESSAGE_CHANGE:
      if (Composition.CompositionFontFailed != 0) use_system_font_for(InputMethod_GetCurrentEditingString());
      if (Composition.CompositionFont != nullptr) Composition_Draw();
      break;
    case INPUT_METHOD_MESSAGE_RESULT: {
      // Each 16-bit unit is one character; surrogate halves are not combined.
      const char16_t* text = InputMethod_GetCurrentEditingString();
      for (size_t i = 0; text != nullptr && text[i] != 0; ++i) {
        Keyboard_CharDown(text[i]);
        Keyboard_CharUp(text[i]);
      }
      break;
    }
    default:
      break;
  }
}

void Composition_InputPass() {
  Composition_OpenFont();
  if (InputMethod_GetEventNumber() <= 0) return;
  Composition_HandleCurrentEvent();
  InputMethod_MoveNextEvent();
  // An expose event, which the event switch ignores, so that the loop's poll has something.
  SDL_Event expose{};
  expose.type = SDL_VIDEOEXPOSE;
  SDL_PushEvent(&expose);
}

void Composition_Overlay(SDL_Surface* window) {
  if (Composition.CompositionSurface == nullptr || window == nullptr || Composition.CompositionWidth <= 0) return;
  SDL_Rect source{0, 0, static_cast<Uint16>(Composition.CompositionWidth),
                  static_cast<Uint16>(COMPOSITION_SURFACE_HEIGHT)};
  SDL_Rect target{static_cast<Sint16>(window->w - Composition.CompositionWidth), 0, 0, 0};
  SDL_BlitSurface(Composition.CompositionSurface, &source, window, &target);
}

bool Composition_Start(const char* winDir) {
  Composition.CompositionSurface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, COMPOSITION_SURFACE_WIDTH, COMPOSITION_SURFACE_HEIGHT, 32, 0, 0, 0, 0);
  if (Composition.CompositionSurface == nullptr) return false;
  Composition_SetFontNames(winDir);
  return true;
}

void Composition_Reset() {
  if (Composition.CompositionFont != nullptr) TTF_CloseFont(Composition.CompositionFont);
  if (Composition.CompositionSurface != nullptr) SDL_FreeSurface(Composition.CompositionSurface);
  State_Reset(Composition);
}
