// SPDX-License-Identifier: GPL-2.0-or-later
// The scatter program: the program thread's routine.
#pragma once

#include <atomic>
#include <cstdint>

struct GuardRecord;

// Thread entry; ignores its argument and never returns.
int ScatterProgram(void* unused);

// The program's nine single-precision variables, each a cell from Var_Alloc. The cells survive a
// later entry of the routine in the same process.
struct ScatterVariableCells {
  float* countdown = nullptr;
  float* digitHundreds = nullptr;
  float* digitTens = nullptr;
  float* digitUnits = nullptr;
  float* partHundreds = nullptr;
  float* partTens = nullptr;
  float* partUnits = nullptr;
  float* x = nullptr;
  float* y = nullptr;
};

struct ScatterState {
  ScatterVariableCells variables;
  // Passes of the endless loop begun so far (label 50); read by tests and benchmarks.
  std::atomic<uint64_t> passes{0};
  // What the routine's first entry set up: the floating-point precision and its guard record.
  bool precisionSet = false;
  GuardRecord* programGuard = nullptr;
  // The temporary-string mark, read once when the routine is entered.
  uint32_t tempMark = 0;
};
extern ScatterState Scatter;

// The routine as before its first entry: no cells, no passes (tests; the cells' storage belongs
// to the variables module).
void Scatter_Reset();
