// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/bring_up.h"

#include <cstdlib>

#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/common/fonts.h"
#include "runtime/common/window_restore.h"
#include "runtime/display/display.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/variables.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/startup.h"
#include "runtime/strings/string.h"
#include "tests/support/runtime_fixture.h"

namespace {

void start_frame() {
  TestRuntime_ResetFrame();
  DisplayState_Reset();
}

void stop_frame() {
  TestRuntime_ResetFrame();
  DisplayState_Reset();
}

void start_images() {
  Screen_Reset();
  Image_InitTable();
}

void stop_images() {
  Screen_Reset();
  Image_Reset();
}

void start_variables() { Var_Init(STARTUP_VARIABLE_BLOCK_SIZE); }

void start_conventional_memory() { ConventionalMemory_Start(); }

void stop_conventional_memory() { ConventionalMemory_Reset(); }

// The renderer, the video module (no window, no full-screen mode listed), the shared display
// words and the window restore (no window handle).
void reset_renderer() {
  Display_Reset();
  VideoMode_Reset();
  DisplayState_Reset();
  WindowRestore_Reset();
}

struct BringUpStep {
  uint32_t module;
  void (*start)();
  void (*stop)();  // null: nothing to give back
};

// Start-up's order: Startup_PrepareRuntime (font tables, images, variables, conventional memory,
// strings), then Startup_PrepareScreens (palettes, glyphs, SCREEN 0); the renderer's first pass
// comes after, from the main loop.
constexpr BringUpStep STEPS[] = {
    {BRING_UP_FRAME, start_frame, stop_frame},
    {BRING_UP_FONT_TABLES, Font_InitTables, nullptr},
    {BRING_UP_IMAGES, start_images, stop_images},
    {BRING_UP_VARIABLES, start_variables, nullptr},
    {BRING_UP_CONVENTIONAL_MEMORY, start_conventional_memory, stop_conventional_memory},
    {BRING_UP_STRINGS, Str_Init, Str_Reset},
    {BRING_UP_PALETTES, PaletteTables_InitDefaults, nullptr},
    {BRING_UP_GLYPHS, Font_LoadGlyphs, nullptr},
    {BRING_UP_SCREEN, Screen_Init, nullptr},
    {BRING_UP_RENDERER, reset_renderer, reset_renderer},
};

}  // namespace

void BringUp_Start(uint32_t modules) {
  for (const BringUpStep& step : STEPS) {
    if ((modules & step.module) != 0) step.start();
  }
}

void BringUp_Stop(uint32_t modules) {
  for (int32_t i = static_cast<int32_t>(std::size(STEPS)) - 1; i >= 0; --i) {
    if ((modules & STEPS[i].module) != 0 && STEPS[i].stop != nullptr) STEPS[i].stop();
  }
}

ImageRecord* BringUp_ScreenNine() {
  Screen_SetMode(9, 0, 0, 0, 0, SCREEN_HAS_MODE);
  return Image.WriteImage.record;
}
