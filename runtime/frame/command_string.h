// SPDX-License-Identifier: GPL-2.0-or-later
// The command string: the arguments after the program name, joined by single spaces.
#pragma once

#include <string>

// Built by start-up; a chain hand-over cuts its marker off the end.
extern std::string CommandString;
