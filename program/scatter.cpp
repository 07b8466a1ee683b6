// SPDX-License-Identifier: GPL-2.0-or-later
// The scatter program: SCREEN 9, then for ever draw random digits (reseeding from TIMER before
// every draw), build x and y from them, print both at the top-left and plot the point.
//
// The routine keeps the shape of its line-numbered source: one block per statement, each
// followed by the statement protocol with that statement's source line.
#include "program/scatter.h"

#include <csignal>

#include "platform/platform.h"
#include "runtime/common/flags.h"
#include "runtime/common/number.h"
#include "runtime/common/state.h"
#include "runtime/frame/chain.h"
#include "runtime/frame/errors.h"
#include "runtime/frame/statement_check.h"
#include "runtime/frame/variables.h"
#include "runtime/graphics/line.h"
#include "runtime/numeric/random.h"
#include "runtime/numeric/timer.h"
#include "runtime/screen/palette.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string.h"
#include "runtime/text/cursor.h"
#include "runtime/text/print.h"

ScatterState Scatter;

void Scatter_Reset() { State_Reset(Scatter); }

namespace {

constexpr int32_t GUARD_KIND_VARIABLES = 3;
constexpr char FIFTEEN_SPACES[] = "               ";

// The statement protocol: true when the check asks for the statement to run again.
inline bool run_again(int32_t line) {
  if (!Frame_EventPending()) return false;
  StatementCheck(line);
  return Flags.RetryStatement != 0;
}

// A line label: record its number; a label is never run again.
inline void pass_label(double number, int32_t line) {
  Flags.CurrentLine = number;
  if (Frame_EventPending()) {
    StatementCheck(line);
    Flags.RetryStatement = 0;
  }
}

// RANDOMIZE TIMER.
inline void randomize_timer(int32_t line) {
  do {
    Random_SeedFromTimer();
  } while (run_again(line));
}

// variable = INT(RND * factor): the product stored as a double, floored.
// NOTE: the product is taken in double, not extended, precision: RND is a multiple of 2^-24
// below 1 and the factor a whole number below 16, so the exact product has at most 28
// significant bits and a double holds it; the extended product stored as a double is the same
// double (checked for every RND value and factor by the digit tests).
inline void draw_digit(float* variable, float factor, int32_t line) {
  do {
    const double product = static_cast<double>(Random_Next(0.0f, 0)) * static_cast<double>(factor);
    *variable = static_cast<float>(Number_Floor(product));
  } while (run_again(line));
}

// IF Countdown <> 0 THEN Countdown = Countdown - 1: true when the THEN part ran (the caller
// jumps back). An unordered comparison counts as not equal.
inline bool count_down(int32_t ifLine, int32_t thenLine) {
  for (;;) {
    const float countdown = *Scatter.variables.countdown;
    if (!(countdown == 0.0f) && !Error_IsPending()) {
      do {
        *Scatter.variables.countdown = *Scatter.variables.countdown - 1.0f;
      } while (run_again(thenLine));
      return true;
    }
    if (!run_again(ifLine)) return false;
  }
}

// coordinate = PartHundreds + PartTens + PartUnits, from the three digits (four statements).
inline void build_coordinate(float* coordinate, int32_t firstLine) {
  ScatterVariableCells& v = Scatter.variables;
  do {
    *v.partHundreds = *v.digitHundreds * 100.0f;
  } while (run_again(firstLine));
  do {
    *v.partTens = *v.digitTens * 10.0f;
  } while (run_again(firstLine + 1));
  do {
    *v.partUnits = *v.digitUnits;
  } while (run_again(firstLine + 2));
  do {
    *coordinate = (*v.partHundreds + *v.partTens) + *v.partUnits;
  } while (run_again(firstLine + 3));
}

// The rest of one PRINT attempt: the working string takes the value, is printed and the line
// ended; the statement's temporaries go.
// NOTE: the working string is freed even when an error is pending, so a failed PRINT leaks
// no string record.
inline void print_working(BasicString* working, BasicString* value) {
  Str_Assign(working, value);
  if (!Error_IsPending()) {
    Text_NewLineIfNoRoom(working);
    Text_Print(working, 0);
    Str_Free(working);
    Text_Print(Strings.EmptyString, 1);
  } else {
    Str_Free(working);
  }
  Str_FreeTemps(Scatter.tempMark, 0);
}

// PRINT "               ".
inline void print_blanks(int32_t line) {
  do {
    BasicString* working = Str_New(0, 0);
    print_working(working, Str_FromTextLength(FIFTEEN_SPACES, 15));
  } while (run_again(line));
}

// PRINT STR$(coordinate) + " ".
inline void print_number(const float* coordinate, int32_t line) {
  do {
    BasicString* working = Str_New(0, 0);
    BasicString* space = Str_FromText(" ");
    BasicString* number = Str_FromSingle(*coordinate);
    print_working(working, Str_Concat(number, space));
  } while (run_again(line));
}

inline void locate(int32_t row, int32_t column, int32_t line) {
  do {
    Text_Locate(row, column, 0, 0, 0, LOCATE_ROW + LOCATE_COLUMN);
  } while (run_again(line));
}

// Lines first .. first + 16 of one coordinate (x from line 4 with labels 100 and 150, y from
// line 22 with labels 200 and 250): draw the countdown, draw the three digits again while it
// counts down, then build the coordinate from the last digits.
void draw_coordinate(float* coordinate, int32_t first, double label) {
  ScatterVariableCells& v = Scatter.variables;
  randomize_timer(first);
  draw_digit(v.countdown, 9.0f, first + 1);
  do {
    pass_label(label, first + 2);
    randomize_timer(first + 3);
    draw_digit(v.digitHundreds, 4.0f, first + 4);
    randomize_timer(first + 5);
    draw_digit(v.digitTens, 10.0f, first + 6);
    randomize_timer(first + 7);
    draw_digit(v.digitUnits, 10.0f, first + 8);
  } while (count_down(first + 9, first + 10));
  pass_label(label + 50, first + 12);
  build_coordinate(coordinate, first + 13);
}

void prologue() {
  if (!Scatter.precisionSet) {
    Platform_SetExtendedPrecision();
    Scatter.precisionSet = true;
  }
  std::signal(SIGFPE, Program_OnFloatSignal);
  Scatter.tempMark = Strings.TempCount;
  if (Scatter.programGuard == nullptr) {
    Guard_New();
    Scatter.programGuard = Var.currentGuard;
    Scatter.programGuard->kind = GUARD_KIND_VARIABLES;
  }
  float** cells[] = {&Scatter.variables.countdown,
                     &Scatter.variables.digitHundreds,
                     &Scatter.variables.digitTens,
                     &Scatter.variables.digitUnits,
                     &Scatter.variables.partHundreds,
                     &Scatter.variables.partTens,
                     &Scatter.variables.partUnits,
                     &Scatter.variables.x,
                     &Scatter.variables.y};
  for (float** cell : cells) {
    if (*cell == nullptr) {
      *cell = static_cast<float*>(Var_Alloc(4));
      **cell = 0.0f;
    }
  }
  Chain_TakeHandOver();
}

}  // namespace

int ScatterProgram(void*) {
  prologue();
  ScatterVariableCells& v = Scatter.variables;

  do {
    Screen_SetMode(9, 0, 0, 0, 0, SCREEN_HAS_MODE);
  } while (run_again(1));

  for (;;) {
    // Only this thread writes the count: a plain increment, no locked instruction.
    Scatter.passes.store(Scatter.passes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    pass_label(50, 3);
    draw_coordinate(v.x, 4, 100);
    draw_coordinate(v.y, 22, 200);
    do {
      Color_Set(7, 0, 0, COLOR_HAS_FORE);
    } while (run_again(39));
    locate(1, 1, 40);
    print_blanks(41);
    locate(1, 1, 42);
    print_number(v.x, 43);
    locate(1, 5, 44);
    print_number(v.y, 45);
    do {
      Graphics_Line(*v.x, *v.y, *v.x, *v.y, 0, 0, 0, LINE_HAS_FIRST);
    } while (run_again(46));
  }
}
