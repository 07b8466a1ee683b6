// SPDX-License-Identifier: GPL-2.0-or-later
// The keys whose meaning the display server decides: AltGr from the keymap, Ctrl confirmed
// before a key ends the program, and Scroll Lock during a composition.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/keyboard.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/strings_fixture.h"

namespace {

// SDL 1.2 key numbers.
constexpr int32_t SDL_Q = 113;
constexpr int32_t SDL_PAUSE = 19;
constexpr int32_t SDL_F1 = 282;
constexpr int32_t SDL_F15 = 296;
constexpr int32_t SDL_SCROLL_LOCK = 302;
constexpr int32_t SDL_LEFT_SHIFT = 304;
constexpr int32_t SDL_RIGHT_CTRL = 305;
constexpr int32_t SDL_LEFT_CTRL = 306;
constexpr int32_t SDL_RIGHT_ALT = 307;
constexpr int32_t SDL_LEFT_ALT = 308;
// sdl12-compat's bit for Scroll Lock on after the press.
constexpr uint32_t SCROLL_LOCK_ON_AFTER = 0x8000;

// The at sign's key on a PC keyboard is the "2" key, scan code 3; with Alt a number-row key's
// buffer entry is (0, scan + 118), so Alt+2 is (0, 0x79). F1 is scan 59; Alt+F1 is (0, 59 + 45).
using Entry = std::pair<int32_t, int32_t>;
constexpr Entry AT_SIGN = {'@', 3};
constexpr Entry ALT_2 = {0, 0x79};
constexpr Entry ALT_F1 = {0, 0x68};

// What the display server answers, and how often it was asked.
struct ServerAnswers {
  bool rightAltIsAltGr = false;
  int32_t ctrlHeld = PLATFORM_HELD_UNKNOWN;
  int32_t altGrAsked = 0;
  int32_t ctrlAsked = 0;
};
ServerAnswers Server;

bool answer_altgr() {
  ++Server.altGrAsked;
  return Server.rightAltIsAltGr;
}

int32_t answer_ctrl() {
  ++Server.ctrlAsked;
  return Server.ctrlHeld;
}

class ServerKeysTest : public StringsTest {
 protected:
  void SetUp() override {
    StringsTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // NOTE: video stays up for the rest of the process (its restarts leave SDL's memory behind).
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    PlatformRightAltIsAltGrHook = answer_altgr;
    PlatformCtrlHeldHook = answer_ctrl;
    reset();
  }
  void TearDown() override {
    drain_events();
    PlatformRightAltIsAltGrHook = nullptr;
    PlatformCtrlHeldHook = nullptr;
    TestRuntime_ResetFrame();
    StringsTest::TearDown();
  }
  static void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
  }
  static void reset() {
    drain_events();
    TestRuntime_ResetKeyboard();
    DisplayState_Reset();
    Server = ServerAnswers{};
  }

  // A key event as sdl12-compat delivers it.
  static SDL_KeyboardEvent event(uint8_t type, int32_t sym, uint32_t modifiers = 0) {
    SDL_KeyboardEvent key{};
    key.type = type;
    key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.keysym.sym = static_cast<SDLKey>(sym);
    key.keysym.mod = static_cast<SDLMod>(modifiers);
    return key;
  }
  static void press(int32_t sym, uint32_t modifiers = 0) { KeyEvents_Translate(event(SDL_KEYDOWN, sym, modifiers)); }
  static void release(int32_t sym, uint32_t modifiers = 0) { KeyEvents_Translate(event(SDL_KEYUP, sym, modifiers)); }

  static std::vector<int32_t> down() { return TestRuntime_KeysDown(); }
  static std::vector<int32_t> hits() {
    std::vector<int32_t> values;
    for (int32_t i = Keyboard.KeyHitTail.load(); i != Keyboard.KeyHitHead.load(); i = (i + 1) & KEY_HIT_MASK) {
      values.push_back(Keyboard.KeyHitQueue.records[i].value.load());
    }
    return values;
  }
  static std::vector<Entry> bios() { return TestRuntime_BiosKeyBuffer(); }
  static std::vector<int32_t> scans() { return TestRuntime_ScanCodes(); }
};

