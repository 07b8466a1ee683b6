// SPDX-License-Identifier: GPL-2.0-or-later
// Process start-up and shutdown.
#pragma once

#include <string>

#include "runtime/frame/program_thread.h"

// The entry routine: prepares the process, starts the program and timer threads with the given
// program routine, and becomes the main loop. Returns 0 only when a thread cannot be created.
int Runtime_Main(int argc, char** argv, ProgramEntry program);

// The first block of variable storage.
constexpr int32_t STARTUP_VARIABLE_BLOCK_SIZE = 1048576;

// The process state that needs no window: working directory, font tables, image table,
// variable storage, conventional memory, the permanent strings and the command string.
void Startup_PrepareRuntime(int argc, char** argv);
// The default palettes, the glyph copies and the start-up text screen (SCREEN 0).
void Startup_PrepareScreens();

// Joins arguments 1 .. argc-1 with single spaces.
std::string Startup_BuildCommandString(int argc, char** argv);
// The working directory for a program path: the path cut at its last "/" (the root stays "/").
// Returns false when the path holds no "/" (the whole path is then tried).
bool Startup_WorkingDirectory(const std::string& programPath, std::string* directory);
