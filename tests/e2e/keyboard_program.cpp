// A program routine of the tests' own on the real runtime that reads the keyboard as the
// keyboard statements do (INKEY$, the key-hit function, the BIOS flag bytes) and reports it.
//   report MARKER   every 50 ms rewrites MARKER (an absolute path) with everything read so far:
//                     snapshot N        count of reports written
//                     flags A B C       the bytes at 0x417, 0x418 and 0x496
//                     hits v ...        every key-hit value taken, oldest first
//                     inkey b ...       every byte INKEY$ gave, oldest first
//                     modes WxH ...     the full-screen modes start-up took from SDL
//                     thread T          the kernel's id of the program thread
#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>

#include "runtime/display/keyboard.h"
#include "runtime/display/renderer.h"
#include "runtime/display/video_mode.h"
#include "runtime/frame/command_string.h"
#include "runtime/frame/conventional_memory.h"
#include "runtime/frame/flags.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statement_check.h"
#include "runtime/strings/string.h"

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

uint8_t bios_flag(uint32_t offset) {
  return std::atomic_ref<uint8_t>(ConventionalMemory[offset]).load(std::memory_order_relaxed);
}

void write_report(const std::string& marker, int64_t snapshot, const std::string& hits, const std::string& typed) {
  std::ostringstream text;
  text << "snapshot " << snapshot << "\n";
  text << "flags " << int{bios_flag(BIOS_SHIFT_FLAGS)} << " " << int{bios_flag(BIOS_SHIFT_FLAGS_2)} << " "
       << int{bios_flag(BIOS_KEYBOARD_STATUS)} << "\n";
  text << "hits" << hits << "\n";
  text << "inkey" << typed << "\n";
  text << "modes";
  for (const FullScreenSize& mode : FullScreenModes) text << " " << mode.width << "x" << mode.height;
  text << "\n";
  text << "thread " << syscall(SYS_gettid) << "\n";
  const std::string partial = marker + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return;
  std::fputs(text.str().c_str(), file);
  std::fclose(file);
  std::rename(partial.c_str(), marker.c_str());
}

int KeyboardProgram(void*) {
  std::istringstream command(CommandString);
  std::string verb;
  std::string marker;
  command >> verb >> marker;
  std::string hits;
  std::string typed;
  for (int64_t snapshot = 1;; ++snapshot) {
    for (int32_t value = Keyboard_ReadHit(); value != 0; value = Keyboard_ReadHit()) append_number(&hits, value);
    statement_end(REPORT_LINE);
    for (;;) {
      const uint32_t mark = TempCount;
      const BasicString* key = Keyboard_Inkey();
      const int32_t length = key->length;
      for (int32_t i = 0; i < length; ++i) append_number(&typed, static_cast<uint8_t>(key->text[i]));
      Str_FreeTemps(mark, 0);
      statement_end(REPORT_LINE + 1);
      if (length == 0) break;
    }
    if (verb == "report") write_report(marker, snapshot, hits, typed);
    SDL_Delay(REPORT_EVERY_MS);
    statement_end(REPORT_LINE + 2);
  }
}

}  // namespace

int main(int argc, char** argv) { return Runtime_Main(argc, argv, KeyboardProgram); }
