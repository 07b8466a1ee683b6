// SPDX-License-Identifier: GPL-2.0-or-later
// Fonts on Linux: safe opening of a font file, and the font service's choice of a font that has
// the characters of a text (the platform's counterpart of a system fonts folder).
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

bool surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

void add_characters(FcCharSet* characters, const char16_t* text) {
  for (size_t i = 0; text != nullptr && text[i] != 0; ++i) {
    if (!surrogate(text[i])) FcCharSetAddChar(characters, text[i]);
  }
}

}  // namespace

std::FILE* Platform_OpenRegularFile(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Reads of a regular file never wait; the flag goes so the stream behaves as any other.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

bool Platform_FontCovering(const char16_t* text, const char16_t* wanted, PlatformFont* font) {
  FcCharSet* needed = FcCharSetCreate();
  FcCharSet* all = FcCharSetCreate();
  FcPattern* pattern = FcPatternCreate();
  bool found = false;
  if (needed != nullptr && all != nullptr && pattern != nullptr) {
    add_characters(needed, text);
    add_characters(all, text);
    add_characters(all, wanted);
    // Scalable outlines only: the picture is drawn at one size by a TrueType renderer. The
    // order is the service's for the text alone, so that a font is not ranked up for having
    // the wanted extras.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddCharSet(pattern, FC_CHARSET, needed);
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
      if (fonts != nullptr) {
        FcPattern* best[3] = {nullptr, nullptr, nullptr};  // has all, has the text, any
        for (int i = 0; i < fonts->nfont; ++i) {
          FcPattern* candidate = fonts->fonts[i];
          FcBool scalable = FcFalse;
          FcChar8* file = nullptr;
          FcCharSet* has = nullptr;
          if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
          if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
          if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &has) != FcResultMatch) has = nullptr;
          if (best[2] == nullptr) best[2] = candidate;
          if (has != nullptr && best[1] == nullptr && FcCharSetIsSubset(needed, has)) best[1] = candidate;
          if (has != nullptr && FcCharSetIsSubset(all, has)) {
            best[0] = candidate;
            break;
          }
        }
        for (FcPattern* choice : best) {
          if (choice == nullptr) continue;
          FcChar8* file = nullptr;
          int index = 0;
          FcPatternGetString(choice, FC_FILE, 0, &file);
          if (FcPatternGetInteger(choice, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
          font->file = reinterpret_cast<const char*>(file);
          font->faceIndex = index;
          found = true;
          break;
        }
        FcFontSetDestroy(fonts);
      }
    }
  }
  if (pattern != nullptr) FcPatternDestroy(pattern);
  if (all != nullptr) FcCharSetDestroy(all);
  if (needed != nullptr) FcCharSetDestroy(needed);
  return found;
}
