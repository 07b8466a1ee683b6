// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: a failed check that the fuzzer records as a crash, and the
// environment the runtime's modules expect when they start.
#pragma once

#include <cstdint>

// Prints what broke and aborts, so that the fuzzer keeps the input that did it.
[[noreturn]] void Fuzz_Fail(const char* what);
inline void Fuzz_Check(bool condition, const char* what) {
  if (!condition) Fuzz_Fail(what);
}

// SDL's dummy video driver and no audio, unless the environment names others; then SDL's video.
void Fuzz_StartVideo();
