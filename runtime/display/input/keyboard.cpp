// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/keyboard.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/fonts.h"
#include "runtime/common/state.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_table.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/program_control.h"
#include "runtime/strings/string.h"

KeyboardState Keyboard;

namespace {

// The presses that act on the program (Keyboard_ProgramKey): the code, whether only with Ctrl
// held, and what it does. Ctrl+F15 breaks as Ctrl+Scroll Lock does.
struct ProgramKeyRule {
  int32_t code;
  bool withCtrl;
  int32_t does;
};
constexpr ProgramKeyRule PROGRAM_KEYS[] = {
    {KEYBOARD_BREAK, false, KEYBOARD_KEY_BREAK},   {KEYBOARD_SCROLL_LOCK, true, KEYBOARD_KEY_BREAK},
    {KEYBOARD_F15, true, KEYBOARD_KEY_BREAK},      {KEYBOARD_PAUSE, false, KEYBOARD_KEY_PAUSE},
    {KEYBOARD_NUM_LOCK, true, KEYBOARD_KEY_PAUSE},
};

// The characters of the keypad keys with a character, KEYBOARD_KEYPAD_FIRST onwards: the key-hit
// value of each, and the keypad twin of the character.
constexpr int32_t KEYPAD_CHARACTERS[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '/', '*', '-', '+', 13};
// The extended keys the keypad's digits and point are without Num Lock, as scan bytes,
// KEYBOARD_KEYPAD_PLAIN_FIRST onwards: the key-hit value of each is scan * 256, and the keypad
// twin of any code whose bits 8 to 15 hold the scan byte.
constexpr int32_t KEYPAD_PLAIN_SCANS[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 83};

// The scan codes of the modifier and lock keys, pushed on press and release.
struct ModifierScan {
  int32_t code;
  uint8_t scan;
};
constexpr ModifierScan MODIFIER_SCANS[] = {
    {KEYBOARD_LEFT_SHIFT, 42}, {KEYBOARD_RIGHT_SHIFT, 54}, {KEYBOARD_LEFT_ALT, 56},
    {KEYBOARD_RIGHT_ALT, 56},  {KEYBOARD_LEFT_CTRL, 29},   {KEYBOARD_RIGHT_CTRL, 29},
    {KEYBOARD_NUM_LOCK, 69},   {KEYBOARD_CAPS_LOCK, 58},   {KEYBOARD_SCROLL_LOCK, 70},
};

// One bit of the BIOS flag bytes: set while either code (0 for none) is down.
struct FlagBit {
  uint32_t offset;
  int32_t bit;
  int32_t code;
  int32_t otherCode;
};
constexpr FlagBit BIOS_FLAG_BITS[] = {
    {BIOS_SHIFT_FLAGS, 0, KEYBOARD_RIGHT_SHIFT, 0},
    {BIOS_SHIFT_FLAGS, 1, KEYBOARD_LEFT_SHIFT, 0},
    {BIOS_SHIFT_FLAGS, 2, KEYBOARD_LEFT_CTRL, KEYBOARD_RIGHT_CTRL},
    {BIOS_SHIFT_FLAGS, 3, KEYBOARD_LEFT_ALT, KEYBOARD_RIGHT_ALT},
    {BIOS_SHIFT_FLAGS, 4, KEYBOARD_SCROLL_LOCK_ON, 0},
    {BIOS_SHIFT_FLAGS, 5, KEYBOARD_NUM_LOCK, 0},
    {BIOS_SHIFT_FLAGS, 6, KEYBOARD_CAPS_LOCK, 0},
    {BIOS_SHIFT_FLAGS, 7, KEYBOARD_INSERT_ON, 0},
    {BIOS_SHIFT_FLAGS_2, 0, KEYBOARD_LEFT_CTRL, 0},
    {BIOS_SHIFT_FLAGS_2, 1, KEYBOARD_LEFT_ALT, 0},
    {BIOS_SHIFT_FLAGS_2, 2, KEYBOARD_SYS_REQ, 0},
    {BIOS_SHIFT_FLAGS_2, 3, KEYBOARD_PAUSE, 0},
    {BIOS_SHIFT_FLAGS_2, 4, KEYBOARD_SCROLL_LOCK, 0},
    {BIOS_SHIFT_FLAGS_2, 7, KEYBOARD_INSERT, 0},
    {BIOS_KEYBOARD_STATUS, 0, KEYBOARD_RIGHT_CTRL, 0},
    {BIOS_KEYBOARD_STATUS, 1, KEYBOARD_RIGHT_ALT, 0},
};
// Bit 4 of the keyboard-status byte is always set.
constexpr uint8_t BIOS_STATUS_ALWAYS = 0x10;

// What the key-hit queue records for a code.
struct KeyHit {
  int32_t value;
  int32_t keypad;
};

std::atomic_ref<uint8_t> bios_byte(uint32_t offset) {
  return std::atomic_ref<uint8_t>(ConventionalMemory.ConventionalMemory[offset]);
}

uint8_t next_bios_slot(uint8_t offset) {
  const uint8_t next = static_cast<uint8_t>(offset + 2);
  return next == BIOS_KEYBOARD_END ? BIOS_KEYBOARD_FIRST : next;
}

// The main thread's side of a change to KeyDownList: readers that see an odd version, or a
// version that moved during their scan, scan again.
void begin_list_change() {
  Keyboard.KeyDownList.version.store(Keyboard.KeyDownList.version.load(std::memory_order_relaxed) + 1,
                                     std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

void end_list_change() {
  Keyboard.KeyDownList.version.store(Keyboard.KeyDownList.version.load(std::memory_order_relaxed) + 1,
                                     std::memory_order_release);
}

// Main thread only (the writer sees its own list whole): the entry of a code, or -1.
int32_t find_code(int32_t code) {
  const int32_t count = Keyboard.KeyDownList.count.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    if (Keyboard.KeyDownList.codes[i].load(std::memory_order_relaxed) == code) return i;
  }
  return -1;
}

// Any thread: whether the code is in the list, from a scan that no change overlapped.
bool listed(int32_t code) {
  for (;;) {
    const uint32_t before = Keyboard.KeyDownList.version.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      bool found = false;
      const int32_t count = Keyboard.KeyDownList.count.load(std::memory_order_relaxed);
      for (int32_t i = 0; i < count && i < KEYBOARD_DOWN_CAPACITY && !found; ++i) {
        found = Keyboard.KeyDownList.codes[i].load(std::memory_order_relaxed) == code;
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (Keyboard.KeyDownList.version.load(std::memory_order_relaxed) == before) return found;
    }
    Platform_Sleep(0);
  }
}

// The keypad key that gives the same as the code: the key with that character, or the keypad
// key without Num Lock whose extended code has the code's scan byte; 0 when none.
int32_t keypad_twin(int32_t code) {
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(KEYPAD_CHARACTERS)); ++k) {
    if (KEYPAD_CHARACTERS[k] == code) return KEYBOARD_KEYPAD_FIRST + k;
  }
  const int32_t scan = (code >> 8) & 0xFF;
  for (int32_t k = 0; k < static_cast<int32_t>(std::size(KEYPAD_PLAIN_SCANS)); ++k) {
    if (KEYPAD_PLAIN_SCANS[k] == scan) return KEYBOARD_KEYPAD_PLAIN_FIRST + k;
  }
  return 0;
}

