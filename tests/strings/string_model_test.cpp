// SPDX-License-Identifier: GPL-2.0-or-later
// Long random sequences of string operations checked against a plain model of the live
// strings and of the temporary list's documented bookkeeping.
#include "tests/support/string_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/strings/string.h"
#include "tests/support/strings_fixture.h"

namespace {

class StringModelTest : public StringsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(StringModelTest, RandomOperationsKeepTextsAndInvariants) {
  std::mt19937 rng(GetParam());
  ASSERT_TRUE(StrTest_PoolInvariants());
  const StringModelResult run = StringModel_Run([&rng] { return static_cast<uint32_t>(rng()); }, 12000);
  EXPECT_TRUE(run.ok) << run.failure;
  // The run is only meaningful if it reached compaction, growth and every assignment branch.
  EXPECT_GT(run.compactions, 0);
  EXPECT_GT(Strings.pool.size, STR_POOL_INITIAL_SIZE);
  for (int32_t b = 0; b < STRING_MODEL_BRANCHES; ++b) EXPECT_GT(run.branches[b], 0) << "assignment branch " << b;
}

INSTANTIATE_TEST_SUITE_P(Seeds, StringModelTest, ::testing::Values(1u, 2u, 20240607u));

}  // namespace
