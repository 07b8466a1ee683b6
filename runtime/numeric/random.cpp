// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/numeric/random.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "runtime/common/state.h"
#include "runtime/frame/errors.h"
#include "runtime/strings/string.h"
#include "runtime/text/print.h"

RandomGeneratorState Random;

void Random_Reset() { State_Reset(Random); }

namespace {

constexpr int32_t SEED_LINE_SIZE = 256;
constexpr long SEED_MIN = -32768;
constexpr long SEED_MAX = 32767;

constexpr const char* SEED_PROMPT = "Random-number seed (-32768 to 32767)? ";

// The prompt stays on its line; the answer is typed after it.
void print_seed_prompt() {
  BasicString* prompt = Str_FromText(SEED_PROMPT);
  Text_Print(prompt, 0);
  Str_Free(prompt);
}

bool read_line_from_standard_input(char* line, int32_t size) { return std::fgets(line, size, stdin) != nullptr; }

// One integer in -32768 .. 32767 from the keyboard; lines that hold none are read again, and
// the end of input gives 0.
int32_t read_seed() {
  const RandomSeedReader reader =
      Random.seedReaderHook != nullptr ? Random.seedReaderHook : read_line_from_standard_input;
  char line[SEED_LINE_SIZE];
  while (reader(line, SEED_LINE_SIZE)) {
    char* end = nullptr;
    const long value = std::strtol(line, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (end != line && *end == '\0' && value >= SEED_MIN && value <= SEED_MAX) return static_cast<int32_t>(value);
  }
  return 0;
}

}  // namespace

float Random_NextWith(float n, int32_t given) {
  if (Error_IsPending()) return 0.0f;
  if (given == 0) n = 1.0f;
  // NOTE: NaN compares unequal to 0 and so advances like any other argument.
  if (n != 0.0f) {
    if (n < 0.0f) {
      const uint32_t bits = std::bit_cast<uint32_t>(n);
      Random.RandomState = (bits & RANDOM_STATE_MASK) + (bits >> 24);
    }
    Random.RandomState = Random_Advance(Random.RandomState);
  }
  return static_cast<float>(Random.RandomState) * RANDOM_SCALE;
}

void Random_SeedWith(double seed, int32_t kind) {
  if (Error_IsPending()) return;
  if (kind == RANDOM_SEED_VALUE) {
    Random_Reseed(Random_SeedBits(seed), Random.RandomState);
    return;
  }
  if (kind == RANDOM_SEED_USING) {
    Random_Reseed(Random_SeedBits(seed), Random.RandomResetState);
    return;
  }
  print_seed_prompt();
  Random_Reseed(static_cast<uint32_t>(read_seed()) & 0xFFFF, Random.RandomState);
}