bool shift_down() { return Keyboard_IsDown(KEYBOARD_LEFT_SHIFT) || Keyboard_IsDown(KEYBOARD_RIGHT_SHIFT); }
bool ctrl_down() { return Keyboard_IsDown(KEYBOARD_LEFT_CTRL) || Keyboard_IsDown(KEYBOARD_RIGHT_CTRL); }
bool alt_down() { return Keyboard_IsDown(KEYBOARD_LEFT_ALT) || Keyboard_IsDown(KEYBOARD_RIGHT_ALT); }

// The key table's row for a character, keypad or extended code; -1 for any other code.
int32_t row_of(int32_t code) {
  if (code >= 0 && code <= 255) return code;
  if (code >= KEYBOARD_KEYPAD_FIRST && code <= KEYBOARD_KEYPAD_LAST) {
    return KEY_TABLE_KEYPAD_ROWS + code - KEYBOARD_KEYPAD_FIRST;
  }
  if (code >= KEYBOARD_KEYPAD_PLAIN_FIRST && code <= KEYBOARD_KEYPAD_PLAIN_LAST) {
    return KEY_TABLE_KEYPAD_ROWS + code - KEYBOARD_KEYPAD_PLAIN_FIRST;
  }
  if (code >= 256 && code <= 65535) return KEY_TABLE_EXTENDED_ROWS + code / 256;
  return -1;
}

