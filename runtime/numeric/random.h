// RND and RANDOMIZE: the 24-bit generator.
#pragma once

#include <cstdint>

// The generator's 24-bit state (bits 0 to 23).
extern uint32_t RandomState;
// The value RANDOMIZE USING takes its low byte from.
extern uint32_t RandomResetState;

constexpr uint32_t RANDOM_START_STATE = 327680;   // 0x50000
constexpr uint32_t RANDOM_MULTIPLIER = 16598013;  // 0xFD43FD
constexpr uint32_t RANDOM_INCREMENT = 12820163;   // 0xC39EC3
constexpr uint32_t RANDOM_STATE_MASK = 0xFFFFFF;
constexpr float RANDOM_SCALE = 1.0f / 16777216.0f;

constexpr int32_t RANDOM_SEED_VALUE = 1;  // RANDOMIZE n
constexpr int32_t RANDOM_SEED_USING = 3;  // RANDOMIZE USING n

// RND(n); `given` is 0 for RND with no argument (n is then taken as 1).
float Random_Next(float n, int32_t given);

// RANDOMIZE: kind RANDOM_SEED_VALUE or RANDOM_SEED_USING with a seed; any other kind asks for one.
void Random_Seed(double seed, int32_t kind);

// Test seam for the seed prompt's answer: fills `line` (size bytes, zero-terminated) and returns
// false at the end of input. Unset, the answer is read from standard input.
using RandomSeedReader = bool (*)(char* line, int32_t size);
extern RandomSeedReader RandomSeedReaderHook;
