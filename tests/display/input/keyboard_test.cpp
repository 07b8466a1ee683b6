// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/common/fonts.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/program_control.h"
#include "runtime/frame/statement_check.h"
#include "tests/support/frame_threads.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/strings_fixture.h"

namespace {

// SDL 1.2 key numbers as the tests name them.
constexpr int32_t SDL_A = 97;
constexpr int32_t SDL_Q = 113;
constexpr int32_t SDL_ENTER = 13;
constexpr int32_t SDL_TAB = 9;
constexpr int32_t SDL_PAUSE = 19;
// SDL 1.2 numbers a keypad digit as 256 plus the digit, so keypad 7 is 263. In the down list that
// key stands as 100263 when it types its digit and as 200007 when it does not.
constexpr int32_t SDL_KEYPAD_3 = 259;
constexpr int32_t SDL_KEYPAD_5 = 261;
constexpr int32_t SDL_KEYPAD_6 = 262;
constexpr int32_t SDL_KEYPAD_7 = 263;
constexpr int32_t SDL_KEYPAD_1 = 257;
constexpr int32_t SDL_KEYPAD_2 = 258;
constexpr int32_t SDL_INSERT = 277;
constexpr int32_t SDL_F1 = 282;
constexpr int32_t SDL_F11 = 292;
constexpr int32_t SDL_NUM_LOCK = 300;
constexpr int32_t SDL_CAPS_LOCK = 301;
constexpr int32_t SDL_SCROLL_LOCK = 302;
constexpr int32_t SDL_LEFT_SHIFT = 304;
constexpr int32_t SDL_LEFT_CTRL = 306;
constexpr int32_t SDL_RIGHT_ALT = 307;
constexpr int32_t SDL_LEFT_ALT = 308;

using Entry = std::pair<int32_t, int32_t>;  // (character byte, scan byte) or (value, keypad flag)

// Drives the keyboard from the test's own thread and reads its shared structures back without
// consuming them. The exceptions are inkey(), which takes an entry from the BIOS buffer, and
// direct calls to Keyboard_ReadHit, which take a record from the hit queue.
class KeyboardTest : public StringsTest {
 protected:
  void SetUp() override {
    StringsTest::SetUp();
    reset();
  }
  // The keyboard, the BIOS data area and the words the keyboard touches, as start-up leaves them.
  static void reset() {
    // Loops over cases call reset() at the top of each round, because keys left down by one case
    // would change how the next one is translated.
    TestRuntime_ResetKeyboard();
    DisplayState_Reset();
  }
  // Some tests end with a pause, a pending error or the exit trap still set, so the frame is reset
  // here, before the base fixture goes.
  void TearDown() override {
    TestRuntime_ResetFrame();
    StringsTest::TearDown();
  }

  // Presses and releases as the main loop's rules take them (SDL key, character).
  static void press(int32_t sdlKey, uint32_t character = 0) { KeyEvents_KeyDown(sdlKey, character); }
  // A release names only the SDL key. The code to release is found through the SDL number stored
  // beside it in the down list, so it need not be the code a fresh press would give now.
  static void release(int32_t sdlKey) { KeyEvents_KeyUp(sdlKey); }
  // An ordinary tap leaves two hit records, the code and then its negative, but only one BIOS
  // buffer entry, since releases do not enter that buffer.
  static void tap(int32_t sdlKey, uint32_t character = 0) {
    press(sdlKey, character);
    release(sdlKey);
  }

