// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/numeric/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/common/conventional_memory.h"
#include "runtime/frame/errors.h"
#include "runtime/numeric/timer.h"
#include "runtime/screen/image.h"
#include "runtime/strings/string.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

// The generator written out on its own, from its published constants.
uint32_t reference_advance(uint32_t state) {
  // The modulus keeps the state within 24 bits. The product needs up to 48 bits, hence the 64-bit
  // operand.
  return static_cast<uint32_t>((uint64_t{state} * 0xFD43FD + 0xC39EC3) % 16777216);
}

// Dividing by 2^24 gives a value from 0 up to but not including 1. A 24-bit state fits a float's
// significand exactly, so the later casts to float lose nothing.
double reference_value(uint32_t state) { return state / 16777216.0; }

// The generator's state and the pending error are global, so both are reset before and after each
// test. A leftover error would make the calls do nothing, and a leftover state would change the
// expected numbers.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestRuntime_ResetFrame();
    Random_Reset();
  }
  void TearDown() override {
    Random_Reset();
    TestRuntime_ResetFrame();
  }
};

TEST_F(RandomTest, FirstDrawAfterStartIsTheDocumentedValue) {
  // The second argument 0 says that no argument was given, so the 0.0f is not taken as a request
  // to repeat.
  const float value = Random_Next(0.0f, 0);
  // The reset state 0x50000 times 0xFD43FD leaves 0xF10000 in the low 24 bits; adding 0xC39EC3 and
  // dropping the carry gives 0xB49EC3 = 11837123.
  EXPECT_EQ(Random.RandomState, 11837123u);
  EXPECT_EQ(value, 11837123.0f / 16777216.0f);
  EXPECT_NEAR(value, 0.7055475, 1e-7);
}

