// SPDX-License-Identifier: GPL-2.0-or-later
// Edge cases of string records, the text pool and temporaries that random sequences rarely reach.
#include "runtime/strings/string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/frame/errors.h"
#include "runtime/strings/number_text.h"
#include "tests/support/strings_fixture.h"

namespace {

const char FIFTEEN_SPACES[] = "               ";

using StringEdgeTest = StringsTest;

// A permanent pool string holding the given text.
BasicString* make_permanent(const std::string& text) {
  BasicString* s = Str_New(static_cast<int32_t>(text.size()), 0);
  if (!text.empty()) std::memcpy(s->text, text.data(), text.size());
  return s;
}

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Every length up to past the inline sizes, with the ranges apart and overlapping either way, as
// the C library's memmove moves them.
TEST(StringCopyText, MovesAsMemmoveDoes) {
  for (int32_t length = 0; length <= 40; ++length) {
    for (int32_t shift : {-9, -3, -1, 0, 1, 3, 9, 64}) {
      char expected[160];
      char actual[160];
      for (int32_t i = 0; i < 160; ++i) expected[i] = actual[i] = static_cast<char>(i * 7 + 1);
      if (length > 0) std::memmove(expected + 32 + shift, expected + 32, static_cast<size_t>(length));
      Str_CopyText(actual + 32 + shift, actual + 32, length);
      EXPECT_EQ(std::memcmp(expected, actual, sizeof expected), 0) << length << " bytes shifted " << shift;
    }
  }
}

TEST_F(StringEdgeTest, StartUpMakesEmptyStringInLowMemoryAndTheSharedSpace) {
  uint8_t* area = ConventionalMemory.ConventionalMemory + 1280;
  ASSERT_NE(Strings.EmptyString, nullptr);
  EXPECT_EQ(Strings.EmptyString->length, 0);
  EXPECT_EQ(Strings.EmptyString->inLowMemory, 1);
  EXPECT_EQ(Strings.EmptyString->temporary, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Strings.EmptyString->text), area + 256);
  // The first descriptor sits just under the 8 bytes start-up reserves at the top.
  EXPECT_EQ(Strings.EmptyString->descriptor, area + 65536 - 8 - 4);
  EXPECT_EQ(Strings.EmptyString->descriptorOffset, 65536 - 8 - 4);
  EXPECT_EQ(read_u16(Strings.EmptyString->descriptor), 0);
  EXPECT_EQ(read_u16(Strings.EmptyString->descriptor + 2), 256);

  ASSERT_NE(Strings.spaceString, nullptr);
  EXPECT_EQ(StrTest_Text(Strings.spaceString), " ");
  EXPECT_EQ(Strings.spaceString->temporary, 0);
  EXPECT_EQ(Strings.spaceString->inLowMemory, 0);
  EXPECT_EQ(Strings.TempCount, 1u);
  EXPECT_EQ(Strings.temps[0], nullptr);
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, ConcatWithAnEmptyOperandReturnsTheOtherItself) {
  BasicString* text = Str_FromText("abc");
  BasicString* empty = Str_New(0, 1);
  const int64_t records = StrTest_RecordsInUse();
  const uint32_t temps = Strings.TempCount;
  EXPECT_EQ(Str_Concat(text, empty), text);
  EXPECT_EQ(Str_Concat(empty, text), text);
  EXPECT_EQ(StrTest_RecordsInUse(), records);
  EXPECT_EQ(Strings.TempCount, temps);
  // Neither operand was consumed: both are still in the temporary list.
  EXPECT_EQ(Strings.temps[text->tempIndex], text);
  EXPECT_EQ(Strings.temps[empty->tempIndex], empty);
  EXPECT_EQ(StrTest_Text(text), "abc");
}

