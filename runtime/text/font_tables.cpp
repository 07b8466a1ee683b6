/*
 * The metric arrays start zeroed and Font_InitTables writes just the six built-in ids, so here any
 * other id keeps width, height and flags of 0, as a font that is not there.
 */
#include "runtime/text/fonts.h"

int32_t FontCellWidth[FONT_TABLE_SIZE] = {};
int32_t FontCellHeight[FONT_TABLE_SIZE] = {};
int32_t FontFlags[FONT_TABLE_SIZE] = {};

namespace {

struct BuiltinFont {
  int32_t id;
  int32_t cellWidth;
  int32_t cellHeight;
};

// Ids 9, 15 and 17 are the double-width forms of 8, 14 and 16.
constexpr BuiltinFont BUILTIN_FONTS[] = {
    {8, 8, 8}, {14, 8, 14}, {16, 8, 16}, {9, 16, 8}, {15, 16, 14}, {17, 16, 16},
};

}  // namespace

void Font_InitTables() {
  for (const BuiltinFont& font : BUILTIN_FONTS) {
    FontCellWidth[font.id] = font.cellWidth;
    FontCellHeight[font.id] = font.cellHeight;
    FontFlags[font.id] = FONT_FIXED_WIDTH;
  }
}
