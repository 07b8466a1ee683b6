// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/chain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "runtime/frame/command_string.h"

namespace {

constexpr char CHAIN_TAG[] = "(unique-tag:=/@*$+-)chain";
constexpr size_t CHAIN_TAG_LENGTH = sizeof CHAIN_TAG - 1;  // 25
constexpr size_t CHAIN_FILE_NAME_LENGTH = 12;              // "chain" + 3 + ".tmp"

bool read_int32(std::FILE* file, int32_t* value) { return std::fread(value, 4, 1, file) == 1; }

// Deletes the hand-over file: a regular file, or a link as a link (never what it points to).
void delete_hand_over_file(const char* fileName) {
  struct stat info {};
  if (lstat(fileName, &info) != 0) return;
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) unlink(fileName);
}

}  // namespace

ChainReadResult Chain_ReadHandOverFile(const char* fileName, char* path) {
  path[0] = 0;
  // Only a regular file, opened without waiting: a named pipe would hold the program thread
  // before its first statement, and anything else counts as no file at all.
  std::FILE* file = Platform_OpenRegularFile(fileName);
  if (file == nullptr) return CHAIN_READ_NO_FILE;
  ChainReadResult result = CHAIN_READ_OK;
  int32_t skipped = 0;
  int32_t length = 0;
  if (!read_int32(file, &skipped) || !read_int32(file, &length)) {
    result = CHAIN_READ_TRUNCATED;
  } else if (length < 0 || length >= CHAIN_PATH_BUFFER) {
    // The path and its terminating zero must fit the buffer; a length that does not is refused
    // whole rather than cut, since a cut path would name some other folder.
    result = CHAIN_READ_BAD_LENGTH;
  } else if (std::fread(path, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    result = CHAIN_READ_TRUNCATED;
  } else {
    path[length] = 0;
  }
  // The screen state that follows belongs to the chaining facility's reader.
  std::fclose(file);
  if (result != CHAIN_READ_OK) path[0] = 0;
  return result;
}

void Chain_TakeHandOver() {
  const size_t length = CommandString.CommandString.size();
  if (length < static_cast<size_t>(CHAIN_MARKER_LENGTH)) return;
  if (CommandString.CommandString.compare(length - 4, 4, ".tmp") != 0) return;
  if (CommandString.CommandString.compare(length - 31 - 1, CHAIN_TAG_LENGTH, CHAIN_TAG) != 0) return;

  const std::string fileName = CommandString.CommandString.substr(length - CHAIN_FILE_NAME_LENGTH);
  char path[CHAIN_PATH_BUFFER];
  const ChainReadResult result = Chain_ReadHandOverFile(fileName.c_str(), path);
  if (result != CHAIN_READ_NO_FILE) delete_hand_over_file(fileName.c_str());
  // A damaged hand-over leaves the working directory where it was; the marker goes either way.
  if (result == CHAIN_READ_OK && path[0] != 0) {
    [[maybe_unused]] const int changed = chdir(path);
  }

  CommandString.CommandString.resize(length - CHAIN_MARKER_LENGTH);
  if (!CommandString.CommandString.empty()) CommandString.CommandString.pop_back();
}
