// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/ime_window_proc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/flags.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"
#include "tests/support/ime_fixture.h"

namespace {

// Drives Ime_WindowProc with single window messages and checks where each one ends up. A fake
// manager supplies the callbacks: it answers queries from plain fields and logs translations,
// pass-ons and switch-offs in order. A test sets those fields, sends a message through the
// fixture, then compares the return value, the log, the keyboard hits or the queue of input method
// messages. PREVIOUS_RESULT comes back when the message reached the previous procedure, and 0 when
// it was kept back. Module state is shared, so the table-driven tests reset it and set
// InputMethod.active again before each case.
constexpr intptr_t PREVIOUS_RESULT = 77;
constexpr intptr_t ALL_COMPOSITION_PARTS = IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_COMPCLAUSE | IME_GCS_CURSORPOS;
constexpr uintptr_t VK_A = 0x41;
constexpr uintptr_t VK_F1 = 0x70;
constexpr char16_t GRAVE = 0x0060;
constexpr char16_t ACUTE = 0x00B4;

// A manager of the tests' own: answers from its fields and records what it was asked to do.
struct FakeManager {
  std::u16string composition;
  std::vector<uint32_t> clauses;
  std::vector<uint8_t> attributes;
  int32_t cursor = 0;
  std::u16string result;
  int32_t resultBytesNarrow = 0;
  int32_t open = 1;
  std::vector<std::string> calls;

  // The table carries this as its context, so the fake must stay alive and in place during the
  // call. The callbacks are given by position and must follow the order of ImeManager's fields.
  ImeManager manager() {
    return ImeManager{this, composition_string, result_bytes, open_status, switch_off, translate, pass_on};
  }

 private:
  static FakeManager& self(void* context) { return *static_cast<FakeManager*>(context); }
  // A null buffer asks for the size in bytes; otherwise at most bytes are copied and that number
  // is returned. For u"abc" the query gives 6, and a buffer of 4 bytes gets two characters. No
  // terminator is written.
  static int32_t copy(const void* data, size_t size, void* buffer, int32_t bytes) {
    if (buffer == nullptr) return static_cast<int32_t>(size);
    const size_t copied = std::min(size, static_cast<size_t>(bytes));
    std::memcpy(buffer, data, copied);
    return static_cast<int32_t>(copied);
  }
  static int32_t composition_string(void* context, uint32_t part, void* buffer, int32_t bytes) {
    FakeManager& m = self(context);
    switch (part) {
      case IME_GCS_COMPSTR:
        return copy(m.composition.data(), m.composition.size() * 2, buffer, bytes);
      case IME_GCS_RESULTSTR:
        return copy(m.result.data(), m.result.size() * 2, buffer, bytes);
      case IME_GCS_COMPCLAUSE:
        return copy(m.clauses.data(), m.clauses.size() * 4, buffer, bytes);
      case IME_GCS_COMPATTR:
        return copy(m.attributes.data(), m.attributes.size(), buffer, bytes);
      case IME_GCS_CURSORPOS:
        return m.cursor;
      default:
        return -1;
    }
  }
  // Held apart from result, so a test can choose what the end of a composition sees without
  // supplying any text.
  static int32_t result_bytes(void* context) { return self(context).resultBytesNarrow; }
  static int32_t open_status(void* context) { return self(context).open; }
  static void switch_off(void* context) { self(context).calls.push_back("switch off"); }
  static void translate(void* context, uint32_t message, uintptr_t wParam, intptr_t) {
    self(context).calls.push_back("translate " + std::to_string(message) + " " + std::to_string(wParam));
  }
  static intptr_t pass_on(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    self(context).calls.push_back("pass " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                                  std::to_string(lParam));
    return PREVIOUS_RESULT;
  }
};

// Must build the same text as FakeManager::pass_on, since whole strings are compared; a change to
// one format needs the same change in the other. passed(0x0200, 1, 2) gives "pass 512 1 2".
std::string passed(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
  return "pass " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam);
}
std::string translated(uint32_t message, uintptr_t wParam) {
  return "translate " + std::to_string(message) + " " + std::to_string(wParam);
}

class ImeWindowProcTest : public ImeTest {
 protected:
  void SetUp() override {
    ImeTest::SetUp();
    InputMethod.active = 1;
  }
  intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return Ime_WindowProc(fake.manager(), message, wParam, lParam);
  }
  FakeManager fake;
};

