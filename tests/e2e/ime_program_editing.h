// The input-method test program's record of the editing texts SDL 2 reported (see the .cpp).
#pragma once

#include <string>

// Starts writing the record to the file; false when SDL 2 is not in the process.
bool ImeProgram_RecordEditing(const std::string& path);
