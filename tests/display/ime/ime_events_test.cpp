// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/ime_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/ime_window_proc.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/keyboard.h"
#include "tests/support/ime_fixture.h"

namespace {

constexpr int32_t SDL_SPACE = 32;
constexpr int32_t SDL_A = 97;
constexpr uintptr_t OTHER_KEY = 0;

class ImeEventsTest : public ImeTest {
 protected:
  void SetUp() override {
    ImeTest::SetUp();
    InputMethod.active = 1;
  }
  // What the main loop does with the queue, one message at a time, without drawing.
  static void drain_queue() {
    while (InputMethod_GetEventNumber() > 0) {
      Composition_HandleCurrentEvent();
      InputMethod_MoveNextEvent();
    }
  }
  static int32_t state() { return Input.CompositionState.load(); }
};

// Typing "gksrmf" and a space with a Hangul input method that does not forward keys, as SDL 2
// reports it: each syllable is composed, then committed after the composition's end; the space
// that ends the second syllable comes first, with its own text, before the end and the commit.
TEST_F(ImeEventsTest, HangulSyllablesReachTheKeyboardInTheOrderTyped) {
  ImeEvents_Editing("", 0, -1);  // focus: nothing is composed yet
  ImeEvents_EndOfPoll();
  EXPECT_EQ(state(), COMPOSITION_NONE);
  ImeEvents_Editing("ㅎ", 0, 1);
  EXPECT_EQ(state(), COMPOSITION_ACTIVE);
  ImeEvents_Editing("하", 0, 1);
  ImeEvents_Editing("한", 0, 1);
  ImeEvents_Editing("", 0, -1);
  ImeEvents_Text("한");
  ImeEvents_Editing("ㄱ", 0, 1);
  EXPECT_EQ(state(), COMPOSITION_ACTIVE);
  ImeEvents_Editing("그", 0, 1);
  ImeEvents_Editing("글", 0, 1);
  ImeEvents_EndOfPoll();
  EXPECT_EQ(state(), COMPOSITION_ACTIVE);

  ImeEvents_KeyDown(OTHER_KEY);
  ImeEvents_Text(" ");
  ImeEvents_Editing("", 0, -1);
  ImeEvents_Text("글");
  ImeEvents_Editing("", 0, -1);
  ImeEvents_Editing("", 0, -1);
  ImeEvents_EndOfPoll();
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "ㅎ", 1, 0, 1},
                                                          {1, "하", 1, 0, 1},
                                                          {1, "한", 1, 0, 1},
                                                          {2, "한", 0, 0, 0},
                                                          {1, "ㄱ", 1, 0, 1},
                                                          {1, "그", 1, 0, 1},
                                                          {1, "글", 1, 0, 1},
                                                          {2, "글", 0, 0, 0},
                                                          {2, " ", 0, 0, 0}}));

  // The space's own SDL 1.2 press and release, taken from the queue after the poll, belong to
  // the composition.
  EXPECT_EQ(state(), COMPOSITION_ENDED);
  KeyEvents_KeyDown(SDL_SPACE, ' ');
  EXPECT_EQ(state(), COMPOSITION_SWALLOW_RELEASE);
  KeyEvents_KeyUp(SDL_SPACE);
  EXPECT_EQ(state(), COMPOSITION_NONE);
  drain_queue();
  EXPECT_EQ(ImeTest_Hits(), (std::vector<int32_t>{ImeTest_Unicode(u'한'), -ImeTest_Unicode(u'한'),
                                                  ImeTest_Unicode(u'글'), -ImeTest_Unicode(u'글'), ' ', -' '}));
}

// Typing "kanji", converting it and committing with Enter, which the input method consumes:
// the commit comes before the end, and no key press is left to swallow.
TEST_F(ImeEventsTest, ConvertedTextIsCommittedAndTheNextKeyIsNotSwallowed) {
  ImeEvents_Editing("k", 1, -1);
  ImeEvents_Editing("か", 1, -1);
  ImeEvents_Editing("かんじ", 3, -1);
  ImeEvents_Editing("感じ", 0, 2);
  ImeEvents_Editing("漢字", 0, 2);
  ImeEvents_Text("漢字");
  ImeEvents_Editing("", 0, -1);
  ImeEvents_EndOfPoll();
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "k", 1, 0, 0},
                                                          {1, "か", 1, 0, 0},
                                                          {1, "かんじ", 3, 0, 0},
                                                          {1, "感じ", 2, 0, 2},
                                                          {1, "漢字", 2, 0, 2},
                                                          {2, "漢字", 0, 0, 0}}));
  EXPECT_EQ(state(), COMPOSITION_NONE);
  drain_queue();
  KeyEvents_KeyDown(SDL_A, 'a');
  EXPECT_EQ(ImeTest_Hits(), (std::vector<int32_t>{ImeTest_Unicode(u'漢'), -ImeTest_Unicode(u'漢'),
                                                  ImeTest_Unicode(u'字'), -ImeTest_Unicode(u'字'), 'a'}));
}