TEST_F(RandomTest, EdgeCases) {
  struct Case {
    const char* name;
    float argument;
    int32_t given;
    bool advances;
  };
  // Positive arguments, no argument and NaN advance; zero (of either sign) repeats.
  const Case cases[] = {
      {"no argument", 123.0f, 0, true}, {"one", 1.0f, 1, true},
      {"large", 1e30f, 1, true},        {"zero", 0.0f, 1, false},
      {"minus zero", -0.0f, 1, false},  {"NaN", std::bit_cast<float>(0x7FC00000u), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each case, so that a case which advances does not affect the next.
    Random.RandomState = 0x123456;
    const uint32_t expected = c.advances ? reference_advance(0x123456) : 0x123456;
    EXPECT_EQ(Random_Next(c.argument, c.given), static_cast<float>(reference_value(expected)));
    EXPECT_EQ(Random.RandomState, expected);
  }
}

TEST_F(RandomTest, ZeroRepeatsThePreviousValue) {
  const float first = Random_Next(0.0f, 0);
  EXPECT_EQ(Random_Next(0.0f, 1), first);
  EXPECT_EQ(Random_Next(0.0f, 1), first);
  EXPECT_EQ(Random.RandomState, 11837123u);
}

TEST_F(RandomTest, NegativeArgumentReseedsFromItsBits) {
  // -1.0f is 0xBF800000: low 24 bits 0x800000 plus the top byte 0xBF.
  const uint32_t expected = reference_advance(0x800000 + 0xBF);
  Random_Next(0.0f, 0);
  const float first = Random_Next(-1.0f, 1);
  // Moves the state on between the two reseeds, so equal results show that a negative argument
  // replaces the state whatever it was before.
  Random_Next(0.0f, 0);
  const float second = Random_Next(-1.0f, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<float>(reference_value(expected)));
}

TEST_F(RandomTest, ValuesAreExactMultiplesInTheUnitRange) {
  for (int32_t i = 0; i < 1000; ++i) {
    const float value = Random_Next(0.0f, 0);
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    // Scaling by 2^24 is exact in double, so the value can be compared with the state for
    // equality, without a tolerance.
    const double scaled = static_cast<double>(value) * 16777216.0;
    ASSERT_EQ(scaled, static_cast<double>(Random.RandomState));
  }
}

TEST_F(RandomTest, RandomizeWithTheSameValueTwiceGivesDifferentDraws) {
  Random_Seed(12345.0, RANDOM_SEED_VALUE);
  const float first = Random_Next(0.0f, 0);
  // The same seed replaces only bits 8 to 23. The low byte has moved on with the draw in between,
  // and that alone makes the second result differ.
  Random_Seed(12345.0, RANDOM_SEED_VALUE);
  const float second = Random_Next(0.0f, 0);
  EXPECT_NE(first, second);
}

TEST_F(RandomTest, RandomizeReplacesBitsEightToTwentyThree) {
  // 12345.0 is 0x40C81C80 00000000: 0x40C8 ^ 0x1C80 = 0x5C48.
  Random.RandomState = 0xABCDEF;
  // The low byte 0xEF of the old state survives beneath the new bits, giving 0x5C48EF.
  Random_Seed(12345.0, RANDOM_SEED_VALUE);
  EXPECT_EQ(Random.RandomState, 0x5C48EFu);
}

TEST_F(RandomTest, RandomizeUsingRestartsTheSameSequence) {
  std::vector<float> runs[2];
  for (auto& run : runs) {
    Random_Next(0.0f, 0);  // a different running low byte each time
    // Unlike RANDOM_SEED_VALUE, this form does not keep the running low byte, so the extra draw
    // before it leaves no trace.
    Random_Seed(12345.0, RANDOM_SEED_USING);
    for (int32_t i = 0; i < 8; ++i) run.push_back(Random_Next(0.0f, 0));
  }
  EXPECT_EQ(runs[0], runs[1]);
  uint32_t state = 0x5C4800;  // low byte from the reset value 0x50000
  for (float value : runs[0]) {
    state = reference_advance(state);
    EXPECT_EQ(value, static_cast<float>(reference_value(state)));
  }
}

TEST_F(RandomTest, SeedsDifferingOnlyInTheLowWordGiveTheSameState) {
  // The two values share their upper 32 bits. Only those are folded into the seed, so the
  // difference in the lower half must vanish.
  const double a = std::bit_cast<double>(uint64_t{0x40C81C8000000000});
  const double b = std::bit_cast<double>(uint64_t{0x40C81C80DEADBEEF});
  Random_Seed(a, RANDOM_SEED_USING);
  const uint32_t fromA = Random.RandomState;
  Random_Seed(b, RANDOM_SEED_USING);
  EXPECT_EQ(Random.RandomState, fromA);
}

TEST_F(RandomTest, DrawsWithinOneTimerStepRepeatWithPeriod256) {
  // Three tick counts, each the seed of many draws within one 1/18.2 s step.
  for (uint32_t ticks : {1000u, 43200123u, 86399000u}) {
    SCOPED_TRACE(ticks);
    const double seed = Timer_SecondsAt(ticks, 0.0, 0);
    std::vector<float> draws;
    // 768 draws are three periods of 256. Seeding again with the same value restores bits 8 to 23
    // each time, so only the low byte changes from draw to draw. It advances by * 0xFD + 0xC3
    // modulo 256, which passes through all 256 values before it repeats.
    for (int32_t i = 0; i < 768; ++i) {
      Random_Seed(seed, RANDOM_SEED_VALUE);
      draws.push_back(Random_Next(0.0f, 0));
    }
    const std::set<float> distinct(draws.begin(), draws.begin() + 256);
    EXPECT_EQ(distinct.size(), 256u);
    for (size_t i = 256; i < draws.size(); ++i) ASSERT_EQ(draws[i], draws[i - 256]) << i;
  }
}

TEST_F(RandomTest, PendingErrorMakesBothInert) {
  Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
  EXPECT_EQ(Random_Next(0.0f, 0), 0.0f);
  Random_Seed(1.0, RANDOM_SEED_USING);
  // Without a value this call would ask for a seed; the pending error has to stop it before the
  // prompt.
  Random_Seed(1.0, 0);
  EXPECT_EQ(Random.RandomState, RANDOM_START_STATE);
}

// Answers of the seed prompt, one line at a time.
std::vector<const char*> SeedLines;
// Index of the next answer. A test sets it back to 0 whenever it installs new lines.
size_t SeedLineNext = 0;
// Stands in for the keyboard: hands out one prepared line a call and returns false when none are
// left, which the prompt takes as end of input. Lines longer than the buffer are cut.
bool next_seed_line(char* line, int32_t size) {
  if (SeedLineNext >= SeedLines.size()) return false;
  std::snprintf(line, static_cast<size_t>(size), "%s", SeedLines[SeedLineNext++]);
  return true;
}

// The prompt prints on the start-up text screen through the string pools.
class SeedPromptTest : public RandomTest {
 protected:
  void SetUp() override {
    RandomTest::SetUp();
    TestScreen_Start();
    // TearDown does not stop this memory, so it may still be there from an earlier test and is
    // started only when missing.
    if (ConventionalMemory.ConventionalMemory == nullptr) ConventionalMemory_Start();
    Str_Init();
    Random.seedReaderHook = next_seed_line;
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: strings, then the screen, then the generator and frame.
    Str_Reset();
    TestScreen_Stop();
    RandomTest::TearDown();
  }
  // The characters of a text-page row from column 1.
  static std::string RowText(int32_t row, int32_t length) {
    const ImageRecord& page = *Image.WriteImage.record;
    std::string text;
    for (int32_t column = 0; column < length; ++column) {
      // Rows count from 1 and a cell is two bytes with the character first. On a page 80 wide, row
      // 2 and column offset 3 read byte (80 + 3) * 2 = 166.
      text += static_cast<char>(page.pixels[(static_cast<size_t>(row - 1) * page.width + column) * 2]);
    }
    return text;
  }
};

TEST_F(SeedPromptTest, RandomizeWithoutValueTakesTheTypedSeed) {
  struct Case {
    std::vector<const char*> lines;
    uint32_t expected;  // with the running low byte 0x34
  };
  // The typed number goes into bits 8 to 23 as a 16-bit integer: 5 gives 0x000534, and -1 is
  // 0xFFFF and gives 0xFFFF34. A rejected line makes the prompt read another, and end of input
  // counts as 0.
  const Case cases[] = {
      {{"5\n"}, 0x000534},
      {{"-1\n"}, 0xFFFF34},
      {{"-32768\n"}, 0x800034},
      {{"32767\n"}, 0x7FFF34},
      {{"x\n", "40000\n", " 12 \n"}, 0x000C34},  // not an integer, out of range, then 12
      {{}, 0x000034},                            // end of input
  };
  for (const Case& c : cases) {
    SeedLines = c.lines;
    SeedLineNext = 0;
    Random.RandomState = 0xABCD34;
    Random_Seed(0.0, 0);
    // The vector is tested first because back() on an empty one is undefined.
    EXPECT_EQ(Random.RandomState, c.expected) << (c.lines.empty() ? "(none)" : c.lines.back());
  }
}

TEST_F(SeedPromptTest, PromptStaysOnItsLine) {
  const std::string prompt = "Random-number seed (-32768 to 32767)? ";
  SeedLines = {"7\n"};
  SeedLineNext = 0;
  Random_Seed(0.0, 0);
  EXPECT_EQ(RowText(1, static_cast<int32_t>(prompt.size())), prompt);
  EXPECT_EQ(Image.WriteImage.record->cursorRow, 1);
  // The prompt is 38 characters long, so the cursor must stand in column 39: reading the answer
  // and its newline does not move it.
  EXPECT_EQ(Image.WriteImage.record->cursorColumn, static_cast<int16_t>(prompt.size() + 1));
}

}  // namespace
