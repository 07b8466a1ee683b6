// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/input_state.h"

#include "runtime/common/state.h"

// Holds the single shared key-entry state and restores its start values.
InputState Input;

void Input_Reset() { State_Reset(Input); }