TEST_F(StringEdgeTest, ConcatExtendsTheLastTemporaryInItsSpareBytes) {
  // A 4-byte temporary at the top keeps 32 spare bytes: up to 32 more bytes go in place.
  struct Case {
    const char* name;
    int32_t appended;
    bool inPlace;
  };
  const Case cases[] = {{"one byte", 1, true}, {"all the spare bytes", 32, true}, {"one byte past them", 33, false}};
  for (const Case& c : cases) {
    const uint32_t mark = Strings.TempCount;
    BasicString* a = Str_New(4, 1);
    std::memcpy(a->text, " 399", 4);
    char* const aText = a->text;
    const int32_t used = Strings.pool.used;
    ASSERT_EQ(used, StrTest_Offset(a) + 4 + 32) << c.name;
    const std::string tail(static_cast<size_t>(c.appended), '+');
    BasicString* b = Str_FromTextLength(tail.data(), c.appended);
    const int64_t records = StrTest_RecordsInUse();
    BasicString* r = Str_Concat(a, b);
    EXPECT_EQ(StrTest_Text(r), " 399" + tail) << c.name;
    if (c.inPlace) {
      EXPECT_EQ(r, a) << c.name;
      EXPECT_EQ(r->text, aText) << c.name;
      EXPECT_EQ(Strings.pool.used, used) << c.name;
      EXPECT_EQ(StrTest_RecordsInUse(), records - 1) << c.name;  // only b went
      EXPECT_EQ(Strings.TempCount, mark + 1) << c.name;          // a stays, in its own slot
      EXPECT_EQ(Strings.temps[r->tempIndex], r) << c.name;
    } else {
      EXPECT_NE(r, a) << c.name;
      EXPECT_EQ(StrTest_RecordsInUse(), records - 1) << c.name;  // r came, a and b went
    }
    EXPECT_TRUE(StrTest_PoolInvariants()) << c.name;
    Str_FreeTemps(mark, 0);
    EXPECT_EQ(Strings.TempCount, mark) << c.name;
  }
}

TEST_F(StringEdgeTest, ConcatCopiesWhenTheTemporaryIsNotTheLastText) {
  BasicString* a = Str_New(4, 1);
  std::memcpy(a->text, "left", 4);
  BasicString* after = make_permanent("after");
  BasicString* r = Str_Concat(a, Str_FromText("!"));
  EXPECT_NE(r, a);
  EXPECT_EQ(StrTest_Text(r), "left!");
  EXPECT_EQ(StrTest_Text(after), "after");
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, ConcatJoinsAndConsumesTemporariesButNotPermanents) {
  BasicString* left = make_permanent("left");
  const uint32_t mark = Strings.TempCount;
  BasicString* r = Str_Concat(left, Str_FromText("-right"));
  EXPECT_EQ(StrTest_Text(r), "left-right");
  EXPECT_EQ(r->temporary, 1);
  EXPECT_EQ(StrTest_Text(left), "left");
  Str_FreeTemps(mark, 0);
  EXPECT_EQ(Strings.TempCount, mark);
  EXPECT_EQ(StrTest_Text(left), "left");
}

TEST_F(StringEdgeTest, EmptyNewStringTakesNoEntryAndNoBytes) {
  const int32_t used = Strings.pool.used;
  const int32_t count = Strings.pool.count;
  BasicString* w = Str_New(0, 0);
  EXPECT_EQ(w->length, 0);
  EXPECT_EQ(w->listIndex, STR_NO_LIST_ENTRY);
  EXPECT_EQ(Strings.pool.used, used);
  EXPECT_EQ(Strings.pool.count, count);
  EXPECT_TRUE(StrTest_PoolInvariants());
  const int64_t records = StrTest_RecordsInUse();
  Str_Free(w);
  EXPECT_EQ(StrTest_RecordsInUse(), records - 1);
  EXPECT_EQ(Strings.pool.used, used);
  EXPECT_EQ(Strings.pool.count, count);
}

