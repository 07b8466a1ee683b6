// SPDX-License-Identifier: GPL-2.0-or-later
// A program routine of the tests' own on the real runtime that reads the keyboard as the
// keyboard statements do (INKEY$, the key-hit function, the BIOS flag bytes) and reports it.
//   report MARKER [lose-ctrl-release]
//                   every 50 ms rewrites MARKER (an absolute path) with everything read so far:
//                     snapshot N        count of reports written
//                     flags A B C       the bytes at 0x417, 0x418 and 0x496
//                     hits v ...        every key-hit value taken, oldest first
//                     inkey b ...       every byte INKEY$ gave, oldest first
//                     buffer c s ...    every BIOS buffer entry INKEY$ took (character, scan byte)
//                     modes WxH ...     the full-screen modes start-up took from SDL
//                     thread T          the kernel's id of the program thread
//                   lose-ctrl-release: the first release of left Ctrl never reaches the runtime's
//                   event queue, as when SDL loses one under very fast typing.
#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>

#include "runtime/common/conventional_memory.h"
#include "runtime/common/flags.h"
#include "runtime/display/display.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/statement_check.h"
#include "runtime/startup/startup.h"
#include "runtime/strings/string.h"
#include "tests/e2e/program_report.h"

namespace {

constexpr int32_t REPORT_LINE = 10;
constexpr int32_t REPORT_EVERY_MS = 50;

void statement_end(int32_t line) {
  if (Frame_EventPending()) StatementCheck(line);
}

void append_number(std::string* list, int32_t value) {
  *list += ' ';
  *list += std::to_string(value);
}

uint8_t bios_byte(uint32_t offset) {
  return std::atomic_ref<uint8_t>(ConventionalMemory.ConventionalMemory[offset]).load(std::memory_order_relaxed);
}

// Drops the first release of left Ctrl; every other event passes.
std::atomic<bool> CtrlReleaseLost{false};
int lose_ctrl_release(const SDL_Event* event) {
  if (event->type != SDL_KEYUP || event->key.keysym.sym != SDLK_LCTRL) return 1;
  return CtrlReleaseLost.exchange(true) ? 1 : 0;
}

void write_report(const std::string& marker, int64_t snapshot, const std::string& hits, const std::string& typed,
                  const std::string& entries) {
  std::ostringstream text;
  text << "snapshot " << snapshot << "\n";
  text << "flags " << int{bios_byte(BIOS_SHIFT_FLAGS)} << " " << int{bios_byte(BIOS_SHIFT_FLAGS_2)} << " "
       << int{bios_byte(BIOS_KEYBOARD_STATUS)} << "\n";
  text << "hits" << hits << "\n";
  text << "inkey" << typed << "\n";
  text << "buffer" << entries << "\n";
  text << "modes";
  for (const FullScreenSize& mode : VideoMode.FullScreenModes) text << " " << mode.width << "x" << mode.height;
  text << "\n";
  text << "thread " << syscall(SYS_gettid) << "\n";
  ProgramReport_Replace(marker, text.str());
}

int KeyboardProgram(void*) {
  std::istringstream command(CommandString.CommandString);
  std::string verb;
  std::string marker;
  std::string seam;
  command >> verb >> marker >> seam;
  if (seam == "lose-ctrl-release") SDL_SetEventFilter(lose_ctrl_release);
  std::string hits;
  std::string typed;
  std::string entries;
  for (int64_t snapshot = 1;; ++snapshot) {
    for (int32_t value = Keyboard_ReadHit(); value != 0; value = Keyboard_ReadHit()) append_number(&hits, value);
    statement_end(REPORT_LINE);
    for (;;) {
      const uint32_t mark = Strings.TempCount;
      // The entry INKEY$ is about to take, whole (it gives only the character of a character key).
      const uint8_t head = bios_byte(BIOS_KEYBOARD_HEAD);
      const uint8_t tail = std::atomic_ref<uint8_t>(ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_TAIL])
                               .load(std::memory_order_acquire);
      if (head == tail) break;
      const uint8_t character = ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + head];
      const uint8_t scan = ConventionalMemory.ConventionalMemory[BIOS_DATA_AREA + head + 1];
      const BasicString* key = Keyboard_Inkey();
      const int32_t length = key->length;
      for (int32_t i = 0; i < length; ++i) append_number(&typed, static_cast<uint8_t>(key->text[i]));
      append_number(&entries, character);
      append_number(&entries, scan);
      Str_FreeTemps(mark, 0);
      statement_end(REPORT_LINE + 1);
      if (length == 0) break;
    }
    if (verb == "report") write_report(marker, snapshot, hits, typed, entries);
    SDL_Delay(REPORT_EVERY_MS);
    statement_end(REPORT_LINE + 2);
  }
}

}  // namespace

int main(int argc, char** argv) { return Runtime_Main(argc, argv, KeyboardProgram); }
