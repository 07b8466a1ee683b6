// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/ime_window_proc.h"

#include <cstdlib>
#include <cstring>

#include "runtime/display/ime/dead_key_table.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/keyboard.h"

namespace {

// Ime_WindowProc picks one of two paths by InputMethod.active. The active path reports some keys
// and composed accents to the keyboard, and answers composition messages by reading the manager's
// data and posting input-method events. The inactive path passes everything on and keeps the input
// method switched off. A dead key waits in InputMethod between messages: dead_char stores it, the
// next character or dead key uses it up, and key_down looks at it to decide whether a press is
// passed on.
constexpr char16_t SPACE = u' ';

struct VirtualKeyCode {
  uintptr_t virtualKey;
  int32_t code;
};

// Keys SDL never sees that the procedure reports as KeyCode values. The cancel key is how Windows
// names the Break key (Ctrl+Pause): the procedure names the keys only, and what Break and Pause
// do to the program the keyboard decides (Keyboard_ProgramKey).
constexpr VirtualKeyCode REPORTED_KEYS[] = {
    {IME_VK_CANCEL, KEYBOARD_BREAK},
    {IME_VK_PAUSE, KEYBOARD_PAUSE},
    {IME_VK_MEDIA_NEXT_TRACK, IME_CODE_MEDIA_NEXT_TRACK},
    {IME_VK_MEDIA_PREV_TRACK, IME_CODE_MEDIA_PREV_TRACK},
    {IME_VK_MEDIA_STOP, IME_CODE_MEDIA_STOP},
    {IME_VK_MEDIA_PLAY_PAUSE, IME_CODE_MEDIA_PLAY_PAUSE},
};

// 0 means the key is not in the table, so an entry whose code is 0 would count as absent.
int32_t reported_code(uintptr_t virtualKey) {
  for (const VirtualKeyCode& key : REPORTED_KEYS) {
    if (key.virtualKey == virtualKey) return key.code;
  }
  return 0;
}

// The range test relies on the three volume keys being consecutive, 173 to 175; 176 is already a
// media key.
bool volume_key(uintptr_t virtualKey) { return virtualKey >= IME_VK_VOLUME_MUTE && virtualKey <= IME_VK_VOLUME_UP; }

// Press and release go out together, because the character stands for no single key whose later
// release could end it.
void report_character(char16_t character) {
  Keyboard_CharDown(character);
  Keyboard_CharUp(character);
}

intptr_t pass_on(const ImeManager& manager, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return manager.passOn(manager.context, message, wParam, lParam);
}

intptr_t key_down(const ImeManager& manager, uintptr_t wParam, intptr_t lParam) {
  // NOTE: the flag follows the pending dead key at every press, so that only the press that
  // completes an accent is kept from SDL (its character comes as the composed one).
  InputMethod.swallowKeyDown = InputMethod.deadKeyPending;
  const int32_t code = reported_code(wParam);
  if (code != 0) {
    Keyboard_KeyDown(code);
    return 0;
  }
  // Volume keys end here on press and release alike, neither reported nor passed on.
  if (volume_key(wParam)) return 0;
  // Translation comes before the swallow test: a press that is kept back must still produce the
  // character message that completes the accent.
  manager.translate(manager.context, IME_WM_KEYDOWN, wParam, lParam);
  if (InputMethod.swallowKeyDown != 0) return 0;
  return pass_on(manager, IME_WM_KEYDOWN, wParam, lParam);
}

intptr_t key_up(const ImeManager& manager, uintptr_t wParam, intptr_t lParam) {
  const int32_t code = reported_code(wParam);
  if (code != 0) {
    Keyboard_KeyUp(code);
    return 0;
  }
  if (volume_key(wParam)) return 0;
  return pass_on(manager, IME_WM_KEYUP, wParam, lParam);
}

void dead_char(char16_t deadKey) {
  // A second dead key does not replace the first. Both are reported as plain characters, in typing
  // order, and nothing stays pending.
  if (InputMethod.deadKeyPending != 0) {
    InputMethod.deadKeyPending = 0;
    report_character(InputMethod.pendingDeadKey);
    report_character(deadKey);
    return;
  }
  InputMethod.deadKeyPending = 1;
  InputMethod.pendingDeadKey = deadKey;
}

// Without a pending dead key the character is passed on. Otherwise it is consumed: a space gives
// the dead key alone, a pair that DeadKey_Compose knows gives one character, and any other pair
// gives both in typing order.
intptr_t character(const ImeManager& manager, uintptr_t wParam, intptr_t lParam) {
  if (InputMethod.deadKeyPending == 0) return pass_on(manager, IME_WM_CHAR, wParam, lParam);
  InputMethod.deadKeyPending = 0;
  const char16_t deadKey = InputMethod.pendingDeadKey;
  const auto base = static_cast<char16_t>(wParam);
  if (base == SPACE) {
    report_character(deadKey);
    return 0;
  }
  const char16_t composed = DeadKey_Compose(deadKey, base);
  if (composed != 0) {
    report_character(composed);
  } else {
    report_character(deadKey);
    report_character(base);
  }
  return 0;
}

intptr_t active_proc(const ImeManager& manager, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto parts = static_cast<uint32_t>(lParam);
  switch (message) {
    case IME_WM_KEYDOWN:
      return key_down(manager, wParam, lParam);
    case IME_WM_KEYUP:
      return key_up(manager, wParam, lParam);
    case IME_WM_DEADCHAR:
      dead_char(static_cast<char16_t>(wParam));
      return 0;
    case IME_WM_CHAR:
      return character(manager, wParam, lParam);
    case IME_WM_IME_STARTCOMPOSITION:
      Input.CompositionState.store(COMPOSITION_ACTIVE, std::memory_order_relaxed);
      return 0;
    case IME_WM_IME_ENDCOMPOSITION:
      Ime_PostCompositionEnd(manager);
      Input.CompositionState.store(COMPOSITION_ENDED, std::memory_order_relaxed);
      return 0;
    case IME_WM_IME_COMPOSITION:
      // One message may carry both a result and a new composition. The result is posted first,
      // since handling it clears the picture and would otherwise wipe out the newer text.
      if ((parts & IME_GCS_RESULTSTR) != 0) Ime_PostResult(manager);
      // A message with only the caret bit posts nothing; a clause change counts only when its
      // attributes come with it.
      if ((parts & IME_GCS_COMPSTR) != 0 || ((parts & IME_GCS_COMPCLAUSE) != 0 && (parts & IME_GCS_COMPATTR) != 0)) {
        Ime_PostComposition(manager, lParam);
      }
      return 0;
    case IME_WM_IME_SETCONTEXT:
      // For example, an lParam of 0xC000000F, which asks for all the windows, becomes 0.
      return pass_on(manager, message, wParam, lParam & IME_SETCONTEXT_KEEP);
    case IME_WM_IME_NOTIFY:
      // Commands 1 to 5 are consumed so that the previous procedure never opens the status or
      // candidate windows. The open-status command, 8, lies outside the range and is both posted
      // and passed on.
      if (wParam >= IME_IMN_CLOSESTATUSWINDOW && wParam <= IME_IMN_OPENCANDIDATE) return 0;
      if (wParam == IME_IMN_SETOPENSTATUS) Ime_PostOpenStatus(manager);
      return pass_on(manager, message, wParam, lParam);
    default:
      // IME_WM_SYSKEYDOWN among them, unchanged.
      return pass_on(manager, message, wParam, lParam);
  }
}

// Key presses are translated so that typing still yields characters, and any change of the open
// status is answered by switching the input method off.
intptr_t inactive_proc(const ImeManager& manager, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == IME_WM_KEYDOWN || message == IME_WM_SYSKEYDOWN) {
    manager.translate(manager.context, message, wParam, lParam);
  } else if (message == IME_WM_IME_NOTIFY && wParam == IME_IMN_SETOPENSTATUS) {
    manager.switchOff(manager.context);
  }
  return pass_on(manager, message, wParam, lParam);
}

