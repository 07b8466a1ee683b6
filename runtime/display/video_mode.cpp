// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/video_mode.h"

#include "platform/platform.h"
#include "runtime/common/display_state.h"
#include "runtime/common/state.h"
#include "runtime/common/window_restore.h"
#include "runtime/display/input/mouse_queue.h"

VideoModeState VideoMode;

namespace {

// Pages up to this size are shown doubled in full screen.
constexpr int32_t DOUBLE_MAX_WIDTH = 512;
constexpr int32_t DOUBLE_MAX_HEIGHT = 384;
// Full-screen modes narrower than this are never used.
constexpr int32_t FULL_SCREEN_MIN_WIDTH = 640;
constexpr int32_t MOUSE_SKIP_DURING_MODE_CHANGE = 65536;
constexpr int32_t MOUSE_SKIP_AFTER_MODE_CHANGE = 4;
// The screen size that counts as one step of the window scale when the desktop gives no setting.
constexpr int32_t SCALE_STEP_LONG_SIDE = 1920;
constexpr int32_t SCALE_STEP_SHORT_SIDE = 1080;

void release_input_grab() {
  if (SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_ON) SDL_WM_GrabInput(SDL_GRAB_OFF);
}

void enter_full_screen(int32_t mode) {
  DisplayState.FullScreenMode.store(mode, std::memory_order_relaxed);
  release_input_grab();
  DisplayState.FrameValid.store(0, std::memory_order_relaxed);
  if (DisplayState.MouseHidden.load(std::memory_order_relaxed) == 0) SDL_ShowCursor(0);
}

void enter_window() {
  DisplayState.FullScreenMode.store(DISPLAY_WINDOWED, std::memory_order_relaxed);
  DisplayState.FrameValid.store(0, std::memory_order_relaxed);
  if (DisplayState.MouseHidden.load(std::memory_order_relaxed) == 0) SDL_ShowCursor(1);
}

// Serves one full-screen request or one Alt+Enter press; true when the mode changed.
bool serve_mode_requests(const FullScreenChoice& choice) {
  int32_t target = DisplayState.FullScreenRequest.exchange(DISPLAY_NO_REQUEST, std::memory_order_relaxed);
  if (target < DISPLAY_WINDOWED || target > DISPLAY_FULL_NEAREST_4_3) {
    if (DisplayState.FullScreenToggles.load(std::memory_order_relaxed) <= 0) return false;
    DisplayState.FullScreenToggles.fetch_sub(1, std::memory_order_relaxed);
    // Window, then the nearest mode, then the nearest 4:3 mode, then back to the window.
    const int32_t current = DisplayState.FullScreenMode.load(std::memory_order_relaxed);
    target = current == DISPLAY_WINDOWED       ? DISPLAY_FULL_NEAREST
             : current == DISPLAY_FULL_NEAREST ? DISPLAY_FULL_NEAREST_4_3
                                               : DISPLAY_WINDOWED;
  }
  if (target == DISPLAY_FULL_NEAREST) {
    if (choice.nearest < 0) return false;
    enter_full_screen(DISPLAY_FULL_NEAREST);
    return true;
  }
  if (target == DISPLAY_FULL_NEAREST_4_3 && choice.nearest43 >= 0 && choice.nearest43 != choice.nearest) {
    enter_full_screen(DISPLAY_FULL_NEAREST_4_3);
    return true;
  }
  enter_window();
  return true;
}

// The window size for the page in the current mode, with the view offset and scale it implies.
struct WindowLayout {
  int32_t width;
  int32_t height;
  int32_t offsetX;
  int32_t offsetY;
  int32_t scale;
  bool fullScreen;
};

// In a window the window is the page's size and the view has no offset and no enlargement.
WindowLayout windowed_layout(int32_t pageWidth, int32_t pageHeight) {
  return WindowLayout{pageWidth, pageHeight, VIDEO_MODE_VIEW_OFFSET, VIDEO_MODE_VIEW_OFFSET, VIDEO_MODE_VIEW_SCALE,
                      false};
}

// False when the page does not fit the full-screen mode in force (it has no mode left).
bool layout_window(int32_t pageWidth, int32_t pageHeight, const std::vector<FullScreenSize>& modes,
                   const FullScreenChoice& choice, WindowLayout* layout) {
  *layout = windowed_layout(pageWidth, pageHeight);
  const int32_t mode = DisplayState.FullScreenMode.load(std::memory_order_relaxed);
  if (mode == DISPLAY_WINDOWED) return true;
  const int32_t index = mode == DISPLAY_FULL_NEAREST ? choice.nearest : choice.nearest43;
  if (index < 0) return false;
  int32_t pictureWidth = pageWidth;
  int32_t pictureHeight = pageHeight;
  if (pictureWidth <= DOUBLE_MAX_WIDTH && pictureHeight <= DOUBLE_MAX_HEIGHT) {
    pictureWidth *= 2;
    pictureHeight *= 2;
    layout->scale = 2;
  }
  layout->width = modes[index].width;
  layout->height = modes[index].height;
  layout->offsetX = (layout->width - pictureWidth) / 2;
  layout->offsetY = (layout->height - pictureHeight) / 2;
  layout->fullScreen = true;
  return true;
}

void store_view(const WindowLayout& layout) {
  VideoMode.ViewOffsetX.store(layout.offsetX, std::memory_order_relaxed);
  VideoMode.ViewOffsetY.store(layout.offsetY, std::memory_order_relaxed);
  VideoMode.ViewScaleX.store(layout.scale, std::memory_order_relaxed);
  VideoMode.ViewScaleY.store(layout.scale, std::memory_order_relaxed);
}

// No usable surface: nothing to draw into, and a size of 0 so that the next pass asks again.
void forget_surface() {
  VideoMode.WindowSurface = nullptr;
  VideoMode.FrameBuffer = nullptr;
  VideoMode.windowFrame = false;
  VideoMode.FrameConvert = 0;
  VideoMode.WindowWidth = 0;
  VideoMode.WindowHeight = 0;
}

// Sets the video mode; false when SDL gives no usable 32-bit surface (nothing is drawn then,
// and WindowWidth stays 0 so that the next pass asks again).
bool set_video_mode(int32_t width, int32_t height, bool fullScreen) {
  VideoMode.WindowWidth = width;
  VideoMode.WindowHeight = height;
  MouseQueue.MouseMotionSkip = MOUSE_SKIP_DURING_MODE_CHANGE;
  const Uint32 flags = fullScreen ? SDL_FULLSCREEN : 0;
  SDL_Surface* surface = VideoMode.setModeHook != nullptr ? VideoMode.setModeHook(width, height, 32, flags)
                                                          : SDL_SetVideoMode(width, height, 32, flags);
  VideoMode.WindowSurface = surface;
  Platform_ForgetSharedMemoryFiles();
  if (WindowRestore.WindowHandle == DISPLAY_NO_WINDOW_HANDLE && surface != nullptr) WindowRestore_FetchHandle();
  MouseQueue_Restart();
  MouseQueue.MouseMotionSkip = MOUSE_SKIP_AFTER_MODE_CHANGE;
  // A fresh surface holds nothing of the previous frame.
  DisplayState.FrameValid.store(0, std::memory_order_relaxed);
  if (surface == nullptr || surface->pixels == nullptr || surface->format->BytesPerPixel != DISPLAY_FRAME_PIXEL_BYTES ||
      surface->w < width || surface->h < height) {
    forget_surface();
    return false;
  }
  const SDL_PixelFormat& format = *surface->format;
  const bool ownOrder = format.Rmask == 0xFF0000 && format.Gmask == 0xFF00 && format.Bmask == 0xFF;
  VideoMode.windowFrame = false;
  // NOTE: rows of the frame are WindowWidth pixels apart, so a surface with padded rows is drawn
  // through the shadow frame as well.
  if (ownOrder && surface->pitch == width * DISPLAY_FRAME_PIXEL_BYTES) {
    VideoMode.FrameConvert = 0;
    VideoMode.FrameBuffer = static_cast<uint32_t*>(surface->pixels);
    return true;
  }
  VideoMode.FrameConvert = 1;
  VideoMode.ShadowFrame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  VideoMode.FrameBuffer = VideoMode.ShadowFrame.data();
  return true;
}

// SDL 2's window surface when the frame can be drawn there (the video-mode surface has its
// layout, so nothing is converted either way); null otherwise.
uint32_t* window_frame_pixels() {
  if (VideoMode.FrameConvert != 0) return nullptr;
  if (VideoMode.windowFrameHook != nullptr)
    return VideoMode.windowFrameHook(VideoMode.WindowWidth, VideoMode.WindowHeight);
  // A surface from the video-mode seam belongs to no window of SDL's.
  if (VideoMode.setModeHook != nullptr) return nullptr;
  return Platform_WindowFramePixels(VideoMode.WindowWidth, VideoMode.WindowHeight);
}

// Draws into SDL 2's window surface itself while it can, else into the video-mode surface (or
// its shadow). A frame that lands in other memory than the last one is drawn whole.
void follow_window_frame() {
  uint32_t* const layerFrame = VideoMode.FrameConvert != 0 ? VideoMode.ShadowFrame.data()
                                                           : static_cast<uint32_t*>(VideoMode.WindowSurface->pixels);
  uint32_t* const windowFrame = window_frame_pixels();
  uint32_t* const frame = windowFrame != nullptr ? windowFrame : layerFrame;
  if (frame == VideoMode.FrameBuffer) return;
  VideoMode.FrameBuffer = frame;
  VideoMode.windowFrame = windowFrame != nullptr;
  DisplayState.FrameValid.store(0, std::memory_order_relaxed);
}

}  // namespace

