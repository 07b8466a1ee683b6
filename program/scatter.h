// SPDX-License-Identifier: GPL-2.0-or-later
// The scatter program: the program thread's routine.
#pragma once

#include <atomic>
#include <cstdint>

// Thread entry; ignores its argument and never returns.
int ScatterProgram(void* unused);

// The program's nine single-precision variables, each a cell from Var_Alloc. The cells survive a
// later entry of the routine in the same process.
struct ScatterVariableCells {
  float* countdown;
  float* digitHundreds;
  float* digitTens;
  float* digitUnits;
  float* partHundreds;
  float* partTens;
  float* partUnits;
  float* x;
  float* y;
};
extern ScatterVariableCells ScatterVariables;

// Passes of the endless loop begun so far (label 50); read by tests and benchmarks.
extern std::atomic<uint64_t> ScatterPasses;
