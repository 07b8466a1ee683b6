// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/conventional_memory.h"

// Defines a shared pointer that is null until it is set.
uint8_t* ConventionalMemory = nullptr;
