// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/startup/startup.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/common/conventional_memory.h"
#include "runtime/display/ime/composition.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/display/main_loop.h"
#include "runtime/frame/window_assets.h"
#include "runtime/numeric/timer.h"
#include "tests/support/bring_up.h"
#include "tests/support/reference_tables.h"
#include "tests/support/runtime_fixture.h"

namespace {

std::string command_string(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return Startup_BuildCommandString(static_cast<int>(argv.size()), argv.data());
}

TEST(StartupTest, CommandStringJoinsArgumentsAfterTheProgramName) {
  EXPECT_EQ(command_string({"scatter"}), "");
  EXPECT_EQ(command_string({}), "");
  // A quoted second argument arrives as one argument holding its space.
  EXPECT_EQ(command_string({"scatter", "a", "b c"}), "a b c");
  EXPECT_EQ(command_string({"scatter", "", "x"}), " x");
}

struct CutCase {
  const char* path;
  const char* directory;
  bool separatorFound;
};

constexpr CutCase CUT_CASES[] = {
    {"/usr/local/bin/scatter", "/usr/local/bin", true},
    {"/scatter", "/", true},  // the root folder itself
    {"dir/sub/scatter", "dir/sub", true},
    // ":" and "\\" are ordinary characters of a file name here.
    {"/opt/C:\\games/scatter", "/opt/C:\\games", true},
    {"/opt/a:b", "/opt", true},
    {"/opt/back\\slash", "/opt", true},
    {"C:\\scatter.exe", "C:\\scatter.exe", false},
    {"scatter", "scatter", false},
};

TEST(StartupTest, WorkingDirectoryCut) {
  for (const CutCase& c : CUT_CASES) {
    std::string directory;
    EXPECT_EQ(Startup_WorkingDirectory(c.path, &directory), c.separatorFound) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
  }
}

TEST(StartupTest, TickCountRunsAtEighteenPointTwoPerSecondAndWrapsAtMidnight) {
  EXPECT_EQ(Timer_BiosTicks(1000, 1000, 0), 0u);
  EXPECT_EQ(Timer_BiosTicks(11000, 1000, 0), 182u);
  EXPECT_EQ(Timer_BiosTicks(1000, 1000, 3600000), 65520u);
  // One second before midnight (86399 s of 18.2 ticks: 1572461.8), then two seconds later: the
  // day starts again (1 s: 18.2 ticks).
  EXPECT_EQ(Timer_BiosTicks(0, 0, 86399000), 1572461u);
  EXPECT_EQ(Timer_BiosTicks(2000, 0, 86399000), 18u);
}

// Across the whole day, in whole numbers: the ticks completed in t ms are t * 182 / 10000,
// from any base, the day wrapping at midnight.
TEST(StartupTest, TickCountOfEveryStretchOfTheDay) {
  constexpr uint32_t START_TICKS = 4000000000u;  // the count wraps within the run
  constexpr uint32_t START_OF_DAY = 3600000;
  for (uint32_t elapsed = 0; elapsed < 2 * REFERENCE_MS_PER_DAY; elapsed += 997) {
    const int64_t ofDay = (int64_t{elapsed} + START_OF_DAY) % REFERENCE_MS_PER_DAY;
    const uint32_t expected = static_cast<uint32_t>(ofDay * REFERENCE_BIOS_TICKS_PER_10000_MS / 10000);
    ASSERT_EQ(Timer_BiosTicks(START_TICKS + elapsed, START_TICKS, START_OF_DAY), expected) << elapsed;
  }
}

TEST(StartupTest, WindowIconIsA32By32EightBitBitmap) {
  const auto& icon = WindowIconBitmap;
  auto u32 = [&](int at) { return icon[at] | icon[at + 1] << 8 | icon[at + 2] << 16 | icon[at + 3] << 24; };
  EXPECT_EQ(icon[0], 'B');
  EXPECT_EQ(icon[1], 'M');
  EXPECT_EQ(u32(2), 2102u);
  EXPECT_EQ(u32(18), 32u);
  EXPECT_EQ(u32(22), 32u);
  EXPECT_EQ(icon[28], 8);
  EXPECT_EQ(u32(10), 14u + 40u + 1024u);
}

TEST(StartupTest, CursorBitsFollowThePicture) {
  for (int row = 0; row < CURSOR_SIZE; ++row) EXPECT_EQ(std::string(CursorPicture[row]).size(), 32u) << row;
  const CursorBits bits = Cursor_Bits(CursorPicture);
  // Row 1 "X": data and mask both the top bit.
  EXPECT_EQ(bits.data[0], 0x80);
  EXPECT_EQ(bits.mask[0], 0x80);
  // Row 12 "X......XXXXX": data 1000 0001 1111, mask all twelve.
  EXPECT_EQ(bits.data[11 * 4], 0x81);
  EXPECT_EQ(bits.data[11 * 4 + 1], 0xF0);
  EXPECT_EQ(bits.mask[11 * 4], 0xFF);
  EXPECT_EQ(bits.mask[11 * 4 + 1], 0xF0);
  // Row 21 "        XX": the second byte's top two bits.
  EXPECT_EQ(bits.data[20 * 4 + 1], 0xC0);
  // Rows 22 to 32 are empty.
  for (int i = 21 * 4; i < 32 * 4; ++i) EXPECT_EQ(bits.mask[i], 0) << i;
}

// What each module's start leaves behind, as start-up needs it.
class ModuleStartTest : public ::testing::Test {
 protected:
  static constexpr uint32_t MODULES = BRING_UP_FRAME | BRING_UP_CONVENTIONAL_MEMORY;
  void SetUp() override {
    BringUp_Start(MODULES);
    TestRuntime_ResetKeyboard();
  }
  void TearDown() override {
    Keyboard_Reset();
    MainLoop_Reset();
    Composition_Reset();
    BringUp_Stop(MODULES);
  }
  static uint32_t word_at(uint32_t offset) {
    return ConventionalMemory.ConventionalMemory[offset] | ConventionalMemory.ConventionalMemory[offset + 1] << 8;
  }
};

TEST_F(ModuleStartTest, KeyboardStartLeavesTheBiosKeyBufferEmpty) {
  // Head and tail anywhere else before; both words 0x001E after.
  const uint8_t stale[] = {0x20, 0x01, 0x2C, 0x00};
  for (int i = 0; i < 4; ++i) ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_HEAD + i] = stale[i];
  KeyLockState locks{};
  locks.toggles.capsLockOn = true;
  Keyboard_Start(locks);
  EXPECT_EQ(word_at(0x41A), 0x001Eu);
  EXPECT_EQ(word_at(0x41C), 0x001Eu);
  EXPECT_EQ(Keyboard_ReadHit(), 0);
}

TEST_F(ModuleStartTest, MainLoopStartTurnsKeyRepeatAndUnicodeOn) {
  ASSERT_EQ(MainLoop.KeyRepeatOn, 0);
  SDL_EnableUNICODE(0);
  MainLoop_Start();
  EXPECT_EQ(MainLoop.KeyRepeatOn, 1);
  EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
  SDL_EnableUNICODE(0);
  MainLoop_SetKeyRepeat(false);
}

TEST_F(ModuleStartTest, CompositionStartMakesThePictureAndStoresTheFontNames) {
  ASSERT_TRUE(Composition_Start("/win"));
  const SDL_Surface* surface = Composition.CompositionSurface;
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 2048);
  EXPECT_EQ(surface->h, 32);
  EXPECT_EQ(surface->format->BitsPerPixel, 32);
  EXPECT_EQ(Composition.CompositionFontNames[0], "cyberbit.ttf");
  EXPECT_EQ(Composition.CompositionFontNames[3], "/win/fonts/msmincho.ttf");
  Composition_Reset();
  EXPECT_EQ(Composition.CompositionSurface, nullptr);
  EXPECT_EQ(Composition.CompositionFontNames[0], "");
}

}  // namespace