TEST_F(StringEdgeTest, FifteenByteLiteralGivesAnEmptyStringItsFirstTextAtTheTop) {
  const uint32_t mark = Strings.TempCount;
  const int32_t used = Strings.pool.used;
  const int32_t count = Strings.pool.count;
  BasicString* w = Str_New(0, 0);
  Str_Assign(w, Str_FromTextLength(FIFTEEN_SPACES, 15));
  // The text starts where used stood and uses no spare bytes: used ends at the text.
  EXPECT_EQ(StrTest_Offset(w), used);
  EXPECT_EQ(StrTest_Text(w), FIFTEEN_SPACES);
  EXPECT_EQ(Strings.pool.used, used + 15);
  EXPECT_EQ(w->listIndex, count);
  EXPECT_EQ(Strings.pool.count, count + 1);
  EXPECT_EQ(Strings.TempCount, mark);
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, TemporaryFromConcatIsTakenOverWithoutCopying) {
  BasicString* w = Str_New(0, 0);
  BasicString* value = Str_Concat(Str_FromSingle(399.0f), Str_FromText(" "));
  char* const valueText = value->text;
  const int32_t valueIndex = value->listIndex;
  const int64_t records = StrTest_RecordsInUse();
  const int32_t count = Strings.pool.count;
  EXPECT_EQ(Str_Assign(w, value), w);
  EXPECT_EQ(w->text, valueText);
  EXPECT_EQ(w->listIndex, valueIndex);
  EXPECT_EQ(Strings.pool.list[valueIndex], w);
  // The working string had no entry of its own, so none is left free behind.
  EXPECT_EQ(Strings.pool.count, count);
  for (int32_t i = 0; i < Strings.pool.count; ++i) EXPECT_NE(Strings.pool.list[i], STR_FREE_ENTRY) << i;
  EXPECT_EQ(StrTest_RecordsInUse(), records - 1);
  EXPECT_EQ(StrTest_Text(w), " 399 ");
  EXPECT_EQ(w->temporary, 0);
  EXPECT_EQ(w->tempIndex, 0);
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, LongerValueInTheMiddleMovesToTheTopAndCompactionClosesTheHole) {
  // SpaceString holds [0, 1) with used 33; each new string starts at the previous used.
  BasicString* a = make_permanent("aaaaaaaaaa");
  BasicString* m = make_permanent("mmmmmmmmmm");
  BasicString* b = make_permanent("bbbbbbbbbb");
  ASSERT_EQ(StrTest_Offset(a), 33);
  ASSERT_EQ(StrTest_Offset(m), 75);
  ASSERT_EQ(StrTest_Offset(b), 117);
  ASSERT_EQ(Strings.pool.used, 159);
  const std::string hundred(100, 'x');
  const int32_t oldIndex = m->listIndex;
  Str_Assign(m, Str_FromTextLength(hundred.data(), 100));
  EXPECT_EQ(StrTest_Offset(m), 159);
  EXPECT_EQ(Strings.pool.used, 259);  // no spare bytes after a moved text
  EXPECT_EQ(Strings.pool.list[oldIndex], STR_FREE_ENTRY);
  EXPECT_EQ(StrTest_Text(m), hundred);
  EXPECT_TRUE(StrTest_PoolInvariants());

  // A request that does not fit compacts: a's gap of 32 stays, b and m come down.
  const int32_t size = Strings.pool.size;
  const int32_t request = size - 259 - 32 + 1;
  BasicString* big = Str_New(request, 0);
  EXPECT_EQ(StrTest_Offset(a), 33);
  EXPECT_EQ(StrTest_Offset(b), 43);
  EXPECT_EQ(StrTest_Offset(m), 53);
  EXPECT_EQ(StrTest_Offset(big), 153);
  // 153 * 2 + request + 32 + 32 reaches the old size, so the pool also grew.
  EXPECT_EQ(Strings.pool.size, size * 2 + request + 32);
  EXPECT_EQ(StrTest_Text(a), "aaaaaaaaaa");
  EXPECT_EQ(StrTest_Text(b), "bbbbbbbbbb");
  EXPECT_EQ(StrTest_Text(m), hundred);
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, CompactionWithoutGrowthKeepsGapsOfThirtyTwoBytes) {
  // Fill most of the pool with one string, then free it so the rest must come down.
  BasicString* low = make_permanent("low");    // at 33, gap 32 after it
  BasicString* filler = Str_New(600000, 0);    // at 68
  BasicString* high = make_permanent("high");  // at 600100
  ASSERT_EQ(StrTest_Offset(high), 600100);
  Str_Free(filler);
  const int32_t size = Strings.pool.size;
  BasicString* next = Str_New(size - Strings.pool.used, 0);  // one byte short of room
  EXPECT_EQ(Strings.pool.size, size);
  EXPECT_EQ(StrTest_Offset(low), 33);
  EXPECT_EQ(StrTest_Offset(high), 36);  // moved right after low: its gap was far above 32
  EXPECT_EQ(StrTest_Offset(next), 40);
  EXPECT_EQ(StrTest_Text(low), "low");
  EXPECT_EQ(StrTest_Text(high), "high");
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, NoLiveStringAfterTheDestinationMakesItTheLast) {
  // A newer string taking over an older temporary leaves its own entry free at the list's end.
  BasicString* older = Str_New(3, 1);
  std::memcpy(older->text, "abc", 3);
  BasicString* d = Str_New(1, 0);
  d->text[0] = 'd';
  const int32_t countBefore = Strings.pool.count;
  Str_Assign(d, older);
  ASSERT_EQ(Strings.pool.count, countBefore);
  ASSERT_EQ(Strings.pool.list[countBefore - 1], STR_FREE_ENTRY);
  char* const place = d->text;
  const std::string value(50, 'z');
  Str_Assign(d, Str_FromTextLength(value.data(), 50));
  EXPECT_EQ(d->text, place);  // grows in place past its 32 spare bytes
  EXPECT_EQ(Strings.pool.count, d->listIndex + 1);
  EXPECT_EQ(Strings.pool.used, StrTest_Offset(d) + 50);
  EXPECT_EQ(StrTest_Text(d), value);
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, LongerPermanentSourceAfterDestinationForcesAMove) {
  BasicString* d = make_permanent("12345");
  BasicString* s = make_permanent(std::string(60, 's'));
  char* const place = d->text;
  Str_Assign(d, s);
  EXPECT_NE(d->text, place);
  EXPECT_GT(d->text, s->text);
  EXPECT_EQ(StrTest_Text(d), std::string(60, 's'));
  EXPECT_EQ(StrTest_Text(s), std::string(60, 's'));
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, GrowthUpToTheNextLiveStringStaysInPlace) {
  // The first live entry after d bounds it.
  BasicString* d = make_permanent("12345");
  BasicString* follower = make_permanent("f");
  const std::string text(30, 'y');
  char* const place = d->text;
  // 5 + 32 bytes of room before the follower: 30 fit in place, 40 do not.
  Str_Assign(d, Str_FromTextLength(text.data(), 30));
  EXPECT_EQ(d->text, place);
  EXPECT_EQ(StrTest_Text(d), text);
  const std::string longer(40, 'z');
  Str_Assign(d, Str_FromTextLength(longer.data(), 40));
  EXPECT_NE(d->text, place);
  EXPECT_EQ(StrTest_Text(d), longer);
  EXPECT_EQ(StrTest_Text(follower), "f");
  EXPECT_TRUE(StrTest_PoolInvariants());
}

