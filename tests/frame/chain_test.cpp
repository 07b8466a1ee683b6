// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/chain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "runtime/frame/command_string.h"

namespace {

// Exercises the chain hand-over, in which a 32-character marker at the end of the global
// CommandString names a small binary file holding a directory path. Each test runs inside a fresh
// temporary folder, writes a file with hand_over and write_file, sets CommandString and calls
// Chain_TakeHandOver. It then checks three effects: the text left in CommandString, the process's
// working directory and whether the file is still there. Two tests also call
// Chain_ReadHandOverFile directly for its result code and buffer. CommandString and the working
// directory are process-wide, so the fixture puts both back after each test.
const std::string TAG = "(unique-tag:=/@*$+-)chain";

// Works in a folder of its own, since the hand-over names its file relative to the directory.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chain_test_XXXXXX";
    // mkdtemp replaces the X's in place, so pattern must be a writable array and holds the real
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    // Leave the folder before deleting it, so the next test does not start in a directory that is
    // gone.
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::system(("rm -rf '" + folder_ + "'").c_str());
    CommandString.CommandString.clear();
  }

  // A failed ASSERT here returns only from this helper; the calling test records the failure and
  // runs on.
  static void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  static void put32(std::vector<uint8_t>* bytes, int32_t value) {
    // Lowest byte first: 1234 (0x4D2) becomes D2 04 00 00. Shifting the unsigned value lets -1
    // come out as four FF bytes.
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  }
  // Layout: a four-byte value, the four-byte path length, the path without a terminator, then four
  // zero bytes. The length is passed separately from the path so that a test can store one that
  // does not match.
  static std::vector<uint8_t> hand_over(const std::string& path, int32_t storedLength) {
    std::vector<uint8_t> bytes;
    put32(&bytes, 1234);
    put32(&bytes, storedLength);
    bytes.insert(bytes.end(), path.begin(), path.end());
    put32(&bytes, 0);  // screen state and the closing value
    return bytes;
  }
  static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }
  static std::string cwd() {
    char here[4096];
    return getcwd(here, sizeof here) != nullptr ? here : "";
  }

  std::string folder_;
  std::string previous_;
};

TEST_F(ChainTest, CommandStringsWithoutTheFullMarkerAreLeftAlone) {
  const std::string name = "chain001.tmp";
  const std::string cases[] = {
      "",
      "short",
      TAG.substr(1) + "001.tmp",             // 31 characters
      "x " + TAG + "001.tmq",                // wrong ending
      "x (unique-tag:=/@*$+-)chaim001.tmp",  // damaged tag
  };
  // A valid file under the name the near-miss markers point to: accepting one of them would delete
  // it, which the last check would catch.
  write_file(name, hand_over(folder_, static_cast<int32_t>(folder_.size())));
  for (const std::string& command : cases) {
    CommandString.CommandString = command;
    Chain_TakeHandOver();
    EXPECT_EQ(CommandString.CommandString, command);
  }
  EXPECT_TRUE(exists(name));
}

TEST_F(ChainTest, HandOverChangesDirectoryDeletesFileAndCutsMarkerAndSpace) {
  const std::string target = folder_ + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  write_file("chainABC.tmp", hand_over(target, static_cast<int32_t>(target.size())));
  // 11 characters come before the 32 of the marker; cutting the marker and the one space before it
  // leaves the 10 of "alpha beta".
  CommandString.CommandString = "alpha beta " + TAG + "ABC.tmp";
  Chain_TakeHandOver();
  EXPECT_EQ(CommandString.CommandString, "alpha beta");
  EXPECT_EQ(cwd(), target);
  // The path is absolute because the hand-over has moved the process into target.
  EXPECT_FALSE(exists(folder_ + "/chainABC.tmp"));
}

TEST_F(ChainTest, WholeMarkerAloneLeavesAnEmptyCommandString) {
  write_file("chain777.tmp", hand_over(folder_, static_cast<int32_t>(folder_.size())));
  CommandString.CommandString = TAG + "777.tmp";
  ASSERT_EQ(CommandString.CommandString.size(), 32u);
  Chain_TakeHandOver();
  EXPECT_EQ(CommandString.CommandString, "");
}

struct DamagedCase {
  const char* what;
  int32_t storedLength;
  // The value is one more than the bytes left, since 0 is taken: 6 leaves 5 bytes, which end one
  // byte into the length, and 1 leaves an empty file.
  size_t bytesKept;  // file cut to this many bytes; 0 = whole
  ChainReadResult expected;
};