TEST_F(ServerKeysTest, AltGrIsRightAltAloneWhenTheKeymapMakesItSo) {
  struct Case {
    const char* name;
    bool keymapAltGr;
    std::vector<std::pair<int32_t, uint32_t>> presses;  // (SDL key, character), in order
    std::vector<Entry> bios;
    bool serverAsked;
  };
  const Case cases[] = {
      {"AltGr+Q on a keymap whose right Alt is AltGr", true, {{SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}}, {AT_SIGN}, true},
      {"right Alt that is Alt", false, {{SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}}, {ALT_2}, true},
      {"left Ctrl and right Alt, whatever the keymap",
       false,
       {{SDL_LEFT_CTRL, 0}, {SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}},
       {AT_SIGN},
       false},
      {"with left Alt also down", true, {{SDL_LEFT_ALT, 0}, {SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}}, {ALT_2}, false},
      // Ctrl and Alt are down: the Alt column, the later of the two.
      {"with right Ctrl also down", true, {{SDL_RIGHT_CTRL, 0}, {SDL_RIGHT_ALT, 0}, {SDL_Q, '@'}}, {ALT_2}, false},
      {"a key without a character", true, {{SDL_RIGHT_ALT, 0}, {SDL_F1, 0}}, {ALT_F1}, false},
      {"left Alt alone", true, {{SDL_LEFT_ALT, 0}, {SDL_Q, '@'}}, {ALT_2}, false},
      {"no Alt", true, {{SDL_LEFT_SHIFT, 0}, {SDL_Q, '@'}}, {AT_SIGN}, false},
  };
  for (const Case& c : cases) {
    reset();
    Server.rightAltIsAltGr = c.keymapAltGr;
    for (const auto& [sdlKey, character] : c.presses) KeyEvents_KeyDown(sdlKey, character);
    EXPECT_EQ(bios(), c.bios) << c.name;
    EXPECT_EQ(Server.altGrAsked > 0, c.serverAsked) << c.name;
    // The press itself is queued as the character whatever the column.
    if (c.presses.back().second != 0) {
      EXPECT_EQ(hits().back(), '@') << c.name;
    }
  }
}

TEST_F(ServerKeysTest, AKeyEndsTheProgramWithCtrlOnlyWhenCtrlIsConfirmed) {
  struct Key {
    const char* name;
    int32_t sym;
    uint32_t modifiers;
  };
  const Key keys[] = {
      {"Pause", SDL_PAUSE, 0},
      {"Scroll Lock", SDL_SCROLL_LOCK, SCROLL_LOCK_ON_AFTER},
      {"F15", SDL_F15, 0},
  };
  struct Answer {
    int32_t held;
    bool releaseQueued;  // the Ctrl release waits in the queue behind the press
    bool confirmed;
  };
  const Answer answers[] = {
      {PLATFORM_HELD_YES, false, true},
      {PLATFORM_HELD_UNKNOWN, false, true},  // no server to ask: the key-down list stands
      {PLATFORM_HELD_NO, true, true},        // released after the press
      {PLATFORM_HELD_NO, false, false},      // the release was lost
  };
  for (const Key& key : keys) {
    for (const Answer& answer : answers) {
      for (const int32_t ctrl : {SDL_LEFT_CTRL, SDL_RIGHT_CTRL}) {
        reset();
        Server.ctrlHeld = answer.held;
        const int32_t ctrlCode = KEYBOARD_SDL_KEY + ctrl;
        press(ctrl);
        if (answer.releaseQueued) {
          SDL_Event queued{};
          queued.key = event(SDL_KEYUP, ctrl);
          ASSERT_EQ(SDL_PushEvent(&queued), 0);
        }
        press(key.sym, key.modifiers);
        const std::string name = std::string(key.name) + " held " + std::to_string(answer.held) + " queued " +
                                 std::to_string(answer.releaseQueued) + " Ctrl " + std::to_string(ctrl);
        EXPECT_EQ(Server.ctrlAsked, 1) << name;
        if (answer.confirmed) {
          EXPECT_EQ(Flags.ProgramEnded.load(), 1) << name;
          EXPECT_EQ(Keyboard_IsDown(ctrlCode), 1) << name;
          EXPECT_EQ(Flags.PauseFlags.load(), 0) << name;
          continue;
        }
        // The stale Ctrl is released, and the key counts as itself.
        EXPECT_EQ(Flags.ProgramEnded.load(), 0) << name;
        EXPECT_EQ(Keyboard_IsDown(ctrlCode), 0) << name;
        EXPECT_EQ(ConventionalMemory.ConventionalMemory[BIOS_SHIFT_FLAGS] & 0x04, 0) << name;  // bit 2: a Ctrl is down
        const int32_t code = KEYBOARD_SDL_KEY + key.sym;
        EXPECT_EQ(Keyboard_IsDown(code), 1) << name;
        if (key.sym == SDL_PAUSE) {
          EXPECT_EQ(Flags.PauseFlags.load(), PAUSE_KEYBOARD) << name;
          EXPECT_EQ(hits(), (std::vector<int32_t>{ctrlCode, -ctrlCode})) << name;
        } else {
          EXPECT_EQ(Flags.PauseFlags.load(), 0) << name;
          EXPECT_EQ(hits(), (std::vector<int32_t>{ctrlCode, -ctrlCode, code})) << name;
        }
        // Scroll Lock without Ctrl turns the lock on.
        EXPECT_EQ(Keyboard_IsDown(KEYBOARD_SCROLL_LOCK_ON), key.sym == SDL_SCROLL_LOCK ? 1 : 0) << name;
      }
    }
  }
}

