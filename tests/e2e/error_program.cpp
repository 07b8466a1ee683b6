// SPDX-License-Identifier: GPL-2.0-or-later
// A program routine of the tests' own on the real runtime. The command string chooses what it
// does; every step is a statement followed by the statement check, as in the scatter program.
//   raise N LINE MARKER     error N in the statement of source line LINE; if the program goes
//                           on, the next statement creates the file MARKER; then it idles
//   critical N MARKER       error N raised directly (a critical number ends the process); if the
//                           raise ever returned, MARKER would be created
//   loop                    statements for ever (for signals and window closing)
//   screens                 SCREEN 9, 0, 13 and 12 in turn for ever, each followed by a 40 ms
//                           wait (for closing while a mode change waits for the renderer)
//   locks MARKER            writes the key-lock and modifier state that start-up reads to MARKER
//                           as ten 0/1 digits (Caps, Num, Scroll on; Scroll, Shift L/R, Ctrl L/R,
//                           Alt L/R held), then idles
// MARKER must be an absolute path: start-up moves into the program's own folder.
#include <SDL.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/statement_check.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/startup.h"

namespace {

constexpr int32_t FIRST_LINE = 10;
constexpr int32_t IDLE_LINE = 1000;
constexpr uint32_t SCREENS_SHOWN_MS = 40;

void create_marker(const std::string& path) {
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  std::fputs("continued\n", file);
  std::fclose(file);
}

// A statement that only waits a moment, through the exported SDL_Delay.
[[noreturn]] void idle() {
  for (;;) {
    SDL_Delay(1);
    if (Frame_EventPending()) StatementCheck(IDLE_LINE);
  }
}

int TestProgram(void*) {
  std::istringstream command(CommandString.CommandString);
  std::string verb;
  command >> verb;
  // The first statement, so that a check runs before anything is raised.
  SDL_Delay(0);
  if (Frame_EventPending()) StatementCheck(FIRST_LINE);

  if (verb == "raise") {
    int32_t number = 0;
    int32_t line = 0;
    std::string marker;
    command >> number >> line >> marker;
    Error_Raise(number);
    if (Frame_EventPending()) StatementCheck(line);
    create_marker(marker);
    if (Frame_EventPending()) StatementCheck(line + 1);
  } else if (verb == "locks") {
    std::string marker;
    command >> marker;
    const KeyLockState locks = Platform_KeyLockState();
    const bool states[] = {locks.toggles.capsLockOn, locks.toggles.numLockOn, locks.toggles.scrollLockOn,
                           locks.scrollLockHeld,     locks.leftShiftHeld,     locks.rightShiftHeld,
                           locks.leftCtrlHeld,       locks.rightCtrlHeld,     locks.leftAltHeld,
                           locks.rightAltHeld};
    std::string digits;
    for (bool state : states) digits += state ? '1' : '0';
    std::FILE* file = std::fopen(marker.c_str(), "w");
    if (file != nullptr) {
      std::fputs(digits.c_str(), file);
      std::fclose(file);
    }
  } else if (verb == "screens") {
    for (;;) {
      for (const int32_t mode : {9, 0, 13, 12}) {
        Screen_SetMode(mode, 0, 0, 0, 0, SCREEN_HAS_MODE);
        if (Frame_EventPending()) StatementCheck(FIRST_LINE + 1);
        // A mode change holds the renderer off; a moment between two lets each mode be shown.
        SDL_Delay(SCREENS_SHOWN_MS);
        if (Frame_EventPending()) StatementCheck(FIRST_LINE + 2);
      }
    }
  } else if (verb == "critical") {
    int32_t number = 0;
    std::string marker;
    command >> number >> marker;
    Error_Raise(number);
    if (Frame_EventPending()) StatementCheck(FIRST_LINE + 1);
    create_marker(marker);
    if (Frame_EventPending()) StatementCheck(FIRST_LINE + 2);
  }
  idle();
}

}  // namespace

int main(int argc, char** argv) { return Runtime_Main(argc, argv, TestProgram); }