  static std::vector<int32_t> down() { return TestRuntime_KeysDown(); }
  // Looks up which SDL key put a code in the list; codes and sdlKeys are parallel arrays, valid
  // below count. The result is -1 when the code is not down, which keeps it apart from a stored 0.
  static int32_t sdl_key_of(int32_t code) {
    for (int32_t i = 0; i < Keyboard.KeyDownList.count.load(); ++i) {
      if (Keyboard.KeyDownList.codes[i].load() == code) return Keyboard.KeyDownList.sdlKeys[i];
    }
    return -1;
  }
  // The unread key-hit records, oldest first, without taking them.
  static std::vector<Entry> hits() {
    std::vector<Entry> records;
    // Tail is the next record to read and head the next to write, so equal indexes mean an empty
    // queue. The mask wraps the index, and tail itself is not moved, so Keyboard_ReadHit still
    // finds these records afterwards.
    for (int32_t i = Keyboard.KeyHitTail.load(); i != Keyboard.KeyHitHead.load(); i = (i + 1) & KEY_HIT_MASK) {
      records.push_back({Keyboard.KeyHitQueue.records[i].value.load(), Keyboard.KeyHitQueue.records[i].keypad.load()});
    }
    return records;
  }
  // The BIOS buffer's entries from head to tail, without taking them.
  static std::vector<Entry> bios() { return TestRuntime_BiosKeyBuffer(); }
  static std::vector<int32_t> scans() { return TestRuntime_ScanCodes(); }
  // Takes one entry from the BIOS buffer, so check bios() first. A character entry gives one byte,
  // an extended entry (0, scan) gives a zero byte and the scan byte, and an empty buffer gives an
  // empty string.
  static std::string inkey() { return StrTest_Text(Keyboard_Inkey()); }
  // The offset is a linear address in conventional memory, such as 0x417 for the first shift flag
  // byte.
  static uint8_t flags(uint32_t offset) { return ConventionalMemory.ConventionalMemory[offset]; }
};

TEST_F(KeyboardTest, PressAndReleaseOfAPassThroughEveryStructure) {
  ASSERT_EQ(Keyboard.ScanCodeQueue.bytes[0], 0x81);  // what the port gives before any key
  ASSERT_EQ(Keyboard.ScanCodeQueue.count, 0);
  press(SDL_A, 'a');
  EXPECT_EQ(down(), std::vector<int32_t>{'a'});
  EXPECT_EQ(sdl_key_of('a'), SDL_A);
  // The key number is back at 0 once the press is done, so it cannot be attached to a later code.
  EXPECT_EQ(Keyboard.LastSdlKey, 0);
  EXPECT_EQ(hits(), (std::vector<Entry>{{'a', 0}}));
  EXPECT_EQ(bios(), (std::vector<Entry>{{'a', 30}}));
  EXPECT_EQ(scans(), std::vector<int32_t>{30});
  EXPECT_EQ(Keyboard.KeyActivity.load(), 1);
  EXPECT_EQ(Keyboard_TestDown('a'), -1);
  // INKEY$ and the hit queue are fed by the same press but read separately: emptying the BIOS
  // buffer here leaves the hit record for the read below.
  EXPECT_EQ(inkey(), "a");
  EXPECT_EQ(inkey(), "");
  EXPECT_EQ(Keyboard_ReadHit(), 'a');

  release(SDL_A);
  EXPECT_TRUE(down().empty());
  EXPECT_EQ(Keyboard_TestDown('a'), 0);
  // A release is queued as the negative of its code, and 0 means that no record is waiting.
  EXPECT_EQ(Keyboard_ReadHit(), -'a');
  EXPECT_EQ(Keyboard_ReadHit(), 0);
  // A release scan code is the press code plus 128: 30 + 128 = 158. Neither INKEY$ nor the hit
  // reads take anything from the scan queue.
  EXPECT_EQ(scans(), (std::vector<int32_t>{30, 158}));
  EXPECT_TRUE(bios().empty());
}

// Each case: the steps, then what the list, the hit queue, the BIOS buffer and INKEY$ hold.
struct PressCase {
  const char* name;
  std::vector<std::pair<int32_t, uint32_t>> presses;  // (SDL key, character), pressed in order
  // Codes still down after the last press, in press order. They identify the key, so they can
  // differ from the value in the hit record: keypad 7 is 100263 here and '7' there.
  std::vector<int32_t> down;
  std::vector<Entry> hits;
  std::vector<Entry> bios;
  // Extended keys need a string built with an explicit length, because the leading zero byte would
  // otherwise end it.
  std::string inkey;
};

TEST_F(KeyboardTest, PressesBecomeCodesBufferEntriesAndHits) {
  // Shift+F1 shows the split: the list and the hit queue keep F1's plain code 0x3B00 (59 * 256),
  // while the buffer gets the shifted scan byte 59 + 25 = 84, which is 0x54 or 'T'. A character
  // that comes with SDL key 0 has no release to wait for, so it is pressed and released at once.
  // U+4E00 has no byte in the code page and therefore reaches the hit queue but not the buffer.
  const PressCase cases[] = {
      {"Shift+F1",
       {{SDL_LEFT_SHIFT, 0}, {SDL_F1, 0}},
       {KEYBOARD_LEFT_SHIFT, 0x3B00},
       {{KEYBOARD_LEFT_SHIFT, 0}, {0x3B00, 0}},
       {{0, 0x54}},
       std::string("\0T", 2)},
      {"F11", {{SDL_F11, 0}}, {0x8500}, {{0x8500, 0}}, {{0, 0x85}}, std::string("\0\x85", 2)},
      {"keypad 7 with Num Lock", {{SDL_KEYPAD_7, '7'}}, {100263}, {{'7', 1}}, {{'7', 71}}, "7"},
      {"keypad 7 without Num Lock", {{SDL_KEYPAD_7, 0}}, {200007}, {{0x4700, 1}}, {{0, 0x47}}, std::string("\0G", 2)},
      {"Ctrl+A",
       {{SDL_LEFT_CTRL, 0}, {SDL_A, 1}},
       {KEYBOARD_LEFT_CTRL, 'a'},
       {{KEYBOARD_LEFT_CTRL, 0}, {'a', 0}},
       {{1, 30}},
       "\x01"},
      {"Ctrl+Shift+A",
       {{SDL_LEFT_CTRL, 0}, {SDL_LEFT_SHIFT, 0}, {SDL_A, 1}},
       {KEYBOARD_LEFT_CTRL, KEYBOARD_LEFT_SHIFT, 'A'},
       {{KEYBOARD_LEFT_CTRL, 0}, {KEYBOARD_LEFT_SHIFT, 0}, {'A', 0}},
       {{1, 30}},
       "\x01"},
      {"Ctrl+Enter",
       {{SDL_LEFT_CTRL, 0}, {SDL_ENTER, 10}},
       {KEYBOARD_LEFT_CTRL, 13},
       {{KEYBOARD_LEFT_CTRL, 0}, {13, 0}},
       {{10, 28}},
       "\n"},
      {"U+4E00 outside the code page", {{0, 0x4E00}}, {}, {{0x40004E00, 0}, {-0x40004E00, 0}}, {}, ""},
      {"full-width capital A", {{0, 0xFF21}}, {}, {{'A', 0}, {-'A', 0}}, {{'A', 30}}, "A"},
      {"AltGr+Q types the at sign",
       {{SDL_LEFT_CTRL, 0}, {SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}},
       {KEYBOARD_LEFT_CTRL, KEYBOARD_RIGHT_ALT, '@'},
       {{KEYBOARD_LEFT_CTRL, 0}, {KEYBOARD_RIGHT_ALT, 0}, {'@', 0}},
       {{'@', 3}},
       "@"},
      {"left Alt with the at sign is Alt+2",
       {{SDL_LEFT_ALT, 0}, {SDL_Q, '@'}},
       {KEYBOARD_LEFT_ALT, '@'},
       {{KEYBOARD_LEFT_ALT, 0}, {'@', 0}},
       {{0, 0x79}},
       std::string("\0y", 2)},
  };
  for (const PressCase& c : cases) {
    reset();
    for (const auto& [sdlKey, character] : c.presses) press(sdlKey, character);
    EXPECT_EQ(down(), c.down) << c.name;
    EXPECT_EQ(hits(), c.hits) << c.name;
    EXPECT_EQ(bios(), c.bios) << c.name;
    // This check comes last because it removes the entry that the bios() check looks at.
    EXPECT_EQ(inkey(), c.inkey) << c.name;
  }
}

// A keypad key also counts as the key it currently acts for: 100263 as the character '7', and
// 200007 as the cursor-block key 0x4700. Which twin applies depends on the code stored at the
// press, not on Num Lock at the time of the question.
TEST_F(KeyboardTest, KeypadKeysHaveTwins) {
  press(SDL_KEYPAD_7, '7');
  EXPECT_EQ(Keyboard_IsDown('7'), 1);
  EXPECT_EQ(Keyboard_IsDown(100263), 1);
  EXPECT_EQ(Keyboard_IsDown(0x4700), 0);
  release(SDL_KEYPAD_7);
  // The release reports the twin's value with the keypad flag set, just as the press did, rather
  // than the list code 100263.
  EXPECT_EQ(hits(), (std::vector<Entry>{{'7', 1}, {-'7', 1}}));

  press(SDL_KEYPAD_7);
  EXPECT_EQ(Keyboard_IsDown(0x4700), 1);
  EXPECT_EQ(Keyboard_IsDown(0x4747), 1);  // only bits 8 to 15 count
  EXPECT_EQ(Keyboard_IsDown('7'), 0);
  // The twin is one level deep: the keypad code itself has no twin.
  Keyboard_AddDown(KEYBOARD_ENTER);
  EXPECT_EQ(Keyboard_IsDown(100271), 0);
  Keyboard_AddDown(100271);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_ENTER), 1);
}

// The BIOS buffer has 16 slots of two bytes but keeps one free, since equal head and tail words
// mean empty. The sixteenth press, a 'b', is therefore dropped, and the fifteen entries before it
// stay as they were.
TEST_F(KeyboardTest, SixteenPressesIntoTheBufferKeepTheFirstFifteen) {
  for (int32_t i = 0; i < 16; ++i) tap(SDL_A + (i % 2), static_cast<uint32_t>('a' + (i % 2)));
  const std::vector<Entry> entries = bios();
  // The loop below indexes fifteen entries, so a shorter buffer has to stop the test here.
  ASSERT_EQ(entries.size(), 15u);
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(entries[i].first, 'a' + (i % 2)) << i;
  // The hit queue is far from full and keeps all 32 records.
  EXPECT_EQ(hits().size(), 32u);
  std::string typed;
  for (std::string next = inkey(); !next.empty(); next = inkey()) typed += next;
  EXPECT_EQ(typed, "abababababababa");
  // Room again: the buffer wraps round its end.
  for (int32_t i = 0; i < 20; ++i) tap(SDL_A, 'a');
  EXPECT_EQ(bios().size(), 15u);
}

