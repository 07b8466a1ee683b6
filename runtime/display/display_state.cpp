/*
 * Defines the display's shared atomic words with their start values.
 */
#include "runtime/display/display_state.h"

std::atomic<int32_t> RenderLock{RENDER_LOCK_FREE};
std::atomic<int32_t> AutoDisplay{1};
// Starts at 0 so that the first frame is drawn whole.
std::atomic<int32_t> FrameValid{0};
std::atomic<uint8_t> ScreenHidden{0};
std::atomic<uint8_t> MouseHidden{0};
std::atomic<int32_t> FullScreenMode{DISPLAY_WINDOWED};
std::atomic<int32_t> FullScreenRequest{DISPLAY_NO_REQUEST};
std::atomic<int32_t> FullScreenToggles{0};