// Each case: one message, then the result, what went on to the previous procedure and to the
// system's translation, and what reached the keyboard.
struct MessageCase {
  const char* name;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  intptr_t result;
  std::vector<std::string> calls;
  // A positive code is a press and a negative one its release.
  std::vector<int32_t> hits;
};

// Media keys become hits and return 0, volume keys return 0 without a hit, and other keys go to
// the previous procedure. A letter's press is translated first, but its release and a system key
// are not. Pause returns 0 without a hit too; its effect shows in the key state, which the next
// test reads.
TEST_F(ImeWindowProcTest, KeysAreReportedDroppedOrPassedOn) {
  const MessageCase cases[] = {
      {"Pause press", IME_WM_KEYDOWN, IME_VK_PAUSE, 0, 0, {}, {}},
      {"media next", IME_WM_KEYDOWN, IME_VK_MEDIA_NEXT_TRACK, 0, 0, {}, {6400}},
      {"media previous", IME_WM_KEYDOWN, IME_VK_MEDIA_PREV_TRACK, 0, 0, {}, {4096}},
      {"media stop", IME_WM_KEYDOWN, IME_VK_MEDIA_STOP, 0, 0, {}, {9216}},
      {"media play", IME_WM_KEYDOWN, IME_VK_MEDIA_PLAY_PAUSE, 0, 0, {}, {8704}},
      {"media play release", IME_WM_KEYUP, IME_VK_MEDIA_PLAY_PAUSE, 0, 0, {}, {-8704}},
      {"volume mute", IME_WM_KEYDOWN, IME_VK_VOLUME_MUTE, 0, 0, {}, {}},
      {"volume up", IME_WM_KEYDOWN, IME_VK_VOLUME_UP, 0, 0, {}, {}},
      {"volume down release", IME_WM_KEYUP, IME_VK_VOLUME_DOWN, 0, 0, {}, {}},
      {"a letter",
       IME_WM_KEYDOWN,
       VK_A,
       5,
       PREVIOUS_RESULT,
       {translated(IME_WM_KEYDOWN, VK_A), passed(IME_WM_KEYDOWN, VK_A, 5)},
       {}},
      {"a letter's release", IME_WM_KEYUP, VK_A, 5, PREVIOUS_RESULT, {passed(IME_WM_KEYUP, VK_A, 5)}, {}},
      {"system key", IME_WM_SYSKEYDOWN, VK_F1, 9, PREVIOUS_RESULT, {passed(IME_WM_SYSKEYDOWN, VK_F1, 9)}, {}},
      {"character without a dead key", IME_WM_CHAR, 'a', 1, PREVIOUS_RESULT, {passed(IME_WM_CHAR, 'a', 1)}, {}},
      {"other message", 0x0200, 1, 2, PREVIOUS_RESULT, {passed(0x0200, 1, 2)}, {}},
  };
  for (const MessageCase& c : cases) {
    ResetAll();
    InputMethod.active = 1;
    fake.calls.clear();
    EXPECT_EQ(send(c.message, c.wParam, c.lParam), c.result) << c.name;
    EXPECT_EQ(fake.calls, c.calls) << c.name;
    EXPECT_EQ(ImeTest_Hits(), c.hits) << c.name;
  }
}

TEST_F(ImeWindowProcTest, PauseReachesTheKeyboardAsItsKeyCode) {
  EXPECT_EQ(send(IME_WM_KEYDOWN, IME_VK_PAUSE), 0);
  EXPECT_EQ(Keyboard_IsDown(100019), 1);
  // Masked, so the check holds whatever other pause bits are set.
  EXPECT_EQ(Flags.PauseFlags.load() & PAUSE_KEYBOARD, PAUSE_KEYBOARD);
  EXPECT_EQ(send(IME_WM_KEYUP, IME_VK_PAUSE), 0);
  EXPECT_EQ(Keyboard_IsDown(100019), 0);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ImeWindowProcTest, CancelKeyIsBreak) {
  EXPECT_EQ(send(IME_WM_KEYDOWN, IME_VK_CANCEL), 0);
  EXPECT_EQ(Flags.ProgramEnded.load(), 1);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_BREAK), 1);
  EXPECT_EQ(send(IME_WM_KEYUP, IME_VK_CANCEL), 0);
  EXPECT_EQ(Keyboard_IsDown(KEYBOARD_BREAK), 0);
}

