// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/display_state.h"

#include "runtime/common/state.h"

// A reset destroys and rebuilds these atomics in place, so no thread may be using them then.
DisplayStateState DisplayState;

void DisplayState_Reset() { State_Reset(DisplayState); }
