// SPDX-License-Identifier: GPL-2.0-or-later
// The screen every benchmark starts from: start-up's order through the tests' shared bring-up,
// then the scatter program's SCREEN 9 and COLOR 7, brought up once per process.
#pragma once

#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "tests/support/bring_up.h"

inline ImageRecord* Bench_ScreenNine() {
  static ImageRecord* page = [] {
    BringUp_Start(BRING_UP_FONT_TABLES | BRING_UP_IMAGES | BRING_UP_PALETTES | BRING_UP_GLYPHS | BRING_UP_SCREEN);
    ImageRecord* screen = BringUp_ScreenNine();
    Color_Set(7, 0, 0, COLOR_HAS_FORE);
    return screen;
  }();
  return page;
}