TEST_F(ServerKeysTest, TheServerIsNotAskedAboutCtrlForOtherKeysOrWithoutCtrl) {
  Server.ctrlHeld = PLATFORM_HELD_NO;
  for (const int32_t sym : {SDL_PAUSE, SDL_SCROLL_LOCK, SDL_F15}) {
    reset();
    Server.ctrlHeld = PLATFORM_HELD_NO;
    press(sym);
    EXPECT_EQ(Server.ctrlAsked, 0) << sym;
  }
  // Ctrl with an ordinary key stays as the list has it.
  reset();
  Server.ctrlHeld = PLATFORM_HELD_NO;
  press(SDL_LEFT_CTRL);
  press(SDL_F1);
  EXPECT_EQ(Server.ctrlAsked, 0);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_LEFT_CTRL), 1);
  EXPECT_EQ(bios(), (std::vector<Entry>{{0, 59 + 35}}));  // Ctrl+F1
}

TEST_F(ServerKeysTest, ScrollLockDuringACompositionChangesNothing) {
  for (const bool onBefore : {false, true}) {
    for (const uint32_t modifiers : {0u, SCROLL_LOCK_ON_AFTER}) {
      for (const bool ctrl : {false, true}) {
        reset();
        if (ctrl) press(SDL_LEFT_CTRL);
        if (onBefore) KeyEvents_FollowLocks({false, false, true});
        const std::vector<int32_t> listBefore = down();
        const std::vector<int32_t> hitsBefore = hits();
        const std::vector<int32_t> scansBefore = scans();
        const uint8_t flagsBefore = ConventionalMemory.ConventionalMemory[BIOS_SHIFT_FLAGS];
        Input.CompositionState.store(COMPOSITION_ACTIVE);
        press(SDL_SCROLL_LOCK, modifiers);
        release(SDL_SCROLL_LOCK, modifiers);
        const std::string name = "on before " + std::to_string(onBefore) + " modifiers " + std::to_string(modifiers) +
                                 " Ctrl " + std::to_string(ctrl);
        EXPECT_EQ(down(), listBefore) << name;
        EXPECT_EQ(hits(), hitsBefore) << name;
        EXPECT_EQ(scans(), scansBefore) << name;
        EXPECT_EQ(ConventionalMemory.ConventionalMemory[BIOS_SHIFT_FLAGS], flagsBefore) << name;
        EXPECT_EQ(Flags.ProgramEnded.load(), 0) << name;
        EXPECT_EQ(Server.ctrlAsked, 0) << name;
        EXPECT_EQ(Input.CompositionState.load(), COMPOSITION_ACTIVE) << name;
      }
    }
  }
}

}  // namespace