const ModifierScan* modifier_scan(int32_t code) {
  for (const ModifierScan& modifier : MODIFIER_SCANS) {
    if (modifier.code == code) return &modifier;
  }
  return nullptr;
}

KeyHit hit_of(int32_t code) {
  if (code >= KEYBOARD_KEYPAD_FIRST && code <= KEYBOARD_KEYPAD_LAST) {
    return {KEYPAD_CHARACTERS[code - KEYBOARD_KEYPAD_FIRST], 1};
  }
  if (code >= KEYBOARD_KEYPAD_PLAIN_FIRST && code <= KEYBOARD_KEYPAD_PLAIN_LAST) {
    return {KEYPAD_PLAIN_SCANS[code - KEYBOARD_KEYPAD_PLAIN_FIRST] * 256, 1};
  }
  return {code, 0};
}

// The oldest record gives way when the ring is full. The tail moves before the new head is
// shown, so the reader never sees a full ring as empty; a reader that took the oldest record
// meanwhile keeps it, and the compare-exchange then leaves the tail alone.
void push_hit(int32_t value, int32_t keypad) {
  const int32_t head = Keyboard.KeyHitHead.load(std::memory_order_relaxed);
  Keyboard.KeyHitQueue.records[head].value.store(value, std::memory_order_relaxed);
  Keyboard.KeyHitQueue.records[head].keypad.store(keypad, std::memory_order_relaxed);
  const int32_t next = (head + 1) & KEY_HIT_MASK;
  int32_t full = next;
  Keyboard.KeyHitTail.compare_exchange_strong(full, (next + 1) & KEY_HIT_MASK, std::memory_order_acq_rel,
                                              std::memory_order_acquire);
  Keyboard.KeyHitHead.store(next, std::memory_order_release);
}

void toggle_down(int32_t code) {
  if (Keyboard_IsDown(code)) {
    Keyboard_RemoveDown(code);
  } else {
    Keyboard_AddDown(code);
  }
}

// Event trapping's part of a press: a trapped key would mark its event, a key with a soft-key
// text would be replaced by the text's characters.
// NOTE: the program traps no key (event trapping is not part of it), so no press is claimed.
bool trap_claims(int32_t, const KeyHit&) { return false; }

void suppress_release(int32_t code) {
  SuppressedReleaseSlots& slots = Keyboard.SuppressedReleases;
  for (int32_t i = 0; i < slots.opened; ++i) {
    if (slots.codes[i] == 0) {
      slots.codes[i] = code;
      return;
    }
  }
  if (slots.opened < SUPPRESSED_RELEASE_SLOTS) slots.codes[slots.opened++] = code;
}

bool release_suppressed(int32_t code) {
  SuppressedReleaseSlots& slots = Keyboard.SuppressedReleases;
  for (int32_t i = 0; i < slots.opened; ++i) {
    if (slots.codes[i] == code) {
      slots.codes[i] = 0;
      return true;
    }
  }
  return false;
}

// A buffer code of the key table as a BIOS buffer entry; 0 leaves none.
void put_buffer_code(int32_t value, int32_t scan) {
  if (value == 0) return;
  if ((value & 0xFF00) != 0) {
    Keyboard_BiosPut(0, static_cast<uint8_t>(value / 256));
  } else {
    Keyboard_BiosPut(static_cast<uint8_t>(value), static_cast<uint8_t>(scan));
  }
}

