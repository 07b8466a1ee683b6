// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/ime/ime_events.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/state.h"
#include "runtime/display/ime/ime_window_proc.h"
#include "runtime/display/input/input_state.h"

namespace {

constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr intptr_t COMPOSITION_PARTS = IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_COMPCLAUSE | IME_GCS_CURSORPOS;

// What the manager answers: the composition and the result as the events gave them.
struct ManagerComposition {
  std::u16string text;
  int32_t cursor = 0;
  int32_t clauseStart = 0;
  int32_t clauseLength = 0;
  std::u16string result;
  int32_t resultBytes = 0;  // UTF-8 bytes of the last commit, until the composition changes
};

struct ImeEventsState {
  bool composing = false;
  bool endPending = false;    // the composition ended; a commit may still follow
  bool afterKeyDown = false;  // the last event was a key press, or text of its own
  bool endingPress = false;   // a key let through while composing, in this poll
  std::u16string held;        // text of keys let through while composing
  ManagerComposition composition;
};
ImeEventsState ImeEvents;

// UTF-16 text of UTF-8 text, with the UTF-16 offset of every character (and of the end).
std::u16string utf16_of(const char* text, std::vector<int32_t>* offsets) {
  std::u16string units;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  size_t at = 0;
  while (bytes[at] != 0) {
    offsets->push_back(static_cast<int32_t>(units.size()));
    const unsigned char lead = bytes[at];
    int32_t follow = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    uint32_t value = follow == 0 ? lead : follow == 1 ? lead & 0x1F : follow == 2 ? lead & 0x0F : lead & 0x07;
    ++at;
    for (int32_t i = 0; i < follow; ++i, ++at) {
      if ((bytes[at] & 0xC0) != 0x80) {
        follow = -1;
        break;
      }
      value = (value << 6) | (bytes[at] & 0x3F);
    }
    if (follow < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      units += REPLACEMENT_CHARACTER;
    } else if (value >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(value);
    }
  }
  offsets->push_back(static_cast<int32_t>(units.size()));
  return units;
}

int32_t offset_at(const std::vector<int32_t>& offsets, int32_t character) {
  if (character < 0) return 0;
  if (character >= static_cast<int32_t>(offsets.size())) return offsets.back();
  return offsets[static_cast<size_t>(character)];
}

int32_t copy_out(const void* data, int32_t size, void* buffer, int32_t bytes) {
  if (buffer == nullptr) return size;
  const int32_t copied = bytes < size ? bytes : size;
  if (copied > 0) std::memcpy(buffer, data, static_cast<size_t>(copied));
  return copied;
}

// The composition as one clause around the target, if there is one.
std::vector<uint32_t> clause_offsets(const ManagerComposition& c) {
  const auto length = static_cast<uint32_t>(c.text.size());
  std::vector<uint32_t> offsets{0};
  if (c.clauseLength > 0) {
    if (c.clauseStart > 0) offsets.push_back(static_cast<uint32_t>(c.clauseStart));
    offsets.push_back(static_cast<uint32_t>(c.clauseStart + c.clauseLength));
  }
  if (offsets.back() != length || offsets.size() == 1) offsets.push_back(length);
  return offsets;
}

int32_t composition_string(void* context, uint32_t part, void* buffer, int32_t bytes) {
  const auto& c = *static_cast<const ManagerComposition*>(context);
  switch (part) {
    case IME_GCS_COMPSTR:
      return copy_out(c.text.data(), static_cast<int32_t>(c.text.size() * sizeof(char16_t)), buffer, bytes);
    case IME_GCS_RESULTSTR:
      return copy_out(c.result.data(), static_cast<int32_t>(c.result.size() * sizeof(char16_t)), buffer, bytes);
    case IME_GCS_COMPCLAUSE: {
      const std::vector<uint32_t> offsets = clause_offsets(c);
      return copy_out(offsets.data(), static_cast<int32_t>(offsets.size() * sizeof(uint32_t)), buffer, bytes);
    }
    case IME_GCS_COMPATTR: {
      std::vector<uint8_t> attributes(c.text.size(), IME_ATTR_INPUT);
      for (int32_t i = c.clauseStart; i < c.clauseStart + c.clauseLength; ++i) {
        attributes[static_cast<size_t>(i)] = IME_ATTR_TARGET_CONVERTED;
      }
      return copy_out(attributes.data(), static_cast<int32_t>(attributes.size()), buffer, bytes);
    }
    case IME_GCS_CURSORPOS:
      return c.cursor;
    default:
      return -1;
  }
}

int32_t result_bytes_narrow(void* context) { return static_cast<const ManagerComposition*>(context)->resultBytes; }
int32_t open_status(void*) { return 1; }
void switch_off(void*) {}
void translate(void*, uint32_t, uintptr_t, intptr_t) {}
// SDL has the key already; nothing stands behind the procedure here.
intptr_t pass_on(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  const ImeManager manager{
      &ImeEvents.composition, composition_string, result_bytes_narrow, open_status, switch_off, translate, pass_on};
  return Ime_WindowProc(manager, message, wParam, lParam);
}

void commit(std::u16string text) {
  ImeEvents.composition.result = std::move(text);
  send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
}

void commit_held() {
  if (ImeEvents.held.empty()) return;
  commit(std::move(ImeEvents.held));
  ImeEvents.held.clear();
}

// NOTE: the end comes before the commit that belongs to it, so it is sent only once the next
// event shows whether a commit followed. The key rules swallow the next press after an end;
// that is right only when the key that ended the composition was let through, as its press
// is then still in SDL 1.2's queue. A key the input method consumed never reaches the rules,
// so after it nothing is left to swallow.
void resolve_end() {
  if (!ImeEvents.endPending) return;
  ImeEvents.endPending = false;
  send(IME_WM_IME_ENDCOMPOSITION);
  if (!ImeEvents.endingPress) Input.CompositionState.store(COMPOSITION_NONE, std::memory_order_relaxed);
  ImeEvents.endingPress = false;
  ImeEvents.composition.resultBytes = 0;
  commit_held();
}

}  // namespace

