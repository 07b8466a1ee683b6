// SPDX-License-Identifier: GPL-2.0-or-later
// The window procedure that stands in front of SDL's for the program's window: it composes
// dead-key accents, reports the Break, Pause and media keys as KeyCode values, turns the
// input-method manager's composition messages into input-method messages, and keeps the
// manager's own composition, candidate and status windows from appearing.
// The logic is platform-neutral: messages carry the values the Windows input-method manager
// gives them, and the manager's queries and the way on to the previous procedure come
// through ImeManager. On Windows that is the real manager; on Linux the input method's
// events are mapped onto the same messages (ime_events.h).
#pragma once

#include <cstdint>

// Window messages.
constexpr uint32_t IME_WM_KEYDOWN = 0x0100;
constexpr uint32_t IME_WM_KEYUP = 0x0101;
constexpr uint32_t IME_WM_CHAR = 0x0102;
constexpr uint32_t IME_WM_DEADCHAR = 0x0103;
constexpr uint32_t IME_WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t IME_WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t IME_WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t IME_WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t IME_WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t IME_WM_IME_NOTIFY = 0x0282;

// Virtual keys handled here.
constexpr uintptr_t IME_VK_CANCEL = 3;
constexpr uintptr_t IME_VK_PAUSE = 19;
constexpr uintptr_t IME_VK_VOLUME_MUTE = 173;
constexpr uintptr_t IME_VK_VOLUME_DOWN = 174;
constexpr uintptr_t IME_VK_VOLUME_UP = 175;
constexpr uintptr_t IME_VK_MEDIA_NEXT_TRACK = 176;
constexpr uintptr_t IME_VK_MEDIA_PREV_TRACK = 177;
constexpr uintptr_t IME_VK_MEDIA_STOP = 178;
constexpr uintptr_t IME_VK_MEDIA_PLAY_PAUSE = 179;

// The parts of a composition (the lParam bits of IME_WM_IME_COMPOSITION, and what
// ImeManager::compositionString reads).
constexpr uint32_t IME_GCS_COMPSTR = 0x0008;
constexpr uint32_t IME_GCS_COMPATTR = 0x0010;
constexpr uint32_t IME_GCS_COMPCLAUSE = 0x0020;
constexpr uint32_t IME_GCS_CURSORPOS = 0x0080;
constexpr uint32_t IME_GCS_RESULTSTR = 0x0800;

// Attributes of composition characters that mark the target clause.
constexpr uint8_t IME_ATTR_INPUT = 0;
constexpr uint8_t IME_ATTR_TARGET_CONVERTED = 1;
constexpr uint8_t IME_ATTR_CONVERTED = 2;
constexpr uint8_t IME_ATTR_TARGET_NOTCONVERTED = 3;

// IME_WM_IME_NOTIFY commands.
constexpr uintptr_t IME_IMN_CLOSESTATUSWINDOW = 1;
constexpr uintptr_t IME_IMN_OPENCANDIDATE = 5;
constexpr uintptr_t IME_IMN_SETOPENSTATUS = 8;

// The IME_WM_IME_SETCONTEXT bits kept: not the composition window, the guide line nor the four
// candidate windows.
constexpr intptr_t IME_SETCONTEXT_KEEP = 0x3FFFFFF0;

// KeyCode values of the keys the procedure reports itself.
constexpr int32_t IME_CODE_MEDIA_NEXT_TRACK = 6400;
constexpr int32_t IME_CODE_MEDIA_PREV_TRACK = 4096;
constexpr int32_t IME_CODE_MEDIA_STOP = 9216;
constexpr int32_t IME_CODE_MEDIA_PLAY_PAUSE = 8704;

// What the procedure asks of the input-method manager for its window, and how it passes a
// message on to the procedure it stands in front of. `context` is the manager's own.
struct ImeManager {
  void* context;
  // One part of the composition as the wide-character call gives it: with a null buffer the
  // bytes it needs (IME_GCS_CURSORPOS: the caret position in characters); otherwise copies at
  // most `bytes` and returns the bytes copied. Negative when there is nothing to read.
  // Strings are UTF-16 without a terminator, clauses 32-bit offsets (one more than there are
  // clauses), attributes one byte per character.
  int32_t (*compositionString)(void* context, uint32_t part, void* buffer, int32_t bytes);
  // Bytes of the result string as the narrow-character call counts them.
  int32_t (*resultBytesNarrow)(void* context);
  // Whether the input method is switched on; switching it off.
  int32_t (*openStatus)(void* context);
  void (*switchOff)(void* context);
  // Lets the system make character messages from a key message.
  void (*translate)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Gives the message to the previous procedure and returns its result.
  intptr_t (*passOn)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

// The procedure; a message it consumes returns 0.
intptr_t Ime_WindowProc(const ImeManager& manager, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Each reads the manager's state and posts one message (none when memory runs out).
void Ime_PostComposition(const ImeManager& manager, intptr_t lParam);
void Ime_PostResult(const ImeManager& manager);
void Ime_PostCompositionEnd(const ImeManager& manager);
void Ime_PostOpenStatus(const ImeManager& manager);

// Puts the procedure in front of SDL's for the window (on Linux: starts the mapping of the
// input method's events) and sets the module active; 0 on success.
int32_t Ime_HookWindow();
