// SPDX-License-Identifier: GPL-2.0-or-later
// Streams of key events chosen by the input through the main loop's input pass and key rules
// into the keyboard, with the program thread's readers in between: each code is at most once in
// the key-down list, every index stays in range and the BIOS buffer never holds more than 15
// keys.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/main_loop.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/program_control.h"
#include "runtime/strings/string.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Mixes two ways into the keyboard code: events pushed on SDL's queue, which wait there until a
// step runs MainLoop_InputPass, and direct calls of the key rules. The program's readers are
// called between them from the same function, so they interleave by steps and do not run in
// parallel. After each step check_keyboard tests the shared Keyboard, Input and BIOS buffer state,
// whichever path changed it. reset_keyboard must come first for every input, as all of that state
// is global.
constexpr uint32_t MODULES = BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS;
constexpr int32_t MAX_OPERATIONS = 200;
constexpr int32_t BIOS_BUFFER_KEYS = 15;
// Keys the rules name, so that short inputs reach the modifiers, locks and keypad.
constexpr int32_t NAMED_KEYS[] = {SDLK_LSHIFT,    SDLK_RSHIFT,  SDLK_LCTRL,     SDLK_RCTRL,    SDLK_LALT,   SDLK_RALT,
                                  SDLK_CAPSLOCK,  SDLK_NUMLOCK, SDLK_SCROLLOCK, SDLK_PAUSE,    SDLK_BREAK,  SDLK_RETURN,
                                  SDLK_KP0,       SDLK_KP5,     SDLK_KP9,       SDLK_KP_ENTER, SDLK_INSERT, SDLK_DELETE,
                                  SDLK_BACKSPACE, SDLK_TAB,     SDLK_F1,        SDLK_F12,      SDLK_F15,    SDLK_a,
                                  SDLK_z,         SDLK_6,       SDLK_SPACE,     SDLK_ESCAPE};

// The second half of the draws also yields numbers between the named constants that belong to no
// key.
int32_t sdl_key(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.PickValueInArray(NAMED_KEYS);
  return input.ConsumeIntegralInRange<int32_t>(0, SDLK_LAST - 1);
}

// Drawn by class, so that no character and plain ASCII come up as often as the wide ranges; a
// single draw up to 0x10FFFF would hardly ever give either.
uint32_t character(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int32_t>(0, 3)) {
    case 0:
      return 0;
    case 1:
      return input.ConsumeIntegralInRange<uint32_t>(1, 127);
    case 2:
      return input.ConsumeIntegral<uint16_t>();
    default:
      return input.ConsumeIntegralInRange<uint32_t>(0, 0x10FFFF);
  }
}

// A key event as sdl12-compat queues it; a press has its release queued behind it, as a real
// quick tap has, when the input says so (a press of a key that is up is otherwise dropped as a
// leftover repeat).
void queue_key_event(FuzzedDataProvider& input) {
  SDL_Event event{};
  const bool down = input.ConsumeBool();
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = static_cast<SDLKey>(sdl_key(input));
  // Any bits at all, so the modifiers may contradict the keys that are really down.
  event.key.keysym.mod = static_cast<SDLMod>(input.ConsumeIntegral<uint16_t>());
  // SDL's field has 16 bits, so a larger character loses its upper part here: 0x1F600 arrives as
  // 0xF600. The direct call of KeyEvents_KeyDown passes the whole value.
  event.key.keysym.unicode = static_cast<Uint16>(character(input));
  // SDL copies the event, so the same variable can be changed below for the release. The result is
  // not looked at: a full queue merely loses the event, and no check counts on its arrival.
  SDL_PushEvent(&event);
  if (down && input.ConsumeBool()) {
    event.type = SDL_KEYUP;
    event.key.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
  }
}

// Shares the queue with the key events, so one input pass can meet both kinds in any order.
// Positions and button numbers are not limited to a window or a real mouse.
void queue_mouse_event(FuzzedDataProvider& input) {
  SDL_Event event{};
  if (input.ConsumeBool()) {
    event.type = SDL_MOUSEMOTION;
    event.motion.x = input.ConsumeIntegral<uint16_t>();
    event.motion.y = input.ConsumeIntegral<uint16_t>();
    event.motion.xrel = input.ConsumeIntegral<int16_t>();
    event.motion.yrel = input.ConsumeIntegral<int16_t>();
    event.motion.state = input.ConsumeIntegral<uint8_t>();
  } else {
    event.type = input.ConsumeBool() ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = input.ConsumeIntegral<uint8_t>();
    event.button.x = input.ConsumeIntegral<uint16_t>();
    event.button.y = input.ConsumeIntegral<uint16_t>();
  }
  SDL_PushEvent(&event);
}

// Reads only the low byte of a little-endian word. That is the whole offset only while the high
// byte is 0, which check_keyboard tests separately.
uint32_t bios_offset(uint32_t word) { return ConventionalMemory.ConventionalMemory[word]; }

