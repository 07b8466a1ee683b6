// The display renderer: turns DisplayImage into window pixels.
#pragma once

#include <cstdint>
#include <vector>

// One pass: set the video mode when needed, draw the page, present.
void Display_Render();

struct FullScreenSize {
  int32_t width;
  int32_t height;
};
// The full-screen modes SDL lists, in its order; FullScreenAnySize when it allows every size.
extern std::vector<FullScreenSize> FullScreenModes;
extern int32_t FullScreenAnySize;
