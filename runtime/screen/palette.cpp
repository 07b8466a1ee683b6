// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/palette.h"

#include "runtime/frame/errors.h"
#include "runtime/shared/number.h"
#include "runtime/screen/image.h"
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

// The argument checks and effects of COLOR for one mode; the effect runs only after every
// given argument passed.
struct ColorRule {
  uint32_t foreMax;  // largest accepted foreground (unsigned)
  uint32_t backMax;  // largest accepted background (unsigned)
  bool borderAccepted;
};

bool color_rule(uint32_t mode, ColorRule* rule) {
  switch (mode) {
    case 0:
      *rule = {31, 15, true};
      return true;
    case 1:
      *rule = {15, 0xFFFFFFFF, false};
      return true;
    case 2:
      *rule = {1, 15, false};
      return true;
    case 7:
    case 8:
      *rule = {15, 15, false};
      return true;
    case 9:
      *rule = {15, 63, false};
      return true;
    case 10:
      *rule = {3, 8, false};
      return true;
    case 11:
      *rule = {1, 1, false};
      return true;
    case 12:
      *rule = {15, 15, false};
      return true;
    case 13:
    case 256:
      *rule = {255, 255, false};
      return true;
    case 32:
      *rule = {0xFFFFFFFF, 0xFFFFFFFF, false};
      return true;
    default:
      return false;
  }
}

void apply_background(ImageRecord& image, uint32_t back) {
  switch (image.compatMode) {
    case 0:
      image.backColor = back & 7;
      break;
    case 1:
      if (back & 1) {
        image.palette[1] = DefaultPalette256[3];
        image.palette[2] = DefaultPalette256[5];
        image.palette[3] = DefaultPalette256[7];
      } else {
        image.palette[1] = DefaultPalette256[2];
        image.palette[2] = DefaultPalette256[4];
        image.palette[3] = DefaultPalette256[6];
      }
      break;
    case 2:
    case 7:
    case 8:
      image.palette[0] = DefaultPalette256[back];
      break;
    case 9:
      image.palette[0] = EgaPalette64[back];
      break;
    case 10:
      image.palette[PALETTE_PSEUDO_FIRST_ENTRY] = back;
      break;
    default:
      image.backColor = back;
      break;
  }
}

}  // namespace

void Color_Set(uint32_t fore, uint32_t back, uint32_t border, int32_t flags) {
  (void)border;
  if (Error_IsPending() || flags == 0) return;
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  ColorRule rule{};
  const bool known = color_rule(image->compatMode, &rule);
  const bool hasFore = (flags & COLOR_HAS_FORE) != 0;
  const bool hasBack = (flags & COLOR_HAS_BACK) != 0;
  const bool hasBorder = (flags & COLOR_HAS_BORDER) != 0;
  if (!known || (hasFore && fore > rule.foreMax) || (hasBack && back > rule.backMax) ||
      (hasBorder && !rule.borderAccepted)) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (hasFore) {
    // NOTE: in mode 1 the first argument picks the background colour, palette entry 0.
    if (image->compatMode == 1) {
      image->palette[0] = DefaultPalette256[fore];
    } else {
      image->foreColor = fore;
    }
  }
  if (hasBack) apply_background(*image, back);
}

void Palette_Set(int32_t attribute, uint32_t color, int32_t given) {
  if (Error_IsPending()) return;
  ImageRecord* image = Image.WriteImage.record;
  if (image == nullptr) return;
  if (given == 0) {
    Image_SetDefaultPalette(image);
    return;
  }
  if (image->compatMode == 32 || image->palette == nullptr) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  const uint32_t entry = static_cast<uint32_t>(attribute) & 255;
  uint32_t attributeMax = 0;
  uint32_t value = 0;
  bool accepted = false;
  switch (image->compatMode) {
    case 13:
    case 256:
    case 12:
    case 11:
      attributeMax = image->compatMode == 11 ? 1 : image->compatMode == 12 ? 15 : 255;
      accepted = (color & 0xFFC0C0C0u) == 0;
      value = vga_color(color);
      break;
    case 10:
      attributeMax = 3;
      accepted = color <= 8;
      value = color;
      break;
    case 9:
    case 0:
      attributeMax = 15;
      accepted = color <= 63;
      value = accepted ? EgaPalette64[static_cast<int32_t>(color)] : 0;
      break;
    case 7:
    case 8:
    case 1:
    case 2:
      attributeMax = image->compatMode == 2 ? 1 : 15;
      accepted = color <= 15;
      value = accepted ? DefaultPalette256[static_cast<int32_t>(color)] : 0;
      break;
    default:
      break;
  }
  if (!accepted || entry > attributeMax) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  // Mode 10 keeps pseudo-colour numbers for attributes 0 to 3 in entries 4 to 7.
  image->palette[image->compatMode == 10 ? PALETTE_PSEUDO_FIRST_ENTRY + entry : entry] = value;
}
