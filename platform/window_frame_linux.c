// SPDX-License-Identifier: GPL-2.0-or-later
// The frame drawn straight into SDL 2's window surface (window_frame.h). The SDL 1.2 layer
// presents its screen surface by copying it pixel by pixel into a texture with an alpha channel,
// clearing SDL 2's window surface and copying the texture back into it without the alpha: three
// whole-window passes that show nothing the surface did not hold. With SDL 2's software
// renderer that window surface is the renderer's own target, and presenting it is what the
// renderer's present does. SDL 2 is looked up in the copy the SDL 1.2 layer has already loaded,
// never linked; the window is the one the layer reports (SDL12COMPAT_GetWindow, its header
// SDL_syswm.h).
#include <SDL2/SDL_pixels.h>
#include <SDL2/SDL_render.h>
#include <SDL2/SDL_surface.h>
#include <SDL2/SDL_video.h>
#include <dlfcn.h>
#include <string.h>

#include "platform/sdl2_lookup.h"
#include "platform/window_frame.h"

// The only driver whose software framebuffer the frame was measured and checked on.
static const char* const FRAME_VIDEO_DRIVER = "x11";
static const char* const FRAME_RENDERER = "software";
static const int32_t FRAME_PIXEL_BYTES = 4;

enum LookUp { LOOK_UP_NOT_YET = 0, LOOK_UP_DONE = 1, LOOK_UP_FAILED = 2 };

// The calls this file makes, looked up once, and the window whose surface was last given out.
struct WindowFrameCalls {
  enum LookUp lookUp;
  SDL_Window* (*layerWindow)(void);
  const char* (*videoDriver)(void);
  SDL_Renderer* (*windowRenderer)(SDL_Window*);
  int (*rendererInfo)(SDL_Renderer*, SDL_RendererInfo*);
  SDL_Surface* (*windowSurface)(SDL_Window*);
  int (*updateSurface)(SDL_Window*);
  SDL_Window* shownWindow;
};
static struct WindowFrameCalls Frame;

// NOTE: SDL 2 is there only once the SDL 1.2 layer has started video; the first call comes
// after a video-mode change, so one attempt decides for the whole run.
static int calls_ready(void) {
  if (Frame.lookUp == LOOK_UP_NOT_YET) {
    void* sdl2 = Sdl2Lookup_Library();
    int found = sdl2 != NULL && Sdl2Lookup_Function(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", &Frame.layerWindow,
                                                    sizeof Frame.layerWindow);
    found =
        found && Sdl2Lookup_Function(sdl2, "SDL_GetCurrentVideoDriver", &Frame.videoDriver, sizeof Frame.videoDriver);
    found = found && Sdl2Lookup_Function(sdl2, "SDL_GetRenderer", &Frame.windowRenderer, sizeof Frame.windowRenderer);
    found = found && Sdl2Lookup_Function(sdl2, "SDL_GetRendererInfo", &Frame.rendererInfo, sizeof Frame.rendererInfo);
    found =
        found && Sdl2Lookup_Function(sdl2, "SDL_GetWindowSurface", &Frame.windowSurface, sizeof Frame.windowSurface);
    found =
        found && Sdl2Lookup_Function(sdl2, "SDL_UpdateWindowSurface", &Frame.updateSurface, sizeof Frame.updateSurface);
    Frame.lookUp = found ? LOOK_UP_DONE : LOOK_UP_FAILED;
  }
  return Frame.lookUp == LOOK_UP_DONE;
}

// Whether the window is presented by SDL 2's software renderer, whose target is the window
// surface itself (any other renderer keeps a picture of its own, which a window surface beside
// it would fight).
static int software_presented(SDL_Window* window) {
  SDL_Renderer* renderer = Frame.windowRenderer(window);
  SDL_RendererInfo info;
  if (renderer == NULL || Frame.rendererInfo(renderer, &info) != 0 || info.name == NULL) return 0;
  return strcmp(info.name, FRAME_RENDERER) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

uint32_t* Platform_WindowFramePixels(int32_t width, int32_t height) {
  Frame.shownWindow = NULL;
  if (!calls_ready()) return NULL;
  const char* driver = Frame.videoDriver();
  SDL_Window* window = Frame.layerWindow();
  if (driver == NULL || strcmp(driver, FRAME_VIDEO_DRIVER) != 0 || window == NULL || !software_presented(window))
    return NULL;
  SDL_Surface* surface = Frame.windowSurface(window);
  if (surface == NULL || surface->pixels == NULL || surface->w != width || surface->h != height ||
      surface->pitch != width * FRAME_PIXEL_BYTES)
    return NULL;
  const SDL_PixelFormat* format = surface->format;
  if (format->BytesPerPixel != FRAME_PIXEL_BYTES || format->Rmask != 0xFF0000 || format->Gmask != 0xFF00 ||
      format->Bmask != 0xFF)
    return NULL;
  Frame.shownWindow = window;
  return (uint32_t*)surface->pixels;
}

int32_t Platform_PresentWindowFrame(void) {
  if (Frame.shownWindow == NULL) return 0;
  return Frame.updateSurface(Frame.shownWindow) == 0 ? 1 : 0;
}
