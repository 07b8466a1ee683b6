// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/palette.h"

#include <cassert>

#include "runtime/common/number.h"
#include "runtime/common/text_stamp.h"
#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/modes.h"
#include "runtime/screen/palette_tables.h"

namespace {

// A 6-bit VGA component widened to 8 bits the way PALETTE does it.
uint32_t widen_vga_component(uint32_t value) {
  return static_cast<uint32_t>(
      Number_RoundToLong(static_cast<float>(value) * 4.0634918212890625f - 0.49999991059303284f));
}

uint32_t vga_color(uint32_t color) {
  const uint32_t red = widen_vga_component(color & 63);
  const uint32_t green = widen_vga_component((color >> 8) & 63);
  const uint32_t blue = widen_vga_component((color >> 16) & 63);
  return red << 16 | green << 8 | blue;
}

// PALETTE's colour: the bits that no 6-bit component uses, and the last of the sixteen standard
// colours a VGA_NUMBER names.
constexpr uint32_t VGA_COMPONENT_UNUSED_BITS = 0xFFC0C0C0u;
constexpr uint32_t VGA_NUMBER_MAX = 15;

// COLOR's background where it picks one of two palette sets: entries 1 to 3 take these
// DefaultPalette256 entries, the even set for an even value and the odd set for an odd one.
constexpr int32_t PALETTE_SETS[2][3] = {{2, 4, 6}, {3, 5, 7}};

// The palette entry that holds an attribute's colour; with pseudo-colours, the entry that holds
// its pseudo-colour number.
uint32_t attribute_entry(const ScreenModeInfo& row, uint32_t attribute) {
  return row.pseudoColors ? PALETTE_PSEUDO_FIRST_ENTRY + attribute : attribute;
}

// A colour number read in a PALETTE form: the value of a palette entry, unless the form refuses it.
// Returned whole rather than through a pointer, so that COLOR's path keeps no local in memory.
struct PaletteValue {
  bool accepted;
  uint32_t value;
};

inline PaletteValue palette_value(PaletteColorForm form, uint32_t color) {
  constexpr PaletteValue REFUSED = {false, 0};
  switch (form) {
    case PaletteColorForm::VGA_COMPONENTS:
      return (color & VGA_COMPONENT_UNUSED_BITS) == 0 ? PaletteValue{true, vga_color(color)} : REFUSED;
    case PaletteColorForm::EGA_NUMBER:
      return color < static_cast<uint32_t>(PALETTE_EGA_SIZE) ? PaletteValue{true, EgaPalette64[color]} : REFUSED;
    case PaletteColorForm::VGA_NUMBER:
      return color <= VGA_NUMBER_MAX ? PaletteValue{true, DefaultPalette256[color]} : REFUSED;
    case PaletteColorForm::PSEUDO_NUMBER:
      return color < static_cast<uint32_t>(PALETTE_PSEUDO_PHASE_SIZE) ? PaletteValue{true, color} : REFUSED;
    case PaletteColorForm::NONE:
      return REFUSED;
  }
  return REFUSED;
}

// One accepted COLOR argument takes effect: in the image's field (ANDed with mask), or in its
// palette.
void apply_color(ImageRecord& image, ColorEffect effect, uint32_t value, uint32_t& field, uint32_t mask) {
  const ScreenModeInfo& row = *image.modeRow;
  switch (effect) {
    case ColorEffect::FIELD:
      // COLOR is given every pass of a drawing loop, mostly with the colour the field has.
      if (field != (value & mask)) {
        field = value & mask;
        TextStamp_Bump();
      }
      return;
    case ColorEffect::ATTRIBUTE_ZERO: {
      const PaletteValue colour = palette_value(row.palette.form, value);
      // The rule's largest value is the form's.
      assert(colour.accepted);
      if (colour.accepted) image.palette[attribute_entry(row, 0)] = colour.value;
      return;
    }
    case ColorEffect::PALETTE_SET:
      for (int32_t i = 0; i < 3; ++i) image.palette[1 + i] = DefaultPalette256[PALETTE_SETS[value & 1][i]];
      return;
  }
}

}  // namespace

void Color_Set(uint32_t fore, uint32_t back, uint32_t border, int32_t flags) {
  (void)border;
  if (Error_IsPending() || flags == 0) return;
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  const ModeColorRule& rule = image->modeRow->color;
  const bool hasFore = (flags & COLOR_HAS_FORE) != 0;
  const bool hasBack = (flags & COLOR_HAS_BACK) != 0;
  const bool hasBorder = (flags & COLOR_HAS_BORDER) != 0;
  if ((hasFore && fore > rule.foreMax) || (hasBack && back > rule.backMax) || (hasBorder && !rule.borderAccepted)) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (hasFore) apply_color(*image, rule.fore, fore, image->foreColor, 0xFFFFFFFFu);
  if (hasBack) apply_color(*image, rule.back, back, image->backColor, rule.backMask);
}

void Palette_Set(int32_t attribute, uint32_t color, int32_t given) {
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  if (given == 0) {
    Image_SetDefaultPalette(image);
    return;
  }
  const ScreenModeInfo& row = *image->modeRow;
  if (!row.paletted || image->palette == nullptr) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  const uint32_t entry = static_cast<uint32_t>(attribute) & 255;
  const PaletteValue value = palette_value(row.palette.form, color);
  if (!value.accepted || entry > row.palette.attributeMax) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  image->palette[attribute_entry(row, entry)] = value.value;
}
