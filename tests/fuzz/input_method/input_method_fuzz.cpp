// SPDX-License-Identifier: GPL-2.0-or-later
// InputMethod_PostEvent with messages chosen by the input (any type, text, positions, failing
// allocations), the getters and InputMethod_MoveNextEvent, initialisation and reset, against a
// plain queue model; the main loop's composition step takes messages too and draws them.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"
#include "tests/support/ime_fixture.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Runs a random sequence of operations on the input-method queue and repeats the effect of each on
// Model, a deque that holds what the queue should contain. post predicts the status of a call as
// well as its effect, and check_head compares the message count and the head message after each
// step. Queue and model are global, so reset_all has to empty both before an input starts, and
// each operation that takes or drops messages must do the same to Model.
constexpr uint32_t MODULES = BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS;
constexpr int32_t MAX_OPERATIONS = 100;
// A TrueType font from the system's fonts-dejavu-core package.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An absent text stands for a getter that returns nullptr, which differs from a present but empty
// string. The three positions stay 0 unless the message is a CHANGE.
struct ModelMessage {
  int32_t type;
  std::optional<std::u16string> text;
  int32_t cursor;
  int32_t clauseStart;
  int32_t clauseLength;
};
std::deque<ModelMessage> Model;

// Gives up to 40 units, fewer when the input runs dry. A zero unit may land in the middle, and a
// reader of c_str() then sees only what comes before it.
std::u16string units(FuzzedDataProvider& input) {
  const auto count = input.ConsumeIntegralInRange<size_t>(0, 40);
  std::u16string text;
  for (size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
    // Mostly characters, some surrogate halves and an early end now and then.
    const auto pick = input.ConsumeIntegralInRange<int32_t>(0, 15);
    text += pick == 0 ? char16_t{0} : static_cast<char16_t>(input.ConsumeIntegralInRange<uint16_t>(1, 0xFFFF));
  }
  return text;
}

// Half the draws lie just around the longest text of 40 units, from a little below zero to a
// little past the end; the others may be any 32-bit value.
int32_t position(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-3, 45) : input.ConsumeIntegral<int32_t>();
}

void post(FuzzedDataProvider& input) {
  const int32_t type =
      input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-1, 4) : input.ConsumeIntegral<int32_t>();
  const bool null = input.ConsumeIntegralInRange<int32_t>(0, 7) == 0;
  const std::u16string text = units(input);
  const int32_t cursor = position(input);
  const int32_t clauseStart = position(input);
  const int32_t clauseLength = position(input);
  const int32_t failAt =
      input.ConsumeIntegralInRange<int32_t>(0, 7) == 0 ? input.ConsumeIntegralInRange<int32_t>(0, 1) : -1;
  // Armed only now, with the text already built, and disarmed straight after the call, so that the
  // failure can hit nothing but PostEvent. Here -1 means that no allocation fails.
  ImeTest_FailAllocation(failAt);
  const ImeStatus status =
      InputMethod_PostEvent(type, null ? nullptr : text.c_str(), cursor, clauseStart, clauseLength);
  ImeTest_FailAllocation(-1);
  const bool withText = type == INPUT_METHOD_MESSAGE_CHANGE || type == INPUT_METHOD_MESSAGE_RESULT;
  const bool known = withText || type == INPUT_METHOD_MESSAGE_OPENED || type == INPUT_METHOD_MESSAGE_CLOSED;
  ImeStatus expected = IME_STATUS_OK;
  // The order of these tests is the order expected of PostEvent. The first allocation comes before
  // any look at the arguments, so failAt 0 gives NO_MEMORY even for an unknown type. A second one
  // is made only to copy a string: with failAt 1, a CHANGE with text gives NO_MEMORY, one with a
  // null string gives NULL_STRING, and an OPENED still succeeds.
  if (failAt == 0 || (failAt == 1 && withText && !null)) {
    expected = IME_STATUS_NO_MEMORY;
  } else if (withText && null) {
    expected = IME_STATUS_NULL_STRING;
  } else if (!known) {
    expected = IME_STATUS_BAD_MESSAGE;
  }
  Fuzz_Check(status == expected, "PostEvent's status");
  // A refused message must leave the queue as it was, so the model gains nothing and the next
  // check_head would notice a stray entry.
  if (status != IME_STATUS_OK) return;
  ModelMessage message{type, std::nullopt, 0, 0, 0};
  // Going through c_str() cuts the copy at the first zero unit, just as PostEvent sees it: units
  // 'a', 0, 'b' are expected back as "a".
  if (withText) message.text = std::u16string(text.c_str());
  // A RESULT posted with cursor 7 must read back 0, since only a CHANGE keeps its positions.
  if (type == INPUT_METHOD_MESSAGE_CHANGE) {
    message.cursor = cursor;
    message.clauseStart = clauseStart;
    message.clauseLength = clauseLength;
  }
  Model.push_back(message);
}

