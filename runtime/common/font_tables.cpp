// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>

#include "runtime/common/fonts.h"
#include "runtime/common/glyph_data.h"
#include "runtime/common/state.h"
#include "runtime/common/text_stamp.h"

FontState Font;

namespace {

enum class GlyphSet { SMALL, TALL };

struct BuiltinFont {
  int32_t id;
  int32_t cellWidth;
  int32_t cellHeight;
  GlyphSet glyphs;
  // Rows of the stored glyph skipped at the top.
  int32_t firstRow;
};

// Ids 9, 15 and 17 are the double-width forms of 8, 14 and 16. The 8 x 14 font is rows 1 to 14
// of the 8 x 16 glyphs.
constexpr BuiltinFont BUILTIN_FONTS[] = {
    {8, 8, 8, GlyphSet::SMALL, 0},  {14, 8, 14, GlyphSet::TALL, 1},  {16, 8, 16, GlyphSet::TALL, 0},
    {9, 16, 8, GlyphSet::SMALL, 0}, {15, 16, 14, GlyphSet::TALL, 1}, {17, 16, 16, GlyphSet::TALL, 0},
};

}  // namespace

void Font_InitTables() {
  for (const BuiltinFont& font : BUILTIN_FONTS) {
    Font.FontCellWidth[font.id] = font.cellWidth;
    Font.FontCellHeight[font.id] = font.cellHeight;
    Font.FontFlags[font.id] = FONT_FIXED_WIDTH;
    const bool small = font.glyphs == GlyphSet::SMALL;
    Font.glyphSources[font.id] =
        FontGlyphSource{(small ? Font.Glyphs8x8 : Font.Glyphs8x16) + font.firstRow * FONT_GLYPH_WIDTH,
                        small ? FONT_SMALL_GLYPH_BYTES : FONT_TALL_GLYPH_BYTES};
  }
  // What was worked out from the tables before is worked out again.
  ++Font.glyphsVersion;
  TextStamp_Bump();
}

void Font_LoadGlyphs() {
  std::memcpy(Font.Glyphs8x8, FONT_GLYPHS_8X8, sizeof Font.Glyphs8x8);
  std::memcpy(Font.Glyphs8x16, FONT_GLYPHS_8X16, sizeof Font.Glyphs8x16);
  ++Font.glyphsVersion;
  TextStamp_Bump();
}

void Font_Reset() {
  State_Reset(Font);
  TextStamp_Bump();
}