// Whether AltGr is down: right Alt, neither left Alt nor right Ctrl, and either left Ctrl (how
// AltGr arrives on Windows) or a keymap that makes right Alt itself AltGr (how it arrives on
// X11, alone). The display server is asked only when nothing else decides.
bool altgr_down() {
  if (!Keyboard_IsDown(KEYBOARD_RIGHT_ALT) || Keyboard_IsDown(KEYBOARD_LEFT_ALT) ||
      Keyboard_IsDown(KEYBOARD_RIGHT_CTRL)) {
    return false;
  }
  return Keyboard_IsDown(KEYBOARD_LEFT_CTRL) || Platform_RightAltIsAltGr();
}

// The column for a character press: the later of none, Shift, Ctrl and Alt that is down, except
// that a character typed with AltGr is the character itself.
int32_t character_column(bool typed) {
  if (typed && altgr_down()) return KEY_TABLE_NONE;
  int32_t column = KEY_TABLE_NONE;
  if (shift_down()) column = KEY_TABLE_SHIFT;
  if (ctrl_down()) column = KEY_TABLE_CTRL;
  if (alt_down()) column = KEY_TABLE_ALT;
  return column;
}

// The column for a keypad or extended key: as for characters, with the Num Lock columns for a
// keypad digit or point that came with a character.
int32_t key_column(int32_t code) {
  const bool shift = shift_down();
  const bool numLockDigit = code >= KEYBOARD_KEYPAD_FIRST && code <= KEYBOARD_KEYPAD_POINT;
  int32_t column = KEY_TABLE_NONE;
  if (shift) column = KEY_TABLE_SHIFT;
  if (numLockDigit) column = shift ? KEY_TABLE_NUM_LOCK_SHIFT : KEY_TABLE_NUM_LOCK;
  if (ctrl_down()) column = KEY_TABLE_CTRL;
  if (alt_down()) column = KEY_TABLE_ALT;
  return column;
}

// The press's BIOS buffer entry and scan code (code 0 stands as itself here).
void enter_press(int32_t code, bool typed, bool insertWasDown, bool scrollWasDown) {
  if (code >= 0 && code <= 255) {
    const int32_t scan = KeyTable[code][KEY_TABLE_SCAN];
    if (scan == 0) {
      Keyboard_BiosPut(static_cast<uint8_t>(code), 0);
      return;
    }
    Keyboard_PushScanMake(static_cast<uint8_t>(scan));
    put_buffer_code(KeyTable[code][character_column(typed)], scan);
    return;
  }
  const int32_t row = row_of(code);
  if (row >= 0) {
    if (!KeyTable_Present(row)) {
      Keyboard_BiosPut(0, static_cast<uint8_t>(code / 256));
      return;
    }
    const int32_t scan = KeyTable[row][KEY_TABLE_SCAN];
    Keyboard_PushScanMake(static_cast<uint8_t>(scan));
    if (code == KEYBOARD_INSERT && !insertWasDown && !shift_down() && !ctrl_down() && !alt_down()) {
      toggle_down(KEYBOARD_INSERT_ON);
      Keyboard_UpdateBiosFlags();
    }
    put_buffer_code(KeyTable[row][key_column(code)], scan);
    return;
  }
  const ModifierScan* modifier = modifier_scan(code);
  if (modifier == nullptr) return;
  Keyboard_PushScanMake(modifier->scan);
  // Scroll Lock with Ctrl never gets here: it breaks.
  if (code == KEYBOARD_SCROLL_LOCK && !scrollWasDown) toggle_down(KEYBOARD_SCROLL_LOCK_ON);
  Keyboard_UpdateBiosFlags();
}

// Steps of a press after it has entered the list.
void act_on_press(int32_t code, bool typed, bool insertWasDown, bool scrollWasDown) {
  switch (Keyboard_ProgramKey(code, ctrl_down())) {
    case KEYBOARD_KEY_BREAK:
      ProgramControl_Break();
      return;
    case KEYBOARD_KEY_PAUSE:
      ProgramControl_Pause();
      return;
    default:
      break;
  }
  // Any other key ends a pause, and does nothing else.
  if (ProgramControl_EndPause()) return;
  if (code == KEYBOARD_ENTER && alt_down()) {
    DisplayState.FullScreenToggles.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // While an Alt code is being typed its digits are not queued.
  if (Input.AltCodeState != ALT_CODE_TYPING) {
    const KeyHit hit = hit_of(code);
    if (trap_claims(code, hit)) {
      suppress_release(code);
      return;
    }
    push_hit(hit.value, hit.keypad);
  }
  enter_press(code == KEYBOARD_ZERO ? 0 : code, typed, insertWasDown, scrollWasDown);
}

}  // namespace