// Ctrl+Break either sets ProgramEnded or, with the exit trap enabled, only marks EXIT_TRAP_BREAK
// for the program to handle. In both cases the key enters the down list, but its press is not
// queued as a hit.
TEST_F(KeyboardTest, CtrlBreakEndsTheProgramOrMarksTheExitTrap) {
  press(SDL_LEFT_CTRL);
  press(SDL_PAUSE);  // how X11 gives Ctrl+Break
  EXPECT_EQ(Flags.ProgramEnded.load(), 1);
  EXPECT_EQ(Flags.PauseFlags.load(), 0);
  EXPECT_EQ(down(), (std::vector<int32_t>{KEYBOARD_LEFT_CTRL, KEYBOARD_BREAK}));
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_LEFT_CTRL, 0}}));
  // The list holds the Break code, not Pause, yet releasing the Pause key removes it because the
  // entry remembers SDL key 19.
  release(SDL_PAUSE);
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_LEFT_CTRL});

  struct BreakCase {
    const char* name;
    std::vector<int32_t> codes;
  };
  const BreakCase breaks[] = {
      {"Break", {KEYBOARD_BREAK}},
      {"Ctrl+Scroll Lock", {KEYBOARD_RIGHT_CTRL, KEYBOARD_SCROLL_LOCK}},
      {"Ctrl+F15", {KEYBOARD_LEFT_CTRL, KEYBOARD_F15}},
  };
  for (const BreakCase& c : breaks) {
    for (const bool trapped : {false, true}) {
      reset();
      ProgramControl.ExitTrapEnabled = trapped ? 1 : 0;
      // The codes go straight to Keyboard_KeyDown, past the SDL translation, so a Ctrl in the list
      // is what turns Scroll Lock and F15 into a break.
      for (int32_t code : c.codes) Keyboard_KeyDown(code);
      EXPECT_EQ(Flags.ProgramEnded.load(), trapped ? 0 : 1) << c.name;
      // The two outcomes exclude each other: a trapped break leaves ProgramEnded at 0, and an
      // untrapped one leaves the trap flags at 0.
      EXPECT_EQ(ProgramControl.ExitTrapFlags.load(), trapped ? EXIT_TRAP_BREAK : 0) << c.name;
      EXPECT_EQ(Keyboard_IsDown(c.codes.back()), 1) << c.name;
    }
  }
}

// Pause sets a flag that the program thread sleeps on at its next statement check. The key press
// that ends the pause is swallowed, so the program cannot mistake it for input.
TEST_F(KeyboardTest, PauseHoldsTheProgramUntilTheNextKeyWhichDoesNothingElse) {
  press(SDL_PAUSE);
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
  EXPECT_EQ(Flags.EventPending.load(), 1);
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_PAUSE});
  EXPECT_TRUE(hits().empty());

  // The program thread is held at its statement check until the next key.
  ProgramThreadProbe probe;
  // The program side has to run on a thread of its own, since the check does not return until this
  // thread presses a key.
  ProbeThread_Start(&probe, [] { StatementCheck(10); });
  EXPECT_TRUE(ProbeThread_HeldAsleep(&probe, 5));
  press(SDL_A, 'a');
  // The join returns only if the press above really lifted the pause and woke the sleeping thread.
  ProbeThread_Join(&probe);
  EXPECT_EQ(probe.finishedNormally.load(), 1);
  EXPECT_EQ(Flags.PauseFlags.load(), 0);
  EXPECT_TRUE(hits().empty());
  EXPECT_TRUE(bios().empty());
  EXPECT_TRUE(scans().empty());
  // Its release is a release like any other.
  release(SDL_A);
  // The program sees a release whose press it was never given, so code that pairs the two must
  // allow for that.
  EXPECT_EQ(hits(), (std::vector<Entry>{{-'a', 0}}));

  // Ctrl+Num Lock pauses too; a pause press while paused keeps the pause.
  reset();
  press(SDL_LEFT_CTRL);
  // Num Lock pauses only because Ctrl is already in the down list; without Ctrl it is an ordinary
  // lock key.
  Keyboard_KeyDown(KEYBOARD_NUM_LOCK);
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
  press(SDL_PAUSE);
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
  press(SDL_A, 'a');
  EXPECT_EQ(Flags.PauseFlags.load(), 0);
}

// Alt+Enter is taken as a request to switch the screen mode. The press raises a counter instead of
// entering the hit queue or the BIOS buffer, while the release is still queued as -13.
TEST_F(KeyboardTest, AltEnterCountsAToggleAndQueuesOnlyItsRelease) {
  press(SDL_LEFT_ALT);
  press(SDL_ENTER, 13);
  EXPECT_EQ(DisplayState.FullScreenToggles.load(), 1);
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_LEFT_ALT, 0}}));
  EXPECT_TRUE(bios().empty());
  release(SDL_ENTER);
  EXPECT_EQ(hits().back(), (Entry{-13, 0}));
  // Alt is still held, so a new press of Enter counts again.
  press(SDL_ENTER, 13);
  EXPECT_EQ(DisplayState.FullScreenToggles.load(), 2);
  release(SDL_ENTER);
  release(SDL_LEFT_ALT);
  // Enter alone is Enter.
  tap(SDL_ENTER, 13);
  EXPECT_EQ(DisplayState.FullScreenToggles.load(), 2);
  EXPECT_EQ(bios(), (std::vector<Entry>{{13, 28}}));
}