void check_keyboard() {
  const int32_t count = Keyboard.KeyDownList.count.load();
  // Has to come before the loops below, which use count as the bound for indexing codes.
  Fuzz_Check(count >= 0 && count <= KEYBOARD_DOWN_CAPACITY, "key-down count out of range");
  // The version is odd while the list is being changed. No change can be under way between two
  // steps, so an odd value means that one was begun and not finished.
  Fuzz_Check((Keyboard.KeyDownList.version.load() & 1) == 0, "key-down list left mid-change");
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      Fuzz_Check(Keyboard.KeyDownList.codes[i].load() != Keyboard.KeyDownList.codes[j].load(),
                 "a code twice in the key-down list");
    }
  }
  const int32_t head = Keyboard.KeyHitHead.load();
  const int32_t tail = Keyboard.KeyHitTail.load();
  Fuzz_Check(head >= 0 && head < KEY_HIT_QUEUE_SIZE && tail >= 0 && tail < KEY_HIT_QUEUE_SIZE, "key-hit index");
  Fuzz_Check(Keyboard.ScanCodeQueue.count >= 0 && Keyboard.ScanCodeQueue.count <= SCAN_CODE_QUEUE_SIZE,
             "scan-code count");
  Fuzz_Check(Keyboard.SuppressedReleases.opened >= 0 && Keyboard.SuppressedReleases.opened <= SUPPRESSED_RELEASE_SLOTS,
             "suppressed-release slots");
  const uint32_t biosHead = bios_offset(BIOS_KEYBOARD_HEAD);
  const uint32_t biosTail = bios_offset(BIOS_KEYBOARD_TAIL);
  // Each entry takes two bytes, so an offset must lie an even distance from the start; the end
  // itself is already outside. The key count below relies on both offsets having passed.
  for (uint32_t at : {biosHead, biosTail}) {
    Fuzz_Check(at >= BIOS_KEYBOARD_FIRST && at < BIOS_KEYBOARD_END && (at - BIOS_KEYBOARD_FIRST) % 2 == 0,
               "BIOS buffer offset");
  }
  const uint32_t span = BIOS_KEYBOARD_END - BIOS_KEYBOARD_FIRST;
  // Adding span first keeps the unsigned difference from going below zero when the tail has
  // wrapped. With a span of 32, a head 28 bytes in and a tail 4 bytes in, (4 + 32 - 28) % 32 is 8,
  // which makes 4 keys. Equal offsets mean empty, so one slot must stay free: 16 slots hold 15
  // keys.
  const uint32_t keys = ((biosTail + span - biosHead) % span) / 2;
  Fuzz_Check(keys <= BIOS_BUFFER_KEYS, "BIOS buffer above 15 keys");
  Fuzz_Check(ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_HEAD + 1] == 0 &&
                 ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_TAIL + 1] == 0,
             "BIOS buffer word's high byte");
  Fuzz_Check(Input.AltCodeState >= ALT_CODE_IDLE && Input.AltCodeState <= ALT_CODE_TYPING, "Alt-code state");
  // The fuzzer stores only values within this range, so one outside it was set by the runtime.
  const int32_t composition = Input.CompositionState.load();
  Fuzz_Check(composition >= COMPOSITION_NONE && composition <= COMPOSITION_SWALLOW_RELEASE, "composition state");
}

void reset_keyboard() {
  TestRuntime_ResetKeyboard();
  DisplayState_Reset();
  SDL_Event stale;
  // An input may end with events still queued. Left there, they would act on the next input, and a
  // crash could not be repeated from its own bytes.
  while (SDL_PollEvent(&stale)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The lock keys follow the platform's state, which without a display is all off.
  unsetenv("DISPLAY");
  // Has to follow the removal of DISPLAY, so that nothing started from here on finds a display
  // through it.
  Fuzz_StartVideo();
  BringUp_Start(MODULES);
  MouseQueue_Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  reset_keyboard();
  const uint32_t mark = Strings.TempCount;
  for (int32_t step = 0; step < MAX_OPERATIONS && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int32_t>(0, 11)) {
      case 0:
      // Key events get two of the twelve choices and the input pass one, so several events often
      // wait together when a pass runs.
      case 1:
        queue_key_event(input);
        break;
      case 2:
        queue_mouse_event(input);
        break;
      case 3:
        MainLoop_InputPass();
        break;
      case 4: {
        // Drawn in a statement of its own because C++ does not fix the order in which arguments
        // are evaluated; the same bytes must give the same key and character with every compiler.
        const int32_t key = sdl_key(input);
        KeyEvents_KeyDown(key, character(input));
        break;
      }
      case 5:
        // The key need not be down, so releases without a press are covered too.
        KeyEvents_KeyUp(sdl_key(input));
        break;
      case 6: {
        // Braces evaluate their items from left to right, so these three draws have a fixed order,
        // unlike the arguments of a call.
        const KeyLockToggles toggles{input.ConsumeBool(), input.ConsumeBool(), input.ConsumeBool()};
        KeyEvents_FollowLocks(toggles);
        break;
      }
      case 7:
        Input.CompositionState.store(
            input.ConsumeIntegralInRange<int32_t>(COMPOSITION_NONE, COMPOSITION_SWALLOW_RELEASE));
        break;
      case 8:
        Keyboard_Inkey();
        break;
      case 9:
        Keyboard_ReadHit();
        break;
      case 10:
        Keyboard_TestDown(input.ConsumeIntegral<int32_t>());
        // The code asked for is arbitrary, so an error may be pending afterwards; both are cleared
        // to keep it from affecting later steps.
        Error.PendingError.store(0);
        Flags.EventPending.store(0);
        break;
      default:
        ProgramControl.ExitTrapEnabled = input.ConsumeBool() ? 1 : 0;
        // Called whether or not a pause is under way, so ending one that never began must do no
        // harm to the keyboard state.
        ProgramControl_EndPause();
        break;
    }
    // Checked after every step rather than at the end, so that a failure points to the operation
    // that caused it.
    check_keyboard();
    Str_FreeTemps(mark, 0);
  }
  return 0;
}