int32_t Keyboard_ProgramKey(int32_t code, bool ctrl) {
  for (const ProgramKeyRule& rule : PROGRAM_KEYS) {
    if (rule.code == code && (ctrl || !rule.withCtrl)) return rule.does;
  }
  return KEYBOARD_KEY;
}

int32_t Keyboard_IsDown(int32_t code) {
  if (listed(code)) return 1;
  const int32_t twin = keypad_twin(code);
  return twin != 0 && listed(twin) ? 1 : 0;
}

void Keyboard_AddDown(int32_t code) {
  if (find_code(code) >= 0) return;
  const int32_t count = Keyboard.KeyDownList.count.load(std::memory_order_relaxed);
  if (count < KEYBOARD_DOWN_CAPACITY) {
    begin_list_change();
    Keyboard.KeyDownList.codes[count].store(code, std::memory_order_relaxed);
    Keyboard.KeyDownList.sdlKeys[count] = Keyboard.LastSdlKey;
    Keyboard.KeyDownList.count.store(count + 1, std::memory_order_relaxed);
    end_list_change();
  }
  Keyboard.LastSdlKey = 0;
}

void Keyboard_RemoveDown(int32_t code) {
  const int32_t at = find_code(code);
  if (at < 0) return;
  const int32_t count = Keyboard.KeyDownList.count.load(std::memory_order_relaxed);
  begin_list_change();
  for (int32_t i = at; i + 1 < count; ++i) {
    Keyboard.KeyDownList.codes[i].store(Keyboard.KeyDownList.codes[i + 1].load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
    Keyboard.KeyDownList.sdlKeys[i] = Keyboard.KeyDownList.sdlKeys[i + 1];
  }
  Keyboard.KeyDownList.count.store(count - 1, std::memory_order_relaxed);
  end_list_change();
}

void Keyboard_KeyUpBySdlKey(int32_t sdlKey) {
  const int32_t count = Keyboard.KeyDownList.count.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    if (Keyboard.KeyDownList.sdlKeys[i] == sdlKey) {
      Keyboard_KeyUp(Keyboard.KeyDownList.codes[i].load(std::memory_order_relaxed));
      return;
    }
  }
}

void Keyboard_UpdateBiosFlags() {
  if (ConventionalMemory.ConventionalMemory == nullptr) return;
  uint8_t shiftFlags = 0;
  uint8_t shiftFlags2 = 0;
  uint8_t status = BIOS_STATUS_ALWAYS;
  for (const FlagBit& flag : BIOS_FLAG_BITS) {
    const bool down = Keyboard_IsDown(flag.code) || (flag.otherCode != 0 && Keyboard_IsDown(flag.otherCode));
    if (!down) continue;
    uint8_t& byte = flag.offset == BIOS_SHIFT_FLAGS     ? shiftFlags
                    : flag.offset == BIOS_SHIFT_FLAGS_2 ? shiftFlags2
                                                        : status;
    byte = static_cast<uint8_t>(byte | (1u << flag.bit));
  }
  bios_byte(BIOS_SHIFT_FLAGS).store(shiftFlags, std::memory_order_relaxed);
  bios_byte(BIOS_SHIFT_FLAGS_2).store(shiftFlags2, std::memory_order_relaxed);
  bios_byte(BIOS_KEYBOARD_STATUS).store(status, std::memory_order_relaxed);
}

