// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/variables.h"

#include <cstdlib>
#include <cstring>

#include "runtime/frame/errors.h"

VarBlockState VarBlock = {nullptr, nullptr, nullptr, 0};
GuardRecord* CurrentGuard = nullptr;

namespace {

constexpr int32_t ERROR_VARIABLE_MEMORY = 504;
constexpr int32_t ERROR_GUARD_MEMORY = 505;
constexpr int32_t GUARD_FREE_STACK_START = 1000;

uint8_t* allocate_block(int32_t size) {
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) Error_Raise(ERROR_VARIABLE_MEMORY);
  return static_cast<uint8_t*>(block);
}

struct GuardPool {
  GuardRecord* chunk = nullptr;
  int32_t used = GUARD_CHUNK_RECORDS;  // the first Guard_New allocates when no chunk exists
  GuardRecord** freeStack = nullptr;
  int32_t freeCount = 0;
  int32_t freeCapacity = 0;
  uint64_t counter = GUARD_FIRST_ID - 1;
};

GuardPool Guards;

// Blocks filled earlier; their cells stay in use for the life of the process. A plain array,
// not a container, so that no destructor drops the pointers at exit.
uint8_t** VarOldBlocks = nullptr;
int32_t VarOldBlockCount = 0;

void keep_old_block(uint8_t* block) {
  auto** grown = static_cast<uint8_t**>(std::realloc(VarOldBlocks, (VarOldBlockCount + 1) * sizeof(uint8_t*)));
  if (grown == nullptr) Error_Raise(ERROR_VARIABLE_MEMORY);
  VarOldBlocks = grown;
  VarOldBlocks[VarOldBlockCount++] = block;
}

// The first chunk and the free stack exist before start-up runs.
struct GuardPoolInit {
  GuardPoolInit() {
    Guards.chunk = static_cast<GuardRecord*>(std::calloc(GUARD_CHUNK_RECORDS, sizeof(GuardRecord)));
    Guards.used = 0;
    Guards.freeStack = static_cast<GuardRecord**>(std::malloc(GUARD_FREE_STACK_START * sizeof(GuardRecord*)));
    Guards.freeCapacity = Guards.freeStack != nullptr ? GUARD_FREE_STACK_START : 0;
  }
} GuardPoolInitializer;

}  // namespace

void Var_Init(int32_t blockSize) {
  // Start-up runs this once; a second call (tests) starts the storage afresh.
  for (int32_t i = 0; i < VarOldBlockCount; ++i) std::free(VarOldBlocks[i]);
  VarOldBlockCount = 0;
  std::free(VarBlock.start);
  VarBlock.blockSize = blockSize;
  VarBlock.start = allocate_block(blockSize);
  VarBlock.top = VarBlock.start;
  VarBlock.end = VarBlock.start + blockSize;
}

void* Var_Alloc(int32_t size) {
  const auto wanted = static_cast<uintptr_t>(size);
  const auto top = reinterpret_cast<uintptr_t>(VarBlock.top);
  if (VarBlock.start != nullptr && top + wanted < reinterpret_cast<uintptr_t>(VarBlock.end)) {
    VarBlock.top += wanted;
    return VarBlock.top - wanted;
  }
  // A new, larger block; the old one stays allocated so its cells keep their addresses.
  VarBlock.blockSize = 2 * VarBlock.blockSize + size;
  uint8_t* block = allocate_block(VarBlock.blockSize);
  if (VarBlock.start != nullptr) keep_old_block(VarBlock.start);
  VarBlock.start = block;
  VarBlock.top = block + size;
  VarBlock.end = block + VarBlock.blockSize;
  return block;
}

void Guard_New() {
  GuardRecord* record = nullptr;
  if (Guards.freeCount > 0) {
    record = Guards.freeStack[--Guards.freeCount];
  } else {
    if (Guards.chunk == nullptr || Guards.used == GUARD_CHUNK_RECORDS) {
      auto* chunk = static_cast<GuardRecord*>(std::calloc(GUARD_CHUNK_RECORDS, sizeof(GuardRecord)));
      // Without a chunk there is no record to hand out: out of memory ends the process.
      if (chunk == nullptr) Error_Raise(ERROR_GUARD_MEMORY);
      Guards.chunk = chunk;
      Guards.used = 0;
    }
    record = &Guards.chunk[Guards.used++];
  }
  record->id = ++Guards.counter;
  CurrentGuard = record;
}

void Guard_Release(GuardRecord* record) {
  record->id = 0;
  if (record->kind == 1) {
    std::free(record->pointer);
    record->pointer = nullptr;
  }
  if (Guards.freeCount == Guards.freeCapacity) {
    const int32_t capacity = Guards.freeCapacity > 0 ? Guards.freeCapacity * 2 : GUARD_FREE_STACK_START;
    auto* stack = static_cast<GuardRecord**>(std::realloc(Guards.freeStack, capacity * sizeof(GuardRecord*)));
    if (stack == nullptr) Error_Raise(ERROR_GUARD_MEMORY);
    Guards.freeStack = stack;
    Guards.freeCapacity = capacity;
  }
  Guards.freeStack[Guards.freeCount++] = record;
}