// Digits tapped on the keypad with Alt held build a decimal number, and releasing an Alt key types
// the result. For 3, 2, 1 that is 321 modulo 256 = 65, the letter A.
TEST_F(KeyboardTest, AltCodesOnTheKeypadTypeTheirValueModulo256) {
  struct AltCase {
    const char* name;
    // A character of 0 stands for Num Lock off, when the same keys are cursor keys; they count as
    // digits all the same.
    std::vector<std::pair<int32_t, uint32_t>> digits;  // keypad keys with or without Num Lock
  };
  const AltCase cases[] = {
      {"6, 5", {{SDL_KEYPAD_6, '6'}, {SDL_KEYPAD_5, '5'}}},
      {"3, 2, 1", {{SDL_KEYPAD_3, '3'}, {SDL_KEYPAD_2, '2'}, {SDL_KEYPAD_1, '1'}}},
      {"6, 5 without Num Lock", {{SDL_KEYPAD_6, 0}, {SDL_KEYPAD_5, 0}}},
  };
  for (const AltCase& c : cases) {
    reset();
    press(SDL_LEFT_ALT);
    for (const auto& [key, character] : c.digits) tap(key, character);
    EXPECT_EQ(Input.AltCodeState, ALT_CODE_TYPING) << c.name;
    release(SDL_LEFT_ALT);
    EXPECT_EQ(Input.AltCodeState, ALT_CODE_IDLE) << c.name;
    // The digits leave no hits at all, neither presses nor releases. Alt's own release is queued
    // first, then the typed character as a press and release pair.
    EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_LEFT_ALT, 0}, {-KEYBOARD_LEFT_ALT, 0}, {65, 0}, {-65, 0}}))
        << c.name;
    // The character enters the buffer as if its own key had been pressed: 65 is 'A', whose key has
    // scan code 30.
    EXPECT_EQ(bios(), (std::vector<Entry>{{'A', 30}})) << c.name;
    EXPECT_TRUE(down().empty()) << c.name;
  }

  // The other Alt key pressed meanwhile does not start the entry again.
  reset();
  press(SDL_LEFT_ALT);
  tap(SDL_KEYPAD_6, '6');
  press(SDL_RIGHT_ALT);
  tap(SDL_KEYPAD_5, '5');
  // Releasing either Alt finishes the entry, even though the left one is still down. The digits 6
  // and 5 on both sides of the second Alt press still give 65.
  release(SDL_RIGHT_ALT);
  // While the digits are typed no press is queued, the other Alt's included.
  EXPECT_EQ(Keyboard_ReadHit(), KEYBOARD_LEFT_ALT);
  EXPECT_EQ(Keyboard_ReadHit(), -KEYBOARD_RIGHT_ALT);
  EXPECT_EQ(Keyboard_ReadHit(), 65);

  // Another key ends the entry; Alt alone types nothing.
  reset();
  press(SDL_LEFT_ALT);
  tap(SDL_KEYPAD_6, '6');
  // The letter cancels the pending 6, so releasing Alt types no character 6; the buffer holds only
  // Alt+A, which is (0, 30).
  tap(SDL_A, 'a');
  release(SDL_LEFT_ALT);
  EXPECT_EQ(bios(), (std::vector<Entry>{{0, 30}}));  // Alt+A
  reset();
  tap(SDL_LEFT_ALT);
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_LEFT_ALT, 0}, {-KEYBOARD_LEFT_ALT, 0}}));
}

// The control character is 1 for both 'a' and 'A', so the case of the code has to come from the
// down list. Shift and Caps Lock cancel each other out, and the buffer entry stays (1, 30) in all
// four combinations.
TEST_F(KeyboardTest, CtrlWithALetterFollowsShiftAndCapsLock) {
  struct CtrlCase {
    bool shift;
    bool capsLock;
    int32_t code;
  };
  const CtrlCase cases[] = {{false, false, 'a'}, {true, false, 'A'}, {false, true, 'A'}, {true, true, 'a'}};
  for (const CtrlCase& c : cases) {
    for (const uint32_t character : {1u, 0u}) {  // with the control character, or none
      reset();
      // Caps Lock is placed in the list directly, which sets the state without going through a key
      // press.
      if (c.capsLock) Keyboard_AddDown(KEYBOARD_CAPS_LOCK);
      if (c.shift) press(SDL_LEFT_SHIFT);
      press(SDL_LEFT_CTRL);
      press(SDL_A, character);
      EXPECT_EQ(hits().back(), (Entry{c.code, 0})) << c.shift << c.capsLock << character;
      EXPECT_EQ(bios(), (std::vector<Entry>{{1, 30}})) << c.shift << c.capsLock << character;
    }
  }
}

// When no character arrives, the code has to be worked out from the SDL key alone. Keypad digits
// become 200000 plus the digit, other keypad keys 100000 plus the SDL number, and function and
// cursor keys their extended number times 256: F1 is 59 * 256 = 0x3B00.
TEST_F(KeyboardTest, KeysWithoutACharacter) {
  struct PlainCase {
    int32_t sdlKey;
    bool ctrl;
    int32_t code;  // 0: no press at all
  };
  // Space and the tilde without a character are no press at all, while a bare letter still is one.
  // With Ctrl held, Space gives its own code, and Pause becomes Break.
  const PlainCase cases[] = {
      {256, false, 200000},
      {266, false, 200010},
      {267, false, 100267},
      {271, false, 100271},
      {282, false, 0x3B00},
      {291, false, 0x4400},
      {292, false, 0x8500},
      {293, false, 0x8600},
      {278, false, 0x4700},
      {273, false, 0x4800},
      {280, false, 0x4900},
      {276, false, 0x4B00},
      {275, false, 0x4D00},
      {279, false, 0x4F00},
      {274, false, 0x5000},
      {281, false, 0x5100},
      {277, false, 0x5200},
      {127, false, 0x5300},
      {32, true, 32},
      {96, true, 96},
      {SDL_TAB, true, SDL_TAB},
      {8, true, 8},
      {27, true, 27},
      {SDL_A, false, 'a'},
      {122, true, 'z'},
      {32, false, 0},
      {126, false, 0},
      {SDL_CAPS_LOCK, false, KEYBOARD_CAPS_LOCK},
      {SDL_PAUSE, false, KEYBOARD_PAUSE},
      {SDL_PAUSE, true, KEYBOARD_BREAK},
      {0, false, 0},
  };
  for (const PlainCase& c : cases) {
    reset();
    if (c.ctrl) Keyboard_AddDown(KEYBOARD_LEFT_CTRL);
    press(c.sdlKey);
    const std::vector<int32_t> expected = c.code == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.code};
    std::vector<int32_t> codes = down();
    // Ctrl was added before the press, so it is the first code in the list.
    if (c.ctrl) codes.erase(codes.begin());
    std::erase(codes, KEYBOARD_INSERT_ON);  // Insert's own mode toggle
    EXPECT_EQ(codes, expected) << c.sdlKey << " ctrl " << c.ctrl;
    if (c.code != 0) {
      EXPECT_EQ(sdl_key_of(c.code), c.sdlKey) << c.sdlKey;
    } else {
      // A key that produced no press must not leave its number behind, or the next code added
      // would be tied to the wrong key.
      EXPECT_EQ(Keyboard.LastSdlKey, 0) << c.sdlKey;
    }
  }
  // Backspace's 127 is its own 8; Delete's 127 is no character.
  reset();
  // Both keys can arrive with character 127, so the SDL key has to decide: key 8 stays 8, and key
  // 127 becomes Delete, 83 * 256 = 0x5300.
  press(8, 127);
  press(127, 127);
  EXPECT_EQ(down(), (std::vector<int32_t>{8, 0x5300}));
}