TEST_F(ImeEventsTest, TargetClauseMovesAndTheCaretStandsAtItsEnd) {
  ImeEvents_Editing("私は漢字を書く", 0, 2);
  ImeEvents_Editing("私は漢字を書く", 2, 3);
  EXPECT_EQ(ImeTest_Queue(),
            (std::vector<ImeTestMessage>{{1, "私は漢字を書く", 2, 0, 2}, {1, "私は漢字を書く", 5, 2, 3}}));
}

TEST_F(ImeEventsTest, CompositionEndingWithoutACommitLeavesAnEmptyChange) {
  ImeEvents_Editing("ㅎ", 0, 1);
  ImeEvents_Editing("", 0, -1);
  EXPECT_EQ(ImeTest_Queue().size(), 1u);  // the end waits to see whether a commit follows
  ImeEvents_EndOfPoll();
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "ㅎ", 1, 0, 1}, {1, "", 0, 0, 0}}));
  EXPECT_EQ(state(), COMPOSITION_NONE);
  KeyEvents_KeyDown(SDL_A, 'a');
  EXPECT_EQ(ImeTest_Hits(), std::vector<int32_t>{'a'});
}

TEST_F(ImeEventsTest, KeyTextOutsideACompositionIsLeftToTheKeyEvents) {
  ImeEvents_KeyDown(OTHER_KEY);
  ImeEvents_Text("a");
  ImeEvents_KeyUp(OTHER_KEY);
  ImeEvents_Editing("", 0, -1);
  ImeEvents_EndOfPoll();
  EXPECT_TRUE(ImeTest_Queue().empty());
  EXPECT_EQ(state(), COMPOSITION_NONE);
}

TEST_F(ImeEventsTest, CommitWithoutACompositionIsAResult) {
  ImeEvents_KeyDown(OTHER_KEY);
  ImeEvents_KeyUp(OTHER_KEY);
  ImeEvents_Text("é");
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{2, "é", 0, 0, 0}}));
  EXPECT_EQ(state(), COMPOSITION_NONE);
}

TEST_F(ImeEventsTest, KeyLetThroughWhileCompositionGoesOnFollowsAsText) {
  ImeEvents_Editing("ㅎ", 0, 1);
  ImeEvents_KeyDown(OTHER_KEY);
  ImeEvents_Text("1");
  ImeEvents_EndOfPoll();
  EXPECT_EQ(ImeTest_Queue(), (std::vector<ImeTestMessage>{{1, "ㅎ", 1, 0, 1}, {2, "1", 0, 0, 0}}));
  EXPECT_EQ(state(), COMPOSITION_ACTIVE);
  // A later end by a consumed key leaves nothing to swallow.
  ImeEvents_Editing("", 0, -1);
  ImeEvents_EndOfPoll();
  EXPECT_EQ(state(), COMPOSITION_NONE);
}

TEST_F(ImeEventsTest, LongCommitsInPiecesAreOneResultEach) {
  ImeEvents_Editing("ab", 2, -1);
  ImeEvents_Editing("", 0, -1);
  ImeEvents_Text("first piece");
  ImeEvents_Text("second");
  ImeEvents_EndOfPoll();
  EXPECT_EQ(ImeTest_Queue(),
            (std::vector<ImeTestMessage>{{1, "ab", 2, 0, 0}, {2, "first piece", 0, 0, 0}, {2, "second", 0, 0, 0}}));
}

TEST_F(ImeEventsTest, PositionsCountSixteenBitCharacters) {
  ImeEvents_Editing("a😀b", 2, -1);
  ImeEvents_Editing("a😀b", 1, 1);
  ImeEvents_Editing("a😀b", 5, -1);      // beyond the end: the end
  ImeEvents_Editing("x\xC3(y", 3, -1);  // a broken sequence stands for one character
  EXPECT_EQ(ImeTest_Queue(),
            (std::vector<ImeTestMessage>{
                {1, "a😀b", 3, 0, 0}, {1, "a😀b", 3, 1, 2}, {1, "a😀b", 4, 0, 0}, {1, "x\uFFFD(y", 3, 0, 0}}));
}

TEST_F(ImeEventsTest, MediaKeysAreReportedAndVolumeKeysDropped) {
  const uintptr_t keys[] = {IME_VK_MEDIA_NEXT_TRACK, IME_VK_MEDIA_PREV_TRACK, IME_VK_MEDIA_STOP,
                            IME_VK_MEDIA_PLAY_PAUSE, IME_VK_VOLUME_UP};
  for (uintptr_t key : keys) {
    ImeEvents_KeyDown(key);
    ImeEvents_KeyUp(key);
  }
  EXPECT_EQ(ImeTest_Hits(), (std::vector<int32_t>{6400, -6400, 4096, -4096, 9216, -9216, 8704, -8704}));
  EXPECT_TRUE(ImeTest_Queue().empty());
}

}  // namespace
