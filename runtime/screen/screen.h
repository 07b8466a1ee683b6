// SPDX-License-Identifier: GPL-2.0-or-later
// Screen modes and the SCREEN statement.
#pragma once

#include <cstdint>

constexpr int32_t SCREEN_HAS_MODE = 1;
constexpr int32_t SCREEN_HAS_COLOR_SWITCH = 2;
constexpr int32_t SCREEN_HAS_ACTIVE_PAGE = 4;
constexpr int32_t SCREEN_HAS_VISUAL_PAGE = 8;

constexpr int32_t SCREEN_TEXT_MEMORY_SIZE = 65536;
constexpr int32_t SCREEN_GRAPHICS_MEMORY_SIZE = 65536;
constexpr int32_t SCREEN_MODE_13_BYTES = 64000;
constexpr int32_t SCREEN_TEXT_PAGES = 8;

constexpr int32_t SCREEN_NO_PENDING_TEXT = -1;

struct ScreenState {
  // Fixed store for the SCREEN 0 pages that fit, as (character, attribute) pairs.
  uint8_t TextVideoMemory[SCREEN_TEXT_MEMORY_SIZE] = {};
  // Fixed store for page 0 of SCREEN 13.
  uint8_t GraphicsVideoMemory[SCREEN_GRAPHICS_MEMORY_SIZE] = {};
  // Page 0 is a user image installed by SCREEN with a negative handle.
  int32_t ScreenIsUserImage = 0;
  // The page most recently made active; 0 after every mode change.
  int32_t LastActivePage = 0;
  // The start-up text screen is untouched, so LOCATE may enlarge it.
  int32_t TextAutoResizeAllowed = 1;
  // The text size WIDTH asks the next SCREEN 0 to use; SCREEN_NO_PENDING_TEXT = none.
  int32_t PendingTextColumns = SCREEN_NO_PENDING_TEXT;
  int32_t PendingTextRows = SCREEN_NO_PENDING_TEXT;
  int32_t PendingTextFont = SCREEN_NO_PENDING_TEXT;
  // Asks the function-key line refresh to redraw the key line.
  int32_t KeyLineRefresh = 0;
};
extern ScreenState Screen;

// SCREEN mode, colorSwitch, activePage, visualPage; flags = SCREEN_HAS_* of the parts given.
void Screen_SetMode(int32_t mode, int32_t colorSwitch, int32_t activePage, int32_t visualPage, int32_t reserved,
                    int32_t flags);

// Start-up's text screen: SCREEN 0, then allows LOCATE to enlarge it.
void Screen_Init();
// Puts the screen state back to its start values (tests); call before Image_Reset.
void Screen_Reset();
