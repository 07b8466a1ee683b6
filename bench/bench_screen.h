// The screen every benchmark starts from: start-up's order, then the scatter program's
// SCREEN 9 and COLOR 7, brought up once per process.
#pragma once

#include "runtime/screen/image.h"
#include "runtime/screen/palette.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

inline ImageRecord* Bench_ScreenNine() {
  static ImageRecord* page = [] {
    Font_InitTables();
    Font_LoadGlyphs();
    Image_InitTable();
    Palette_InitDefaults();
    Screen_Init();
    Screen_SetMode(9, 0, 0, 0, 0, SCREEN_HAS_MODE);
    Color_Set(7, 0, 0, COLOR_HAS_FORE);
    return WriteImage.record;
  }();
  return page;
}