TEST_F(ChainTest, DamagedHandOverFilesNeverOverrunAndLeaveTheDirectory) {
  const std::string longPath(5000, 'a');
  const DamagedCase cases[] = {
      {"length past the buffer", CHAIN_PATH_BUFFER, 0, CHAIN_READ_BAD_LENGTH},
      {"huge length", 0x7FFFFFFF, 0, CHAIN_READ_BAD_LENGTH},
      {"negative length", -1, 0, CHAIN_READ_BAD_LENGTH},
      {"file shorter than it claims", 4000, 0, CHAIN_READ_TRUNCATED},
      {"no length at all", 10, 6, CHAIN_READ_TRUNCATED},
      {"empty file", 10, 1, CHAIN_READ_TRUNCATED},
  };
  for (const DamagedCase& c : cases) {
    // The 4000 case stores only "/tmp", so the file ends long before the length it claims.
    std::vector<uint8_t> bytes = hand_over(c.storedLength == 4000 ? "/tmp" : longPath, c.storedLength);
    if (c.bytesKept != 0) bytes.resize(c.bytesKept - 1);
    write_file("chainBAD.tmp", bytes);
    char path[CHAIN_PATH_BUFFER + 16];
    // The 16 extra bytes are guards: a write past CHAIN_PATH_BUFFER changes the 0x5A pattern. The
    // fill also proves that a failed read itself sets path[0] to 0.
    std::memset(path, 0x5A, sizeof path);
    EXPECT_EQ(Chain_ReadHandOverFile("chainBAD.tmp", path), c.expected) << c.what;
    EXPECT_EQ(path[0], 0) << c.what;
    for (size_t i = CHAIN_PATH_BUFFER; i < sizeof path; ++i) ASSERT_EQ(path[i], 0x5A) << c.what;

    CommandString.CommandString = "run " + TAG + "BAD.tmp";
    Chain_TakeHandOver();
    EXPECT_EQ(CommandString.CommandString, "run") << c.what;
    EXPECT_EQ(cwd(), folder_) << c.what;
    EXPECT_FALSE(exists("chainBAD.tmp")) << c.what;
  }
}

TEST_F(ChainTest, LongestPathThatFitsIsRead) {
  // One byte less than the buffer, leaving room for the terminating zero.
  const std::string path(CHAIN_PATH_BUFFER - 1, 'p');
  write_file("chainMAX.tmp", hand_over(path, static_cast<int32_t>(path.size())));
  char buffer[CHAIN_PATH_BUFFER];
  ASSERT_EQ(Chain_ReadHandOverFile("chainMAX.tmp", buffer), CHAIN_READ_OK);
  EXPECT_EQ(std::strlen(buffer), path.size());
}

TEST_F(ChainTest, MissingFileStillCutsTheMarker) {
  CommandString.CommandString = "go " + TAG + "NOF.tmp";
  Chain_TakeHandOver();
  EXPECT_EQ(CommandString.CommandString, "go");
  EXPECT_EQ(cwd(), folder_);
  EXPECT_FALSE(exists("chainNOF.tmp"));
}

// Only a regular file is read and deleted: a named pipe must not hold the program thread, a
// folder must not be removed, and a link is removed as a link, its target left alone.
TEST_F(ChainTest, OnlyARegularFileIsReadAndOnlyItOrALinkIsDeleted) {
  const std::string target = folder_ + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  write_file("real.bin", hand_over(target, static_cast<int32_t>(target.size())));

  struct Case {
    const char* what;
    const char* marker;
    bool read;   // the directory changes to the stored path
    bool stays;  // the name is still there afterwards
  };
  ASSERT_EQ(mkfifo("chainFIF.tmp", 0600), 0);
  ASSERT_EQ(mkdir("chainDIR.tmp", 0700), 0);
  ASSERT_EQ(symlink("real.bin", "chainLNK.tmp"), 0);
  // Unlike the link to real.bin, this one leads to a folder, and the cases expect it to stay.
  ASSERT_EQ(symlink("target", "chainLDR.tmp"), 0);
  const Case cases[] = {
      {"named pipe", "FIF", false, true},
      {"folder", "DIR", false, true},
      {"link to a folder", "LDR", false, true},
      {"link to a hand-over file", "LNK", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Markers resolve against the working directory, which a successful read changes, so each case
    // starts again from folder_.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    CommandString.CommandString = "run " + TAG + c.marker + ".tmp";
    // Runs on another thread so that a blocking open of the pipe fails the test instead of hanging
    // it. The working directory belongs to the whole process, so cwd() below sees a change made
    // there.
    auto taken = std::async(std::launch::async, [] { Chain_TakeHandOver(); });
    if (taken.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the hand-over waited on a " << c.what;
      // Give the waiting open a writer so that the thread can end.
      const int writer = open((folder_ + "/chain" + c.marker + ".tmp").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      taken.wait();
    }
    EXPECT_EQ(CommandString.CommandString, "run");
    EXPECT_EQ(cwd(), c.read ? target : folder_);
    const std::string name = folder_ + "/chain" + c.marker + ".tmp";
    struct stat info {};
    // lstat looks at the name itself without following a link, so a removed link is told apart
    // from its surviving target.
    EXPECT_EQ(lstat(name.c_str(), &info) == 0, c.stays);
  }
  EXPECT_TRUE(exists(folder_ + "/real.bin"));
  EXPECT_TRUE(exists(target));
}

}  // namespace
