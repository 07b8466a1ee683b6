// SPDX-License-Identifier: GPL-2.0-or-later
#include "program/scatter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/common/flags.h"
#include "runtime/screen/image.h"
#include "runtime/strings/string.h"
#include "tests/support/frame_threads.h"
#include "tests/support/program_fixture.h"

namespace {

// The real program on the real runtime, without a window.
class ScatterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramRuntime_Start();
    // A fresh variable store, as in a new process: the program takes new cells.
    Scatter_Reset();
  }
  void TearDown() override { ProgramRuntime_Stop(); }

  // Runs the program until it has begun at least `passes` passes and at least `minimumMs` have
  // gone by, then stops it as shutdown does. Within one TIMER step (1/18.2 s) every reseed is
  // the same, so new points need time as well as passes.
  static void run_passes(uint64_t passes, uint32_t minimumMs = 0) {
    const uint64_t start = Scatter.passes.load();
    const uint32_t started = SDL_GetTicks();
    ProgramRuntime_Launch(ScatterProgram);
    ASSERT_TRUE(Poll_Until(
        [&] { return Scatter.passes.load() >= start + passes && SDL_GetTicks() - started >= minimumMs; }, 60000));
    ProgramRuntime_StopProgram();
  }

  static uint8_t pixel(int32_t x, int32_t y) {
    const ImageRecord* page = Image.WriteImage.record;
    return page->pixels[x + y * page->width];
  }
};

TEST_F(ScatterProgramTest, SwitchesToScreenNineAndPlotsOnlyLeftOfFourHundred) {
  run_passes(2000, 1500);
  ASSERT_EQ(Flags.ThreadsEnded.load() & THREADS_ENDED_PROGRAM, THREADS_ENDED_PROGRAM);
  const ImageRecord* page = Image.WriteImage.record;
  ASSERT_EQ(page->compatMode, 9);
  ASSERT_EQ(page->width, 640);
  ASSERT_EQ(page->height, 350);
  EXPECT_EQ(page->foreColor, 7u);
  int32_t lit = 0;
  for (int32_t y = 0; y < 350; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      const uint8_t value = pixel(x, y);
      EXPECT_TRUE(value == 0 || value == 7) << x << "," << y;
      // Row 1 of text (y 0 to 13) holds the coordinates; elsewhere only points, all below x 400.
      if (y >= 14 && value != 0) {
        EXPECT_LT(x, 400) << y;
        ++lit;
      }
    }
  }
  // About 27 TIMER steps, each a new seed and so new points (a few fall below the screen).
  EXPECT_GT(lit, 10);
}

TEST_F(ScatterProgramTest, VariablesHoldDigitsAndTheLastPointIsPlotted) {
  run_passes(500);
  const ScatterVariableCells& v = Scatter.variables;
  // The program stopped at a statement check somewhere in a pass; the digits are always whole.
  for (const float* cell : {v.digitHundreds, v.digitTens, v.digitUnits, v.countdown}) {
    EXPECT_EQ(*cell, std::floor(*cell));
    EXPECT_GE(*cell, 0.0f);
  }
  EXPECT_LE(*v.digitHundreds, 3.0f);
  EXPECT_LE(*v.digitTens, 9.0f);
  EXPECT_LE(*v.countdown, 8.0f);
  EXPECT_GE(*v.x, 0.0f);
  EXPECT_LE(*v.x, 399.0f);
  EXPECT_LE(*v.y, 399.0f);
  EXPECT_EQ(*v.x, std::floor(*v.x));
}

TEST_F(ScatterProgramTest, StringPoolStaysBoundedAndTemporariesAreFreed) {
  run_passes(200);
  const int32_t used = Strings.pool.used;
  const int32_t count = Strings.pool.count;
  run_passes(5000);
  EXPECT_EQ(Strings.TempCount, 1u);
  // Each pass frees what it made; a stop can fall inside a PRINT, which holds a few strings.
  EXPECT_LE(Strings.pool.used, used + 256);
  EXPECT_LE(Strings.pool.count, count + 4);
}

}  // namespace