FullScreenChoice VideoMode_FullScreenChoice(const std::vector<FullScreenSize>& modes, int32_t pageWidth,
                                            int32_t pageHeight) {
  if (pageWidth <= DOUBLE_MAX_WIDTH && pageHeight <= DOUBLE_MAX_HEIGHT) {
    pageWidth *= 2;
    pageHeight *= 2;
  }
  FullScreenChoice choice{-1, -1};
  int32_t nearestDistance = 0;
  int32_t nearest43Distance = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(modes.size()); ++i) {
    const FullScreenSize& mode = modes[i];
    if (mode.width < FULL_SCREEN_MIN_WIDTH || mode.width < pageWidth || mode.height < pageHeight) continue;
    const int32_t distance = (mode.width - pageWidth) + (mode.height - pageHeight);
    // On equal distance the later mode wins.
    if (choice.nearest < 0 || distance <= nearestDistance) {
      choice.nearest = i;
      nearestDistance = distance;
    }
    if (mode.width / 4 == mode.height / 3 && (choice.nearest43 < 0 || distance <= nearest43Distance)) {
      choice.nearest43 = i;
      nearest43Distance = distance;
    }
  }
  return choice;
}

int32_t VideoMode_WindowScale(int32_t setting, int32_t screenWidth, int32_t screenHeight, int32_t pageWidth,
                              int32_t pageHeight) {
  if (pageWidth <= 0 || pageHeight <= 0) return 1;
  int32_t scale = setting;
  if (scale <= 0) {
    const int32_t longSide = screenWidth > screenHeight ? screenWidth : screenHeight;
    const int32_t shortSide = screenWidth > screenHeight ? screenHeight : screenWidth;
    const int32_t byLong = longSide / SCALE_STEP_LONG_SIDE;
    const int32_t byShort = shortSide / SCALE_STEP_SHORT_SIDE;
    scale = byLong < byShort ? byLong : byShort;
  }
  if (screenWidth > 0 && screenHeight > 0) {
    const int32_t acrossFit = screenWidth / pageWidth;
    const int32_t downFit = screenHeight / pageHeight;
    const int32_t fit = acrossFit < downFit ? acrossFit : downFit;
    if (scale > fit) scale = fit;
  }
  return scale < 1 ? 1 : scale;
}

