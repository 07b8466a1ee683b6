// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/variables.h"

#include <cstdlib>
#include <cstring>

#include "runtime/common/state.h"
#include "runtime/frame/errors.h"

// Hands out zeroed storage for program variables by moving a top pointer through one large block,
// and numbered guard records from a pool of chunks. When a block has no room left, a larger one
// takes its place and the old one goes onto a list, so pointers already handed out stay valid.
// Released guard records wait on a stack that is used up before fresh records are taken. Var holds
// all of this state, and Var_Init has to come before Var_Alloc for its block size to count.
VarState Var;

namespace {

constexpr int32_t ERROR_VARIABLE_MEMORY = 504;
constexpr int32_t ERROR_GUARD_MEMORY = 505;
constexpr int32_t GUARD_FREE_STACK_START = 1000;

uint8_t* allocate_block(int32_t size) {
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) Error_Raise(ERROR_VARIABLE_MEMORY);
  return static_cast<uint8_t*>(block);
}

void keep_old_block(uint8_t* block) {
  // Growing by one pointer at a time is cheap enough because each new block is at least twice the
  // size of the last. The first call passes null, which realloc treats as malloc.
  auto** grown = static_cast<uint8_t**>(std::realloc(Var.oldBlocks, (Var.oldBlockCount + 1) * sizeof(uint8_t*)));
  if (grown == nullptr) Error_Raise(ERROR_VARIABLE_MEMORY);
  Var.oldBlocks = grown;
  Var.oldBlocks[Var.oldBlockCount++] = block;
}

// The first chunk and the free stack exist before start-up runs.
struct GuardPoolInit {
  GuardPoolInit() {
    Var.guards.chunk = static_cast<GuardChunk*>(std::calloc(1, sizeof(GuardChunk)));
    Var.guards.used = 0;
    Var.guards.freeStack = static_cast<GuardRecord**>(std::malloc(GUARD_FREE_STACK_START * sizeof(GuardRecord*)));
    // A capacity of 0 after a failed malloc makes the first Guard_Release grow the stack from
    // null.
    Var.guards.freeCapacity = Var.guards.freeStack != nullptr ? GUARD_FREE_STACK_START : 0;
  }
} GuardPoolInitializer;

}  // namespace

void Var_Reset() {
  for (int32_t i = 0; i < Var.oldBlockCount; ++i) std::free(Var.oldBlocks[i]);
  std::free(Var.oldBlocks);
  std::free(Var.block.start);
  while (Var.guards.chunk != nullptr) {
    // The link sits inside the chunk, so it is read before the chunk is freed.
    GuardChunk* older = Var.guards.chunk->older;
    std::free(Var.guards.chunk);
    Var.guards.chunk = older;
  }
  std::free(Var.guards.freeStack);
  State_Reset(Var);
}

void Var_Init(int32_t blockSize) {
  // Start-up runs this once; a second call (tests) starts the storage afresh.
  for (int32_t i = 0; i < Var.oldBlockCount; ++i) std::free(Var.oldBlocks[i]);
  // Only the count is cleared; the pointer array is kept for later blocks.
  Var.oldBlockCount = 0;
  std::free(Var.block.start);
  Var.block.blockSize = blockSize;
  Var.block.start = allocate_block(blockSize);
  Var.block.top = Var.block.start;
  Var.block.end = Var.block.start + blockSize;
}

void* Var_Alloc(int32_t size) {
  const auto wanted = static_cast<uintptr_t>(size);
  const auto top = reinterpret_cast<uintptr_t>(Var.block.top);
  // The comparison is strict, so a request that would exactly fill the block gets a new one. With
  // 60 of 100 bytes used, asking for 40 fails the test and the next block has 2 * 100 + 40 = 240
  // bytes.
  if (Var.block.start != nullptr && top + wanted < reinterpret_cast<uintptr_t>(Var.block.end)) {
    Var.block.top += wanted;
    return Var.block.top - wanted;
  }
  // A new, larger block; the old one stays allocated so its cells keep their addresses.
  Var.block.blockSize = 2 * Var.block.blockSize + size;
  uint8_t* block = allocate_block(Var.block.blockSize);
  if (Var.block.start != nullptr) keep_old_block(Var.block.start);
  Var.block.start = block;
  Var.block.top = block + size;
  Var.block.end = block + Var.block.blockSize;
  return block;
}

void Guard_New() {
  GuardRecord* record = nullptr;
  if (Var.guards.freeCount > 0) {
    record = Var.guards.freeStack[--Var.guards.freeCount];
  } else {
    if (Var.guards.chunk == nullptr || Var.guards.used == GUARD_CHUNK_RECORDS) {
      auto* chunk = static_cast<GuardChunk*>(std::calloc(1, sizeof(GuardChunk)));
      // Without a chunk there is no record to hand out: out of memory ends the process.
      if (chunk == nullptr) Error_Raise(ERROR_GUARD_MEMORY);
      chunk->older = Var.guards.chunk;
      Var.guards.chunk = chunk;
      Var.guards.used = 0;
    }
    record = &Var.guards.chunk->records[Var.guards.used++];
  }
  // The counter starts one below GUARD_FIRST_ID, so the first record gets exactly that id. A
  // reused record gets a new number, so an id saved from its earlier use no longer matches.
  record->id = ++Var.guards.counter;
  Var.currentGuard = record;
}

void Guard_Release(GuardRecord* record) {
  record->id = 0;
  if (record->kind == 1) {
    std::free(record->pointer);
    // Guard_New leaves kind as it was, so the null keeps a later release of the reused record from
    // freeing the same memory twice.
    record->pointer = nullptr;
  }
  if (Var.guards.freeCount == Var.guards.freeCapacity) {
    const int32_t capacity = Var.guards.freeCapacity > 0 ? Var.guards.freeCapacity * 2 : GUARD_FREE_STACK_START;
    auto* stack = static_cast<GuardRecord**>(std::realloc(Var.guards.freeStack, capacity * sizeof(GuardRecord*)));
    if (stack == nullptr) Error_Raise(ERROR_GUARD_MEMORY);
    Var.guards.freeStack = stack;
    Var.guards.freeCapacity = capacity;
  }
  Var.guards.freeStack[Var.guards.freeCount++] = record;
}
