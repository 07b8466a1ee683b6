// SPDX-License-Identifier: GPL-2.0-or-later
// The input-method module: a queue of input-method messages (the text being composed changed,
// a composed text was committed, the input method was switched on or off) that the window
// procedure fills and the main loop drains, and an optional backend supplied from outside.
// The sixteen InputMethod_ functions are exported from the program with C linkage.
#pragma once

#include <cstddef>
#include <cstdint>

// Message kinds (ImeMessage::type).
constexpr int32_t INPUT_METHOD_MESSAGE_OPENED = 0;
constexpr int32_t INPUT_METHOD_MESSAGE_CHANGE = 1;  // composition string, cursor and target clause
constexpr int32_t INPUT_METHOD_MESSAGE_RESULT = 2;  // committed text
constexpr int32_t INPUT_METHOD_MESSAGE_CLOSED = 3;

// Statuses the exports return (ImeStatus).
using ImeStatus = int32_t;
constexpr ImeStatus IME_STATUS_OK = 0;
constexpr ImeStatus IME_STATUS_ALREADY_INITED = 1;
constexpr ImeStatus IME_STATUS_NO_MEMORY = 2;
constexpr ImeStatus IME_STATUS_NULL_STRING = 3;
constexpr ImeStatus IME_STATUS_BAD_MESSAGE = 4;
constexpr ImeStatus IME_STATUS_NO_MESSAGE = 5;
constexpr ImeStatus IME_STATUS_NOT_INITED = 6;
constexpr ImeStatus IME_STATUS_ALREADY_VALID = 8;
constexpr ImeStatus IME_STATUS_NOT_VALID = 9;
constexpr ImeStatus IME_STATUS_BAD_BOOTSTRAP = 11;

// One queued message. Positions count 16-bit characters of the editing string; the clause is
// the part the input method is converting (the target clause).
struct ImeMessage {
  int32_t type;
  char16_t* editingString;  // owned by the message, zero-terminated; null for OPENED and CLOSED
  int32_t cursor;
  ImeMessage* next;
  int32_t clauseStart;
  int32_t clauseLength;
  uint16_t character;  // always 0 for the messages posted here
};

// A backend: seven operations, then bytes the module copies and never reads.
// NOTE: on the 32-bit target the table is 540 bytes; with 64-bit pointers it is 568, the same
// seven operations followed by the same 512 bytes.
constexpr size_t INPUT_METHOD_BACKEND_RESERVED = 512;
struct InputMethodBackend {
  int32_t (*available)();  // non-zero when usable
  ImeStatus (*init)();     // 0 on success
  void (*quit)();
  ImeStatus (*reset)();
  ImeStatus (*validate)();
  ImeStatus (*invalidate)();
  const char16_t* (*name)();
  uint8_t reserved[INPUT_METHOD_BACKEND_RESERVED];
};
static_assert(sizeof(InputMethodBackend) == 7 * sizeof(void*) + INPUT_METHOD_BACKEND_RESERVED);

// Where the module and the window procedure take memory from (tests make it fail); null is
// the system allocator. Blocks are given back with std::free.
using ImeAllocator = void* (*)(size_t bytes);

// What SDL_EnableUNICODE takes as a query rather than a setting.
constexpr int32_t INPUT_METHOD_UNICODE_QUERY = -1;

// The module's process-wide state, every member at its start value.
// NOTE: savedUnicode starts at -1, which SDL_EnableUNICODE takes as a query, so that a quit
// without an initialisation leaves SDL's translation as it is.
struct InputMethodState {
  const InputMethodBackend* const* backendList = nullptr;  // null-terminated; none are built in
  const InputMethodBackend* currentBackend = nullptr;
  ImeMessage* queueHead = nullptr;
  int32_t queueCount = 0;
  int32_t backendOwned = 0;  // currentBackend is a copy made by InputMethod_InitFromOther
  int32_t initialised = 0;
  int32_t active = 0;  // the window procedure handles input-method messages
  int32_t savedUnicode = INPUT_METHOD_UNICODE_QUERY;
  int32_t deadKeyPending = 0;
  char16_t pendingDeadKey = 0;
  int32_t swallowKeyDown = 0;
  ImeAllocator allocateHook = nullptr;  // the allocator above
};
extern InputMethodState InputMethod;

void* Ime_Allocate(size_t bytes);

// Frees the queue and an owned backend copy and puts the whole state, the allocator included,
// back to its start (tests). NOTE: not InputMethod_Reset, which is the exported operation that
// empties the queue and resets the backend.
void InputMethod_ResetState();

extern "C" {
ImeStatus InputMethod_Init();
ImeStatus InputMethod_InitFromOther(InputMethodBackend backend);
void InputMethod_Quit();
ImeStatus InputMethod_Reset();
ImeStatus InputMethod_Validate();
ImeStatus InputMethod_Invalidate();
// Copies the text (types 1 and 2); the positions are kept for type 1 only.
ImeStatus InputMethod_PostEvent(int32_t type, const char16_t* text, int32_t cursor, int32_t clauseStart,
                                int32_t clauseLength);
int32_t InputMethod_GetEventNumber();
void InputMethod_MoveNextEvent();
// The head message's type, or IME_STATUS_NO_MESSAGE when the queue is empty.
int32_t InputMethod_GetCurrentMessage();
// The head message's string, valid until InputMethod_MoveNextEvent; null when none.
const char16_t* InputMethod_GetCurrentEditingString();
uint16_t InputMethod_GetCurrentChar();
int32_t InputMethod_GetCurrentCursorPosition();
int32_t InputMethod_GetCurrentCompositionPosition();
int32_t InputMethod_GetCurrentCompositionLength();
const char16_t* InputMethod_GetInputMethodName();
}
