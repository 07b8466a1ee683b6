#include "runtime/display/renderer_link.h"

// Windowed until the renderer's full-screen support lands.
void Display_RestoreAfterDialog() {}