TEST_F(StringEdgeTest, FreeTempsWithTheEntryMarkLeavesTempCountAtTheMark) {
  const uint32_t mark = Strings.TempCount;
  Str_FromText("one");
  Str_New(5, 1);
  Str_FromSingle(1.5f);
  Str_Concat(Str_FromText("a"), Str_FromText("b"));
  const int64_t records = StrTest_RecordsInUse();
  EXPECT_EQ(Str_FreeTemps(mark, 42), 42);
  EXPECT_EQ(Strings.TempCount, mark);
  EXPECT_EQ(StrTest_RecordsInUse(), records - 4);
  // Nothing to free: the count stays.
  EXPECT_EQ(Str_FreeTemps(mark, -7), -7);
  EXPECT_EQ(Strings.TempCount, mark);
  EXPECT_EQ(Strings.pool.used, 33);
}

TEST_F(StringEdgeTest, FreeTempsNeverGoesBelowEntryZero) {
  Str_FromText("x");
  Str_FromText("y");
  Str_FreeTemps(0, 0);
  EXPECT_EQ(Strings.TempCount, 1u);
  EXPECT_EQ(Strings.temps[0], nullptr);
  // The next temporary takes index 1: index 0 means "not in the list".
  BasicString* t = Str_FromText("z");
  EXPECT_EQ(t->tempIndex, 1);
  Str_Free(t);
  EXPECT_EQ(Strings.TempCount, 1u);
}

TEST_F(StringEdgeTest, FreeTempsWithAnInnerMarkKeepsOuterTemporaries) {
  BasicString* outer = Str_FromText("outer");
  const uint32_t inner = Strings.TempCount;
  Str_FromText("inner1");
  Str_New(3, 1);
  Str_FreeTemps(inner, 0);
  EXPECT_EQ(Strings.TempCount, inner);
  EXPECT_EQ(Strings.temps[outer->tempIndex], outer);
  EXPECT_EQ(StrTest_Text(outer), "outer");
}

