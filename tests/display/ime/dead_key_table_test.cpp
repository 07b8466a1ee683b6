// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/dead_key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ime_fixture.h"

namespace {

// The rows as the design lists them, base letters and accented letters as text.
struct DeadKeyRow {
  char16_t deadKey;
  // Pairs with `composed` by index: the accented form of `bases[i]` is `composed[i]`, so both
  // strings need the same length and order.
  std::u16string bases;
  std::u16string composed;
};

// Row order and letter order both count, because the test below compares the table position by
// position.
const std::vector<DeadKeyRow> ROWS = {
    {0x0060, u"aAeEiInoOuUwy", u"àÀèÈìÌǹòÒùÙẁỳ"},
    {0x00B4, u"aAceEgiIklmnoOprsuUwyYz", u"áÁćéÉǵíÍḱĺḿńóÓṕŕśúÚẃýÝź"},
    {0x005E, u"aAceEghiIjoOsuUwyz", u"âÂĉêÊĝĥîÎĵôÔŝûÛŵŷẑ"},
    {0x007E, u"aAeinNoOuvy", u"ãÃẽĩñÑõÕũṽỹ"},
    {0x00A8, u"aAeEhiIoOtuUwxyY", u"äÄëËḧïÏöÖẗüÜẅẍÿŸ"},
    {0x02DA, u"aAuwy", u"åÅůẘẙ"},
};

TEST(DeadKeyTableTest, HoldsTheRowsInOrderEndedByOneZero) {
  size_t at = 0;
  for (const DeadKeyRow& row : ROWS) {
    // Stops a row of unequal lengths before the loop indexes past the end of `composed`.
    ASSERT_EQ(row.bases.size(), row.composed.size());
    // `at` runs on across rows: the first row's 13 letters fill elements 0 to 38, so the second
    // row starts at 39.
    for (size_t i = 0; i < row.bases.size(); ++i, at += 3) {
      const std::u16string triple{DeadKeyTable[at], DeadKeyTable[at + 1], DeadKeyTable[at + 2]};
      const std::u16string expected{row.deadKey, row.bases[i], row.composed[i]};
      EXPECT_EQ(triple, expected) << "triple " << at / 3 << ": " << ImeTest_Text(triple.c_str());
    }
  }
  EXPECT_EQ(at, static_cast<size_t>(DEAD_KEY_TRIPLES) * 3);
  // The zero stands where another triple's dead key would be, and the size check makes it the last
  // element.
  EXPECT_EQ(DeadKeyTable[at], 0);
  EXPECT_EQ(sizeof(DeadKeyTable) / sizeof(DeadKeyTable[0]), at + 1);
}

TEST(DeadKeyTableTest, ComposeFindsTheRowOfTheDeadKeyOnly) {
  // Compiles only while `DeadKey_Compose` can be evaluated at compile time.
  static_assert(DeadKey_Compose(0x00B4, u'e') == u'é');
  EXPECT_EQ(DeadKey_Compose(0x0060, u'a'), u'à');
  EXPECT_EQ(DeadKey_Compose(0x02DA, u'y'), u'ẙ');
  EXPECT_EQ(DeadKey_Compose(0x0060, u'c'), 0);  // c is in the acute row, not the grave one
  // Case matters: this row has e but not E.
  EXPECT_EQ(DeadKey_Compose(0x007E, u'E'), 0);
  EXPECT_EQ(DeadKey_Compose(u'a', u'a'), 0);
  EXPECT_EQ(DeadKey_Compose(0x00A8, 0), 0);
}

}  // namespace
