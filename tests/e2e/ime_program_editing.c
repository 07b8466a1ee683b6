// SPDX-License-Identifier: GPL-2.0-or-later
// The input-method test program's record of what the input method showed: every editing text
// that SDL 2 reported, as it reported it, one line each in a file of the test's folder:
//   edit START LENGTH TEXT     (TEXT in UTF-8; LENGTH -1 when START is the caret)
//   text TEXT                  (text input)
// The test compares what the keyboard received, and the picture, with these lines, so that its
// expectations never rest on how a dictionary ranks its conversions. Only this file of the
// program sees SDL 2's headers, and it is C: their type names are SDL 1.2's with other layouts,
// which two C++ files of one program may not have. SDL 2's functions are looked up in the copy
// sdl12-compat has loaded.
#include "tests/e2e/ime_program_editing.h"

#include <SDL2/SDL_events.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static FILE* Record = NULL;

static int record(void* unused, SDL_Event* event) {
  (void)unused;
  switch (event->type) {
    case SDL_TEXTEDITING:
      fprintf(Record, "edit %d %d %s\n", event->edit.start, event->edit.length, event->edit.text);
      break;
    case SDL_TEXTEDITING_EXT:
      fprintf(Record, "edit %d %d %s\n", event->editExt.start, event->editExt.length,
              event->editExt.text != NULL ? event->editExt.text : "");
      break;
    case SDL_TEXTINPUT:
      fprintf(Record, "text %s\n", event->text.text);
      break;
    default:
      return 1;
  }
  fflush(Record);
  return 1;
}

bool ImeProgram_RecordEditing(const char* path) {
  void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOLOAD | RTLD_NOW);
  void (*addWatch)(SDL_EventFilter, void*) = NULL;
  if (sdl2 != NULL) {
    // dlsym's object pointer into a function pointer: ISO C has no cast between the two, POSIX
    // guarantees the representations agree.
    void* found = dlsym(sdl2, "SDL_AddEventWatch");
    memcpy(&addWatch, &found, sizeof addWatch);
  }
  if (addWatch == NULL) return false;
  Record = fopen(path, "w");
  if (Record == NULL) return false;
  addWatch(record, NULL);
  return true;
}
