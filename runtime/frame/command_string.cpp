// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/command_string.h"

#include "runtime/common/state.h"

// Starts empty; Chain_TakeHandOver shortens it in place, by its length.
CommandStringState CommandString;

void CommandString_Reset() { State_Reset(CommandString); }