TEST_F(StringEdgeTest, FreeingTheLastStringReturnsUsedToThePreviousPlusSpare) {
  BasicString* a = make_permanent("aaaaa");
  BasicString* b = make_permanent("bbbbbbb");
  Str_Free(b);
  EXPECT_EQ(Strings.pool.used, StrTest_Offset(a) + 5 + 32);
  Str_Free(a);
  EXPECT_EQ(Strings.pool.used, 1 + 32);  // SpaceString
  Str_Free(Strings.spaceString);
  Strings.spaceString = nullptr;
  EXPECT_EQ(Strings.pool.used, 0);
  EXPECT_EQ(Strings.pool.count, 0);
}

TEST_F(StringEdgeTest, FreeingATemporaryTakesItOutOfBothLists) {
  // A temporary of the pool freed by itself: its temporary-list entry goes (the count drops over
  // the free entries at the top), and the pool shrinks back when it held the last text.
  struct Case {
    const char* name;
    bool literalAfter;    // a literal temporary made after it stays in the temporary list
    bool permanentAfter;  // a permanent pool string made after it keeps the pool's top
  };
  const Case cases[] = {{"last of both lists", false, false},
                        {"a literal after it", true, false},
                        {"a permanent string after it", false, true}};
  for (const Case& c : cases) {
    const uint32_t mark = Strings.TempCount;
    BasicString* below = make_permanent("below");
    BasicString* t = Str_New(4, 1);
    std::memcpy(t->text, " 399", 4);
    BasicString* after = c.permanentAfter ? make_permanent("after") : nullptr;
    BasicString* literal = c.literalAfter ? Str_FromText("x") : nullptr;
    const int32_t used = Strings.pool.used;
    const int32_t count = Strings.pool.count;
    const int64_t records = StrTest_RecordsInUse();
    Str_Free(t);
    EXPECT_EQ(StrTest_RecordsInUse(), records - 1) << c.name;
    EXPECT_EQ(Strings.TempCount, c.literalAfter ? mark + 2 : mark) << c.name;
    if (c.permanentAfter) {
      EXPECT_EQ(Strings.pool.used, used) << c.name;
      EXPECT_EQ(Strings.pool.count, count) << c.name;
      EXPECT_EQ(StrTest_Text(after), "after") << c.name;
    } else {
      EXPECT_EQ(Strings.pool.used, StrTest_Offset(below) + 5 + 32) << c.name;
      EXPECT_EQ(Strings.pool.count, count - 1) << c.name;
    }
    if (literal != nullptr) {
      EXPECT_EQ(Strings.temps[literal->tempIndex], literal) << c.name;
    }
    EXPECT_TRUE(StrTest_PoolInvariants()) << c.name;
    Str_FreeTemps(mark, 0);
    EXPECT_EQ(Strings.TempCount, mark) << c.name;
    if (after != nullptr) Str_Free(after);
    Str_Free(below);
  }
}

TEST_F(StringEdgeTest, FreeingAMiddleStringLeavesAHole) {
  BasicString* a = make_permanent("aaaaa");
  BasicString* b = make_permanent("bbbbbbb");
  const int32_t used = Strings.pool.used;
  Str_Free(a);
  EXPECT_EQ(Strings.pool.used, used);
  EXPECT_EQ(StrTest_Text(b), "bbbbbbb");
}

struct FixedCase {
  int32_t fixedLength;
  const char* value;
  const char* expected;
};

constexpr FixedCase FIXED_CASES[] = {
    {3, "abcdef", "abc"},  // shorter destination: truncated copy
    {6, "abc", "abc   "},  // longer destination: padded with spaces
    {4, "wxyz", "wxyz"},   // equal
    {2, "", "  "},         // empty value: all spaces
};

TEST_F(StringEdgeTest, FixedLengthDestinationKeepsItsLength) {
  for (const FixedCase& c : FIXED_CASES) {
    std::vector<char> buffer(static_cast<size_t>(c.fixedLength) + 1, '#');
    BasicString fixed = StrTest_FixedLength(buffer.data(), c.fixedLength);
    const uint32_t mark = Strings.TempCount;
    Str_Assign(&fixed, Str_FromText(c.value));
    EXPECT_EQ(fixed.length, c.fixedLength) << c.value;
    EXPECT_EQ(StrTest_Text(&fixed), c.expected) << c.value;
    EXPECT_EQ(buffer.back(), '#') << "wrote past the fixed length";
    EXPECT_EQ(Strings.TempCount, mark);  // the temporary value was consumed
  }
}

