// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/input_method.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "runtime/common/state.h"

// Keeps a first-in, first-out queue of input-method messages and drives an optional backend
// through its table of functions. Posting appends a copied message at the tail; the readers look
// at the head without removing it, and a separate call frees that head and moves on. Both
// initialisers save SDL's Unicode setting and switch it on, and a failed start or a quit puts it
// back. Everything works on the one global state without locking, so calls must not overlap across
// threads.
InputMethodState InputMethod;

namespace {

constexpr const char* TEXT_ALREADY_INITED = "Input method is already inited";
constexpr const char* TEXT_NO_MEMORY = "Allocate memory failed";
constexpr const char* TEXT_NULL_CHANGE = "post INPUT_METHOD_MESSAGE_CHANGE: Editing string is NULL";
constexpr const char* TEXT_NULL_RESULT = "post INPUT_METHOD_MESSAGE_RESULT: Editing string is NULL";
constexpr const char* TEXT_BAD_MESSAGE = "post message: unknown message";
constexpr const char* TEXT_NO_MESSAGE = "Message is not found";
constexpr const char* TEXT_NOT_INITED = "Input method is no init";
constexpr const char* TEXT_BAD_BOOTSTRAP = "Bootstrap is invalid";

void set_error(const char* text) { SDL_SetError("%s", text); }

void free_queue() {
  ImeMessage* message = InputMethod.queueHead;
  while (message != nullptr) {
    ImeMessage* next = message->next;
    std::free(message->editingString);
    std::free(message);
    message = next;
  }
  InputMethod.queueHead = nullptr;
  InputMethod.queueCount = 0;
}

void give_back_unicode() {
  SDL_EnableUNICODE(InputMethod.savedUnicode);
  // Going back to the query value makes a second call harmless: it passes -1, which changes
  // nothing in SDL.
  InputMethod.savedUnicode = INPUT_METHOD_UNICODE_QUERY;
}

// The queue starts empty with the new backend; messages posted before are freed, not lost.
void start(const InputMethodBackend* backend, int32_t owned) {
  free_queue();
  InputMethod.currentBackend = backend;
  InputMethod.backendOwned = owned;
  // A start counts as already validated, so InputMethod_Validate returns IME_STATUS_ALREADY_VALID
  // until an InputMethod_Invalidate has succeeded.
  InputMethod.active = 1;
  InputMethod.initialised = 1;
}

// Counts 16-bit units up to the zero, so a surrogate pair counts as two. The text must be non-null
// and terminated.
size_t text_units(const char16_t* text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

// Takes a pointer to the table member so that one check serves both callers. A missing backend and
// a backend lacking that operation give the same null and SDL error, even when InputMethod_Init
// has succeeded without a backend.
const InputMethodBackend* backend_with(ImeStatus (*InputMethodBackend::*operation)()) {
  const InputMethodBackend* backend = InputMethod.currentBackend;
  if (backend == nullptr || backend->*operation == nullptr) {
    set_error(TEXT_NOT_INITED);
    return nullptr;
  }
  return backend;
}

}  // namespace

void* Ime_Allocate(size_t bytes) {
  return InputMethod.allocateHook != nullptr ? InputMethod.allocateHook(bytes) : std::malloc(bytes);
}

void InputMethod_ResetState() {
  // Both frees come before the state reset, which drops the pointers to these blocks. The
  // backend's quit is not called and SDL's Unicode setting is not touched.
  free_queue();
  if (InputMethod.backendOwned != 0) std::free(const_cast<InputMethodBackend*>(InputMethod.currentBackend));
  State_Reset(InputMethod);
}

extern "C" {

ImeStatus InputMethod_Init() {
  if (InputMethod.initialised != 0) return IME_STATUS_ALREADY_INITED;
  const InputMethodBackend* backend = nullptr;
  // The first entry that reports itself usable wins: with answers 0, 1, 1 the second is taken and
  // the third is never asked. A null list ends the loop at once.
  for (const InputMethodBackend* const* entry = InputMethod.backendList; entry != nullptr && *entry != nullptr;
       ++entry) {
    if ((*entry)->available != nullptr && (*entry)->available() != 0) {
      backend = *entry;
      break;
    }
  }
  InputMethod.savedUnicode = SDL_EnableUNICODE(1);
  // Finding no backend is not an error: the module starts with a null one, and the message queue
  // works all the same.
  if (backend != nullptr && backend->init != nullptr) {
    const ImeStatus status = backend->init();
    if (status != IME_STATUS_OK) {
      if (backend->quit != nullptr) backend->quit();
      give_back_unicode();
      return status;
    }
  }
  start(backend, 0);
  return IME_STATUS_OK;
}

ImeStatus InputMethod_InitFromOther(InputMethodBackend backend) {
  if (InputMethod.initialised != 0) {
    set_error(TEXT_ALREADY_INITED);
    return IME_STATUS_ALREADY_INITED;
  }
  // A backend must have an availability function here; a null one is refused just like one that
  // answers 0.
  if (backend.available == nullptr || backend.available() == 0) {
    set_error(TEXT_BAD_BOOTSTRAP);
    return IME_STATUS_BAD_BOOTSTRAP;
  }
  InputMethod.savedUnicode = SDL_EnableUNICODE(1);
  if (backend.init != nullptr) {
    const ImeStatus status = backend.init();
    if (status != IME_STATUS_OK) {
      give_back_unicode();
      return status;
    }
  }
  // The copy is made only after init has succeeded, so running out of memory has to undo that init
  // through quit before the Unicode setting goes back.
  auto* copy = static_cast<InputMethodBackend*>(Ime_Allocate(sizeof(InputMethodBackend)));
  if (copy == nullptr) {
    if (backend.quit != nullptr) backend.quit();
    give_back_unicode();
    set_error(TEXT_NO_MEMORY);
    return IME_STATUS_NO_MEMORY;
  }
  std::memcpy(copy, &backend, sizeof(InputMethodBackend));
  start(copy, 1);
  return IME_STATUS_OK;
}

void InputMethod_Quit() {
  if (InputMethod.currentBackend != nullptr) {
    // Quit runs before the free because its pointer is read from the table being freed. The queue
    // is emptied afterwards, so messages posted during the backend's quit go too.
    if (InputMethod.currentBackend->quit != nullptr) InputMethod.currentBackend->quit();
    if (InputMethod.backendOwned != 0) std::free(const_cast<InputMethodBackend*>(InputMethod.currentBackend));
    InputMethod.currentBackend = nullptr;
  }
  free_queue();
  InputMethod.backendOwned = 0;
  InputMethod.initialised = 0;
  give_back_unicode();
}

ImeStatus InputMethod_Reset() {
  // The queue is emptied first, whether or not a backend can reset or its reset succeeds.
  free_queue();
  const InputMethodBackend* backend = InputMethod.currentBackend;
  if (backend == nullptr || backend->reset == nullptr) return IME_STATUS_OK;
  return backend->reset();
}

ImeStatus InputMethod_Validate() {
  const InputMethodBackend* backend = backend_with(&InputMethodBackend::validate);
  if (backend == nullptr) return IME_STATUS_NOT_INITED;
  if (InputMethod.active != 0) return IME_STATUS_ALREADY_VALID;
  const ImeStatus status = backend->validate();
  // The flag changes only on success, so a failed call can be tried again.
  if (status == IME_STATUS_OK) InputMethod.active = 1;
  return status;
}

ImeStatus InputMethod_Invalidate() {
  const InputMethodBackend* backend = backend_with(&InputMethodBackend::invalidate);
  if (backend == nullptr) return IME_STATUS_NOT_INITED;
  if (InputMethod.active == 0) return IME_STATUS_NOT_VALID;
  const ImeStatus status = backend->invalidate();
  if (status == IME_STATUS_OK) InputMethod.active = 0;
  return status;
}

ImeStatus InputMethod_PostEvent(int32_t type, const char16_t* text, int32_t cursor, int32_t clauseStart,
                                int32_t clauseLength) {
  auto* message = static_cast<ImeMessage*>(Ime_Allocate(sizeof(ImeMessage)));
  if (message == nullptr) {
    set_error(TEXT_NO_MEMORY);
    return IME_STATUS_NO_MEMORY;
  }
  *message = ImeMessage{type, nullptr, 0, nullptr, 0, 0, 0};
  if (type == INPUT_METHOD_MESSAGE_CHANGE || type == INPUT_METHOD_MESSAGE_RESULT) {
    if (text == nullptr) {
      // The message is not linked yet, so each failure frees it here and leaves the queue
      // untouched.
      std::free(message);
      set_error(type == INPUT_METHOD_MESSAGE_CHANGE ? TEXT_NULL_CHANGE : TEXT_NULL_RESULT);
      return IME_STATUS_NULL_STRING;
    }
    // Three units of text need (3 + 1) * 2 = 8 bytes, the terminator being copied along.
    const size_t bytes = (text_units(text) + 1) * sizeof(char16_t);
    message->editingString = static_cast<char16_t*>(Ime_Allocate(bytes));
    if (message->editingString == nullptr) {
      std::free(message);
      set_error(TEXT_NO_MEMORY);
      return IME_STATUS_NO_MEMORY;
    }
    std::memcpy(message->editingString, text, bytes);
    if (type == INPUT_METHOD_MESSAGE_CHANGE) {
      message->cursor = cursor;
      message->clauseStart = clauseStart;
      message->clauseLength = clauseLength;
    }
  } else if (type != INPUT_METHOD_MESSAGE_OPENED && type != INPUT_METHOD_MESSAGE_CLOSED) {
    std::free(message);
    set_error(TEXT_BAD_MESSAGE);
    return IME_STATUS_BAD_MESSAGE;
  }
  // Walking the links rather than the messages lets an empty queue and a filled one share the same
  // append.
  ImeMessage** tail = &InputMethod.queueHead;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = message;
  ++InputMethod.queueCount;
  return IME_STATUS_OK;
}

int32_t InputMethod_GetEventNumber() { return InputMethod.queueCount; }

void InputMethod_MoveNextEvent() {
  if (InputMethod.queueCount < 1 || InputMethod.queueHead == nullptr) return;
  ImeMessage* head = InputMethod.queueHead;
  InputMethod.queueHead = head->next;
  --InputMethod.queueCount;
  std::free(head->editingString);
  std::free(head);
}

// The empty-queue status is 5, outside the message kinds 0 to 3, so the two cannot be confused.
int32_t InputMethod_GetCurrentMessage() {
  if (InputMethod.queueHead == nullptr) {
    set_error(TEXT_NO_MESSAGE);
    return IME_STATUS_NO_MESSAGE;
  }
  return InputMethod.queueHead->type;
}

const char16_t* InputMethod_GetCurrentEditingString() {
  return InputMethod.queueHead != nullptr ? InputMethod.queueHead->editingString : nullptr;
}

uint16_t InputMethod_GetCurrentChar() {
  return InputMethod.queueHead != nullptr ? InputMethod.queueHead->character : 0;
}

// Zero also means an empty queue or a message that is not a CHANGE, so callers check the type
// first.
int32_t InputMethod_GetCurrentCursorPosition() {
  return InputMethod.queueHead != nullptr ? InputMethod.queueHead->cursor : 0;
}

int32_t InputMethod_GetCurrentCompositionPosition() {
  return InputMethod.queueHead != nullptr ? InputMethod.queueHead->clauseStart : 0;
}

int32_t InputMethod_GetCurrentCompositionLength() {
  return InputMethod.queueHead != nullptr ? InputMethod.queueHead->clauseLength : 0;
}

const char16_t* InputMethod_GetInputMethodName() {
  const InputMethodBackend* backend = InputMethod.currentBackend;
  return backend != nullptr && backend->name != nullptr ? backend->name() : nullptr;
}

}  // extern "C"
