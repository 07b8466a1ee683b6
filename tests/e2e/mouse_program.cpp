// SPDX-License-Identifier: GPL-2.0-or-later
// A program routine of the tests' own on the real runtime that reports what the mouse queue
// holds, as the mouse statements would read it.
//   report MARKER   every 20 ms rewrites MARKER (an absolute path) with the newest record:
//                     mouse X Y BUTTONS
//                     view OFFSETX OFFSETY     where the page starts in the window's surface
// The screen is SCREEN 9, as the scatter program sets it.
#include <SDL.h>

#include <atomic>
#include <sstream>
#include <string>

#include "runtime/common/flags.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/statement_check.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/startup.h"
#include "runtime/strings/string.h"
#include "tests/e2e/program_report.h"

namespace {

constexpr int32_t REPORT_LINE = 10;
constexpr int32_t REPORT_EVERY_MS = 20;
constexpr int32_t SCREEN_MODE = 9;

void statement_end(int32_t line) {
  if (Frame_EventPending()) StatementCheck(line);
}

void write_report(const std::string& marker) {
  const MouseQueueEntry newest = MouseQueue.MouseQueue[MouseQueue.MouseQueueWrite.load(std::memory_order_acquire)];
  std::ostringstream text;
  text << "mouse " << newest.x << " " << newest.y << " " << newest.buttons << "\n";
  text << "view " << VideoMode.ViewOffsetX.load(std::memory_order_relaxed) << " "
       << VideoMode.ViewOffsetY.load(std::memory_order_relaxed) << "\n";
  ProgramReport_Replace(marker, text.str());
}

int MouseProgram(void*) {
  std::istringstream command(CommandString.CommandString);
  std::string verb;
  std::string marker;
  command >> verb >> marker;
  Screen_SetMode(SCREEN_MODE, 0, 0, 0, 0, SCREEN_HAS_MODE);
  statement_end(REPORT_LINE);
  for (;;) {
    if (verb == "report") write_report(marker);
    SDL_Delay(REPORT_EVERY_MS);
    statement_end(REPORT_LINE + 1);
  }
}

}  // namespace

int main(int argc, char** argv) { return Runtime_Main(argc, argv, MouseProgram); }
