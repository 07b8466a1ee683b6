// SPDX-License-Identifier: GPL-2.0-or-later
// The one bring-up of the tests and benchmarks: starts the runtime modules a test names, in
// start-up's order, and stops them in the reverse order.
#pragma once

#include <cstdint>

struct ImageRecord;

enum BringUpModule : uint32_t {
  // The frame's flags and errors, the program-thread mark and the shared display words at rest.
  BRING_UP_FRAME = 1u << 0,
  BRING_UP_FONT_TABLES = 1u << 1,
  // The image table with its reserved indices, and the screen state at its start values.
  BRING_UP_IMAGES = 1u << 2,
  BRING_UP_VARIABLES = 1u << 3,
  BRING_UP_CONVENTIONAL_MEMORY = 1u << 4,
  BRING_UP_STRINGS = 1u << 5,
  BRING_UP_PALETTES = 1u << 6,
  BRING_UP_GLYPHS = 1u << 7,
  // The start-up text screen, SCREEN 0.
  BRING_UP_SCREEN = 1u << 8,
  // The renderer and its window state, with no full-screen modes listed.
  BRING_UP_RENDERER = 1u << 9,
};

// Everything start-up prepares before the threads start.
constexpr uint32_t BRING_UP_RUNTIME = BRING_UP_FRAME | BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_VARIABLES |
                                      BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS | BRING_UP_PALETTES |
                                      BRING_UP_GLYPHS | BRING_UP_SCREEN;

// Starts the named modules (BRING_UP_* bits) in start-up's order.
void BringUp_Start(uint32_t modules);
// Stops the named modules in the reverse order; a module that is not up is left as it is.
void BringUp_Stop(uint32_t modules);

// SCREEN 9 as the scatter program sets it; returns its page, the new WriteImage.
ImageRecord* BringUp_ScreenNine();
