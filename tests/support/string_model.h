// SPDX-License-Identifier: GPL-2.0-or-later
// A plain model of the live strings and of the temporary list's documented bookkeeping, run
// against the string module through random sequences of operations (the string tests draw the
// choices from a seeded generator, the fuzz target from its input).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Which branch an assignment took, for the coverage check of a run.
enum StringModelBranch : int32_t {
  STRING_MODEL_FIXED_DEST,
  STRING_MODEL_TAKEN_OVER,
  STRING_MODEL_SHORTER,
  STRING_MODEL_LAST_IN_PLACE,
  STRING_MODEL_FOLLOWER_IN_PLACE,
  STRING_MODEL_MOVED,
  STRING_MODEL_BRANCHES
};

struct StringModelResult {
  bool ok = false;      // no invariant broke
  std::string failure;  // the first that did, with its step and operation
  int32_t compactions = 0;
  std::array<int32_t, STRING_MODEL_BRANCHES> branches{};
};

// The first choices of a run fill the bytes that literals are taken from.
constexpr int32_t STRING_MODEL_LITERAL_CHOICES = 4096;

// Runs steps operations on the strings Str_Init made, each choice the next value of next.
StringModelResult StringModel_Run(std::function<uint32_t()> next, int32_t steps);