// Each case: two characters after a dead key, as WM_DEADCHAR and then WM_DEADCHAR or WM_CHAR,
// and the characters the keyboard receives, each as a press and a release.
struct DeadKeyCase {
  const char* name;
  uint32_t second;
  char16_t deadKey;
  char16_t next;
  std::vector<char16_t> typed;
};

// A dead key is held back: it returns 0, sets deadKeyPending and gives no hit until the next
// character settles it. A pair that composes types one character, and a pair that doesn't types
// both in order. A second dead key ends the wait and doesn't start a new one.
TEST_F(ImeWindowProcTest, DeadKeysComposeWithTheNextCharacter) {
  const DeadKeyCase cases[] = {
      {"space gives the accent alone", IME_WM_CHAR, ACUTE, u' ', {ACUTE}},
      {"a letter in its row gives the accented letter", IME_WM_CHAR, ACUTE, u'e', {u'é'}},
      {"another row's letter", IME_WM_CHAR, GRAVE, u'c', {GRAVE, u'c'}},
      {"a letter in no row", IME_WM_CHAR, GRAVE, u'q', {GRAVE, u'q'}},
      {"a second dead key gives both accents", IME_WM_DEADCHAR, GRAVE, ACUTE, {GRAVE, ACUTE}},
  };
  for (const DeadKeyCase& c : cases) {
    ResetAll();
    InputMethod.active = 1;
    fake.calls.clear();
    EXPECT_EQ(send(IME_WM_DEADCHAR, c.deadKey), 0) << c.name;
    EXPECT_EQ(InputMethod.deadKeyPending, 1) << c.name;
    EXPECT_TRUE(ImeTest_Hits().empty()) << c.name;
    EXPECT_EQ(send(c.second, c.next), 0) << c.name;
    EXPECT_EQ(InputMethod.deadKeyPending, 0) << c.name;
    std::vector<int32_t> expected;
    for (char16_t character : c.typed) {
      // Codes come from the keyboard's own mapping, so the test fixes order and sign but not the
      // numbers. GRAVE then c gives four entries, ACUTE then e gives two.
      const int32_t code = Keyboard_CodeFromUnicode(character);
      expected.push_back(code);
      expected.push_back(-code);
    }
    EXPECT_EQ(ImeTest_Hits(), expected) << c.name;
    EXPECT_TRUE(fake.calls.empty()) << c.name;
  }
}

TEST_F(ImeWindowProcTest, OnlyThePressAfterADeadKeyIsKeptFromSdl) {
  send(IME_WM_DEADCHAR, ACUTE);
  // While a dead key is pending the press is translated but not passed on. The translation has to
  // stay, because on Windows it is what produces the character message that completes the pair.
  EXPECT_EQ(send(IME_WM_KEYDOWN, 'E'), 0);
  EXPECT_EQ(fake.calls, std::vector<std::string>{translated(IME_WM_KEYDOWN, 'E')});
  send(IME_WM_CHAR, u'e');
  fake.calls.clear();
  EXPECT_EQ(send(IME_WM_KEYDOWN, 'F'), PREVIOUS_RESULT);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{translated(IME_WM_KEYDOWN, 'F'), passed(IME_WM_KEYDOWN, 'F')}));
}

TEST_F(ImeWindowProcTest, CompositionStartChangeResultAndEnd) {
  EXPECT_EQ(send(IME_WM_IME_STARTCOMPOSITION), 0);
  EXPECT_EQ(Input.CompositionState.load(), COMPOSITION_ACTIVE);

  // Three clauses; the second is the first whose first character is a target.
  fake.composition = u"abcdefg";
  // Offsets into the string with its end as the last entry: 0 to 2, 2 to 5 and 5 to 7. The
  // attribute at 2 is a target, which gives position 2 and length 5 - 2 = 3. The clause at 5 is a
  // target too, but the first one wins.
  fake.clauses = {0, 2, 5, 7};
  fake.attributes = {IME_ATTR_CONVERTED,           IME_ATTR_CONVERTED,           IME_ATTR_TARGET_NOTCONVERTED,
                     IME_ATTR_TARGET_NOTCONVERTED, IME_ATTR_TARGET_NOTCONVERTED, IME_ATTR_TARGET_CONVERTED,
                     IME_ATTR_TARGET_CONVERTED};
  fake.cursor = 6;
  EXPECT_EQ(send(IME_WM_IME_COMPOSITION, 0, ALL_COMPOSITION_PARTS), 0);
  fake.result = u"xy";
  EXPECT_EQ(send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR), 0);
  // With a non-zero count the end posts nothing of its own, so the queue below holds just the
  // change and the result.
  fake.resultBytesNarrow = 2;
  EXPECT_EQ(send(IME_WM_IME_ENDCOMPOSITION), 0);
  EXPECT_EQ(Input.CompositionState.load(), COMPOSITION_ENDED);
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "abcdefg", 6, 2, 3}, {2, "xy", 0, 0, 0}}));
  EXPECT_TRUE(fake.calls.empty());
}

