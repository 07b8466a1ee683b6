// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/input/input_state.h"

int32_t ExitTrapEnabled = 0;
std::atomic<int32_t> ExitTrapFlags{0};
int32_t AltCodeState = ALT_CODE_IDLE;
uint64_t AltCodeValue = 0;
std::atomic<int32_t> CompositionState{COMPOSITION_NONE};
