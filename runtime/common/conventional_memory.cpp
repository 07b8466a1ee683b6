// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/conventional_memory.h"

#include <cstdlib>

#include "runtime/common/state.h"

// Owns one heap block, which a start replaces and a reset releases.
ConventionalMemoryState ConventionalMemory;

void ConventionalMemory_Reset() {
  std::free(ConventionalMemory.ConventionalMemory);
  State_Reset(ConventionalMemory);
}

int32_t ConventionalMemory_Start() {
  // Frees any earlier block first, so a repeated start does not leak and a failed one leaves null.
  ConventionalMemory_Reset();
  ConventionalMemory.ConventionalMemory = static_cast<uint8_t*>(std::calloc(CONVENTIONAL_MEMORY_SIZE, 1));
  return ConventionalMemory.ConventionalMemory != nullptr ? 1 : 0;
}