// Only the head can be read through the getters; messages further back are compared once those
// before them have been taken.
void check_head() {
  Fuzz_Check(InputMethod_GetEventNumber() == static_cast<int32_t>(Model.size()), "message count");
  if (Model.empty()) {
    Fuzz_Check(InputMethod_GetCurrentMessage() == IME_STATUS_NO_MESSAGE, "a message in an empty queue");
    Fuzz_Check(InputMethod_GetCurrentEditingString() == nullptr, "a string in an empty queue");
    Fuzz_Check(InputMethod_GetCurrentCursorPosition() == 0 && InputMethod_GetCurrentCompositionPosition() == 0 &&
                   InputMethod_GetCurrentCompositionLength() == 0 && InputMethod_GetCurrentChar() == 0,
               "positions in an empty queue");
    return;
  }
  const ModelMessage& head = Model.front();
  Fuzz_Check(InputMethod_GetCurrentMessage() == head.type, "head message's type");
  const char16_t* text = InputMethod_GetCurrentEditingString();
  Fuzz_Check((text == nullptr) == !head.text.has_value(), "head message's string present");
  if (text != nullptr) Fuzz_Check(std::u16string(text) == *head.text, "head message's string");
  Fuzz_Check(InputMethod_GetCurrentCursorPosition() == head.cursor, "head message's cursor");
  Fuzz_Check(InputMethod_GetCurrentCompositionPosition() == head.clauseStart, "head message's clause start");
  Fuzz_Check(InputMethod_GetCurrentCompositionLength() == head.clauseLength, "head message's clause length");
  Fuzz_Check(InputMethod_GetCurrentChar() == 0, "head message's character");
}

void reset_all() {
  TestRuntime_ResetKeyboard();
  InputMethod_ResetState();
  Composition_Reset();
  Fuzz_Check(Composition_Start(nullptr), "no composition surface");
  Composition.CompositionFontNames[0] = DEJAVU;
  Model.clear();
  // The composition step queues an expose event each time.
  SDL_Event queued;
  // Events left over from one input would otherwise pile up in SDL's bounded queue over a long
  // run.
  while (SDL_PollEvent(&queued)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartVideo();
  if (TTF_WasInit() == 0 && TTF_Init() != 0) Fuzz_Fail(TTF_GetError());
  BringUp_Start(MODULES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  reset_all();
  const uint32_t mark = Strings.TempCount;
  // Once its bytes are used up the provider returns the lowest value of a range, so without the
  // second condition the remaining steps would all be posts.
  for (int32_t step = 0; step < MAX_OPERATIONS && input.remaining_bytes() > 0; ++step) {
    switch (input.ConsumeIntegralInRange<int32_t>(0, 9)) {
      // Three of the ten choices post and two take one message, so the queue tends to grow until a
      // reset, an Init or a Quit empties it.
      case 0:
      case 1:
      case 2:
        post(input);
        break;
      case 3:
        InputMethod_MoveNextEvent();
        // Moving on in an empty queue is allowed and must leave it empty.
        if (!Model.empty()) Model.pop_front();
        break;
      case 4:
        // The main loop's step: the head message drawn or typed, then taken.
        Input.CompositionState.store(
            input.ConsumeIntegralInRange<int32_t>(COMPOSITION_NONE, COMPOSITION_SWALLOW_RELEASE));
        Composition_InputPass();
        // One message is expected to go in each pass, whatever composition state was stored before
        // it.
        if (!Model.empty()) Model.pop_front();
        Fuzz_Check(Composition.CompositionWidth >= 0 && Composition.CompositionWidth <= COMPOSITION_SURFACE_WIDTH,
                   "picture width");
        break;
      case 5:
        // This may follow a Quit, and is expected to succeed then too.
        Fuzz_Check(InputMethod_Reset() == IME_STATUS_OK, "Reset without a backend");
        Model.clear();
        break;
      case 6: {
        // Read before the call, because Init itself changes the flag. Posting works without
        // initialisation, so after Quit and one post the count is 1; the Init that follows must
        // bring it to 0, while a second Init must leave the queue alone.
        const bool was = InputMethod.initialised != 0;
        const ImeStatus status = InputMethod_Init();
        Fuzz_Check(status == (was ? IME_STATUS_ALREADY_INITED : IME_STATUS_OK), "Init's status");
        if (!was) Model.clear();
        break;
      }
      case 7:
        InputMethod_Quit();
        Model.clear();
        break;
      default:
        break;
    }
    check_head();
    Str_FreeTemps(mark, 0);
  }
  return 0;
}
