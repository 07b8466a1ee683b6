// SPDX-License-Identifier: GPL-2.0-or-later
// STR$ texts written independently of the runtime, with the C library's own conversions: the
// reference of the number-text tests and of its fuzz target.
#pragma once

#include <string>

// The documented digit steps for a single (single = true) or double value, through snprintf.
std::string NumberTextReference(double value, bool single);

// The C library's formatting of one value, as the integer forms are checked against.
std::string NumberTextLibrary(const char* format, ...) __attribute__((format(printf, 1, 2)));
