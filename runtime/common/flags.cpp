// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/flags.h"

#include "runtime/common/state.h"

// A reset rebuilds the whole record, dropping any pending event or stop request.
FlagsState Flags;

void Flags_Reset() { State_Reset(Flags); }
