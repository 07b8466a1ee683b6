// SPDX-License-Identifier: GPL-2.0-or-later
// The check after a statement, and the event tables it takes from.
#pragma once

#include <cstdint>

// Called by the program after a statement when EventPending is set.
void StatementCheck(int32_t line);

// The event-taking step of StatementCheck: device, key, then timer events.
void Events_Poll();

constexpr int32_t KEY_EVENT_SLOTS = 32;
constexpr int32_t DEVICE_EVENT_SLOTS = 256;

// The event tables empty, no handler running (tests).
void Events_Reset();
