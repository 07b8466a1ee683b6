#include "runtime/graphics/line.h"

void Graphics_Line(float, float, float, float, uint32_t, int32_t, int32_t, int32_t) {}
void Graphics_StyledLine(float, float, float, float, uint32_t, int32_t) {}
int32_t Graphics_ClipLine(int32_t*, int32_t*, int32_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, int32_t*) { return 0; }
void Graphics_FillBox(float, float, float, float, uint32_t) {}
void Graphics_PlainLine(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void Graphics_MapPoint(float, float, int32_t*, int32_t*) {}
