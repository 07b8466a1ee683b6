// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/display_state.h"

#include "runtime/shared/state.h"

// Defines the shared DisplayState object and its reset through State_Reset.
DisplayStateState DisplayState;

void DisplayState_Reset() { State_Reset(DisplayState); }
