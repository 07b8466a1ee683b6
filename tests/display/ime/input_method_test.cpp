// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/input_method.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ime_fixture.h"

namespace {

// Checks the input method module through its calls: the message queue, start and quit, and the
// rules for a supplied backend. That backend is a table of functions that log their calls in a
// static record and answer with the statuses set there. A test picks an answer, calls the module,
// then compares status, SDL error text, module state or call log. All of these outlive a single
// test, so set-up clears them. Posting works before a start, but a first start, a reset or a quit
// empties the queue.
class InputMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputMethod_ResetState();
    SDL_ClearError();
    Backend = BackendRecord{};
  }
  void TearDown() override { InputMethod_ResetState(); }

  // What the stand-in backend was asked and what it answers.
  struct BackendRecord {
    int32_t available = 1;
    ImeStatus init = IME_STATUS_OK;
    ImeStatus reset = IME_STATUS_OK;
    ImeStatus validate = IME_STATUS_OK;
    ImeStatus invalidate = IME_STATUS_OK;
    // Holds init, quit, reset, validate and invalidate in the order they ran; asking for
    // availability or the name leaves no entry.
    std::vector<std::string> calls;
  };
  // Static because the table's entries are lambdas without captures and take no context argument
  // through which an instance could be reached.
  static BackendRecord Backend;

  static InputMethodBackend backend() {
    InputMethodBackend table{};
    table.available = [] { return Backend.available; };
    table.init = [] {
      Backend.calls.push_back("init");
      return Backend.init;
    };
    table.quit = [] { Backend.calls.push_back("quit"); };
    table.reset = [] {
      Backend.calls.push_back("reset");
      return Backend.reset;
    };
    table.validate = [] {
      Backend.calls.push_back("validate");
      return Backend.validate;
    };
    table.invalidate = [] {
      Backend.calls.push_back("invalidate");
      return Backend.invalidate;
    };
    table.name = [] { return u"stand-in"; };
    // Each byte holds its own index, wrapped at 256, so a copy that stops short or shifts shows
    // up: byte 7 must read 7 and the last one 0xFF.
    for (size_t i = 0; i < INPUT_METHOD_BACKEND_RESERVED; ++i) table.reserved[i] = static_cast<uint8_t>(i);
    return table;
  }
  static std::string error() { return SDL_GetError(); }
};
InputMethodTest::BackendRecord InputMethodTest::Backend;

TEST_F(InputMethodTest, InitTwiceReturnsOneTheSecondTimeAndChangesNothing) {
  ASSERT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0), IME_STATUS_OK);
  EXPECT_EQ(InputMethod_Init(), IME_STATUS_OK);
  // A queue from before the module started is dropped (and freed) by the start.
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  EXPECT_EQ(InputMethod.initialised, 1);
  EXPECT_EQ(InputMethod.active, 1);
  EXPECT_EQ(InputMethod.currentBackend, nullptr);
  ASSERT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, u"ka", 2, 0, 2), IME_STATUS_OK);
  // In SDL 1.2 an argument of -1 reads the setting without changing it, so the calls with -1 in
  // these tests are queries.
  const int32_t unicodeBefore = SDL_EnableUNICODE(-1);

  EXPECT_EQ(InputMethod_Init(), IME_STATUS_ALREADY_INITED);
  EXPECT_EQ(error(), "");  // silently
  // The second start must leave the queue alone, unlike the first, which emptied it.
  EXPECT_EQ(InputMethod_GetEventNumber(), 1);
  EXPECT_EQ(ImeTest_Text(InputMethod_GetCurrentEditingString()), "ka");
  EXPECT_EQ(SDL_EnableUNICODE(-1), unicodeBefore);
}

TEST_F(InputMethodTest, InitTurnsUnicodeOnAndQuitGivesItBack) {
  // Begins with translation off, so the quit below has to restore the earlier value and can't pass
  // by leaving it on.
  SDL_EnableUNICODE(0);
  ASSERT_EQ(InputMethod_Init(), IME_STATUS_OK);
  EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
  InputMethod_Quit();
  EXPECT_EQ(SDL_EnableUNICODE(-1), 0);
  EXPECT_EQ(InputMethod.initialised, 0);
  EXPECT_EQ(InputMethod.active, 1);  // only a backend's invalidation clears it

  // A quit without an initialisation leaves the translation as it is.
  SDL_EnableUNICODE(1);
  InputMethod_Quit();
  EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
}