int32_t Keyboard_CodeFromUnicode(uint32_t character) {
  if (character <= 127) return static_cast<int32_t>(character);
  for (int32_t code = 0; code < 256; ++code) {
    if (Font.CodePageToUnicode[code] == character) return code;
  }
  // Full-width forms type their plain counterparts; the ideographic space is a space.
  if (character >= 0xFF01 && character <= 0xFF5E) return static_cast<int32_t>(character - 0xFEE0);
  if (character == 0x3000) return ' ';
  return static_cast<int32_t>(static_cast<uint32_t>(KEYBOARD_UNICODE) + character);
}

void Keyboard_PushScanMake(uint8_t scan) {
  ScanCodeQueueRecord& queue = Keyboard.ScanCodeQueue;
  // A held key adds no repeats.
  if (queue.count > 0 && queue.bytes[queue.count - 1] == scan) return;
  if (queue.count == SCAN_CODE_QUEUE_SIZE) {
    std::memmove(queue.bytes, queue.bytes + 1, SCAN_CODE_QUEUE_SIZE - 1);
    --queue.count;
  }
  queue.bytes[queue.count++] = scan;
}

void Keyboard_PushScanBreak(uint8_t scan) { Keyboard_PushScanMake(static_cast<uint8_t>(scan + 128)); }

void Keyboard_BiosPut(uint8_t character, uint8_t scan) {
  if (ConventionalMemory.ConventionalMemory == nullptr) return;
  // The program thread moves the head; entries before it are free again once it has.
  const uint8_t head = bios_byte(BIOS_KEYBOARD_HEAD).load(std::memory_order_acquire);
  const uint8_t tail = bios_byte(BIOS_KEYBOARD_TAIL).load(std::memory_order_relaxed);
  const uint8_t next = next_bios_slot(tail);
  if (next == head) return;
  ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + tail] = character;
  ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + tail + 1] = scan;
  bios_byte(BIOS_KEYBOARD_TAIL).store(next, std::memory_order_release);
}

void Keyboard_KeyDown(int32_t code) {
  if (code == 0) code = KEYBOARD_ZERO;
  const bool typed = Keyboard.CharTyped != 0;
  Keyboard.CharTyped = 0;
  const bool insertWasDown = code == KEYBOARD_INSERT && Keyboard_IsDown(KEYBOARD_INSERT);
  const bool scrollWasDown = code == KEYBOARD_SCROLL_LOCK && Keyboard_IsDown(KEYBOARD_SCROLL_LOCK);
  Keyboard_AddDown(code);
  act_on_press(code, typed, insertWasDown, scrollWasDown);
  Keyboard.KeyActivity.store(1, std::memory_order_relaxed);
}

void Keyboard_KeyUp(int32_t code) {
  if (code == 0) code = KEYBOARD_ZERO;
  Keyboard_RemoveDown(code);
  if (Input.AltCodeState != ALT_CODE_TYPING) {
    if (release_suppressed(code)) return;
    const KeyHit hit = hit_of(code);
    push_hit(-hit.value, hit.keypad);
  }
  const int32_t row = row_of(code);
  if (row >= 0) {
    if (!KeyTable_Present(row)) return;
    Keyboard_PushScanBreak(static_cast<uint8_t>(KeyTable[row][KEY_TABLE_SCAN]));
    if (code == KEYBOARD_INSERT) Keyboard_UpdateBiosFlags();
    return;
  }
  const ModifierScan* modifier = modifier_scan(code);
  if (modifier == nullptr) return;
  Keyboard_PushScanBreak(modifier->scan);
  Keyboard_UpdateBiosFlags();
}

void Keyboard_CharDown(uint32_t character) {
  Keyboard.CharTyped = 1;
  Keyboard_KeyDown(Keyboard_CodeFromUnicode(character));
}

void Keyboard_CharUp(uint32_t character) { Keyboard_KeyUp(Keyboard_CodeFromUnicode(character)); }

