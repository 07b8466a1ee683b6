// SPDX-License-Identifier: GPL-2.0-or-later
// RND and RANDOMIZE: the 24-bit generator.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/frame/errors.h"
#include "runtime/numeric/timer.h"

constexpr uint32_t RANDOM_START_STATE = 327680;   // 0x50000
constexpr uint32_t RANDOM_MULTIPLIER = 16598013;  // 0xFD43FD
constexpr uint32_t RANDOM_INCREMENT = 12820163;   // 0xC39EC3
constexpr uint32_t RANDOM_STATE_MASK = 0xFFFFFF;
constexpr float RANDOM_SCALE = 1.0f / 16777216.0f;

constexpr int32_t RANDOM_SEED_VALUE = 1;  // RANDOMIZE n
constexpr int32_t RANDOM_SEED_USING = 3;  // RANDOMIZE USING n

// Test seam for the seed prompt's answer: fills `line` (size bytes, zero-terminated) and returns
// false at the end of input. Unset, the answer is read from standard input.
using RandomSeedReader = bool (*)(char* line, int32_t size);

// Named for the module, not RandomState: that is the generator's own state, its first member.
struct RandomGeneratorState {
  // The generator's 24-bit state (bits 0 to 23).
  uint32_t RandomState = RANDOM_START_STATE;
  // The value RANDOMIZE USING takes its low byte from.
  uint32_t RandomResetState = RANDOM_START_STATE;
  // The last seed RANDOMIZE n took (its bits) and its seed bits moved to bits 8 to 23: RANDOMIZE
  // TIMER meets the same value thousands of times a tick. Bits 0 give seed bits 0, as they must.
  uint64_t lastSeed = 0;
  uint32_t lastSeedHigh = 0;
  // The seed prompt's answer comes from here when set (tests).
  RandomSeedReader seedReaderHook = nullptr;
};
extern RandomGeneratorState Random;

// The generator as at start-up, no seed taken, no test seam (tests).
void Random_Reset();

// One step of the generator.
inline uint32_t Random_Advance(uint32_t state) {
  return (state * RANDOM_MULTIPLIER + RANDOM_INCREMENT) & RANDOM_STATE_MASK;
}

// The 16 seed bits of a double: its upper word folded onto itself.
inline uint32_t Random_SeedBits(double seed) {
  const auto high = static_cast<uint32_t>(std::bit_cast<uint64_t>(seed) >> 32);
  return (high ^ (high >> 16)) & 0xFFFF;
}

// RANDOMIZE's rule: 16 seed bits become bits 8 to 23 of the state, the low byte comes from lowFrom.
inline void Random_Reseed(uint32_t seedBits, uint32_t lowFrom) {
  Random.RandomState = (seedBits << 8) | (lowFrom & 0xFF);
}

// The paths of Random_Next and Random_Seed for an argument, a pending error or the seed prompt.
float Random_NextWith(float n, int32_t given);
void Random_SeedWith(double seed, int32_t kind);

// RND(n); `given` is 0 for RND with no argument (n is then taken as 1).
inline float Random_Next(float n, int32_t given) {
  if (given != 0 || Error_IsPending()) [[unlikely]] {
    return Random_NextWith(n, given);
  }
  Random.RandomState = Random_Advance(Random.RandomState);
  return static_cast<float>(Random.RandomState) * RANDOM_SCALE;
}

// RANDOMIZE n once no error is pending: an unchanged seed costs one compare.
inline void Random_TakeSeed(double seed) {
  const auto bits = std::bit_cast<uint64_t>(seed);
  if (bits != Random.lastSeed) [[unlikely]] {
    Random.lastSeed = bits;
    Random.lastSeedHigh = Random_SeedBits(seed) << 8;
  }
  Random.RandomState = Random.lastSeedHigh | (Random.RandomState & 0xFF);
}

// RANDOMIZE: kind RANDOM_SEED_VALUE or RANDOM_SEED_USING with a seed; any other kind asks for one.
inline void Random_Seed(double seed, int32_t kind) {
  if (kind != RANDOM_SEED_VALUE || Error_IsPending()) [[unlikely]] {
    Random_SeedWith(seed, kind);
    return;
  }
  Random_TakeSeed(seed);
}

// RANDOMIZE TIMER as one operation: the error word is read once for both. While TIMER's count
// stands its reading raises nothing, so no error of this thread can come between the two.
inline void Random_SeedFromTimer() {
  const TimerThreadClock& clock = TimerClock;
  if (!Error_IsPending() && Timer_CountStands(clock)) [[likely]] {
    Random_TakeSeed(clock.plainValue);
    return;
  }
  Random_Seed(Timer_Seconds(0.0, 0), RANDOM_SEED_VALUE);
}