TEST_F(StringEdgeTest, AssigningAStringToItselfKeepsIt) {
  BasicString* t = Str_New(4, 1);
  std::memcpy(t->text, "self", 4);
  EXPECT_EQ(Str_Assign(t, t), t);
  EXPECT_EQ(StrTest_Text(t), "self");
  EXPECT_EQ(Strings.temps[t->tempIndex], t);
}

TEST_F(StringEdgeTest, ShorterValueToALowMemoryStringUpdatesItsDescriptor) {
  // EmptyString is the only low-memory string here: an empty value keeps it as it is.
  Str_Assign(Strings.EmptyString, Str_FromText(""));
  EXPECT_EQ(Strings.EmptyString->length, 0);
  EXPECT_EQ(read_u16(Strings.EmptyString->descriptor), 0);
  EXPECT_EQ(read_u16(Strings.EmptyString->descriptor + 2), 256);
}

TEST_F(StringEdgeTest, TemporaryListGrowsAndKeepsIndexes) {
  const uint32_t mark = Strings.TempCount;
  std::vector<BasicString*> temps;
  for (int32_t i = 0; i < 70000; ++i) temps.push_back(Str_FromText("t"));
  EXPECT_EQ(Strings.TempCount, mark + 70000);
  EXPECT_EQ(Strings.tempCapacity, 131070);
  for (size_t i = 0; i < temps.size(); ++i) ASSERT_EQ(Strings.temps[temps[i]->tempIndex], temps[i]);
  Str_FreeTemps(mark, 0);
  EXPECT_EQ(Strings.TempCount, mark);
}

TEST_F(StringEdgeTest, StringListGrowthSqueezesFreeEntriesAndRenumbers) {
  // More than 65536 strings; every other one freed leaves holes that growth squeezes out.
  std::vector<BasicString*> kept;
  for (int32_t i = 0; i < 66000; ++i) {
    BasicString* s = Str_New(4, 0);
    std::snprintf(s->text, 5, "%04d", i % 10000);
    if (i % 2 == 0) {
      Str_Free(s);
    } else {
      kept.push_back(s);
    }
  }
  BasicString* last = make_permanent("last");
  EXPECT_TRUE(StrTest_PoolInvariants());
  EXPECT_EQ(Strings.pool.count, static_cast<int32_t>(kept.size()) + 2);
  EXPECT_EQ(Strings.pool.capacity, 65535);  // squeezing made enough room: no doubling
  for (size_t i = 0; i < kept.size(); ++i) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04d", static_cast<int>((2 * i + 1) % 10000));
    ASSERT_EQ(StrTest_Text(kept[i]), expected);
  }
  EXPECT_EQ(StrTest_Text(last), "last");
}

TEST_F(StringEdgeTest, StringListDoublesAndRecordsComeFromANewChunk) {
  std::vector<BasicString*> kept;
  for (int32_t i = 0; i < 70000; ++i) kept.push_back(Str_New(1, 0));
  EXPECT_EQ(Strings.pool.capacity, 131070);
  EXPECT_TRUE(StrTest_PoolInvariants());
  // Records beyond the first 65536 come from a second chunk; the first chunk's stay in place.
  EXPECT_EQ(Strings.records.nextInChunk, 70000 + 2 - 65536);
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(Strings.pool.list[kept[i]->listIndex], kept[i]);
}

TEST_F(StringEdgeTest, RecordsAreRecycledThroughTheFreeStack) {
  BasicString* s = Str_FromText("abc");
  Str_Free(s);
  BasicString* again = Str_New(2, 0);
  EXPECT_EQ(again, s);
  EXPECT_EQ(again->readOnly, 0);  // every field cleared
  EXPECT_EQ(again->temporary, 0);
  EXPECT_EQ(again->tempIndex, 0);
}

void report_box_to_stderr() {
  PlatformMessageBoxHook = [](const char* caption, const char* text, int32_t) -> int32_t {
    std::fprintf(stderr, "%s|%s\n", caption, text);
    return MESSAGE_BOX_OK;
  };
}

using StringDeathTest = StringsTest;

TEST_F(StringDeathTest, PoolThatCannotGrowRaisesCriticalError512) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        report_box_to_stderr();
        Str_New(0x7FFFFF00, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #12\\|Out of memory");
}

}  // namespace