TEST_F(KeyboardTest, ModifierAndLockScanCodesAndTheFlagBytes) {
  press(SDL_LEFT_SHIFT);
  press(SDL_LEFT_CTRL);
  press(SDL_RIGHT_ALT);
  EXPECT_EQ(scans(), (std::vector<int32_t>{42, 29, 56}));
  // The first byte does not tell left from right for Ctrl and Alt. The left keys have their own
  // bits in the second byte and the right keys theirs in the status byte, so right Alt sets 0x08
  // here and 0x02 there.
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS_2), 0x01);
  EXPECT_EQ(flags(BIOS_KEYBOARD_STATUS), 0x10 | 0x02);
  release(SDL_RIGHT_ALT);
  release(SDL_LEFT_CTRL);
  release(SDL_LEFT_SHIFT);
  // The releases follow in the order the keys went up, each with 128 added: 56 gives 184, 29 gives
  // 157 and 42 gives 170.
  EXPECT_EQ(scans(), (std::vector<int32_t>{42, 29, 56, 184, 157, 170}));
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS_2), 0);
  // Bit 0x10 of the status byte is not tied to a key and stays set after everything is released.
  EXPECT_EQ(flags(BIOS_KEYBOARD_STATUS), 0x10);

  // Every bit of the three bytes, one code at a time.
  struct FlagCase {
    int32_t code;
    uint8_t shiftFlags;
    uint8_t shiftFlags2;
    uint8_t status;
  };
  // Each row lists the whole value of all three bytes, so a code that set a stray bit elsewhere
  // would show up too. A lock's state and its key are separate codes: Scroll Lock on is 0x10 in
  // the first byte, and the held key is 0x10 in the second.
  const FlagCase bits[] = {
      {KEYBOARD_RIGHT_SHIFT, 0x01, 0, 0x10},
      {KEYBOARD_LEFT_SHIFT, 0x02, 0, 0x10},
      {KEYBOARD_LEFT_CTRL, 0x04, 0x01, 0x10},
      {KEYBOARD_RIGHT_CTRL, 0x04, 0, 0x11},
      {KEYBOARD_LEFT_ALT, 0x08, 0x02, 0x10},
      {KEYBOARD_RIGHT_ALT, 0x08, 0, 0x12},
      {KEYBOARD_SCROLL_LOCK_ON, 0x10, 0, 0x10},
      {KEYBOARD_NUM_LOCK, 0x20, 0, 0x10},
      {KEYBOARD_CAPS_LOCK, 0x40, 0, 0x10},
      {KEYBOARD_INSERT_ON, 0x80, 0, 0x10},
      {KEYBOARD_SYS_REQ, 0, 0x04, 0x10},
      {KEYBOARD_PAUSE, 0, 0x08, 0x10},
      {KEYBOARD_SCROLL_LOCK, 0, 0x10, 0x10},
      {KEYBOARD_INSERT, 0, 0x80, 0x10},
      {200000, 0, 0x80, 0x10},  // keypad 0 without Num Lock is Insert's twin
  };
  for (const FlagCase& c : bits) {
    reset();
    Keyboard_AddDown(c.code);
    // The flag bytes are worked out from the list, so they are refreshed after the code has been
    // added.
    Keyboard_UpdateBiosFlags();
    EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), c.shiftFlags) << c.code;
    EXPECT_EQ(flags(BIOS_SHIFT_FLAGS_2), c.shiftFlags2) << c.code;
    EXPECT_EQ(flags(BIOS_KEYBOARD_STATUS), c.status) << c.code;
  }
}

// Insert and Scroll Lock each have a key code, present while the key is held, and an on code that
// outlives the release. A first press adds the on code and the next separate press removes it.
TEST_F(KeyboardTest, InsertAndScrollLockToggleTheirModes) {
  press(SDL_INSERT);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_INSERT_ON), 1);
  // The two bytes mean different things: 0x80 in the first is insert mode, and 0x80 in the second
  // is the key being held, which is why only the second clears on release.
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x80);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS_2), 0x80);
  press(SDL_INSERT);  // a repeat while held does not toggle again
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_INSERT_ON), 1);
  release(SDL_INSERT);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS_2), 0);
  tap(SDL_INSERT);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_INSERT_ON), 0);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0);
  press(SDL_LEFT_SHIFT);
  tap(SDL_INSERT);  // not with a modifier
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_INSERT_ON), 0);
  // Four entries come from the first press, its repeat, the second tap and the tap with Shift.
  // Repeats and modified presses still reach the buffer although they do not toggle the mode.
  EXPECT_EQ(bios(), (std::vector<Entry>{{0, 0x52}, {0, 0x52}, {0, 0x52}, {0, 0x52}}));

  reset();
  tap(SDL_SCROLL_LOCK);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), 1);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x10);
  // Scroll Lock has scan codes, 70 and 70 + 128 = 198, but no BIOS buffer entry.
  EXPECT_EQ(scans(), (std::vector<int32_t>{70, 198}));
  EXPECT_TRUE(bios().empty());
  tap(SDL_SCROLL_LOCK);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), 0);
}

TEST_F(KeyboardTest, CodesFromUnicode) {
  struct UnicodeCase {
    uint32_t character;
    int32_t code;
  };
  // ASCII stays itself, and characters in the code page give their byte, such as 130 for U+00E9.
  // Full-width forms from U+FF01 to U+FF5E are lowered by 0xFEE0, so 0xFF21 becomes 0x41, 'A', and
  // U+FF5F is just past that range. The remaining characters here get KEYBOARD_UNICODE added,
  // which keeps them clear of the key codes.
  const UnicodeCase cases[] = {
      {'a', 'a'},
      {0, 0},
      {127, 127},
      {0x00E9, 130},
      {0x263A, 1},
      {0x2302, 127},
      {0x00A0, KEYBOARD_UNICODE + 0x00A0},
      {0xFF01, '!'},
      {0xFF21, 'A'},
      {0xFF5E, '~'},
      {0xFF5F, KEYBOARD_UNICODE + 0xFF5F},
      {0x3000, ' '},
      {0x4E00, 0x40004E00},
      {0x1F600, 0x4001F600},
  };
  for (const UnicodeCase& c : cases)
    EXPECT_EQ(Keyboard_CodeFromUnicode(c.character), c.code) << std::hex << c.character;
  // A key whose code is 0 stands as 200013 and enters the buffer as (0, 0).
  Keyboard_CharDown(0);
  // A stored 0 could not be told from the 0 that Keyboard_ReadHit gives for an empty queue.
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_ZERO});
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_ZERO, 0}}));
  // The entry (0, 0) reads as a single zero byte, not as the two bytes of an extended key.
  EXPECT_EQ(inkey(), std::string(1, '\0'));
  // The release is given as 0 too and must go through the same substitution to find the stored
  // code.
  Keyboard_KeyUp(0);
  EXPECT_TRUE(down().empty());
}

TEST_F(KeyboardTest, ScanQueueAddsNoRepeatsAndDropsTheOldest) {
  tap(SDL_A, 'a');
  press(SDL_A, 'a');
  press(SDL_A, 'a');  // held: the key repeats
  EXPECT_EQ(scans(), (std::vector<int32_t>{30, 158, 30}));
  // Consecutive bytes differ, so none is taken for a repeat. Of the 300 pushes the last 256 stay,
  // from 44 to 299, and the final one is stored as 299 - 256 = 43.
  for (int32_t i = 0; i < 300; ++i) Keyboard_PushScanMake(static_cast<uint8_t>(i));
  EXPECT_EQ(Keyboard.ScanCodeQueue.count, SCAN_CODE_QUEUE_SIZE);
  EXPECT_EQ(Keyboard.ScanCodeQueue.bytes[0], 44);
  EXPECT_EQ(Keyboard.ScanCodeQueue.bytes[SCAN_CODE_QUEUE_SIZE - 1], 299 % 256);
}