TEST_F(InputMethodTest, EmptyQueueGettersGiveZeroOrNullAndTheCurrentMessageIsNotFound) {
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  // An empty queue answers with a status in place of a message type, so a caller must test for it
  // before using the value as a type.
  EXPECT_EQ(InputMethod_GetCurrentMessage(), IME_STATUS_NO_MESSAGE);
  EXPECT_EQ(error(), "Message is not found");
  EXPECT_EQ(InputMethod_GetCurrentEditingString(), nullptr);
  EXPECT_EQ(InputMethod_GetCurrentChar(), 0);
  EXPECT_EQ(InputMethod_GetCurrentCursorPosition(), 0);
  EXPECT_EQ(InputMethod_GetCurrentCompositionPosition(), 0);
  EXPECT_EQ(InputMethod_GetCurrentCompositionLength(), 0);
  EXPECT_EQ(InputMethod_GetInputMethodName(), nullptr);
  // Moving past nothing must leave the head null and the count at 0.
  InputMethod_MoveNextEvent();
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  EXPECT_EQ(InputMethod.queueHead, nullptr);
}

struct PostCase {
  const char* name;
  int32_t type;
  const char16_t* text;
  ImeStatus status;
  const char* error;      // "" when none is set
  ImeTestMessage queued;  // what the queue holds when the status is OK
};

// Each case posts cursor 3, position 1 and length 2, and a change alone keeps them, even with an
// empty string. Opened and closed queue a null string whatever text they are given. An empty
// string is accepted where a null one is refused, and an unknown type is reported as such even
// when the string is null as well.
TEST_F(InputMethodTest, PostedMessagesKeepWhatTheirTypeSays) {
  const PostCase cases[] = {
      {"change", INPUT_METHOD_MESSAGE_CHANGE, u"abc", IME_STATUS_OK, "", {1, "abc", 3, 1, 2}},
      {"change with an empty string", INPUT_METHOD_MESSAGE_CHANGE, u"", IME_STATUS_OK, "", {1, "", 3, 1, 2}},
      {"result drops the positions", INPUT_METHOD_MESSAGE_RESULT, u"xy", IME_STATUS_OK, "", {2, "xy", 0, 0, 0}},
      {"result with an empty string", INPUT_METHOD_MESSAGE_RESULT, u"", IME_STATUS_OK, "", {2, "", 0, 0, 0}},
      {"opened has no string", INPUT_METHOD_MESSAGE_OPENED, u"abc", IME_STATUS_OK, "", {0, ImeTest_NULL, 0, 0, 0}},
      {"closed has no string", INPUT_METHOD_MESSAGE_CLOSED, nullptr, IME_STATUS_OK, "", {3, ImeTest_NULL, 0, 0, 0}},
      {"change with a null string", INPUT_METHOD_MESSAGE_CHANGE, nullptr, IME_STATUS_NULL_STRING,
       "post INPUT_METHOD_MESSAGE_CHANGE: Editing string is NULL"},
      {"result with a null string", INPUT_METHOD_MESSAGE_RESULT, nullptr, IME_STATUS_NULL_STRING,
       "post INPUT_METHOD_MESSAGE_RESULT: Editing string is NULL"},
      {"type 5", 5, u"abc", IME_STATUS_BAD_MESSAGE, "post message: unknown message"},
      {"type -1", -1, nullptr, IME_STATUS_BAD_MESSAGE, "post message: unknown message"},
  };
  for (const PostCase& c : cases) {
    InputMethod_ResetState();
    SDL_ClearError();
    EXPECT_EQ(InputMethod_PostEvent(c.type, c.text, 3, 1, 2), c.status) << c.name;
    EXPECT_EQ(error(), c.error) << c.name;
    if (c.status == IME_STATUS_OK) {
      EXPECT_EQ(ImeTest_Queue(), std::vector<ImeTestMessage>{c.queued}) << c.name;
      EXPECT_EQ(InputMethod_GetCurrentChar(), 0) << c.name;
    } else {
      EXPECT_TRUE(ImeTest_Queue().empty()) << c.name;
    }
  }
}

TEST_F(InputMethodTest, QueueIsFirstInFirstOutWithOwnedCopies) {
  char16_t text[] = u"one";
  ASSERT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, text, 1, 0, 3), IME_STATUS_OK);
  text[0] = u'X';  // the queue holds its own copy
  ASSERT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"two", 0, 0, 0), IME_STATUS_OK);
  ASSERT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CLOSED, nullptr, 0, 0, 0), IME_STATUS_OK);
  EXPECT_EQ(InputMethod_GetEventNumber(), 3);
  // The getters read the head without removing it; the queue advances here through
  // InputMethod_MoveNextEvent.
  EXPECT_EQ(InputMethod_GetCurrentMessage(), INPUT_METHOD_MESSAGE_CHANGE);
  EXPECT_EQ(ImeTest_Text(InputMethod_GetCurrentEditingString()), "one");
  EXPECT_EQ(InputMethod_GetCurrentCursorPosition(), 1);
  EXPECT_EQ(InputMethod_GetCurrentCompositionLength(), 3);
  InputMethod_MoveNextEvent();
  EXPECT_EQ(InputMethod_GetCurrentMessage(), INPUT_METHOD_MESSAGE_RESULT);
  EXPECT_EQ(ImeTest_Text(InputMethod_GetCurrentEditingString()), "two");
  InputMethod_MoveNextEvent();
  EXPECT_EQ(InputMethod_GetCurrentMessage(), INPUT_METHOD_MESSAGE_CLOSED);
  InputMethod_MoveNextEvent();
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  EXPECT_EQ(InputMethod_GetCurrentMessage(), IME_STATUS_NO_MESSAGE);
}