// A zero-filled block of the part's bytes and `extra` more (room for a terminator); null
// when memory runs out. `bytes` receives what was read.
void* read_part(const ImeManager& manager, uint32_t part, size_t extra, int32_t* bytes) {
  // The first call, with a null buffer, only asks for the size. A negative answer counts as empty,
  // so the caller still gets a block with its zeroed extra bytes. Two UTF-16 units need 4 bytes;
  // with 2 extra the block has 6 and ends in a terminator.
  int32_t needed = manager.compositionString(manager.context, part, nullptr, 0);
  if (needed < 0) needed = 0;
  const size_t size = static_cast<size_t>(needed) + extra;
  // The caller owns the block and releases it with std::free.
  void* block = Ime_Allocate(size);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, size);
  *bytes = needed > 0 ? manager.compositionString(manager.context, part, block, needed) : 0;
  if (*bytes < 0) *bytes = 0;
  return block;
}

struct Clause {
  int32_t start;
  int32_t length;
};

// The first clause whose first character is a target; (0, 0) when there is none or the
// clause and attribute blocks cannot be had.
Clause target_clause(const ImeManager& manager) {
  int32_t clauseBytes = 0;
  int32_t attributeBytes = 0;
  auto* offsets = static_cast<uint32_t*>(read_part(manager, IME_GCS_COMPCLAUSE, 0, &clauseBytes));
  auto* attributes = static_cast<uint8_t*>(read_part(manager, IME_GCS_COMPATTR, 0, &attributeBytes));
  Clause clause{0, 0};
  if (offsets != nullptr && attributes != nullptr) {
    // There is one offset more than there are clauses. Offsets 0, 2, 5, 6 fill 16 bytes, so count
    // is 4 and three clauses are tried; with attributes 0, 0, 1, 1, 1, 0 the second matches and
    // gives start 2, length 3.
    const int32_t count = clauseBytes / static_cast<int32_t>(sizeof(uint32_t));
    for (int32_t i = 0; i + 1 < count; ++i) {
      // Keeps the index inside the attribute block, which may be shorter than the offsets suggest
      // or empty.
      if (offsets[i] >= static_cast<uint32_t>(attributeBytes)) break;
      const uint8_t attribute = attributes[offsets[i]];
      if (attribute == IME_ATTR_TARGET_CONVERTED || attribute == IME_ATTR_TARGET_NOTCONVERTED) {
        // Descending offsets would make the unsigned subtraction wrap, so such a clause is left at
        // (0, 0).
        if (offsets[i + 1] >= offsets[i]) {
          clause = {static_cast<int32_t>(offsets[i]), static_cast<int32_t>(offsets[i + 1] - offsets[i])};
        }
        break;
      }
    }
  }
  // std::free accepts null, so this also serves when only one block was obtained.
  std::free(offsets);
  std::free(attributes);
  return clause;
}

}  // namespace