TEST_F(KeyboardTest, HitQueueHolds8191AndDropsTheOldest) {
  // Releasing a code that is not down still queues a record, which fills the ring without touching
  // the down list. The codes lie above KEYBOARD_UNICODE, so they cannot meet a real key.
  for (int32_t i = 1; i <= KEY_HIT_QUEUE_SIZE + 9; ++i) Keyboard_KeyUp(KEYBOARD_UNICODE + i);
  // One slot of the 8192 stays free to tell full from empty. With 8201 pushes, 8201 - 8191 = 10
  // records are lost, and the oldest one left is number 11.
  EXPECT_EQ(hits().size(), static_cast<size_t>(KEY_HIT_QUEUE_SIZE - 1));
  // 8201 records were pushed; the first ten gave way.
  EXPECT_EQ(Keyboard_ReadHit(), -(KEYBOARD_UNICODE + 11));
  EXPECT_EQ(Keyboard_ReadHit(), -(KEYBOARD_UNICODE + 12));
}

// While an error is pending the readers return their empty result and consume nothing, so the same
// input is still there once the error is cleared. Presses are recorded all the while.
TEST_F(KeyboardTest, ReadersGiveNeutralResultsWhileAnErrorIsPending) {
  tap(SDL_A, 'a');
  Error.PendingError.store(ERROR_OVERFLOW);
  EXPECT_EQ(inkey(), "");
  EXPECT_EQ(Keyboard_ReadHit(), 0);
  press(SDL_A, 'a');
  EXPECT_EQ(Keyboard_TestDown('a'), 0);
  Error.PendingError.store(0);
  EXPECT_EQ(inkey(), "a");
  EXPECT_EQ(Keyboard_ReadHit(), 'a');
  EXPECT_EQ(Keyboard_TestDown('a'), -1);
  // Zero is not a key that can be asked about: the call returns 0 and raises an illegal function
  // call, so this has to come after the other reads.
  EXPECT_EQ(Keyboard_TestDown(0), 0);
  EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL));
}

TEST_F(KeyboardTest, ReleaseBySdlKeyReleasesTheFirstCodeThatKeyPressed) {
  press(SDL_A, 'a');
  press(SDL_LEFT_SHIFT);
  // The same physical key now owns two list entries, 'a' and 'A', because the code changed while
  // it was held. Each release removes one of them, the oldest first.
  press(SDL_A, 'A');  // the held key repeats with Shift
  EXPECT_EQ(down(), (std::vector<int32_t>{'a', KEYBOARD_LEFT_SHIFT, 'A'}));
  release(SDL_A);
  EXPECT_EQ(down(), (std::vector<int32_t>{KEYBOARD_LEFT_SHIFT, 'A'}));
  release(SDL_A);
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_LEFT_SHIFT});
  release(SDL_A);  // nothing left that it pressed
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_LEFT_SHIFT});
}

TEST_F(KeyboardTest, TheKeysThatActOnTheProgramAreDecidedByCodeAndCtrl) {
  struct ProgramKeyCase {
    int32_t code;
    int32_t withoutCtrl;
    int32_t withCtrl;
  };
  // Codes of the form 100000 plus the SDL number are compared exactly. 0x4600 carries Scroll
  // Lock's scan code, 70, in its high byte and is still an ordinary key.
  const ProgramKeyCase cases[] = {
      {100318, KEYBOARD_KEY_BREAK, KEYBOARD_KEY_BREAK},  // Break
      {100302, KEYBOARD_KEY, KEYBOARD_KEY_BREAK},        // Scroll Lock
      {100296, KEYBOARD_KEY, KEYBOARD_KEY_BREAK},        // F15
      {100019, KEYBOARD_KEY_PAUSE, KEYBOARD_KEY_PAUSE},  // Pause
      {100300, KEYBOARD_KEY, KEYBOARD_KEY_PAUSE},        // Num Lock
      {100301, KEYBOARD_KEY, KEYBOARD_KEY},              // Caps Lock
      {13, KEYBOARD_KEY, KEYBOARD_KEY},
      {'a', KEYBOARD_KEY, KEYBOARD_KEY},
      {0x4600, KEYBOARD_KEY, KEYBOARD_KEY},
      {200011, KEYBOARD_KEY, KEYBOARD_KEY},
  };
  for (const ProgramKeyCase& c : cases) {
    // Ctrl is passed as an argument, so the decision can be checked without putting any key in the
    // down list.
    EXPECT_EQ(Keyboard_ProgramKey(c.code, false), c.withoutCtrl) << c.code;
    EXPECT_EQ(Keyboard_ProgramKey(c.code, true), c.withCtrl) << c.code;
  }
}

TEST_F(KeyboardTest, ResetAndStartLeaveTheBiosKeyboardBytesAsAtStartUp) {
  // The bytes are filled with junk first, so that a zero found later must have been written by the
  // reset.
  for (const uint32_t offset : {BIOS_SHIFT_FLAGS, BIOS_SHIFT_FLAGS_2, BIOS_KEYBOARD_STATUS}) {
    ConventionalMemory.ConventionalMemory[offset] = 0xFF;
  }
  // This range covers the head word, the tail word and the 32 bytes of the buffer that ends before
  // 0x43E.
  std::memset(ConventionalMemory.ConventionalMemory + 0x41A, 0x5A, 0x43E - 0x41A);
  Keyboard_Reset();
  EXPECT_EQ(flags(0x417), 0);
  EXPECT_EQ(flags(0x418), 0);
  // Keyboard_Reset clears the status byte completely; bit 0x10 is set by Keyboard_Start, as
  // checked further down.
  EXPECT_EQ(flags(0x496), 0);
  // The head and tail words both 0x001E, the buffer empty and clear.
  EXPECT_EQ(flags(0x41A), 0x1E);
  EXPECT_EQ(flags(0x41B), 0x00);
  EXPECT_EQ(flags(0x41C), 0x1E);
  EXPECT_EQ(flags(0x41D), 0x00);
  for (uint32_t offset = 0x41E; offset < 0x43E; ++offset) EXPECT_EQ(flags(offset), 0) << offset;
  EXPECT_TRUE(bios().empty());

  // Start-up's own start: from any leftover state, the buffer empty and the flag bytes set.
  tap(SDL_A, 'a');
  // With a key in the buffer, this turns the head word from 0x001E into 0x121E, far outside the
  // buffer, so the start must rewrite the words rather than continue from them.
  ConventionalMemory.ConventionalMemory[0x41B] = 0x12;
  Keyboard_Start(KeyLockState{});
  EXPECT_TRUE(down().empty());
  EXPECT_TRUE(hits().empty());
  EXPECT_TRUE(bios().empty());
  EXPECT_EQ(flags(0x41A), 0x1E);
  EXPECT_EQ(flags(0x41B), 0x00);
  EXPECT_EQ(flags(0x41C), 0x1E);
  EXPECT_EQ(flags(0x496), 0x10);
  EXPECT_EQ(Keyboard.ScanCodeQueue.bytes[0], 0x81);
  EXPECT_EQ(Keyboard.ScanCodeQueue.count, 0);
}

