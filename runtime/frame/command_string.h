// SPDX-License-Identifier: GPL-2.0-or-later
// The command string: the arguments after the program name, joined by single spaces.
#pragma once

#include <string>

struct CommandStringState {
  // Built by start-up; a chain hand-over cuts its marker off the end.
  std::string CommandString;
};
extern CommandStringState CommandString;

// The string empty again (tests).
void CommandString_Reset();
