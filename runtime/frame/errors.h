// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time errors: numbers recorded by Error_Raise and reported by the statement's check.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t ERROR_ILLEGAL_FUNCTION_CALL = 5;
constexpr int32_t ERROR_OVERFLOW = 6;
constexpr int32_t ERROR_OUT_OF_MEMORY = 7;
constexpr int32_t ERROR_DIVISION_BY_ZERO = 11;
constexpr int32_t ERROR_INVALID_HANDLE = 258;

struct ErrorState {
  // The error raised and not yet reported; 0 = none. Only the first error of a statement counts.
  std::atomic<uint32_t> PendingError{0};
  // Source line of the statement whose check found the pending error.
  uint32_t ErrorLine = 0;
  // Captions "Critical Error #2" .. "Critical Error #18" for 502 .. 518.
  char memoryCriticalCaption[32] = {};
  // The dialog's two process-wide buffers.
  char dialogCaption[256] = {};
  char dialogText[256] = {};
};
extern ErrorState Error;

// No error pending, the buffers empty (tests).
void Error_Reset();

// Statement operations return at once, with a neutral result, while this holds.
inline bool Error_IsPending() { return Error.PendingError.load(std::memory_order_relaxed) != 0; }

// Records the error (0 or less becomes 5) and raises EventPending; a critical number shows
// its message box at once and ends the process with code 0.
void Error_Raise(int32_t number);

// Shows the pending error's dialog; Yes goes on, No ends the program. Clears PendingError.
void Error_Report();

// The texts Error_Report shows, built into the caller's buffers (256 bytes each).
// Returns 1 when the error is critical (OK only, the process ends).
int32_t Error_FormatReport(uint32_t number, uint32_t line, char* caption, char* text);

// Caption and text of a critical number raised directly; 0 when the number is not critical.
int32_t Error_CriticalTexts(int32_t number, const char** caption, const char** text);

// Handler of the floating-point-exception signal: raises error 11.
void Program_OnFloatSignal(int signalNumber);