TEST_F(KeyboardTest, StartUpTakesLocksAndHeldKeysWithoutQueuingHits) {
  KeyLockState locks{};
  locks.toggles.capsLockOn = true;
  Keyboard_Start(locks);
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_CAPS_LOCK});
  // The lock taken at start-up is recorded with its SDL key, just as a real press would be.
  EXPECT_EQ(sdl_key_of(KEYBOARD_CAPS_LOCK), SDL_CAPS_LOCK);
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x40);
  EXPECT_TRUE(hits().empty());
  EXPECT_EQ(Keyboard_ReadHit(), 0);
  // The lock sync then agrees and adds nothing.
  KeyEvents_FollowLocks(locks.toggles);
  EXPECT_TRUE(hits().empty());

  // Everything at once, in start-up's order; held Ctrl then Num Lock on is Ctrl+Num Lock.
  reset();
  // The inner braces are the lock toggles and the seven values after them the keys held at start.
  KeyLockState all{{true, true, true}, true, true, true, true, true, true, true};
  Keyboard_Start(all);
  EXPECT_EQ(down(), (std::vector<int32_t>{KEYBOARD_SCROLL_LOCK, KEYBOARD_LEFT_SHIFT, KEYBOARD_RIGHT_SHIFT,
                                          KEYBOARD_LEFT_CTRL, KEYBOARD_RIGHT_CTRL, KEYBOARD_LEFT_ALT,
                                          KEYBOARD_RIGHT_ALT, KEYBOARD_CAPS_LOCK, KEYBOARD_NUM_LOCK}));
  // NOTE: a Scroll Lock held at start toggles the on state the line before had added.
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), 0);
  // Both Ctrl keys are already in the list when Num Lock is added, so start-up itself begins
  // paused.
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
  EXPECT_TRUE(hits().empty());
  // 0x10 is absent because Scroll Lock's on state was toggled away again.
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40);
}

TEST_F(KeyboardTest, LockKeysFollowThePlatform) {
  // The three toggles are Caps Lock, Num Lock and Scroll Lock, in that order.
  KeyEvents_FollowLocks({true, false, false});
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_CAPS_LOCK});
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_CAPS_LOCK, 0}}));
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x40);
  KeyEvents_FollowLocks({true, true, true});
  // Caps Lock is already in the list and is not added twice. Scroll Lock's state is taken before
  // Num Lock, although it comes last in the argument.
  EXPECT_EQ(down(), (std::vector<int32_t>{KEYBOARD_CAPS_LOCK, KEYBOARD_SCROLL_LOCK_ON, KEYBOARD_NUM_LOCK}));
  EXPECT_EQ(sdl_key_of(KEYBOARD_NUM_LOCK), SDL_NUM_LOCK);
  // Scroll Lock's state enters with no key event.
  EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_CAPS_LOCK, 0}, {KEYBOARD_NUM_LOCK, 0}}));
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x10 | 0x20 | 0x40);
  KeyEvents_FollowLocks({false, false, false});
  EXPECT_TRUE(down().empty());
  // Locks that go off are queued as releases, again except for Scroll Lock's state, and Num Lock's
  // is the last of them.
  EXPECT_EQ(hits().back(), (Entry{-KEYBOARD_NUM_LOCK, 0}));
  EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0);
}

// Key events as sdl12-compat delivers them.
SDL_KeyboardEvent sdl_key(uint8_t type, int32_t sym, uint32_t unicode = 0, uint32_t modifiers = 0) {
  SDL_KeyboardEvent key{};
  key.type = type;
  key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  key.keysym.sym = static_cast<SDLKey>(sym);
  // SDL 1.2 keeps this field in 16 bits, so a character above U+FFFF cannot be passed this way.
  key.keysym.unicode = static_cast<Uint16>(unicode);
  key.keysym.mod = static_cast<SDLMod>(modifiers);
  return key;
}

TEST_F(KeyboardTest, CompatEventsTakeTheFormTheRulesExpect) {
  // Ctrl with a letter, Enter or Tab arrives with the key's own character.
  struct CtrlCase {
    int32_t sym;
    uint32_t unicode;
    bool shift;
    int32_t code;
    Entry entry;
  };
  const CtrlCase cases[] = {
      {SDL_A, 'a', false, 'a', {1, 30}}, {SDL_A, 'a', true, 'A', {1, 30}}, {SDL_ENTER, 13, false, 13, {10, 28}},
      {SDL_TAB, 9, false, 9, {0, 0x94}}, {91, 91, false, 91, {0x1B, 26}},
  };
  for (const CtrlCase& c : cases) {
    reset();
    if (c.shift) KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_LEFT_SHIFT, 0, KMOD_LSHIFT));
    KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_LEFT_CTRL, 0, KMOD_LCTRL));
    // The event says 'a' and carries no Shift modifier even in the shifted case. The code 'A'
    // therefore has to come from the Shift key already in the down list.
    KeyEvents_Translate(sdl_key(SDL_KEYDOWN, c.sym, c.unicode, KMOD_LCTRL));
    EXPECT_EQ(hits().back(), (Entry{c.code, 0})) << c.sym;
    EXPECT_EQ(bios(), std::vector<Entry>{c.entry}) << c.sym;
  }

  // Alt+Enter and a plain Pause, each reported once.
  reset();
  KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_LEFT_ALT, 0, KMOD_LALT));
  KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_ENTER, 13, KMOD_LALT));
  EXPECT_EQ(DisplayState.FullScreenToggles.load(), 1);
  reset();
  KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_PAUSE));
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
  EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_PAUSE});
  EXPECT_TRUE(hits().empty());
  KeyEvents_Translate(sdl_key(SDL_KEYUP, SDL_PAUSE));
  EXPECT_TRUE(down().empty());
  EXPECT_EQ(hits(), (std::vector<Entry>{{-KEYBOARD_PAUSE, 0}}));
  // Only a new press lifts the pause. Pause's own release is queued as a hit, although its press
  // was not, and leaves the program held.
  EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD);
}

TEST_F(KeyboardTest, CompatLockKeyEventsFollowTheLockWhateverCameFirst) {
  // Caps Lock turned on then off, with the sync before or after each event.
  for (const bool syncFirst : {false, true}) {
    reset();
    if (syncFirst) KeyEvents_FollowLocks({true, false, false});
    KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_CAPS_LOCK, 0, KMOD_CAPS));
    // The modifier still says the lock is on, so this key-up must not take Caps Lock out of the
    // list, which holds the lock's state and not the position of the key.
    KeyEvents_Translate(sdl_key(SDL_KEYUP, SDL_CAPS_LOCK, 0, KMOD_CAPS));
    KeyEvents_FollowLocks({true, false, false});
    EXPECT_EQ(down(), std::vector<int32_t>{KEYBOARD_CAPS_LOCK}) << syncFirst;
    EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0x40) << syncFirst;
    if (syncFirst) KeyEvents_FollowLocks({false, false, false});
    KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_CAPS_LOCK, 0, 0));
    KeyEvents_Translate(sdl_key(SDL_KEYUP, SDL_CAPS_LOCK, 0, 0));
    KeyEvents_FollowLocks({false, false, false});
    EXPECT_TRUE(down().empty()) << syncFirst;
    EXPECT_EQ(flags(BIOS_SHIFT_FLAGS), 0) << syncFirst;
    // Whichever of the event and the sync comes first makes the change, and the other finds it
    // already made. A whole on and off cycle therefore leaves exactly one press and one release.
    EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_CAPS_LOCK, 0}, {-KEYBOARD_CAPS_LOCK, 0}})) << syncFirst;
  }

  // Scroll Lock is an ordinary key whose press toggles the state; the state ends on either way.
  for (const bool syncFirst : {false, true}) {
    reset();
    if (syncFirst) KeyEvents_FollowLocks({false, false, true});
    // The modifier bit says the lock is on after this press. When the sync has already switched it
    // on, a blind toggle would switch it off again.
    KeyEvents_Translate(sdl_key(SDL_KEYDOWN, SDL_SCROLL_LOCK, 0, 0x8000));
    KeyEvents_Translate(sdl_key(SDL_KEYUP, SDL_SCROLL_LOCK, 0, 0x8000));
    EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), 1) << syncFirst;
    KeyEvents_FollowLocks({false, false, true});
    EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), 1) << syncFirst;
    // Only the key itself is queued; the on state leaves no hit.
    EXPECT_EQ(hits(), (std::vector<Entry>{{KEYBOARD_SCROLL_LOCK, 0}, {-KEYBOARD_SCROLL_LOCK, 0}})) << syncFirst;
  }
}

