// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/errors.h"

#include <cstdio>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"
#include "runtime/common/window_restore.h"
#include "runtime/frame/program_thread.h"

ErrorState Error;

namespace {

// Numbers are unsigned here to match PendingError, which message_of is asked about.
struct ErrorMessage {
  uint32_t number;
  const char* message;
};

// Searched from the front, so the order is free. Numbers absent here read "Unprintable error"; 11,
// 256, 257 and 259 to 261 are left to CRITICAL_ERRORS, because Error_Raise ends the process on
// them before they could become pending.
constexpr ErrorMessage ERROR_MESSAGES[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};

struct CriticalError {
  int32_t number;
  const char* caption;
  const char* text;
};

// Errors that end the process as soon as they are raised. They are shown without a source line,
// unlike 300 to 313, which wait for the statement's check.
constexpr CriticalError CRITICAL_ERRORS[] = {
    {11, "Critical Error", "Division by zero"},
    {256, "Critical Error", "Out of stack space"},
    {257, "Critical Error #1", "Out of memory"},
    {259, "Critical Error", "Cannot find dynamic library file"},
    {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
};

// Both ends are included. The caption shows the number less 500, so 502 gives "Critical Error #2"
// and 518 gives "Critical Error #18".
constexpr int32_t FIRST_MEMORY_CRITICAL = 502;
constexpr int32_t LAST_MEMORY_CRITICAL = 518;

// The message of an error number, or "Unprintable error".
const char* message_of(uint32_t number) {
  for (const ErrorMessage& entry : ERROR_MESSAGES) {
    if (entry.number == number) return entry.message;
  }
  return "Unprintable error";
}

}  // namespace

// On 0 the caller's pointers are left untouched. On 1 they point to static text or to the shared
// buffer in Error, so the caller frees nothing, and the next number from 502 to 518 overwrites
// that caption.
int32_t Error_CriticalTexts(int32_t number, const char** caption, const char** text) {
  for (const CriticalError& entry : CRITICAL_ERRORS) {
    if (entry.number == number) {
      *caption = entry.caption;
      *text = entry.text;
      return 1;
    }
  }
  if (number >= FIRST_MEMORY_CRITICAL && number <= LAST_MEMORY_CRITICAL) {
    std::snprintf(Error.memoryCriticalCaption, sizeof Error.memoryCriticalCaption, "Critical Error #%d", number - 500);
    *caption = Error.memoryCriticalCaption;
    *text = "Out of memory";
    return 1;
  }
  return 0;
}

void Error_Raise(int32_t number) {
  const char* caption = nullptr;
  const char* text = nullptr;
  // Tested before the pending check, so a critical number ends the process even while an ordinary
  // error waits to be reported.
  if (Error_CriticalTexts(number, &caption, &text)) {
    Platform_MessageBox(caption, text, MESSAGE_BOX_BUTTONS_OK);
    Platform_ExitProcess(0);
  }
  // The first error stays until it is reported; later ones are dropped, as they may only follow
  // from it.
  if (Error.PendingError.load(std::memory_order_relaxed) != 0) return;
  // Zero would read as no error pending, and a negative number would turn into a huge unsigned
  // one.
  if (number <= 0) number = ERROR_ILLEGAL_FUNCTION_CALL;
  Error.PendingError.store(static_cast<uint32_t>(number), std::memory_order_relaxed);
  Flags.EventPending.store(1, std::memory_order_relaxed);
}

int32_t Error_FormatReport(uint32_t number, uint32_t line, char* caption, char* text) {
  // These numbers are recorded like ordinary errors and become fatal only here: 305 is captioned
  // "Critical Error #305", has no "Continue?" and returns 1.
  const bool critical = number >= 300 && number <= 313;
  std::snprintf(text, 256, "Line:%u\n%s%s", line, message_of(number), critical ? "" : "\nContinue?");
  std::snprintf(caption, 256, "%s%u", critical ? "Critical Error #" : "Unhandled Error #", number);
  return critical ? 1 : 0;
}

void Error_Report() {
  const uint32_t number = Error.PendingError.load(std::memory_order_relaxed);
  if (Error_FormatReport(number, Error.ErrorLine, Error.dialogCaption, Error.dialogText)) {
    Platform_MessageBox(Error.dialogCaption, Error.dialogText, MESSAGE_BOX_BUTTONS_OK);
    Platform_ExitProcess(0);
  }
  const int32_t answer = Platform_MessageBox(Error.dialogCaption, Error.dialogText, MESSAGE_BOX_BUTTONS_YES_NO);
  // Yes falls through to the final store, which clears the error so that the program can go on.
  if (answer == MESSAGE_BOX_YES) {
    WindowRestore_AfterDialog();
  } else if (answer == MESSAGE_BOX_NO || answer == MESSAGE_BOX_OK) {
    Flags.ProgramEnded.store(1, std::memory_order_relaxed);
    // Cleared before the thread is stopped, so this path does not depend on the store at the end.
    Error.PendingError.store(0, std::memory_order_relaxed);
    Program_StopThread();
  }
  // Also reached when the answer is none of the three tested; the error is then dropped and the
  // program continues.
  Error.PendingError.store(0, std::memory_order_relaxed);
}

// Error 11 is in CRITICAL_ERRORS, so this shows the message box and exits instead of leaving an
// error pending.
void Program_OnFloatSignal(int) { Error_Raise(ERROR_DIVISION_BY_ZERO); }

void Error_Reset() { State_Reset(Error); }