// Every way a message or its string is given back: moving past it, a reset, a quit, a new
// start, and each refused post. The sanitizer's leak check, run here, finds any that is lost.
TEST_F(InputMethodTest, QueueStringsAreFreedOnEveryPath) {
  for (int32_t i = 0; i < 3; ++i) InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, u"moved past", 0, 0, 0);
  while (InputMethod_GetEventNumber() > 0) InputMethod_MoveNextEvent();
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"reset", 0, 0, 0);
  EXPECT_EQ(InputMethod_Reset(), IME_STATUS_OK);
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"before the start", 0, 0, 0);
  ASSERT_EQ(InputMethod_Init(), IME_STATUS_OK);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, u"quit", 0, 0, 0);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0);
  InputMethod_Quit();
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  InputMethod_PostEvent(9, u"refused", 0, 0, 0);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, nullptr, 0, 0, 0);
  // Lets allocation 0, the message, succeed and fails allocation 1, its string, so the message
  // already made has to be given back too.
  ImeTest_FailAllocation(1);
  EXPECT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, u"no room for the string", 0, 0, 0),
            IME_STATUS_NO_MEMORY);
  ImeTest_FailAllocation(-1);
  // The module's copy of the table is memory of its own as well, which the quit must free.
  ASSERT_EQ(InputMethod_InitFromOther(backend()), IME_STATUS_OK);
  InputMethod_Quit();
  EXPECT_FALSE(ImeTest_LeaksFound());
}

TEST_F(InputMethodTest, FailedAllocationsReturnTwoAndLeaveTheQueueAlone) {
  ImeTest_FailAllocation(0);
  SDL_ClearError();
  // An opened message has no string, so the allocation that fails here is the message itself,
  // number 0.
  EXPECT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0), IME_STATUS_NO_MEMORY);
  EXPECT_EQ(error(), "Allocate memory failed");
  ImeTest_FailAllocation(1);
  SDL_ClearError();
  // The string fails after the message was made; the null head below shows that no half-built
  // message was linked in.
  EXPECT_EQ(InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, u"abc", 0, 0, 0), IME_STATUS_NO_MEMORY);
  EXPECT_EQ(error(), "Allocate memory failed");
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);
  EXPECT_EQ(InputMethod.queueHead, nullptr);
}

TEST_F(InputMethodTest, BackendFromOutsideIsCopiedAndRunsTheModule) {
  InputMethodBackend table = backend();
  ASSERT_EQ(InputMethod_InitFromOther(table), IME_STATUS_OK);
  // Marks the table as the module's own copy; the quit clears this flag along with the pointer.
  EXPECT_EQ(InputMethod.backendOwned, 1);
  EXPECT_EQ(InputMethod.initialised, 1);
  EXPECT_EQ(InputMethod.active, 1);
  ASSERT_NE(InputMethod.currentBackend, nullptr);
  EXPECT_NE(InputMethod.currentBackend, &table);
  table.reserved[7] = 0xEE;  // the module's copy is its own
  EXPECT_EQ(InputMethod.currentBackend->reserved[7], 7);
  EXPECT_EQ(InputMethod.currentBackend->reserved[INPUT_METHOD_BACKEND_RESERVED - 1], 0xFF);
  EXPECT_EQ(ImeTest_Text(InputMethod_GetInputMethodName()), "stand-in");

  SDL_ClearError();
  // Unlike InputMethod_Init, which refuses a second start silently, this one sets an error.
  EXPECT_EQ(InputMethod_InitFromOther(table), IME_STATUS_ALREADY_INITED);
  EXPECT_EQ(error(), "Input method is already inited");

  Backend.reset = 7;
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_OPENED, nullptr, 0, 0, 0);
  // The backend's answer is returned as it is, and the queue is emptied even though that answer
  // isn't OK.
  EXPECT_EQ(InputMethod_Reset(), 7);
  EXPECT_EQ(InputMethod_GetEventNumber(), 0);

  InputMethod_Quit();
  EXPECT_EQ(InputMethod.currentBackend, nullptr);
  EXPECT_EQ(InputMethod.backendOwned, 0);
  // One init for two attempts to start: the second was refused before it reached the backend's
  // init.
  EXPECT_EQ(Backend.calls, (std::vector<std::string>{"init", "reset", "quit"}));
}

