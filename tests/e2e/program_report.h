// SPDX-License-Identifier: GPL-2.0-or-later
// The report file the tests' own program routines rewrite for the end-to-end tests to read.
#pragma once

#include <string>

// Replaces the file at marker (an absolute path) with the text, whole: the text goes into a file
// beside it first and is renamed over it, so that a reader sees the old report or the new one,
// never half of one. Nothing is written when the file cannot be made.
void ProgramReport_Replace(const std::string& marker, const std::string& text);