intptr_t Ime_WindowProc(const ImeManager& manager, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (InputMethod.active != 0) return active_proc(manager, message, wParam, lParam);
  return inactive_proc(manager, message, wParam, lParam);
}

void Ime_PostComposition(const ImeManager& manager, intptr_t lParam) {
  int32_t bytes = 0;
  auto* text = static_cast<char16_t*>(read_part(manager, IME_GCS_COMPSTR, sizeof(char16_t), &bytes));
  if (text == nullptr) return;
  const auto parts = static_cast<uint32_t>(lParam);
  Clause clause{0, 0};
  // Without both bits the clause stays (0, 0), which means no target.
  if ((parts & IME_GCS_COMPCLAUSE) != 0 && (parts & IME_GCS_COMPATTR) != 0) clause = target_clause(manager);
  // The caret is the return value itself, so no buffer is passed.
  const int32_t cursor = manager.compositionString(manager.context, IME_GCS_CURSORPOS, nullptr, 0);
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, text, cursor, clause.start, clause.length);
  // The text is freed straight after posting, so the event must not keep this pointer.
  std::free(text);
}

void Ime_PostResult(const ImeManager& manager) {
  int32_t bytes = 0;
  // The extra unit also makes an unreadable result an empty string, which is still posted.
  auto* text = static_cast<char16_t*>(read_part(manager, IME_GCS_RESULTSTR, sizeof(char16_t), &bytes));
  if (text == nullptr) return;
  InputMethod_PostEvent(INPUT_METHOD_MESSAGE_RESULT, text, 0, 0, 0);
  std::free(text);
}

void Ime_PostCompositionEnd(const ImeManager& manager) {
  // With no result to follow, an empty change clears the picture, as when a composition is
  // cancelled.
  if (manager.resultBytesNarrow(manager.context) == 0) InputMethod_PostEvent(INPUT_METHOD_MESSAGE_CHANGE, u"", 0, 0, 0);
}

void Ime_PostOpenStatus(const ImeManager& manager) {
  // The notification says only that the status changed, so the new one is asked for here.
  const int32_t type =
      manager.openStatus(manager.context) != 0 ? INPUT_METHOD_MESSAGE_OPENED : INPUT_METHOD_MESSAGE_CLOSED;
  InputMethod_PostEvent(type, nullptr, 0, 0, 0);
}
