#include "program/scatter.h"

#include "platform/platform.h"
#include "runtime/frame/flags.h"
#include "runtime/frame/statement_check.h"

// Placeholder body until the statements it calls exist: the statement protocol only.
int ScatterProgram(void*) {
  for (;;) {
    Platform_Sleep(1);
    if (Frame_EventPending()) StatementCheck(1);
  }
}
