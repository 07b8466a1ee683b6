// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's video-mode and full-screen policy: which window or full-screen mode shows the
// page, at which offset and scale, and the surface the drawing steps write into.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Bytes of one frame pixel (0x00RRGGBB).
constexpr int32_t DISPLAY_FRAME_PIXEL_BYTES = 4;

struct FullScreenSize {
  int32_t width;
  int32_t height;
};

// Test seam for the video-mode change: when set it is called instead of SDL_SetVideoMode.
using VideoModeSetter = SDL_Surface* (*)(int width, int height, int bitsPerPixel, Uint32 flags);
// Test seam for SDL 2's window surface: when set, these are called instead of
// Platform_WindowFramePixels and Platform_PresentWindowFrame.
using WindowFramePixels = uint32_t* (*)(int32_t width, int32_t height);
using WindowFramePresent = int32_t (*)();

// Where the view starts, and how it stays in a window: at the window's top left, one window
// pixel per page pixel.
constexpr int32_t VIDEO_MODE_VIEW_OFFSET = 0;
constexpr int32_t VIDEO_MODE_VIEW_SCALE = 1;
// Whole-number scaling is off until start-up turns it on.
constexpr int32_t VIDEO_MODE_SCALING_OFF = 0;

// The video module's process-wide state, every member at its start value.
struct VideoModeState {
  // The full-screen modes SDL lists, in its order (VideoMode_Start fills them).
  std::vector<FullScreenSize> FullScreenModes;
  // SDL allows every size in full screen (VideoMode_Start sets it). NOTE: nothing in this
  // program reads it; the renderer chooses from FullScreenModes only.
  int32_t FullScreenAnySize = 0;

  // The result of the last video-mode change; null until one succeeds.
  SDL_Surface* WindowSurface = nullptr;
  // The size last passed to the video-mode change; 0 before the first one (and after a refusal).
  int32_t WindowWidth = 0;
  int32_t WindowHeight = 0;
  // The frame is drawn into ShadowFrame and then converted into the surface's own layout.
  int32_t FrameConvert = 0;
  std::vector<uint32_t> ShadowFrame;
  // Where the drawing steps write 0x00RRGGBB pixels; rows are WindowWidth pixels apart.
  uint32_t* FrameBuffer = nullptr;
  // The frame is SDL 2's window surface itself (Platform_WindowFramePixels), presented whole
  // without the SDL 1.2 layer's copies; WindowSurface then holds nothing drawn.
  bool windowFrame = false;
  // Where the page's picture starts in the window, and window pixels per page pixel (1 or 2).
  std::atomic<int32_t> ViewOffsetX{VIDEO_MODE_VIEW_OFFSET};
  std::atomic<int32_t> ViewOffsetY{VIDEO_MODE_VIEW_OFFSET};
  std::atomic<int32_t> ViewScaleX{VIDEO_MODE_VIEW_SCALE};
  std::atomic<int32_t> ViewScaleY{VIDEO_MODE_VIEW_SCALE};

  // Whole-number scaling, set at start-up unless the user's own scaling settings are in force:
  // window pixels are windowScale screen pixels square (the compatibility layer enlarges the
  // window, nearest-neighbour), and full screen shows the picture at the largest whole scale the
  // desktop of desktopWidth × desktopHeight holds. All VIDEO_MODE_SCALING_OFF when off: full
  // screen then uses FullScreenModes.
  int32_t windowScale = VIDEO_MODE_SCALING_OFF;
  int32_t desktopWidth = VIDEO_MODE_SCALING_OFF;
  int32_t desktopHeight = VIDEO_MODE_SCALING_OFF;
  // With whole-number scaling, the one full-screen mode there is (kept here so that a pass does
  // not allocate).
  std::vector<FullScreenSize> wholeScaleModes = std::vector<FullScreenSize>(1, FullScreenSize{0, 0});

  // The test seams above; null: SDL_SetVideoMode, and the platform's window surface (asked
  // only for the surfaces SDL_SetVideoMode gives).
  VideoModeSetter setModeHook = nullptr;
  WindowFramePixels windowFrameHook = nullptr;
  WindowFramePresent presentWindowFrameHook = nullptr;
};
extern VideoModeState VideoMode;

// The program's own screen, which the window scale is chosen for.
constexpr int32_t DISPLAY_SCALE_PAGE_WIDTH = 640;
constexpr int32_t DISPLAY_SCALE_PAGE_HEIGHT = 350;

// The window scale for a page on a screen of the given size: the desktop's scale setting when it
// gives one (setting > 0), else one step for each 1920 × 1080 the screen holds (its longer side
// against 1920, its shorter against 1080); never more than the screen holds of the page, never
// less than 1.
int32_t VideoMode_WindowScale(int32_t setting, int32_t screenWidth, int32_t screenHeight, int32_t pageWidth,
                              int32_t pageHeight);

// The full-screen surface that shows a picture of the given size at the largest whole scale the
// desktop holds: the desktop's size divided by that scale, so that the surface fills the screen
// with square pixels. 0 × 0 when the picture is larger than the desktop.
FullScreenSize VideoMode_WholeScaleFullScreen(int32_t desktopWidth, int32_t desktopHeight, int32_t pictureWidth,
                                              int32_t pictureHeight);

// Start-up, right after SDL_Init (only the main thread runs), with the answer of
// Platform_PrepareWindowScaling: chooses the window scale from the desktop's setting or its size and
// hands it to the compatibility layer; nothing when the user's own scaling settings hold.
void VideoMode_StartScaling(bool ownScaling);

// Indices into a mode list of the nearest full-screen mode and of the nearest 4:3 one for a
// page of the given size (in pixels); -1 where none qualifies.
struct FullScreenChoice {
  int32_t nearest;
  int32_t nearest43;
};
FullScreenChoice VideoMode_FullScreenChoice(const std::vector<FullScreenSize>& modes, int32_t pageWidth,
                                            int32_t pageHeight);

// Serves a pending full-screen request or Alt+Enter press, lays the page of the given size (in
// pixels) out in the window or full-screen mode, and sets the video mode when the size or the
// mode changed. True when FrameBuffer is ready for drawing.
bool VideoMode_PrepareWindow(int32_t pageWidth, int32_t pageHeight);

// Presents the frame drawn into SDL 2's window surface (windowFrame), whole; false when that
// was refused, and the frame must go through the video-mode surface instead.
bool VideoMode_PresentWindowFrame();

// Start-up, once SDL's video is up: lists the full-screen modes SDL offers (FullScreenModes,
// FullScreenAnySize).
void VideoMode_Start();

// Puts the whole state back to its start: no window, no mode listed, scaling off, the seam
// cleared (tests). The window's handle is the window restore's own.
void VideoMode_Reset();
