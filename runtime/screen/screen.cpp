#include "runtime/screen/screen.h"

#include "runtime/screen/image.h"

uint8_t TextVideoMemory[SCREEN_TEXT_MEMORY_SIZE] = {};
uint8_t GraphicsVideoMemory[SCREEN_GRAPHICS_MEMORY_SIZE] = {};
int32_t ScreenIsUserImage = 0;
int32_t LastActivePage = 0;
int32_t TextAutoResizeAllowed = 1;
int32_t PendingTextColumns = -1;
int32_t PendingTextRows = -1;
int32_t PendingTextFont = -1;
int32_t KeyLineRefresh = 0;

void Screen_SetMode(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Screen_Init() {}
void Screen_ResetState() {}
void Screen_RefreshKeyLine() { KeyLineRefresh = 0; }
