#include "runtime/display/renderer.h"

std::vector<FullScreenSize> FullScreenModes;
int32_t FullScreenAnySize = 0;

// Nothing is shown until the renderer proper lands.
void Display_Render() {}
