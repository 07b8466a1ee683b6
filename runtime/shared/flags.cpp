// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/flags.h"

#include "runtime/shared/state.h"

// Defines the shared Flags object and its reset through State_Reset.
FlagsState Flags;

void Flags_Reset() { State_Reset(Flags); }
