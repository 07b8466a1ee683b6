// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over reader with arbitrary file contents, arbitrary things under the file's name and
// arbitrary command strings, against the rules written out here: what the read gives, what is
// deleted, where the working directory ends up and what is left of the command string.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/frame/chain.h"
#include "runtime/frame/command_string.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string TAG = "(unique-tag:=/@*$+-)chain";
constexpr size_t MARKER_LENGTH = 32;  // the tag, three characters and ".tmp"
constexpr const char* LINK_TARGET = "target";
constexpr uint8_t GUARD = 0x5A;
constexpr size_t GUARD_BYTES = 64;

// What stands under the hand-over file's name.
enum Kind : int32_t { REGULAR, NOTHING, DIRECTORY, FIFO, LINK_TO_FILE, DANGLING_LINK, KINDS };

std::string Folder;
// Where the fuzzer was started: its own paths are relative to it.
std::string Started;

std::string here() {
  char buffer[8192];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

bool exists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  Fuzz_Check(file != nullptr, "cannot write the hand-over file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Makes the thing under name; false when the name cannot stand in the folder.
bool make_entry(Kind kind, const std::string& name, const std::vector<uint8_t>& contents) {
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  switch (kind) {
    case REGULAR:
      write_file(name, contents);
      return true;
    case DIRECTORY:
      return mkdir(name.c_str(), 0700) == 0;
    case FIFO:
      return mkfifo(name.c_str(), 0600) == 0;
    case LINK_TO_FILE:
      write_file(LINK_TARGET, contents);
      return symlink(LINK_TARGET, name.c_str()) == 0;
    case DANGLING_LINK:
      return symlink("nowhere", name.c_str()) == 0;
    default:
      return false;
  }
}

void remove_entries(const std::string& name) {
  unlink(name.c_str());
  rmdir(name.c_str());
  unlink(LINK_TARGET);
}

bool readable(Kind kind) { return kind == REGULAR || kind == LINK_TO_FILE; }

// The read as the file's layout says: a value skipped, the path's length, the path.
ChainReadResult expected_read(Kind kind, const std::vector<uint8_t>& contents, std::string* path) {
  path->clear();
  if (!readable(kind)) return CHAIN_READ_NO_FILE;
  if (contents.size() < 8) return CHAIN_READ_TRUNCATED;
  int32_t length = 0;
  std::memcpy(&length, contents.data() + 4, 4);
  if (length < 0 || length >= CHAIN_PATH_BUFFER) return CHAIN_READ_BAD_LENGTH;
  if (contents.size() - 8 < static_cast<size_t>(length)) return CHAIN_READ_TRUNCATED;
  path->assign(reinterpret_cast<const char*>(contents.data()) + 8, static_cast<size_t>(length));
  return CHAIN_READ_OK;
}

// The marker rule: a command string of at least 32 characters ending in ".tmp" with the tag 32
// from its end names the file by its last 12 characters.
bool has_marker(const std::string& command) {
  return command.size() >= MARKER_LENGTH && command.compare(command.size() - 4, 4, ".tmp") == 0 &&
         command.compare(command.size() - MARKER_LENGTH, TAG.size(), TAG) == 0;
}

// Where chdir to the path leads from the folder; the folder itself when it fails.
std::string directory_after(const std::string& path) {
  if (path.empty() || chdir(path.c_str()) != 0) return Folder;
  const std::string reached = here();
  Fuzz_Check(chdir(Folder.c_str()) == 0, "cannot go back to the folder");
  return reached;
}

// The folder goes with the fuzzer: every run of it would otherwise leave one behind.
void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp") +
                        "/chain_fuzz_XXXXXX";
  Fuzz_Check(mkdtemp(pattern.data()) != nullptr, "cannot make the folder");
  Folder = pattern;
  Started = here();
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Fuzz_Check(chdir(Folder.c_str()) == 0, "cannot enter the folder");
  const auto kind = static_cast<Kind>(input.ConsumeIntegralInRange<int32_t>(0, KINDS - 1));
  const bool fullMarker = input.ConsumeBool();
  const std::string tail = input.ConsumeBytesAsString(3);
  const std::string prefix = input.ConsumeRandomLengthString(80);
  const std::vector<uint8_t> contents = input.ConsumeRemainingBytes<uint8_t>();

  const std::string command = fullMarker ? prefix + " " + TAG + tail + ".tmp" : prefix;
  const std::string created = "chain" + tail + ".tmp";
  const bool made = make_entry(kind, created, contents);
  const Kind present = made ? kind : NOTHING;

  // The reader alone: the result, the path, and nothing written past the buffer.
  std::vector<char> buffer(static_cast<size_t>(CHAIN_PATH_BUFFER) + GUARD_BYTES, static_cast<char>(GUARD));
  std::string expectedPath;
  const ChainReadResult expected = expected_read(present, contents, &expectedPath);
  const ChainReadResult result = Chain_ReadHandOverFile(created.c_str(), buffer.data());
  Fuzz_Check(result == expected, "read result differs");
  if (result == CHAIN_READ_OK) {
    Fuzz_Check(std::memcmp(buffer.data(), expectedPath.data(), expectedPath.size()) == 0, "path differs");
    Fuzz_Check(buffer[expectedPath.size()] == 0, "path not terminated");
  } else {
    Fuzz_Check(buffer[0] == 0, "failed read leaves a path");
  }
  for (size_t i = CHAIN_PATH_BUFFER; i < buffer.size(); ++i) {
    Fuzz_Check(buffer[i] == static_cast<char>(GUARD), "written past the path buffer");
  }

  // The whole hand-over from the command string.
  const bool marked = has_marker(command);
  const bool named = marked && command.substr(command.size() - 12) == created;
  const ChainReadResult taken = named ? expected : CHAIN_READ_NO_FILE;
  const std::string target = named && taken == CHAIN_READ_OK ? directory_after(expectedPath) : Folder;
  std::string rest = command;
  if (marked) {
    rest.resize(command.size() - MARKER_LENGTH);
    if (!rest.empty()) rest.pop_back();
  }
  CommandString.CommandString = command;
  Chain_TakeHandOver();
  Fuzz_Check(CommandString.CommandString == rest, "command string left wrong");
  Fuzz_Check(here() == target, "working directory wrong");
  Fuzz_Check(chdir(Folder.c_str()) == 0, "cannot go back to the folder");
  // A file that was read, whole or not, goes (a link as a link); anything else under the name stays.
  const bool deleted = named && readable(present);
  if (made) Fuzz_Check(exists(created) != deleted, "hand-over entry deleted wrongly");
  if (present == LINK_TO_FILE) Fuzz_Check(exists(LINK_TARGET), "a link's target was deleted");

  remove_entries(created);
  CommandString.CommandString.clear();
  Fuzz_Check(chdir(Started.c_str()) == 0, "cannot go back to where the fuzzer started");
  return 0;
}
