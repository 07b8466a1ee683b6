// SPDX-License-Identifier: GPL-2.0-or-later
// What the system's font service answers, asked through its own command-line tool, as the
// expected side of the tests that check which font the runtime draws in. Used by the unit tests
// and the end-to-end tests alike, so it needs nothing of the runtime.
#pragma once

#include <string>

// A font file of the system and the face in it; ordered, so that it can key a map.
struct FontChoice {
  std::string file;
  long face = 0;
  bool operator<(const FontChoice& other) const { return file != other.file ? file < other.file : face < other.face; }
};

// The scalable font the font service ranks first for the characters; an empty file when it
// gave no answer.
FontChoice FontService_FirstChoice(const std::u32string& characters);
