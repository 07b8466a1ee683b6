// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/shared/flags.h"

std::atomic<int32_t> EventPending{0};
int32_t RetryStatement = 0;
std::atomic<uint8_t> PauseFlags{0};
std::atomic<uint8_t> StopRequested{0};
std::atomic<int32_t> ThreadsEnded{0};
std::atomic<uint8_t> ProgramEnded{0};
std::atomic<int32_t> ProgramThreadStarted{0};
double CurrentLine = 0.0;
