// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(VarAllocTest, CellsComeFromTheBlockInOrder) {
  Var_Init(64);
  auto* first = static_cast<uint8_t*>(Var_Alloc(4));
  auto* second = static_cast<uint8_t*>(Var_Alloc(4));
  EXPECT_EQ(first, Var.block.start);
  EXPECT_EQ(second, first + 4);
}

TEST(VarAllocTest, NewBlockLeavesEarlierCellsInPlace) {
  Var_Init(16);
  std::vector<float*> cells;
  // 16 bytes hold three cells (the new top must stay below the end); the fourth opens a block.
  for (int i = 0; i < 3; ++i) cells.push_back(static_cast<float*>(Var_Alloc(4)));
  uint8_t* firstBlock = Var.block.start;
  for (size_t i = 0; i < cells.size(); ++i) *cells[i] = 1.5f + static_cast<float>(i);
  auto* moved = static_cast<float*>(Var_Alloc(4));
  EXPECT_NE(Var.block.start, firstBlock);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(moved), Var.block.start);
  EXPECT_EQ(Var.block.blockSize, 2 * 16 + 4);
  EXPECT_EQ(Var.block.top, Var.block.start + 4);
  EXPECT_EQ(Var.block.end, Var.block.start + 36);
  *moved = 9.0f;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<uint8_t*>(cells[i]), firstBlock + 4 * i);
    EXPECT_EQ(*cells[i], 1.5f + static_cast<float>(i));
  }
  // A request larger than the new block's room opens another, sized for it.
  auto* big = static_cast<uint8_t*>(Var_Alloc(100));
  EXPECT_EQ(big, Var.block.start);
  EXPECT_EQ(Var.block.blockSize, 2 * 36 + 100);
  EXPECT_EQ(*moved, 9.0f);
}

TEST(GuardTest, IdsCountUpFromTwoToTheThirtyAndReleasedRecordsAreReused) {
  // Ids count from the first Guard_New after the reset, whatever ran before.
  Var_Reset();
  Guard_New();
  GuardRecord* first = Var.currentGuard;
  EXPECT_EQ(first->id, GUARD_FIRST_ID);
  Guard_New();
  GuardRecord* second = Var.currentGuard;
  EXPECT_EQ(second->id, GUARD_FIRST_ID + 1);
  EXPECT_NE(first, second);

  first->kind = 1;
  first->pointer = std::malloc(32);  // owned: freed with the record
  Guard_Release(first);
  EXPECT_EQ(first->id, 0u);
  EXPECT_EQ(first->pointer, nullptr);
  Guard_New();
  EXPECT_EQ(Var.currentGuard, first);
  EXPECT_EQ(Var.currentGuard->id, GUARD_FIRST_ID + 2);
}

TEST(GuardTest, ChunksGrowPastTenThousandRecords) {
  std::vector<GuardRecord*> records;
  for (int i = 0; i < GUARD_CHUNK_RECORDS + 5; ++i) {
    Guard_New();
    records.push_back(Var.currentGuard);
  }
  for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i]->id, records[i - 1]->id + 1);
  // Releasing more records than the free stack first holds makes it grow.
  for (GuardRecord* record : records) Guard_Release(record);
  Guard_New();
  EXPECT_EQ(Var.currentGuard, records.back());
}

}  // namespace
