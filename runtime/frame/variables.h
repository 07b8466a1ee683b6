// SPDX-License-Identifier: GPL-2.0-or-later
// Storage for program variables (cells that never move) and guard records.
#pragma once

#include <cstdint>

// Hands out size bytes from the current block; a new block leaves earlier cells in place.
void* Var_Alloc(int32_t size);
// Sets the block size and allocates the first block (start-up); earlier blocks are freed.
void Var_Init(int32_t blockSize);

struct GuardRecord {
  uint64_t id;  // 0 = released
  int32_t kind;
  void* pointer;  // freed by Guard_Release when kind is 1
};

constexpr int32_t GUARD_CHUNK_RECORDS = 10000;
constexpr uint64_t GUARD_FIRST_ID = 1073741824ull;

// Makes a record current (Var.currentGuard); ids count up from GUARD_FIRST_ID.
void Guard_New();
void Guard_Release(GuardRecord* record);

struct VarBlockState {
  uint8_t* start = nullptr;
  uint8_t* top = nullptr;
  uint8_t* end = nullptr;
  int32_t blockSize = 0;
};

// GUARD_CHUNK_RECORDS records; each chunk keeps the one filled before it.
struct GuardChunk {
  GuardChunk* older;
  GuardRecord records[GUARD_CHUNK_RECORDS];
};

// Guard records come from chunks; released ones wait on the free stack.
struct GuardPool {
  GuardChunk* chunk = nullptr;         // the current chunk; older ones are linked behind it
  int32_t used = GUARD_CHUNK_RECORDS;  // the first Guard_New allocates when no chunk exists
  GuardRecord** freeStack = nullptr;
  int32_t freeCount = 0;
  int32_t freeCapacity = 0;
  uint64_t counter = GUARD_FIRST_ID - 1;
};

struct VarState {
  // The block cells are handed out from.
  VarBlockState block;
  // Blocks filled earlier; their cells stay in use for the life of the process. A plain array,
  // not a container, so that no destructor drops the pointers at exit.
  uint8_t** oldBlocks = nullptr;
  int32_t oldBlockCount = 0;
  GuardPool guards;
  GuardRecord* currentGuard = nullptr;
};
extern VarState Var;

// Frees the variable blocks, the guard chunks and the free stack: no storage, as before static
// initialisation (tests). Var_Init and Guard_New then start afresh.
void Var_Reset();
