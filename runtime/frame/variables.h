// SPDX-License-Identifier: GPL-2.0-or-later
// Storage for program variables (cells that never move) and guard records.
#pragma once

#include <cstdint>

// Hands out size bytes from the current block; a new block leaves earlier cells in place.
void* Var_Alloc(int32_t size);
// Sets the block size and allocates the first block (start-up); earlier blocks are freed.
void Var_Init(int32_t blockSize);

struct VarBlockState {
  uint8_t* start;
  uint8_t* top;
  uint8_t* end;
  int32_t blockSize;
};
extern VarBlockState VarBlock;

struct GuardRecord {
  uint64_t id;  // 0 = released
  int32_t kind;
  void* pointer;  // freed by Guard_Release when kind is 1
};

constexpr int32_t GUARD_CHUNK_RECORDS = 10000;
constexpr uint64_t GUARD_FIRST_ID = 1073741824ull;

// Makes a record current (CurrentGuard); ids count up from GUARD_FIRST_ID.
void Guard_New();
void Guard_Release(GuardRecord* record);
extern GuardRecord* CurrentGuard;
