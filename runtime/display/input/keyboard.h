// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's picture of the keyboard: the keys that are down, the BIOS keyboard buffer and
// flag bytes in ConventionalMemory, the queue of key hits and the queue of PC scan codes. Presses
// and releases arrive as KeyCode values on the main thread; the readers at the end run on the
// program thread. The keys that control the program itself act here too: Ctrl+Break ends it,
// Pause holds it, Alt+Enter switches between the window and full screen.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

struct BasicString;

// KeyCode values. 1 to 255 are characters of code page 437 and 256 to 65535 extended keys as
// BIOS scan code * 256; the rest are named here.
constexpr int32_t KEYBOARD_SDL_KEY = 100000;  // + an SDL key number, for keys without a character
constexpr int32_t KEYBOARD_PAUSE = 100019;
constexpr int32_t KEYBOARD_KEYPAD_FIRST = 100256;  // keypad 0 to 9, point (100266) with a character,
constexpr int32_t KEYBOARD_KEYPAD_POINT = 100266;  // then divide, multiply, minus, plus, Enter
constexpr int32_t KEYBOARD_KEYPAD_LAST = 100271;
constexpr int32_t KEYBOARD_F15 = 100296;  // Ctrl+F15 breaks, as Ctrl+Scroll Lock does
constexpr int32_t KEYBOARD_NUM_LOCK = 100300;
constexpr int32_t KEYBOARD_CAPS_LOCK = 100301;
constexpr int32_t KEYBOARD_SCROLL_LOCK = 100302;
constexpr int32_t KEYBOARD_RIGHT_SHIFT = 100303;
constexpr int32_t KEYBOARD_LEFT_SHIFT = 100304;
constexpr int32_t KEYBOARD_RIGHT_CTRL = 100305;
constexpr int32_t KEYBOARD_LEFT_CTRL = 100306;
constexpr int32_t KEYBOARD_RIGHT_ALT = 100307;
constexpr int32_t KEYBOARD_LEFT_ALT = 100308;
constexpr int32_t KEYBOARD_SYS_REQ = 100317;
constexpr int32_t KEYBOARD_BREAK = 100318;
constexpr int32_t KEYBOARD_KEYPAD_PLAIN_FIRST = 200000;  // keypad 0 to 9 and point without a character
constexpr int32_t KEYBOARD_KEYPAD_PLAIN_LAST = 200010;
constexpr int32_t KEYBOARD_SCROLL_LOCK_ON = 200011;  // a state: Scroll Lock is on
constexpr int32_t KEYBOARD_INSERT_ON = 200012;       // a state: Insert mode is on
constexpr int32_t KEYBOARD_ZERO = 200013;            // stands for a key whose code is 0
constexpr int32_t KEYBOARD_UNICODE = 0x40000000;     // + a Unicode value code page 437 lacks
constexpr int32_t KEYBOARD_INSERT = 0x5200;
constexpr int32_t KEYBOARD_ENTER = 13;

// The keys that are down, each with the SDL key that pressed it; each code at most once.
// NOTE: the program thread reads the list (Keyboard_TestDown) while the main thread changes it,
// so its entries live in place and never move, and every change is bracketed by `version` (odd
// while under way): a reader whose scan overlapped a change scans again. A press that finds the
// list full still reaches the key-hit queue and the BIOS buffer.
constexpr int32_t KEYBOARD_DOWN_CAPACITY = 1024;
struct KeyDownListRecord {
  std::atomic<uint32_t> version{0};
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> codes[KEYBOARD_DOWN_CAPACITY] = {};
  int32_t sdlKeys[KEYBOARD_DOWN_CAPACITY] = {};  // read by the main thread only
};
extern KeyDownListRecord KeyDownList;
// Set by the caller before a press; stored beside the code by Keyboard_AddDown, which clears it.
extern int32_t LastSdlKey;

// Presses (positive) and releases (negative), with 1 for keypad keys. KeyHitHead is the next
// free record, written by the main thread; KeyHitTail the oldest unread one, advanced by the
// program thread and, when the ring overflows, by the main thread (both by compare-exchange).
constexpr int32_t KEY_HIT_QUEUE_SIZE = 8192;
constexpr int32_t KEY_HIT_MASK = KEY_HIT_QUEUE_SIZE - 1;
struct KeyHitRecord {
  std::atomic<int32_t> value{0};
  std::atomic<int32_t> keypad{0};
};
struct KeyHitRing {
  KeyHitRecord records[KEY_HIT_QUEUE_SIZE];
};
extern KeyHitRing KeyHitQueue;
extern std::atomic<int32_t> KeyHitHead;
extern std::atomic<int32_t> KeyHitTail;

// Make and break codes as a PC keyboard port gives them; the first byte reads 0x81 before any
// key. Main thread only (the port read that takes them is not part of this program).
constexpr int32_t SCAN_CODE_QUEUE_SIZE = 256;
constexpr uint8_t SCAN_CODE_BEFORE_ANY_KEY = 0x81;
struct ScanCodeQueueRecord {
  uint8_t bytes[SCAN_CODE_QUEUE_SIZE] = {SCAN_CODE_BEFORE_ANY_KEY};
  int32_t count = 0;
};
extern ScanCodeQueueRecord ScanCodeQueue;

// Codes whose next release is not queued; a slot holding 0 is free and reused first.
// NOTE: only event trapping claims presses, and this program has none, so nothing fills it yet.
constexpr int32_t SUPPRESSED_RELEASE_SLOTS = 256;
struct SuppressedReleaseSlots {
  int32_t codes[SUPPRESSED_RELEASE_SLOTS] = {};
  int32_t opened = 0;
};
extern SuppressedReleaseSlots SuppressedReleases;

// The press came with a character (set by Keyboard_CharDown, taken by the next Keyboard_KeyDown).
extern int32_t CharTyped;
// Set by every press.
extern std::atomic<int32_t> KeyActivity;

// Main thread: presses and releases, the list, the BIOS bytes and the scan queue.
void Keyboard_KeyDown(int32_t code);
void Keyboard_KeyUp(int32_t code);
void Keyboard_CharDown(uint32_t character);
void Keyboard_CharUp(uint32_t character);
// Releases whatever the SDL key pressed (the first entry it pressed).
void Keyboard_KeyUpBySdlKey(int32_t sdlKey);
// 1 when the code, or its keypad twin, is down. Safe on any thread.
int32_t Keyboard_IsDown(int32_t code);
// List maintenance without any event.
void Keyboard_AddDown(int32_t code);
void Keyboard_RemoveDown(int32_t code);
// Recomputes the flag bytes BIOS_SHIFT_FLAGS, BIOS_SHIFT_FLAGS_2 and BIOS_KEYBOARD_STATUS.
void Keyboard_UpdateBiosFlags();
int32_t Keyboard_CodeFromUnicode(uint32_t character);
void Keyboard_PushScanMake(uint8_t scan);
void Keyboard_PushScanBreak(uint8_t scan);
// Adds an entry to the BIOS buffer; a full buffer drops it.
void Keyboard_BiosPut(uint8_t character, uint8_t scan);

// Program thread: INKEY$ (a temporary string), the key-hit function and the key-down test.
BasicString* Keyboard_Inkey();
int32_t Keyboard_ReadHit();
int32_t Keyboard_TestDown(int32_t code);

// Start-up: the locks that are on and the modifiers that are held enter as presses, then the
// flag bytes are set and the key-hit queue is emptied, so that none of them is reported as a hit;
// the BIOS key buffer is left empty.
void Keyboard_Start(const KeyLockState& locks);
// Puts every structure above back to its start value (tests).
void Keyboard_Reset();