void ImeEvents_KeyDown(uintptr_t virtualKey) {
  resolve_end();
  if (virtualKey != 0) {
    send(IME_WM_KEYDOWN, virtualKey);
    ImeEvents.afterKeyDown = false;
    return;
  }
  if (ImeEvents.composing) ImeEvents.endingPress = true;
  ImeEvents.afterKeyDown = true;
}

void ImeEvents_KeyUp(uintptr_t virtualKey) {
  resolve_end();
  ImeEvents.afterKeyDown = false;
  if (virtualKey != 0) send(IME_WM_KEYUP, virtualKey);
}

void ImeEvents_Editing(const char* text, int32_t start, int32_t length) {
  ImeEvents.afterKeyDown = false;
  if (text == nullptr || text[0] == 0) {
    if (ImeEvents.composing) {
      ImeEvents.composing = false;
      ImeEvents.endPending = true;
    }
    return;
  }
  resolve_end();
  if (!ImeEvents.composing) {
    ImeEvents.composing = true;
    send(IME_WM_IME_STARTCOMPOSITION);
  }
  std::vector<int32_t> offsets;
  ManagerComposition& c = ImeEvents.composition;
  c.text = utf16_of(text, &offsets);
  if (length < 0) {
    c.cursor = offset_at(offsets, start);
    c.clauseStart = 0;
    c.clauseLength = 0;
  } else {
    // NOTE: with a target clause the caret is not reported; it is shown at the clause's end.
    c.clauseStart = offset_at(offsets, start);
    c.clauseLength = offset_at(offsets, start + length) - c.clauseStart;
    c.cursor = c.clauseStart + c.clauseLength;
  }
  c.resultBytes = 0;
  send(IME_WM_IME_COMPOSITION, 0, COMPOSITION_PARTS);
}

void ImeEvents_Text(const char* text) {
  std::vector<int32_t> offsets;
  std::u16string units = utf16_of(text, &offsets);
  if (ImeEvents.afterKeyDown) {
    // The key's own text reaches the key rules with its SDL 1.2 press, unless that press is
    // swallowed as part of the composition: then it follows the committed text.
    if (ImeEvents.composing || ImeEvents.endPending) ImeEvents.held += units;
    return;
  }
  ImeEvents.composition.resultBytes += static_cast<int32_t>(std::strlen(text != nullptr ? text : ""));
  commit(std::move(units));
}

void ImeEvents_Other() {
  resolve_end();
  ImeEvents.afterKeyDown = false;
}

void ImeEvents_EndOfPoll() {
  resolve_end();
  commit_held();
  ImeEvents.endingPress = false;
  ImeEvents.afterKeyDown = false;
}

void ImeEvents_Reset() { State_Reset(ImeEvents); }
