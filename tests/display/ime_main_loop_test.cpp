// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop's side of the input method: one message taken per input pass, committed text
// fed to the keyboard, and key events swallowed around a composition.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/main_loop.h"
#include "tests/support/ime_fixture.h"

namespace {

constexpr SDLKey KEY_A = SDLK_a;

class ImeMainLoopTest : public ImeTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // NOTE: video stays up for the rest of the process, as in the renderer's tests.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    ImeTest::SetUp();
  }
  static void key(bool down, SDLKey sym, Uint16 unicode) {
    SDL_KeyboardEvent event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.keysym.sym = sym;
    event.keysym.unicode = down ? unicode : 0;
    KeyEvents_Translate(event);
  }
};

// Each case: the composition state, then a press and a release of A, and what the keyboard
// saw and the state after each.
struct SwallowCase {
  const char* name;
  int32_t state;
  int32_t afterPress;
  int32_t afterRelease;
  std::vector<int32_t> hits;
};

TEST_F(ImeMainLoopTest, KeyEventsAreSwallowedAroundAComposition) {
  const SwallowCase cases[] = {
      {"composing: both belong to the input method", COMPOSITION_ACTIVE, COMPOSITION_ACTIVE, COMPOSITION_ACTIVE, {}},
      {"ended: the next press and its release", COMPOSITION_ENDED, COMPOSITION_SWALLOW_RELEASE, COMPOSITION_NONE, {}},
      {"release pending: a press too, then the release",
       COMPOSITION_SWALLOW_RELEASE,
       COMPOSITION_SWALLOW_RELEASE,
       COMPOSITION_NONE,
       {}},
      {"none: the key is the keyboard's", COMPOSITION_NONE, COMPOSITION_NONE, COMPOSITION_NONE, {'a', -'a'}},
  };
  for (const SwallowCase& c : cases) {
    ResetAll();
    Input.CompositionState.store(c.state);
    key(true, KEY_A, 'a');
    EXPECT_EQ(Input.CompositionState.load(), c.afterPress) << c.name;
    key(false, KEY_A, 0);
    EXPECT_EQ(Input.CompositionState.load(), c.afterRelease) << c.name;
    EXPECT_EQ(ImeTest_Hits(), c.hits) << c.name;
  }
  // After an ended composition the key after the swallowed one is the keyboard's again.
  ResetAll();
  Input.CompositionState.store(COMPOSITION_ENDED);
  key(true, SDLK_SPACE, ' ');
  key(false, SDLK_SPACE, 0);
  key(true, KEY_A, 'a');
  EXPECT_EQ(ImeTest_Hits(), std::vector<int32_t>{'a'});
}

TEST_F(ImeMainLoopTest, OneMessageIsTakenPerInputPass) {
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"ab", 0, 0, 0);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"c", 0, 0, 0);
  MainLoop_InputPass();
  EXPECT_EQ(InputMethod_GetEventNumber(), 1);
  EXPECT_EQ(ImeTest_Hits(), (std::vector<int32_t>{'a', -'a', 'b', -'b'}));
  MainLoop_InputPass();
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  EXPECT_EQ(ImeTest_Hits(), (std::vector<int32_t>{'c', -'c'}));
  MainLoop_InputPass();
  EXPECT_TRUE(ImeTest_Hits().empty());
}

TEST_F(ImeMainLoopTest, HandledMessageLeavesAnExposeEventForThePoll) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  Composition_InputPass();
  EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS), 0);  // nothing to handle: nothing pushed
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0);
  Composition_InputPass();
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS), 1);
  EXPECT_EQ(event.type, SDL_VIDEOEXPOSE);
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
}

}  // namespace
