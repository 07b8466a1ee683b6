// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/display_state.h"

namespace {

// The start values of the shared words, for their definitions and for DisplayState_Reset.
struct SharedStart {
  int32_t renderLock = RENDER_LOCK_FREE;
  int32_t autoDisplay = 1;
  int32_t frameValid = 0;
  uint8_t screenHidden = 0;
  uint8_t mouseHidden = 0;
  int32_t fullScreenMode = DISPLAY_WINDOWED;
  int32_t fullScreenRequest = DISPLAY_NO_REQUEST;
  int32_t fullScreenToggles = 0;
};
constexpr SharedStart SHARED_START{};

}  // namespace

std::atomic<int32_t> RenderLock{SHARED_START.renderLock};
std::atomic<int32_t> AutoDisplay{SHARED_START.autoDisplay};
std::atomic<int32_t> FrameValid{SHARED_START.frameValid};
std::atomic<uint8_t> ScreenHidden{SHARED_START.screenHidden};
std::atomic<uint8_t> MouseHidden{SHARED_START.mouseHidden};
std::atomic<int32_t> FullScreenMode{SHARED_START.fullScreenMode};
std::atomic<int32_t> FullScreenRequest{SHARED_START.fullScreenRequest};
std::atomic<int32_t> FullScreenToggles{SHARED_START.fullScreenToggles};

void DisplayState_Reset() {
  RenderLock.store(SHARED_START.renderLock);
  AutoDisplay.store(SHARED_START.autoDisplay);
  FrameValid.store(SHARED_START.frameValid);
  ScreenHidden.store(SHARED_START.screenHidden);
  MouseHidden.store(SHARED_START.mouseHidden);
  FullScreenMode.store(SHARED_START.fullScreenMode);
  FullScreenRequest.store(SHARED_START.fullScreenRequest);
  FullScreenToggles.store(SHARED_START.fullScreenToggles);
}
