// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over from a chaining program: a marker at the end of the command string.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t CHAIN_MARKER_LENGTH = 32;
constexpr int32_t CHAIN_PATH_BUFFER = 4140;

// Reads and deletes the hand-over file named by the marker, changes to its directory and cuts
// the marker off CommandString. Does nothing when the command string carries no full marker.
void Chain_TakeHandOver();

// Outcome of reading a hand-over file, for tests.
enum ChainReadResult : int32_t {
  CHAIN_READ_OK = 0,
  CHAIN_READ_NO_FILE = 1,
  CHAIN_READ_TRUNCATED = 2,
  CHAIN_READ_BAD_LENGTH = 3,
};

// Reads the directory path stored in a hand-over file into path (CHAIN_PATH_BUFFER bytes).
ChainReadResult Chain_ReadHandOverFile(const char* fileName, char* path);