// The counterpart of the test above: with a count of 0 the end posts a change with an empty
// string, which tells a reader of the queue that the editing text is gone.
TEST_F(ImeWindowProcTest, CompositionEndingWithoutAResultLeavesAnEmptyChange) {
  send(IME_WM_IME_STARTCOMPOSITION);
  fake.resultBytesNarrow = 0;
  send(IME_WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "", 0, 0, 0}}));
  EXPECT_EQ(Input.CompositionState.load(), COMPOSITION_ENDED);
}

// Each case: the composition message's parts and the manager's clauses, and what is posted.
struct CompositionCase {
  const char* name;
  intptr_t parts;
  std::vector<uint32_t> clauses;
  std::vector<uint8_t> attributes;
  int32_t failing;  // the allocation that fails, -1 for none
  std::vector<ImeTestMessage> queued;
};

// A change is posted when the parts name the string, or both the clauses and the attributes. With
// the string but neither of those two, position and length stay 0 although the fake has clauses to
// offer. A clause is judged by its first character's attribute: in the one-clause case the other
// two are plain input, yet the whole range counts. A result that comes with a string is queued
// first.
TEST_F(ImeWindowProcTest, CompositionMessagesPostWhatTheirPartsSay) {
  // With clauses 0, 1, 3 the second clause starts at character 1, a target, so position 1 and
  // length 3 - 1 = 2 are expected.
  const std::vector<uint8_t> secondTarget = {IME_ATTR_INPUT, IME_ATTR_TARGET_CONVERTED, IME_ATTR_TARGET_CONVERTED};
  const CompositionCase cases[] = {
      {"string and clauses", ALL_COMPOSITION_PARTS, {0, 1, 3}, secondTarget, -1, {{1, "abc", 2, 1, 2}}},
      {"string only: no clause",
       IME_GCS_COMPSTR | IME_GCS_CURSORPOS,
       {0, 1, 3},
       secondTarget,
       -1,
       {{1, "abc", 2, 0, 0}}},
      {"clauses and attributes without the string part",
       IME_GCS_COMPCLAUSE | IME_GCS_COMPATTR,
       {0, 1, 3},
       secondTarget,
       -1,
       {{1, "abc", 2, 1, 2}}},
      {"clauses alone post nothing", IME_GCS_COMPCLAUSE, {0, 1, 3}, secondTarget, -1, {}},
      {"attributes alone post nothing", IME_GCS_COMPATTR | IME_GCS_CURSORPOS, {0, 1, 3}, secondTarget, -1, {}},
      {"no target clause",
       ALL_COMPOSITION_PARTS,
       {0, 1, 3},
       {IME_ATTR_INPUT, IME_ATTR_CONVERTED, IME_ATTR_CONVERTED},
       -1,
       {{1, "abc", 2, 0, 0}}},
      {"one clause, all of it the target",
       ALL_COMPOSITION_PARTS,
       {0, 3},
       {IME_ATTR_TARGET_CONVERTED, IME_ATTR_INPUT, IME_ATTR_INPUT},
       -1,
       {{1, "abc", 2, 0, 3}}},
      {"the result first, then the string",
       ALL_COMPOSITION_PARTS | IME_GCS_RESULTSTR,
       {0, 1, 3},
       secondTarget,
       -1,
       {{2, "r", 0, 0, 0}, {1, "abc", 2, 1, 2}}},
      {"no room for the string: nothing", ALL_COMPOSITION_PARTS, {0, 1, 3}, secondTarget, 0, {}},
      {"no room for the attributes: no clause",
       ALL_COMPOSITION_PARTS,
       {0, 1, 3},
       secondTarget,
       2,
       {{1, "abc", 2, 0, 0}}},
  };
  for (const CompositionCase& c : cases) {
    ResetAll();
    InputMethod.active = 1;
    fake.composition = u"abc";
    fake.result = u"r";
    fake.cursor = 2;
    fake.clauses = c.clauses;
    fake.attributes = c.attributes;
    // Allocations are counted from 0. Failing number 0 loses the whole message, while failing
    // number 2 loses the clause alone: string and cursor still go out.
    ImeTest_FailAllocation(c.failing);
    EXPECT_EQ(send(IME_WM_IME_COMPOSITION, 0, c.parts), 0) << c.name;
    ImeTest_FailAllocation(-1);
    EXPECT_EQ(ImeTest_Queue(), c.queued) << c.name;
  }
}

