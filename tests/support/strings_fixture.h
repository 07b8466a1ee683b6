// SPDX-License-Identifier: GPL-2.0-or-later
// Brings up the string pools for a test and checks their invariants.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/strings/string.h"

// Makes ConventionalMemory when no other fixture has, then Str_Init; Str_Reset after.
class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The string's text as a std::string.
std::string StrTest_Text(const BasicString* s);

// Offset of a text-pool string from the pool start.
int64_t StrTest_Offset(const BasicString* s);

// The text pool's structural invariants: live entries in increasing address order without
// overlap, inside [start, start + used], their list index equal to their position, and
// used within the pool (0 when the list is empty).
::testing::AssertionResult StrTest_PoolInvariants();

// Records handed out and not given back, while they all come from the first chunk.
int64_t StrTest_RecordsInUse();

// A fixed-length record over a caller's buffer (as a fixed-length variable would be).
BasicString StrTest_FixedLength(char* buffer, int32_t length);
