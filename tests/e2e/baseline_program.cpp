// SPDX-License-Identifier: GPL-2.0-or-later
// A plain SDL program that starts SDL as the runtime does (the same subsystems, the font library,
// Unicode key translation, software presenting and a 640 x 350 window titled "Baseline") and then
// only presents a black frame and polls its events until it is asked to quit, ending with code 0.
// What it costs in threads and memory is the library stack's share, against which the tests
// measure the real program's own.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 350;
constexpr Uint32 FRAME_MS = 16;

}  // namespace

int main(int, char**) {
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_CDROM) < 0) return 1;
  if (TTF_Init() == -1) return 1;
  SDL_EnableUNICODE(1);
  SDL_WM_SetCaption("Baseline", "Baseline");
  SDL_Surface* screen = SDL_SetVideoMode(WIDTH, HEIGHT, 32, 0);
  if (screen == nullptr) return 1;
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        TTF_Quit();
        SDL_Quit();
        return 0;
      }
    }
    SDL_FillRect(screen, nullptr, 0);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    SDL_Delay(FRAME_MS);
  }
}
