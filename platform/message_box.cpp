// Placeholder message box: standard error only, answer No.
#include <cstdio>

#include "platform/platform.h"

MessageBoxHook PlatformMessageBoxHook = nullptr;

int32_t Platform_MessageBox(const char* caption, const char* text, int32_t buttons) {
  if (PlatformMessageBoxHook != nullptr) return PlatformMessageBoxHook(caption, text, buttons);
  std::fprintf(stderr, "%s\n%s\n", caption, text);
  return buttons == MESSAGE_BOX_BUTTONS_YES_NO ? MESSAGE_BOX_NO : MESSAGE_BOX_OK;
}