TEST_F(InputMethodTest, BackendThatIsNotUsableOrFailsLeavesTheModuleDown) {
  SDL_EnableUNICODE(0);
  Backend.available = 0;
  EXPECT_EQ(InputMethod_InitFromOther(backend()), IME_STATUS_BAD_BOOTSTRAP);
  EXPECT_EQ(error(), "Bootstrap is invalid");
  // Availability is checked before init, so a backend that says no is not started and needs no
  // quit.
  EXPECT_TRUE(Backend.calls.empty());

  Backend = BackendRecord{};
  Backend.init = 6;
  EXPECT_EQ(InputMethod_InitFromOther(backend()), 6);
  EXPECT_EQ(SDL_EnableUNICODE(-1), 0);  // given back

  Backend = BackendRecord{};
  ImeTest_FailAllocation(0);
  EXPECT_EQ(InputMethod_InitFromOther(backend()), IME_STATUS_NO_MEMORY);
  EXPECT_EQ(error(), "Allocate memory failed");
  // The backend had already started when the copy could not be allocated, so it must be stopped
  // again.
  EXPECT_EQ(Backend.calls, (std::vector<std::string>{"init", "quit"}));
  EXPECT_EQ(SDL_EnableUNICODE(-1), 0);
  EXPECT_EQ(InputMethod.initialised, 0);
  EXPECT_EQ(InputMethod.currentBackend, nullptr);
}

struct ValidityCase {
  const char* name;
  bool withBackend;
  int32_t activeBefore;
  ImeStatus (*call)();
  ImeStatus backendAnswer;
  ImeStatus status;
  int32_t activeAfter;
  const char* error;
};

// Without a backend the call fails with an error text and active stays as it was. With one, a call
// that would change nothing returns its own status and sets no error. Otherwise the backend
// decides: OK flips active, while 6 is handed back and active keeps its value.
TEST_F(InputMethodTest, ValidateAndInvalidateFollowTheBackend) {
  const ValidityCase cases[] = {
      {"validate without a backend", false, 0, InputMethod_Validate, 0, IME_STATUS_NOT_INITED, 0,
       "Input method is no init"},
      {"invalidate without a backend", false, 1, InputMethod_Invalidate, 0, IME_STATUS_NOT_INITED, 1,
       "Input method is no init"},
      {"validate while active", true, 1, InputMethod_Validate, 0, IME_STATUS_ALREADY_VALID, 1, ""},
      {"validate", true, 0, InputMethod_Validate, 0, IME_STATUS_OK, 1, ""},
      {"validate refused", true, 0, InputMethod_Validate, 6, 6, 0, ""},
      {"invalidate while not active", true, 0, InputMethod_Invalidate, 0, IME_STATUS_NOT_VALID, 0, ""},
      {"invalidate", true, 1, InputMethod_Invalidate, 0, IME_STATUS_OK, 0, ""},
      {"invalidate refused", true, 1, InputMethod_Invalidate, 6, 6, 1, ""},
  };
  for (const ValidityCase& c : cases) {
    InputMethod_ResetState();
    Backend = BackendRecord{};
    Backend.validate = Backend.invalidate = c.backendAnswer;
    if (c.withBackend) {
      ASSERT_EQ(InputMethod_InitFromOther(backend()), IME_STATUS_OK);
    }
    // Forced after the start, which sets active to 1; otherwise the cases with a backend could not
    // begin inactive.
    InputMethod.active = c.activeBefore;
    SDL_ClearError();
    EXPECT_EQ(c.call(), c.status) << c.name;
    EXPECT_EQ(InputMethod.active, c.activeAfter) << c.name;
    EXPECT_EQ(error(), c.error) << c.name;
  }
}

TEST_F(InputMethodTest, BackendLackingAnOperationCountsAsNone) {
  InputMethodBackend table = backend();
  table.validate = nullptr;
  table.reset = nullptr;
  table.name = nullptr;
  ASSERT_EQ(InputMethod_InitFromOther(table), IME_STATUS_OK);
  // The start set active to 1, yet the answer is IME_STATUS_NOT_INITED and not
  // IME_STATUS_ALREADY_VALID: the missing operation is noticed before the active flag counts.
  EXPECT_EQ(InputMethod_Validate(), IME_STATUS_NOT_INITED);
  // A missing reset is no failure, unlike a missing validate: the result is the same as with no
  // backend at all.
  EXPECT_EQ(InputMethod_Reset(), IME_STATUS_OK);
  EXPECT_EQ(InputMethod_GetInputMethodName(), nullptr);
}

}  // namespace
