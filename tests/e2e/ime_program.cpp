// SPDX-License-Identifier: GPL-2.0-or-later
// A program routine of the tests' own for the input method, on the real runtime. It first shows
// SCREEN 9 filled with blue, so that the composition picture's white and black stand out. The
// command string chooses what follows; every step is a statement followed by the statement
// check, as in the scatter program.
//   hits [FOLDER] prints every key hit (what Keyboard_ReadHit returns) to standard output, one
//                 per line, as it comes; with FOLDER, also records in FOLDER/editing.txt every
//                 editing text and text input SDL 2 reports (ime_program_editing.c)
//   fake FOLDER   drives the window procedure on the main thread with a manager of its own: once
//                 FOLDER/start exists a composition starts and shows "abcdefgh" with the target
//                 clause "cde" and the caret before "h"; once FOLDER/end exists it ends. After
//                 each step FOLDER/started or FOLDER/ended is created.
// FOLDER must be an absolute path: start-up moves into the program's own folder.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "runtime/common/flags.h"
#include "runtime/display/ime/ime_window_proc.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/statement_check.h"
#include "runtime/graphics/line.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/startup.h"
#include "tests/e2e/ime_program_editing.h"

namespace {

constexpr int32_t FIRST_LINE = 10;
constexpr int32_t IDLE_LINE = 1000;
constexpr uint32_t BLUE = 1;
// SDL 2's event watch, as its library declares it.
using EventWatch = int (*)(void* userdata, void* event);

// The fake manager's composition: "abcdefgh", clauses "ab", "cde" (the target), "fgh".
constexpr char16_t FAKE_TEXT[] = u"abcdefgh";
constexpr uint32_t FAKE_CLAUSES[] = {0, 2, 5, 8};
constexpr uint8_t FAKE_ATTRIBUTES[] = {IME_ATTR_CONVERTED,        IME_ATTR_CONVERTED,        IME_ATTR_TARGET_CONVERTED,
                                       IME_ATTR_TARGET_CONVERTED, IME_ATTR_TARGET_CONVERTED, IME_ATTR_CONVERTED,
                                       IME_ATTR_CONVERTED,        IME_ATTR_CONVERTED};
constexpr int32_t FAKE_CURSOR = 7;

constexpr int32_t STEP_NONE = 0;
constexpr int32_t STEP_START = 1;
constexpr int32_t STEP_END = 2;
std::atomic<int32_t> Requested{STEP_NONE};
std::atomic<int32_t> Done{STEP_NONE};

int32_t copy_out(const void* data, int32_t size, void* buffer, int32_t bytes) {
  if (buffer == nullptr) return size;
  const int32_t copied = bytes < size ? bytes : size;
  std::memcpy(buffer, data, static_cast<size_t>(copied));
  return copied;
}

int32_t fake_composition(void*, uint32_t part, void* buffer, int32_t bytes) {
  switch (part) {
    case IME_GCS_COMPSTR:
      return copy_out(FAKE_TEXT, sizeof(FAKE_TEXT) - sizeof(char16_t), buffer, bytes);
    case IME_GCS_COMPCLAUSE:
      return copy_out(FAKE_CLAUSES, sizeof(FAKE_CLAUSES), buffer, bytes);
    case IME_GCS_COMPATTR:
      return copy_out(FAKE_ATTRIBUTES, sizeof(FAKE_ATTRIBUTES), buffer, bytes);
    case IME_GCS_CURSORPOS:
      return FAKE_CURSOR;
    default:
      return 0;  // no result string
  }
}
int32_t no_result(void*) { return 0; }
int32_t switched_on(void*) { return 1; }
void nothing(void*) {}
void no_translation(void*, uint32_t, uintptr_t, intptr_t) {}
intptr_t nobody_behind(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

constexpr ImeManager FAKE_MANAGER{nullptr, fake_composition, no_result,    switched_on,
                                  nothing, no_translation,   nobody_behind};

// Runs in SDL 2's event pump, on the main thread, as a window procedure would.
int run_requested_step(void*, void*) {
  const int32_t step = Requested.load(std::memory_order_acquire);
  if (step == Done.load(std::memory_order_relaxed)) return 1;
  if (step == STEP_START) {
    Ime_WindowProc(FAKE_MANAGER, IME_WM_IME_STARTCOMPOSITION, 0, 0);
    Ime_WindowProc(FAKE_MANAGER, IME_WM_IME_COMPOSITION, 0,
                   IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_COMPCLAUSE | IME_GCS_CURSORPOS);
  } else if (step == STEP_END) {
    Ime_WindowProc(FAKE_MANAGER, IME_WM_IME_ENDCOMPOSITION, 0, 0);
  }
  Done.store(step, std::memory_order_release);
  return 1;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

void create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file != nullptr) std::fclose(file);
}

// A statement that waits a moment, through the exported SDL_Delay.
void idle_statement() {
  SDL_Delay(1);
  if (Frame_EventPending()) StatementCheck(IDLE_LINE);
}

void run_step(int32_t step, const std::string& trigger, const std::string& marker) {
  while (!exists(trigger)) idle_statement();
  Requested.store(step, std::memory_order_release);
  while (Done.load(std::memory_order_acquire) != step) idle_statement();
  create(marker);
}

[[noreturn]] void print_hits() {
  for (;;) {
    const int32_t hit = Keyboard_ReadHit();
    if (hit != 0) {
      std::printf("%d\n", hit);
      std::fflush(stdout);
    }
    idle_statement();
  }
}

int TestProgram(void*) {
  std::istringstream command(CommandString.CommandString);
  std::string verb;
  command >> verb;
  Screen_SetMode(9, 0, 0, 0, 0, SCREEN_HAS_MODE);
  if (Frame_EventPending()) StatementCheck(FIRST_LINE);
  Graphics_FillBox(0, 0, 639, 349, BLUE);
  if (Frame_EventPending()) StatementCheck(FIRST_LINE + 1);

  if (verb == "hits") {
    std::string folder;
    if (command >> folder && !ImeProgram_RecordEditing((folder + "/editing.txt").c_str())) return 1;
    print_hits();
  }
  if (verb == "fake") {
    std::string folder;
    command >> folder;
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOLOAD | RTLD_NOW);
    auto* addWatch =
        sdl2 != nullptr ? reinterpret_cast<void (*)(EventWatch, void*)>(dlsym(sdl2, "SDL_AddEventWatch")) : nullptr;
    if (addWatch == nullptr) return 1;
    addWatch(run_requested_step, nullptr);
    run_step(STEP_START, folder + "/start", folder + "/started");
    run_step(STEP_END, folder + "/end", folder + "/ended");
  }
  for (;;) idle_statement();
}

}  // namespace

int main(int argc, char** argv) { return Runtime_Main(argc, argv, TestProgram); }