FullScreenSize VideoMode_WholeScaleFullScreen(int32_t desktopWidth, int32_t desktopHeight, int32_t pictureWidth,
                                              int32_t pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return FullScreenSize{0, 0};
  const int32_t acrossFit = desktopWidth / pictureWidth;
  const int32_t downFit = desktopHeight / pictureHeight;
  const int32_t scale = acrossFit < downFit ? acrossFit : downFit;
  if (scale <= 0) return FullScreenSize{0, 0};
  // NOTE: when neither side of the desktop is a multiple of the scale, the compatibility layer
  // stretches the surface by slightly more than the scale.
  return FullScreenSize{desktopWidth / scale, desktopHeight / scale};
}

void VideoMode_StartScaling(bool ownScaling) {
  if (!ownScaling) return;
  // Before the first video-mode change SDL reports the desktop's own mode.
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  if (info == nullptr || info->current_w <= 0 || info->current_h <= 0) return;
  VideoMode.desktopWidth = info->current_w;
  VideoMode.desktopHeight = info->current_h;
  VideoMode.windowScale =
      VideoMode_WindowScale(Platform_DesktopScaleSetting(), VideoMode.desktopWidth, VideoMode.desktopHeight,
                            DISPLAY_SCALE_PAGE_WIDTH, DISPLAY_SCALE_PAGE_HEIGHT);
  Platform_SetWindowScaling(VideoMode.windowScale);
}