// A press is left over when its key is no longer held and the queue holds no release for it. The
// arguments are the SDL key, whether it is held, and the queued releases with their count.
TEST(KeyEventsTest, LeftoverRepeatsAreThePressesOfKeysThatAreUpWithNoReleaseQueued) {
  SDL_Event releases[2]{};
  releases[0].key = sdl_key(SDL_KEYUP, SDL_A);
  releases[1].key = sdl_key(SDL_KEYUP, SDL_F1);
  EXPECT_FALSE(KeyEvents_LeftoverRepeat(SDL_F11, true, releases, 2));  // held: a real repeat
  EXPECT_FALSE(KeyEvents_LeftoverRepeat(SDL_F1, false, releases, 2));  // a tap: its release follows
  EXPECT_TRUE(KeyEvents_LeftoverRepeat(SDL_F11, false, releases, 2));  // up, and no release coming
  // With a count of 0 the F1 release in the array must be ignored, so the same key that was a tap
  // above is now a leftover.
  EXPECT_TRUE(KeyEvents_LeftoverRepeat(SDL_F1, false, releases, 0));
  EXPECT_FALSE(KeyEvents_LeftoverRepeat(0, false, releases, 0));  // a character without a key
}

// The program thread reads while the main thread writes; every record it takes is whole and in
// the order pushed, while the main thread drops the oldest records under it.
TEST_F(KeyboardTest, HitReaderOnAnotherThreadSeesWholeRecordsInOrder) {
  // Far more pushes than the 8191 records the ring can hold, so the writer overtakes the reader
  // many times.
  constexpr int32_t PUSHES = 2000000;
  std::atomic<int32_t> writing{1};
  std::atomic<int32_t> bad{0};
  std::atomic<int32_t> taken{0};
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [&] {
    int32_t last = 0;
    // The reader carries on after the writer stops until the ring is empty, so the last records
    // are checked as well.
    while (writing.load() != 0 || Keyboard.KeyHitTail.load() != Keyboard.KeyHitHead.load()) {
      const int32_t value = Keyboard_ReadHit();
      if (value == 0) continue;
      // Undoes the encoding of the push: record 5 arrives as -(KEYBOARD_UNICODE + 5) and gives 5
      // again.
      const int32_t i = -(value + KEYBOARD_UNICODE);
      // Gaps are allowed because old records are dropped, but the numbers must keep rising. A
      // repeated, reordered or mixed-up record would fall outside these bounds.
      if (i <= last || i > PUSHES) bad.fetch_add(1);
      last = i;
      taken.fetch_add(1);
      // A slow reader, so that the ring overflows under it again and again.
      std::atomic<int32_t> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < 300) {
      }
    }
  });
  for (int32_t i = 1; i <= PUSHES; ++i) Keyboard_KeyUp(KEYBOARD_UNICODE + i);
  // This must follow the last push, or the reader could find the ring empty for a moment and stop
  // early.
  writing.store(0);
  ProbeThread_Join(&probe);
  EXPECT_EQ(bad.load(), 0);
  // Without this, a reader that took no record at all would pass.
  EXPECT_GT(taken.load(), 0);
}

// The list closes up when a key is removed, so a scan running at that moment could step over a key
// that moved. The main thread removes keys in front of 'x' while the other thread keeps asking
// whether 'x' is down.
TEST_F(KeyboardTest, DownTestOnAnotherThreadNeverMissesAHeldKey) {
  constexpr int32_t FILLERS = 200;
  constexpr int32_t ROUNDS = 200;
  // Odd while 'x' is held: keys in front of it go one by one, moving it and the keys behind it
  // along the list.
  std::atomic<int32_t> round{0};
  std::atomic<int32_t> writing{1};
  std::atomic<int32_t> missed{0};
  std::atomic<int32_t> tested{0};
  ProgramThreadProbe probe;
  ProbeThread_Start(&probe, [&] {
    while (writing.load() != 0) {
      Spin_Yield();
      const int32_t before = round.load();
      if ((before & 1) == 0) continue;
      const int32_t result = Keyboard_TestDown('x');
      // An odd number that is unchanged after the call proves 'x' was held throughout. Otherwise
      // the list may have been under rebuilding, and the answer says nothing.
      if (round.load() != before) continue;
      tested.fetch_add(1);
      if (result != -1) missed.fetch_add(1);
    }
  });
  for (int32_t r = 0; r < ROUNDS; ++r) {
    // The counter is even from here until the list is complete, so the reader ignores the time
    // when 'x' is absent. Removing codes that are not in the list, as in the first round, is
    // harmless.
    Keyboard_RemoveDown('x');
    for (int32_t f = 1; f <= 2 * FILLERS; ++f) Keyboard_RemoveDown(KEYBOARD_UNICODE + f);
    for (int32_t f = 1; f <= FILLERS; ++f) Keyboard_AddDown(KEYBOARD_UNICODE + f);
    Keyboard_AddDown('x');
    // The list is now 200 fillers, 'x' and 200 more, so each removal below shifts 'x' and
    // everything behind it by one place.
    for (int32_t f = FILLERS + 1; f <= 2 * FILLERS; ++f) Keyboard_AddDown(KEYBOARD_UNICODE + f);
    round.fetch_add(1);
    for (int32_t f = 1; f <= FILLERS; ++f) {
      // The reader is known to be scanning while the list moves.
      const int32_t seen = tested.load();
      while (tested.load() == seen && probe.done.load() == 0) Spin_Yield();
      Keyboard_RemoveDown(KEYBOARD_UNICODE + f);
    }
    // Makes the counter even before the next round takes 'x' away; after the removal would be too
    // late, and the reader would count a miss.
    round.fetch_add(1);
  }
  writing.store(0);
  ProbeThread_Join(&probe);
  EXPECT_EQ(missed.load(), 0) << "of " << tested.load();
  EXPECT_GT(tested.load(), 0);
}

}  // namespace
