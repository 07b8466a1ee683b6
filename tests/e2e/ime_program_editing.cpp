// The input-method test program's record of what the input method showed: every editing text
// that SDL 2 reported, as it reported it, one line each in a file of the test's folder:
//   edit START LENGTH TEXT     (TEXT in UTF-8; LENGTH -1 when START is the caret)
//   text TEXT                  (text input)
// The test compares what the keyboard received, and the picture, with these lines, so that its
// expectations never rest on how a dictionary ranks its conversions. Only this file sees SDL 2's
// headers; its functions are looked up in the copy sdl12-compat has loaded.
#include <SDL2/SDL_events.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "tests/e2e/ime_program_editing.h"

namespace {

std::FILE* Record = nullptr;

int record(void*, SDL_Event* event) {
  switch (event->type) {
    case SDL_TEXTEDITING:
      std::fprintf(Record, "edit %d %d %s\n", event->edit.start, event->edit.length, event->edit.text);
      break;
    case SDL_TEXTEDITING_EXT:
      std::fprintf(Record, "edit %d %d %s\n", event->editExt.start, event->editExt.length,
                   event->editExt.text != nullptr ? event->editExt.text : "");
      break;
    case SDL_TEXTINPUT:
      std::fprintf(Record, "text %s\n", event->text.text);
      break;
    default:
      return 1;
  }
  std::fflush(Record);
  return 1;
}

}  // namespace

bool ImeProgram_RecordEditing(const std::string& path) {
  void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOLOAD | RTLD_NOW);
  auto* addWatch = sdl2 != nullptr ? reinterpret_cast<void (*)(SDL_EventFilter, void*)>(dlsym(sdl2, "SDL_AddEventWatch"))
                                   : nullptr;
  if (addWatch == nullptr) return false;
  Record = std::fopen(path.c_str(), "w");
  if (Record == nullptr) return false;
  addWatch(record, nullptr);
  return true;
}
