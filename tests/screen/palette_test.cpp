// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/palette.h"

#include <cmath>
#include <vector>

#include "runtime/frame/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/screen/screen.h"
#include "tests/support/reference_tables.h"
#include "tests/support/screen_fixture.h"

namespace {

using PaletteTest = ScreenTest;

// These expected values are typed in by hand, so the test does not lean on reference_ega, which
// EgaTableFollowsItsBitRule uses for the whole table. Entries 1, 8 and 32 have a single bit set:
// bit 0 gives blue 0xAA, bit 3 the weaker blue 0x55 and bit 5 the weaker red 0x55.
TEST(BuiltInPalettes, EgaEntriesNamedInTheTables) {
  EXPECT_EQ(EgaPalette64[7], 0xFFAAAAAAu);
  EXPECT_EQ(EgaPalette64[20], 0xFFAA5500u);
  EXPECT_EQ(EgaPalette64[56], 0xFF555555u);
  EXPECT_EQ(EgaPalette64[63], 0xFFFFFFFFu);
  EXPECT_EQ(EgaPalette64[0], 0xFF000000u);
  EXPECT_EQ(EgaPalette64[1], 0xFF0000AAu);
  EXPECT_EQ(EgaPalette64[8], 0xFF000055u);
  EXPECT_EQ(EgaPalette64[32], 0xFF550000u);
}

// The VGA palette entry by entry, built from the reference's first sixteen, greys and hue blocks.
uint32_t reference_vga(int32_t index) {
  if (index < 16) return 0xFF000000u | REFERENCE_VGA_FIRST_SIXTEEN[index];
  if (index < 32) {
    // The greys table holds one byte per entry, which is repeated in red, green and blue.
    const uint32_t grey = REFERENCE_VGA_GREYS[index - 16];
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
  }
  // From here the index counts from the first hue entry. ENTRIES in DefaultPaletteIsTheVgaPalette
  // shows hues from entry 32 up to 247.
  const int32_t hue = index - REFERENCE_VGA_FIRST_HUE;
  // There are nine blocks of 24 hues, and entries past them are opaque black. The return also
  // keeps hue / 24 within 0 to 8 for the lookup below.
  if (hue >= 9 * 24) return 0xFF000000u;
  const uint8_t* levels = REFERENCE_VGA_BLOCK_LEVELS[hue / 24];
  // A hue row holds three positions in the block's level list, not intensities. Every block
  // therefore uses the same 24 hues and differs only in its levels: hue 1 gives 0xFF4100FF in
  // block 0 (entry 33) and 0xFF000941-style values cannot be read from the hue table alone.
  const uint8_t* rgb = REFERENCE_VGA_HUES[hue % 24];
  return 0xFF000000u | uint32_t{levels[rgb[0]]} << 16 | uint32_t{levels[rgb[1]]} << 8 | levels[rgb[2]];
}

// EGA colour n by its bit rule: each 2-bit level (strong bit, weak bit) is 0, 0x55, 0xAA, 0xFF.
uint32_t reference_ega(int32_t n) {
  const auto level = [n](int32_t strong, int32_t weak) {
    // The strong bit counts 2 and the weak bit 1, so the sum is 0 to 3, and times 0x55 it spans 0
    // to 0xFF.
    return static_cast<uint32_t>(((n >> strong) & 1) * 2 + ((n >> weak) & 1)) * 0x55;
  };
  // Red uses bits 2 and 5, green 1 and 4, blue 0 and 3. For n = 20 (bits 2 and 4 set), red is 2 *
  // 0x55 = 0xAA, green is 0x55 and blue is 0, giving 0xFFAA5500.
  return 0xFF000000u | level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

// Compares all 256 entries with reference_vga, then a few with literal colours. The literals guard
// against a mistake shared by the table and the reference arithmetic.
TEST(BuiltInPalettes, DefaultPaletteIsTheVgaPalette) {
  for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(DefaultPalette256[i], reference_vga(i)) << i;
  struct Entry {
    int32_t index;
    uint32_t color;
  };
  // Block starts, the named entry 33 and some hues worked out by hand from the level table.
  constexpr Entry ENTRIES[] = {
      {32, 0xFF0000FF},  {33, 0xFF4100FF},  {40, 0xFFFF0000},  {44, 0xFFFFFF00},  {52, 0xFF00FFFF},  {55, 0xFF0041FF},
      {56, 0xFF7D7DFF},  {80, 0xFFB6B6FF},  {104, 0xFF000071}, {128, 0xFF393971}, {152, 0xFF515171}, {176, 0xFF000041},
      {200, 0xFF202041}, {224, 0xFF2D2D41}, {247, 0xFF2D3141}, {248, 0xFF000000}, {255, 0xFF000000},
  };
  for (const Entry& e : ENTRIES) EXPECT_EQ(DefaultPalette256[e.index], e.color) << e.index;
}

// Covers all 64 numbers a 6-bit colour can take, where EgaEntriesNamedInTheTables checks only
// eight by value.
TEST(BuiltInPalettes, EgaTableFollowsItsBitRule) {
  for (int32_t n = 0; n < 64; ++n) EXPECT_EQ(EgaPalette64[n], reference_ega(n)) << n;
}

// The table is flat, two runs of nine colours one after the other. Entry 13, for example, is
// compared with colour 4 of the second run.
TEST(BuiltInPalettes, PseudoColorPhases) {
  for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(PseudoColorTable[i], REFERENCE_PSEUDO_COLORS[i / 9][i % 9]) << i;
}

TEST_F(PaletteTest, Screen9ShowsTheSixteenNamedColours) {
  const ImageRecord& page = ScreenNine();
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(page.palette[i], REFERENCE_SCREEN9_COLORS[i]) << i;
  // Unused entries are plain 0, with a zero top byte too, not opaque black. ASSERT stops at the
  // first wrong one instead of reporting up to 240 failures.
  for (int32_t i = 16; i < 256; ++i) ASSERT_EQ(page.palette[i], 0u) << i;
}

// Spot checks with literal colours. Mode 9 is left to Screen9ShowsTheSixteenNamedColours, and
// EveryEntryOfEachModesDefaultPalette covers whole palettes.
TEST_F(PaletteTest, DefaultPaletteOfEveryMode) {
  struct Entry {
    int32_t index;
    uint32_t color;
  };
  struct Case {
    int32_t mode;
    Entry entries[4];
  };
  // The formats differ by mode. Modes 2 and 11 hold colours with a zero top byte, and mode 10
  // keeps small pseudo-colour numbers in entries 4 to 7 instead of colours. Entries 16 and 255 of
  // the sixteen-colour modes must be 0.
  constexpr Case CASES[] = {
      {1, {{0, 0xFF000000}, {1, 0xFF00AAAA}, {2, 0xFFAA00AA}, {3, 0xFFAAAAAA}}},
      {2, {{0, 0x00000000}, {1, 0x00FFFFFF}, {2, 0}, {15, 0}}},
      {11, {{0, 0x00000000}, {1, 0x00FFFFFF}, {2, 0}, {15, 0}}},
      {10, {{4, 0}, {5, 4}, {6, 6}, {7, 8}}},
      {13, {{1, 0xFF0000AA}, {33, 0xFF4100FF}, {247, 0xFF2D3141}, {255, 0xFF000000}}},
      {256, {{1, 0xFF0000AA}, {33, 0xFF4100FF}, {247, 0xFF2D3141}, {255, 0xFF000000}}},
      {0, {{6, 0xFFAA5500}, {15, 0xFFFFFFFF}, {16, 0}, {255, 0}}},
      {7, {{6, 0xFFAA5500}, {15, 0xFFFFFFFF}, {16, 0}, {255, 0}}},
      {8, {{6, 0xFFAA5500}, {15, 0xFFFFFFFF}, {16, 0}, {255, 0}}},
      {12, {{6, 0xFFAA5500}, {15, 0xFFFFFFFF}, {16, 0}, {255, 0}}},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.mode);
    const ImageRecord& image = Image.ImageTable[Image_New(8, 8, c.mode)];
    for (const Entry& e : c.entries) EXPECT_EQ(image.palette[e.index], e.color) << e.index;
  }
}

// All 256 entries of a new image's palette, from the reference's default palette of each mode.
TEST_F(PaletteTest, EveryEntryOfEachModesDefaultPalette) {
  for (int32_t mode : {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 256}) {
    SCOPED_TRACE(mode);
    // Starts as all zeros, so an entry that the branches below don't set is expected to be 0.
    uint32_t expected[256] = {};
    if (mode == 1) {
      for (int32_t i = 0; i < 4; ++i) expected[i] = reference_vga(REFERENCE_SCREEN1_VGA_ENTRIES[i]);
    } else if (mode == 2 || mode == 11) {
      // These two are taken as the reference gives them. No opaque top byte is added, unlike the
      // colours from reference_vga and reference_ega.
      expected[0] = REFERENCE_TWO_COLOUR_ENTRIES[0];
      expected[1] = REFERENCE_TWO_COLOUR_ENTRIES[1];
    } else if (mode == 9) {
      for (int32_t i = 0; i < 16; ++i) expected[i] = reference_ega(REFERENCE_SCREEN9_EGA_ENTRIES[i]);
    } else if (mode == 10) {
      // Entries 0 to 3 stay 0 in mode 10. The pseudo-colour numbers start at entry 4, which is
      // also where COLOR and PALETTE change them.
      for (int32_t i = 0; i < 4; ++i) expected[4 + i] = REFERENCE_SCREEN10_PSEUDO_NUMBERS[i];
    } else if (mode == 13 || mode == 256) {
      for (int32_t i = 0; i < 256; ++i) expected[i] = reference_vga(i);
    } else {
      // Modes 0, 7, 8 and 12 end up here and share the first sixteen VGA colours.
      for (int32_t i = 0; i < 16; ++i) expected[i] = reference_vga(i);
    }
    const ImageRecord& image = Image.ImageTable[Image_New(8, 8, mode)];
    ASSERT_NE(image.palette, nullptr);
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(image.palette[i], expected[i]) << i;
  }
}

// One COLOR call and the state it must leave. After a refused call the expected colours are the
// mode's defaults, since nothing may have been stored.
struct ColorCase {
  const char* name;
  int32_t mode;
  // Unsigned, so a COLOR argument of -1 is written as 0xFFFFFFFF and fails the upper limit.
  uint32_t fore;
  uint32_t back;
  int32_t flags;
  // The number TakeError must return, with 0 for an accepted call.
  uint32_t error;
  uint32_t foreColor;  // expected afterwards
  uint32_t backColor;
  int32_t entry;  // palette entry to check, -1 = none
  uint32_t entryColor;
};

// The flags say which arguments were given; a value without its flag is ignored. The last row
// passes 99 for both colours with no flags and expects no error.
constexpr int32_t F = COLOR_HAS_FORE;
constexpr int32_t B = COLOR_HAS_BACK;
constexpr int32_t R = COLOR_HAS_BORDER;

// Accept and reject cases per mode, starting from the mode's defaults each time.
constexpr ColorCase COLOR_CASES[] = {
    {"9: COLOR 7", 9, 7, 0, F, 0, 7, 0, 0, 0xFF000000},
    {"9: COLOR 16", 9, 16, 0, F, 5, 15, 0, -1, 0},
    {"9: COLOR ,64", 9, 0, 64, B, 5, 15, 0, 0, 0xFF000000},
    {"9: COLOR ,1 turns entry 0 blue", 9, 0, 1, B, 0, 15, 0, 0, 0xFF0000AA},
    {"9: COLOR ,63", 9, 0, 63, B, 0, 15, 0, 0, 0xFFFFFFFF},
    {"9: COLOR 7,0,0 border", 9, 7, 0, F | B | R, 5, 15, 0, -1, 0},
    {"9: COLOR 7,64 all or nothing", 9, 7, 64, F | B, 5, 15, 0, -1, 0},
    {"0: COLOR 7,9", 0, 7, 9, F | B, 0, 7, 1, -1, 0},
    {"0: COLOR 31", 0, 31, 0, F, 0, 31, 0, -1, 0},
    {"0: COLOR 32", 0, 32, 0, F, 5, 7, 0, -1, 0},
    {"0: COLOR ,16", 0, 0, 16, B, 5, 7, 0, -1, 0},
    {"0: COLOR 7,0,3 border ignored", 0, 7, 0, F | B | R, 0, 7, 0, -1, 0},
    {"1: COLOR 1 sets entry 0", 1, 1, 0, F, 0, 3, 0, 0, 0xFF0000AA},
    {"1: COLOR 16", 1, 16, 0, F, 5, 3, 0, 0, 0xFF000000},
    {"1: COLOR ,0 even set", 1, 0, 0, B, 0, 3, 0, 3, 0xFFAA5500},
    {"1: COLOR ,7 odd set", 1, 0, 7, B, 0, 3, 0, 3, 0xFFAAAAAA},
    {"1: border", 1, 0, 0, R, 5, 3, 0, -1, 0},
    {"2: COLOR 1", 2, 1, 0, F, 0, 1, 0, -1, 0},
    {"2: COLOR 2", 2, 2, 0, F, 5, 1, 0, -1, 0},
    {"2: COLOR ,4", 2, 0, 4, B, 0, 1, 0, 0, 0xFFAA0000},
    {"7: COLOR 15,15", 7, 15, 15, F | B, 0, 15, 0, 0, 0xFFFFFFFF},
    {"8: COLOR ,16", 8, 0, 16, B, 5, 15, 0, 0, 0xFF000000},
    {"10: COLOR 3,8", 10, 3, 8, F | B, 0, 3, 0, 4, 8},
    {"10: COLOR 4", 10, 4, 0, F, 5, 3, 0, -1, 0},
    {"10: COLOR ,9", 10, 0, 9, B, 5, 3, 0, 4, 0},
    {"11: COLOR 1,1", 11, 1, 1, F | B, 0, 1, 1, -1, 0},
    {"11: COLOR ,2", 11, 0, 2, B, 5, 1, 0, -1, 0},
    {"12: COLOR 15,15", 12, 15, 15, F | B, 0, 15, 15, -1, 0},
    {"12: COLOR -1", 12, 0xFFFFFFFF, 0, F, 5, 15, 0, -1, 0},
    {"13: COLOR 255,255", 13, 255, 255, F | B, 0, 255, 255, -1, 0},
    {"13: COLOR 256", 13, 256, 0, F, 5, 15, 0, -1, 0},
    {"13: border", 13, 1, 1, F | B | R, 5, 15, 0, -1, 0},
    {"32: any colours", 32, 0x80112233, 0x01020304, F | B, 0, 0x80112233, 0x01020304, -1, 0},
    {"32: border", 32, 1, 1, R, 5, 0xFFFFFFFF, 0xFF000000, -1, 0},
    {"9: COLOR with nothing given", 9, 99, 99, 0, 0, 15, 0, -1, 0},
};

// Each row gets a new image, so a colour accepted by one row can't hide a missing change in the
// next.
TEST_F(PaletteTest, ColorAcceptsAndRejectsPerMode) {
  for (const ColorCase& c : COLOR_CASES) {
    SCOPED_TRACE(c.name);
    const int32_t index = Image_New(16, 16, c.mode);
    // Color_Set works on Image.WriteImage, so the index and the record pointer have to be set
    // together to name the new image.
    Image.WriteImage = {index, &Image.ImageTable[index]};
    ImageRecord& image = Image.ImageTable[index];
    // A marker value: COLOR must leave drawColor alone, whether the call is accepted or refused.
    image.drawColor = 0x42;
    Color_Set(c.fore, c.back, 3, c.flags);
    // Taking the error also clears it. Were it left pending, Color_Set would do nothing in the
    // rows that follow.
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(image.foreColor, c.foreColor);
    EXPECT_EQ(image.backColor, c.backColor);
    EXPECT_EQ(image.drawColor, 0x42u);
    // Rows with entry -1 skip the check, which would otherwise read before the palette. Mode 32
    // relies on this, as its image has no palette.
    if (c.entry >= 0) {
      EXPECT_EQ(image.palette[c.entry], c.entryColor);
    }
  }
}

// Every mode's COLOR limits at their edges: each argument's largest value is accepted and the next
// one refused, and a border is taken only where the mode takes one.
TEST_F(PaletteTest, ColorLimitsOfEveryMode) {
  struct Call {
    uint32_t fore;
    uint32_t back;
    int32_t flags;
    bool accepted;
  };
  for (const ReferenceColorRule& rule : REFERENCE_COLOR_RULES) {
    SCOPED_TRACE(rule.mode);
    const int32_t index = Image_New(8, 8, rule.mode);
    // Index 0 stands for a failed Image_New, and the calls below would then test the wrong record.
    ASSERT_NE(index, 0);
    Image.WriteImage = {index, &Image.ImageTable[index]};
    // One past REFERENCE_ANY wraps to 0, which every mode accepts.
    const Call calls[] = {
        {rule.foreMax, 0, F, true},     {rule.foreMax + 1, 0, F, rule.foreMax == REFERENCE_ANY},
        {0, rule.backMax, B, true},     {0, rule.backMax + 1, B, rule.backMax == REFERENCE_ANY},
        {0, 0, R, rule.borderAccepted},
    };
    // The calls share one image and only the error is checked. ColorAcceptsAndRejectsPerMode looks
    // at the stored colours.
    for (const Call& call : calls) {
      Color_Set(call.fore, call.back, 3, call.flags);
      EXPECT_EQ(TakeError(), call.accepted ? 0u : 5u) << call.fore << ", " << call.back << ", flags " << call.flags;
    }
  }
}

// The foreground must stay at the mode 9 default of 15, and the earlier overflow must still be the
// error reported, not replaced by one from COLOR.
TEST_F(PaletteTest, ColorDoesNothingWhileAnErrorIsPending) {
  ScreenNine();
  Error_Raise(ERROR_OVERFLOW);
  Color_Set(7, 0, 0, COLOR_HAS_FORE);
  EXPECT_EQ(Image.WriteImage.record->foreColor, 15u);
  EXPECT_EQ(TakeError(), static_cast<uint32_t>(ERROR_OVERFLOW));
}

// COLOR runs on page 0, but page 1 shows the new background because the graphics pages share one
// palette. The background number 1 is looked up in the EGA table, giving 0xFF0000AA in entry 0.
TEST_F(PaletteTest, BackgroundOnAGraphicsScreenShowsOnEveryPage) {
  ScreenNine();
  const int32_t other = Page_Get(1);
  Color_Set(0, 1, 0, COLOR_HAS_BACK);
  EXPECT_EQ(Image.ImageTable[other].palette[0], 0xFF0000AAu);
}

// The 6-bit to 8-bit widening worked in double precision, away from single rounding.
uint32_t widened(uint32_t v) {
  // For 16 the product is about 65.016, less the offset 64.516, which rounds to 65. For 15 it is
  // 60.452, which rounds to 60. At 63 the result is 255, so the full byte range is used.
  return static_cast<uint32_t>(std::nearbyint(v * 4.0634918212890625 - 0.49999991059303284));
}

// One PALETTE call and the single entry it may change. The entry is listed apart from the
// attribute because the two can differ: attribute 256 wraps to entry 0, and attribute 3 of mode 10
// is entry 7.
struct PaletteCase {
  const char* name;
  int32_t mode;
  int32_t attribute;
  uint32_t color;
  uint32_t error;
  int32_t entry;  // entry that changes, -1 = none
  uint32_t value;
};

// Modes 11, 12 and 13 take three 6-bit components with red in the low byte, and store them with
// red in the high colour byte: 0x10000 is blue 1 and becomes 0x00000004. In mode 10 the number is
// stored as it is. The other palette modes take a colour number and store the colour looked up for
// it.
constexpr PaletteCase PALETTE_CASES[] = {
    {"13: PALETTE 1,63", 13, 1, 63, 0, 1, 0x00FF0000},
    {"13: PALETTE 1,64", 13, 1, 64, 5, -1, 0},
    {"13: PALETTE 2,&H3F3F3F", 13, 2, 0x3F3F3F, 0, 2, 0x00FFFFFF},
    {"13: PALETTE 3, green 16", 13, 3, 0x1000, 0, 3, 0x00004100},
    {"13: PALETTE 255,blue 1", 13, 255, 0x10000, 0, 255, 0x00000004},
    {"13: PALETTE 256 wraps to 0", 13, 256, 15, 0, 0, 0x003C0000},
    {"13: top byte set", 13, 1, 0x01000000, 5, -1, 0},
    {"12: PALETTE 15,1", 12, 15, 1, 0, 15, 0x00040000},
    {"12: PALETTE 16,1", 12, 16, 1, 5, -1, 0},
    {"11: PALETTE 1,63", 11, 1, 63, 0, 1, 0x00FF0000},
    {"11: PALETTE 2,0", 11, 2, 0, 5, -1, 0},
    {"10: PALETTE 3,8", 10, 3, 8, 0, 7, 8},
    {"10: PALETTE 4,0", 10, 4, 0, 5, -1, 0},
    {"10: PALETTE 0,9", 10, 0, 9, 5, -1, 0},
    {"9: PALETTE 1,20", 9, 1, 20, 0, 1, 0xFFAA5500},
    {"9: PALETTE 1,64", 9, 1, 64, 5, -1, 0},
    {"9: PALETTE 16,1", 9, 16, 1, 5, -1, 0},
    {"0: PALETTE 15,56", 0, 15, 56, 0, 15, 0xFF555555},
    {"7: PALETTE 2,9", 7, 2, 9, 0, 2, 0xFF5555FF},
    {"8: PALETTE 1,16", 8, 1, 16, 5, -1, 0},
    {"1: PALETTE 3,12", 1, 3, 12, 0, 3, 0xFFFF5555},
    {"2: PALETTE 1,15", 2, 1, 15, 0, 1, 0xFFFFFFFF},
    {"2: PALETTE 2,15", 2, 2, 15, 5, -1, 0},
    {"2: PALETTE -1 masks to 255", 2, -1, 0, 5, -1, 0},
    {"32: any PALETTE", 32, 1, 1, 5, -1, 0},
};

TEST_F(PaletteTest, PaletteAcceptsAndRejectsPerMode) {
  for (const PaletteCase& c : PALETTE_CASES) {
    SCOPED_TRACE(c.name);
    const int32_t index = Image_New(4, 4, c.mode);
    Image.WriteImage = {index, &Image.ImageTable[index]};
    const ImageRecord& image = Image.ImageTable[index];
    uint32_t before[256] = {};
    // A 32-bit image has no palette, so there is nothing to save and its row checks only the
    // error.
    if (image.palette != nullptr) std::copy(image.palette, image.palette + 256, before);
    Palette_Set(c.attribute, c.color, 1);
    EXPECT_EQ(TakeError(), c.error);
    if (image.palette == nullptr) continue;
    for (int32_t i = 0; i < 256; ++i) {
      // Compares the whole palette, so a write to a second entry is caught too. With entry -1 no
      // index matches and every entry must be unchanged.
      EXPECT_EQ(image.palette[i], i == c.entry ? c.value : before[i]) << i;
    }
  }
}

// Every palette mode's PALETTE limits at their edges: the largest attribute and colour are accepted,
// the next attribute and the next colour (a set bit above a 6-bit component) refused.
TEST_F(PaletteTest, PaletteLimitsOfEveryMode) {
  struct Call {
    int32_t attribute;
    uint32_t color;
    bool accepted;
  };
  for (const ReferencePaletteRule& rule : REFERENCE_PALETTE_RULES) {
    SCOPED_TRACE(rule.mode);
    const int32_t index = Image_New(4, 4, rule.mode);
    ASSERT_NE(index, 0);
    Image.WriteImage = {index, &Image.ImageTable[index]};
    const auto attributeMax = static_cast<int32_t>(rule.attributeMax);
    std::vector<Call> calls = {
        {attributeMax, rule.colorMax, true},
        // Attribute 256 is attribute 0 after AND 255.
        {attributeMax + 1, 0, attributeMax == 255},
    };
    // Packed components have no single next value, as adding 1 would only test the lowest one. The
    // list sets bit 6 and bit 7 of each component in turn, then the lowest and highest bit of the
    // top byte.
    if (rule.colorMax == REFERENCE_VGA_COMPONENTS) {
      for (uint32_t bit : {0x40u, 0x80u, 0x4000u, 0x8000u, 0x400000u, 0x800000u, 0x1000000u, 0x80000000u}) {
        calls.push_back({0, bit, false});
      }
    } else {
      calls.push_back({0, rule.colorMax + 1, false});
    }
    for (const Call& call : calls) {
      Palette_Set(call.attribute, call.color, 1);
      EXPECT_EQ(TakeError(), call.accepted ? 0u : 5u) << "PALETTE " << call.attribute << ", " << call.color;
    }
  }
}

TEST_F(PaletteTest, VgaComponentsWidenAsNamed) {
  Screen_SetMode(13, 0, 0, 0, 0, SCREEN_HAS_MODE);
  // Two fixed results check the helper itself before it is used to judge Palette_Set.
  EXPECT_EQ(widened(15), 60u);
  EXPECT_EQ(widened(16), 65u);
  for (uint32_t v = 0; v < 64; ++v) {
    Palette_Set(7, v, 1);
    // The low byte of the argument is red and lands in bits 16 to 23, while green stays in bits 8
    // to 15.
    EXPECT_EQ(Image.WriteImage.record->palette[7], widened(v) << 16) << v;
    Palette_Set(7, v << 8, 1);
    EXPECT_EQ(Image.WriteImage.record->palette[7], widened(v) << 8) << v;
  }
  EXPECT_EQ(TakeError(), 0u);
}

TEST_F(PaletteTest, PaletteWithoutArgumentsRestoresTheDefaults) {
  Screen_SetMode(13, 0, 0, 0, 0, SCREEN_HAS_MODE);
  // Gives every entry full red, 0x00FF0000, which differs from all the defaults because their top
  // byte is 0xFF.
  for (int32_t i = 0; i < 256; ++i) Palette_Set(i, 0x3F, 1);
  // The last argument 0 means that no arguments were given. If the first two still counted, only
  // entry 0 would change.
  Palette_Set(0, 0, 0);
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(Image.WriteImage.record->palette[i], DefaultPalette256[i]) << i;
  EXPECT_EQ(TakeError(), 0u);
}

// Text pages have palettes of their own, so a change on active page 0 must not reach page 1. On
// graphics pages the palette is shared.
TEST_F(PaletteTest, PaletteOnTextScreenChangesOnlyTheActivePage) {
  Palette_Set(1, 4, 1);
  EXPECT_EQ(Image.ImageTable[Image.PageTable[0]].palette[1], EgaPalette64[4]);
  EXPECT_EQ(Image.ImageTable[Image.PageTable[1]].palette[1], DefaultPalette256[1]);
}

}  // namespace