bool VideoMode_PrepareWindow(int32_t pageWidth, int32_t pageHeight) {
  const std::vector<FullScreenSize>* modes = &VideoMode.FullScreenModes;
  if (VideoMode.windowScale != VIDEO_MODE_SCALING_OFF) {
    // One full-screen mode: the desktop at the largest whole scale of the picture (the page,
    // doubled when small), never narrower than the narrowest mode used.
    int32_t pictureWidth = pageWidth;
    int32_t pictureHeight = pageHeight;
    if (pictureWidth <= DOUBLE_MAX_WIDTH && pictureHeight <= DOUBLE_MAX_HEIGHT) {
      pictureWidth *= 2;
      pictureHeight *= 2;
    }
    if (pictureWidth < FULL_SCREEN_MIN_WIDTH) pictureWidth = FULL_SCREEN_MIN_WIDTH;
    VideoMode.wholeScaleModes[0] =
        VideoMode_WholeScaleFullScreen(VideoMode.desktopWidth, VideoMode.desktopHeight, pictureWidth, pictureHeight);
    modes = &VideoMode.wholeScaleModes;
  }
  const FullScreenChoice choice = VideoMode_FullScreenChoice(*modes, pageWidth, pageHeight);
  bool changed = serve_mode_requests(choice);
  WindowLayout layout{};
  if (!layout_window(pageWidth, pageHeight, *modes, choice, &layout)) {
    // The page no longer fits any listed mode.
    enter_window();
    changed = true;
    layout_window(pageWidth, pageHeight, *modes, choice, &layout);
  }
  store_view(layout);

  bool ready = VideoMode.WindowSurface != nullptr;
  if (layout.width != VideoMode.WindowWidth || layout.height != VideoMode.WindowHeight || changed || !ready) {
    ready = set_video_mode(layout.width, layout.height, layout.fullScreen);
    if (!ready && layout.fullScreen) {
      // A refused full-screen mode: go back to a window of the page's size.
      enter_window();
      layout_window(pageWidth, pageHeight, *modes, choice, &layout);
      store_view(layout);
      ready = set_video_mode(layout.width, layout.height, false);
    }
  }
  if (ready) follow_window_frame();
  return ready;
}

bool VideoMode_PresentWindowFrame() {
  const int32_t shown =
      VideoMode.presentWindowFrameHook != nullptr ? VideoMode.presentWindowFrameHook() : Platform_PresentWindowFrame();
  return shown != 0;
}

void VideoMode_Start() {
  SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
  VideoMode.FullScreenModes.clear();
  if (modes == reinterpret_cast<SDL_Rect**>(-1)) {
    VideoMode.FullScreenAnySize = 1;
    return;
  }
  if (modes == nullptr) return;
  for (int32_t i = 0; modes[i] != nullptr; ++i) VideoMode.FullScreenModes.push_back({modes[i]->w, modes[i]->h});
}

// The surface is SDL's (the next video-mode change or SDL's shutdown frees it); the record owns
// nothing else that a rebuild would not give back.
void VideoMode_Reset() { State_Reset(VideoMode); }