TEST_F(ImeWindowProcTest, ManagerWindowsAreKeptAwayAndOpenStatusIsPosted) {
  EXPECT_EQ(send(IME_WM_IME_SETCONTEXT, 1, static_cast<intptr_t>(0xFFFFFFFF)), PREVIOUS_RESULT);
  // The top two bits and the low four are cleared from lParam; in the Windows API these flags let
  // the system show its own composition and candidate windows. wParam goes on unchanged.
  EXPECT_EQ(fake.calls, std::vector<std::string>{passed(IME_WM_IME_SETCONTEXT, 1, 0x3FFFFFF0)});
  for (uintptr_t command = 1; command <= 5; ++command) {
    fake.calls.clear();
    EXPECT_EQ(send(IME_WM_IME_NOTIFY, command), 0) << command;
    EXPECT_TRUE(fake.calls.empty()) << command;
  }
  fake.calls.clear();
  EXPECT_EQ(send(IME_WM_IME_NOTIFY, 6, 3), PREVIOUS_RESULT);
  EXPECT_EQ(fake.calls, std::vector<std::string>{passed(IME_WM_IME_NOTIFY, 6, 3)});
  fake.open = 1;
  EXPECT_EQ(send(IME_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS), PREVIOUS_RESULT);
  fake.open = 0;
  EXPECT_EQ(send(IME_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS), PREVIOUS_RESULT);
  // Both notifications also returned PREVIOUS_RESULT, so posting the status doesn't hold the
  // message back. The type follows open: 1 gives type 0, and 0 gives type 3.
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{0, ImeTest_NULL, 0, 0, 0}, {3, ImeTest_NULL, 0, 0, 0}}));
}

TEST_F(ImeWindowProcTest, WhileNotActiveEverythingPassesOnAndTheInputMethodIsSwitchedOff) {
  InputMethod.active = 0;
  const uint32_t messages[] = {IME_WM_IME_STARTCOMPOSITION,
                               IME_WM_IME_COMPOSITION,
                               IME_WM_IME_ENDCOMPOSITION,
                               IME_WM_DEADCHAR,
                               IME_WM_CHAR,
                               IME_WM_KEYUP,
                               IME_WM_IME_SETCONTEXT};
  for (uint32_t message : messages) {
    fake.calls.clear();
    // lParam must arrive whole even for IME_WM_IME_SETCONTEXT, where the active route would clear
    // the low four bits and pass 0xFFF0.
    EXPECT_EQ(send(message, IME_VK_PAUSE, 0xFFFF), PREVIOUS_RESULT) << message;
    EXPECT_EQ(fake.calls, std::vector<std::string>{passed(message, IME_VK_PAUSE, 0xFFFF)}) << message;
  }
  // Both kinds of press are translated here, unlike the active route, which passes a system key on
  // untranslated.
  for (uint32_t message : {IME_WM_KEYDOWN, IME_WM_SYSKEYDOWN}) {
    fake.calls.clear();
    EXPECT_EQ(send(message, IME_VK_PAUSE), PREVIOUS_RESULT);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{translated(message, IME_VK_PAUSE), passed(message, IME_VK_PAUSE)}));
  }
  fake.calls.clear();
  EXPECT_EQ(send(IME_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS), PREVIOUS_RESULT);
  // The switch-off comes before the pass-on, and no status is posted although the fake reports
  // itself open.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"switch off", passed(IME_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS)}));
  EXPECT_EQ(send(IME_WM_IME_NOTIFY, 2), PREVIOUS_RESULT);
  EXPECT_TRUE(ImeTest_Queue().empty());
  EXPECT_TRUE(ImeTest_Hits().empty());
  // The messages above include a composition start and a dead key, and neither may leave a trace
  // in the shared state.
  EXPECT_EQ(Input.CompositionState.load(), COMPOSITION_NONE);
  EXPECT_EQ(InputMethod.deadKeyPending, 0);
}

}  // namespace
