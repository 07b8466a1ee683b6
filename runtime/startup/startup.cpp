// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/startup/startup.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/flags.h"
#include "runtime/common/fonts.h"
#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/ime_window_proc.h"
#include "runtime/display/ime/input_method.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/main_loop.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/program_thread.h"
#include "runtime/frame/shutdown.h"
#include "runtime/frame/timer_events.h"
#include "runtime/frame/variables.h"
#include "runtime/frame/window_assets.h"
#include "runtime/numeric/timer.h"
#include "runtime/screen/image.h"
#include "runtime/screen/palette_tables.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/string.h"

namespace {

// NOTE: audio is left to the sound facility, which starts it on first use: starting it here
// connects to the sound server, and without a session runtime folder the sound library then
// writes a runtime link under the home folder, while a run of this program writes no file.
constexpr Uint32 SDL_START_FLAGS = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_CDROM;
constexpr int EXIT_SDL_INIT = 100;
constexpr int EXIT_COMPOSITION_SURFACE = 601;
constexpr int EXIT_INPUT_METHOD = 602;
constexpr int EXIT_TTF_INIT = 7000;
constexpr int32_t ERROR_CONVENTIONAL_MEMORY = 257;

void change_to_program_folder() {
  std::string directory;
  const std::string path = Platform_ProgramPath();
  Startup_WorkingDirectory(path, &directory);
  // A failed change leaves the directory as it was.
  [[maybe_unused]] const int changed = chdir(directory.c_str());
}

void set_window_icon_and_caption() {
  SDL_RWops* source = SDL_RWFromConstMem(WindowIconBitmap.data(), WINDOW_ICON_SIZE);
  SDL_Surface* icon = source != nullptr ? SDL_LoadBMP_RW(source, 1) : nullptr;
  if (icon != nullptr) {
    SDL_WM_SetIcon(icon, nullptr);
    SDL_FreeSurface(icon);
  }
  SDL_WM_SetCaption("Untitled", nullptr);
}

void set_main_cursor() {
  CursorBits bits = Cursor_Bits(CursorPicture);
  Shutdown.MainCursor =
      SDL_CreateCursor(bits.data, bits.mask, CURSOR_SIZE, CURSOR_SIZE, CURSOR_HOT_SPOT_X, CURSOR_HOT_SPOT_Y);
  if (Shutdown.MainCursor != nullptr) SDL_SetCursor(Shutdown.MainCursor);
  Platform_ForgetSharedMemoryFiles();
}

// The image functions use SDL's formats for 32-bit and 8-bit surfaces; creating one of each
// makes SDL settle them.
void record_pixel_formats() {
  SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  SDL_Surface* narrow = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 8, 0, 0, 0, 0);
  if (wide != nullptr) SDL_FreeSurface(wide);
  if (narrow != nullptr) SDL_FreeSurface(narrow);
}

}  // namespace

std::string Startup_BuildCommandString(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

bool Startup_WorkingDirectory(const std::string& programPath, std::string* directory) {
  // On this platform only "/" separates folders; ":" and "\\" are ordinary characters of a name.
  const size_t cut = programPath.find_last_of('/');
  if (cut == std::string::npos) {
    *directory = programPath;
    return false;
  }
  // A program in the root folder keeps the root rather than an empty name.
  *directory = cut == 0 ? std::string("/") : programPath.substr(0, cut);
  return true;
}

void Startup_PrepareRuntime(int argc, char** argv) {
  // Event trapping's key table and timer record start in their defaults (static state).
  change_to_program_folder();
  Font_InitTables();
  Image_InitTable();
  Var_Init(STARTUP_VARIABLE_BLOCK_SIZE);
  ConventionalMemory_Start();
  if (ConventionalMemory.ConventionalMemory == nullptr) Error_Raise(ERROR_CONVENTIONAL_MEMORY);
  Str_Init();
  CommandString.CommandString = Startup_BuildCommandString(argc, argv);
}

void Startup_PrepareScreens() {
  PaletteTables_InitDefaults();
  Font_LoadGlyphs();
  record_pixel_formats();
  Screen_Init();
}

int Runtime_Main(int argc, char** argv, ProgramEntry program) {
  Platform_Init();
  Startup_PrepareRuntime(argc, argv);

  std::string noDisplay;
  if (!Platform_PrepareVideo(&noDisplay)) {
    std::fprintf(stderr, "Unable to init SDL: %s\n", noDisplay.c_str());
    std::exit(EXIT_SDL_INIT);
  }
  const bool ownScaling = Platform_PrepareWindowScaling();
  if (SDL_Init(SDL_START_FLAGS) < 0) {
    std::fprintf(stderr, "Unable to init SDL: %s%s\n", SDL_GetError(), Platform_VideoFailureDetail().c_str());
    std::exit(EXIT_SDL_INIT);
  }
  Platform_VideoStarted();
  VideoMode_StartScaling(ownScaling);
  std::atexit(SDL_Quit);
  Timer_TakeBase();
  if (TTF_Init() == -1) std::exit(EXIT_TTF_INIT);
  std::atexit(TTF_Quit);

  // Each module's start sets its own start state: the keyboard its lock and modifier presses
  // and the empty BIOS key buffer, the composition picture its surface and font names, the
  // video module its list of full-screen modes, the main loop SDL's key repeat and Unicode.
  Keyboard_Start(Platform_KeyLockState());
  if (!Composition_Start(std::getenv("WinDir"))) std::exit(EXIT_COMPOSITION_SURFACE);
  if (InputMethod_Init() != IME_STATUS_OK) std::exit(EXIT_INPUT_METHOD);
  Ime_HookWindow();
  VideoMode_Start();
  MainLoop_Start();
  set_window_icon_and_caption();
  MouseQueue_Start();
  set_main_cursor();
  Startup_PrepareScreens();

  Program.ProgramThread = SDL_CreateThread(program, nullptr);
  if (Program.ProgramThread == nullptr) {
    std::fprintf(stderr, "Unable to create thread: %s\n", SDL_GetError());
    return 0;
  }
  TimerEvents.threadHandle = SDL_CreateThread(TimerThread, nullptr);
  if (TimerEvents.threadHandle == nullptr) {
    std::fprintf(stderr, "Unable to create thread: %s\n", SDL_GetError());
    // The program thread already runs: it is stopped before returning, because the exit that
    // follows shuts down SDL, the font library and the runtime's state under whatever still runs.
    Shutdown_StopProgramThread();
    return 0;
  }
  Flags.ProgramThreadStarted.store(1, std::memory_order_relaxed);
  MainLoop_Run();
}