BasicString* Keyboard_Inkey() {
  if (Error_IsPending() || ConventionalMemory.ConventionalMemory == nullptr) return Str_New(0, 1);
  Platform_Sleep(0);
  const uint8_t head = bios_byte(BIOS_KEYBOARD_HEAD).load(std::memory_order_relaxed);
  const uint8_t tail = bios_byte(BIOS_KEYBOARD_TAIL).load(std::memory_order_acquire);
  if (head == tail) return Str_New(0, 1);
  const uint8_t character = ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + head];
  const uint8_t scan = ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + head + 1];
  BasicString* text = nullptr;
  // A character gives itself; an extended key gives 0 and its scan code; (0, 0) gives byte 0.
  if (character != 0 || scan == 0) {
    text = Str_New(1, 1);
    text->text[0] = static_cast<char>(character);
  } else {
    text = Str_New(2, 1);
    text->text[0] = 0;
    text->text[1] = static_cast<char>(scan);
  }
  bios_byte(BIOS_KEYBOARD_HEAD).store(next_bios_slot(head), std::memory_order_release);
  return text;
}

int32_t Keyboard_ReadHit() {
  if (Error_IsPending()) return 0;
  int32_t tail = Keyboard.KeyHitTail.load(std::memory_order_acquire);
  for (;;) {
    if (tail == Keyboard.KeyHitHead.load(std::memory_order_acquire)) return 0;
    const int32_t value = Keyboard.KeyHitQueue.records[tail].value.load(std::memory_order_relaxed);
    // A failed exchange means the main thread dropped this record as the oldest; tail then
    // holds the new oldest one.
    if (Keyboard.KeyHitTail.compare_exchange_weak(tail, (tail + 1) & KEY_HIT_MASK, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
      return value;
    }
  }
}

int32_t Keyboard_TestDown(int32_t code) {
  if (Error_IsPending()) return 0;
  if (code < 1) {
    Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
    return 0;
  }
  return Keyboard_IsDown(code) != 0 ? -1 : 0;
}

void Keyboard_Start(const KeyLockState& locks) {
  Keyboard_Reset();
  if (locks.toggles.scrollLockOn) Keyboard_AddDown(KEYBOARD_SCROLL_LOCK_ON);
  struct StartPress {
    bool on;
    int32_t code;
  };
  // Held keys first, then the locks that are on.
  const StartPress presses[] = {
      {locks.scrollLockHeld, KEYBOARD_SCROLL_LOCK}, {locks.leftShiftHeld, KEYBOARD_LEFT_SHIFT},
      {locks.rightShiftHeld, KEYBOARD_RIGHT_SHIFT}, {locks.leftCtrlHeld, KEYBOARD_LEFT_CTRL},
      {locks.rightCtrlHeld, KEYBOARD_RIGHT_CTRL},   {locks.leftAltHeld, KEYBOARD_LEFT_ALT},
      {locks.rightAltHeld, KEYBOARD_RIGHT_ALT},     {locks.toggles.capsLockOn, KEYBOARD_CAPS_LOCK},
      {locks.toggles.numLockOn, KEYBOARD_NUM_LOCK},
  };
  for (const StartPress& press : presses) {
    if (!press.on) continue;
    Keyboard.LastSdlKey = press.code - KEYBOARD_SDL_KEY;
    Keyboard_KeyDown(press.code);
  }
  Keyboard_UpdateBiosFlags();
  Keyboard.KeyHitTail.store(Keyboard.KeyHitHead.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void Keyboard_Reset() {
  State_Reset(Keyboard);
  if (ConventionalMemory.ConventionalMemory == nullptr) return;
  for (const uint32_t offset : {BIOS_SHIFT_FLAGS, BIOS_SHIFT_FLAGS_2, BIOS_KEYBOARD_STATUS}) {
    ConventionalMemory.ConventionalMemory[offset] = 0;
  }
  // The head and tail words of an empty buffer, then its entries clear.
  for (const uint32_t offset : {BIOS_KEYBOARD_HEAD, BIOS_KEYBOARD_TAIL}) {
    ConventionalMemory.ConventionalMemory[offset] = BIOS_KEYBOARD_EMPTY & 0xFF;
    ConventionalMemory.ConventionalMemory[offset + 1] = BIOS_KEYBOARD_EMPTY >> 8;
  }
  std::memset(ConventionalMemory.ConventionalMemory + BIOS_DATA_AREA + BIOS_KEYBOARD_FIRST, 0,
              BIOS_KEYBOARD_END - BIOS_KEYBOARD_FIRST);
}
