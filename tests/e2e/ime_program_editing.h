// SPDX-License-Identifier: GPL-2.0-or-later
// The input-method test program's record of the editing texts SDL 2 reported (see the .c file,
// which is C so that SDL 2's type names stay out of the C++ program).
#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts writing the record to the file; false when SDL 2 is not in the process.
bool ImeProgram_RecordEditing(const char* path);

#ifdef __cplusplus
}
#endif
