// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/font_service.h"

#include <cstdio>
#include <cstdlib>

// Builds the characters' code points as a space-separated list in hexadecimal ("41 e9" for A and
// é), puts it into an fc-match pattern as the charset and reads two lines back, the file and the
// face index. If the command cannot start or prints nothing, the result keeps its defaults, an
// empty file and face 0.
FontChoice FontService_FirstChoice(const std::u32string& characters) {
  std::string charset;
  for (char32_t c : characters) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%x", charset.empty() ? "" : " ", static_cast<unsigned>(c));
    charset += hex;
  }
  const std::string command = "fc-match -f '%{file}\\n%{index}\\n' ':scalable=true:charset=" + charset + "'";
  FontChoice choice;
  std::FILE* answer = popen(command.c_str(), "r");
  if (answer == nullptr) return choice;
  char line[4096];
  if (std::fgets(line, sizeof line, answer) != nullptr) {
    choice.file = line;
    if (!choice.file.empty() && choice.file.back() == '\n') choice.file.pop_back();
  }
  if (std::fgets(line, sizeof line, answer) != nullptr) choice.face = std::atol(line);
  pclose(answer);
  return choice;
}
