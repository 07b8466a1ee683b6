// SPDX-License-Identifier: GPL-2.0-or-later
// Words shared between the renderer, the keyboard and the statements that change what it shows.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t RENDER_LOCK_FREE = 0;
constexpr int32_t RENDER_LOCK_REQUESTED = 1;
constexpr int32_t RENDER_LOCK_GRANTED = 2;

constexpr int32_t DISPLAY_WINDOWED = 0;
constexpr int32_t DISPLAY_FULL_NEAREST = 1;
constexpr int32_t DISPLAY_FULL_NEAREST_4_3 = 2;
constexpr int32_t DISPLAY_NO_REQUEST = -1;

struct DisplayStateState {
  // Page replacement handshake: 0 free, 1 requested (program thread), 2 granted (renderer).
  std::atomic<int32_t> RenderLock{RENDER_LOCK_FREE};
  // 1: the main loop renders; 0: the program's display statement does; -1: switching to 0.
  std::atomic<int32_t> AutoDisplay{1};
  // The previous frame may be reused; 0 forces a full redraw.
  std::atomic<int32_t> FrameValid{0};
  // The screen is not shown at all, and the mouse pointer is hidden. NOTE: set by the statements
  // that hide the screen and the pointer, which this program does not use.
  std::atomic<uint8_t> ScreenHidden{0};
  std::atomic<uint8_t> MouseHidden{0};
  // DISPLAY_WINDOWED, DISPLAY_FULL_NEAREST or DISPLAY_FULL_NEAREST_4_3; the renderer switches it.
  std::atomic<int32_t> FullScreenMode{DISPLAY_WINDOWED};
  // A mode asked for, or DISPLAY_NO_REQUEST. NOTE: asked for by the full-screen statement and by
  // SHELL, which this program does not use.
  std::atomic<int32_t> FullScreenRequest{DISPLAY_NO_REQUEST};
  // Alt+Enter presses not yet served (the keyboard counts them, the renderer serves them).
  std::atomic<int32_t> FullScreenToggles{0};
};
extern DisplayStateState DisplayState;

// Puts every word above back to its start value (tests).
void DisplayState_Reset();
