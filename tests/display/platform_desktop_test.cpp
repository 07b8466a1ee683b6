// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Sets environment variables for one test and puts back what was there.
class EnvironmentScope {
 public:
  // A null value unsets the variable, which differs from setting it to an empty string. The old
  // value must be remembered before the change.
  void Set(const char* name, const char* value) {
    remember(name);
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvironmentScope() {
    // Newest first, so a name set twice ends at its first saved value: with A unset, Set to 1 and
    // then 2 saves "unset" and "1", and going backwards puts back "1" and then unsets A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    const char* value = std::getenv(name);
    // The value is copied into a string because the pointer from getenv may not outlive the next
    // setenv or unsetenv.
    saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
  }
  // One entry for each Set call, in call order; nullopt means the variable did not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A folder of the test's own, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/scatter-desktop-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so pattern has to be writable. On
    // failure path_ stays empty, which the tests assert against before they use the folder.
    const char* made = mkdtemp(pattern);
    if (made != nullptr) path_ = made;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(DesktopScaleSettingTest, TheToolkitVariablesInTheirOrder) {
  struct Case {
    const char* name;
    const char* gdk;
    const char* qt;
    int32_t scale;
  };
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, 0},
      {"GDK_SCALE 2", "2", nullptr, 2},
      {"GDK_SCALE 3", "3", nullptr, 3},
      {"QT_SCALE_FACTOR 2", nullptr, "2", 2},
      {"QT_SCALE_FACTOR 1.5 rounds up", nullptr, "1.5", 2},
      {"QT_SCALE_FACTOR 1.25 rounds down", nullptr, "1.25", 1},
      {"QT_SCALE_FACTOR 0.5 is still 1", nullptr, "0.5", 1},
      {"GDK_SCALE before QT_SCALE_FACTOR", "1", "3", 1},
      {"an empty GDK_SCALE is not set", "", "2", 2},
      {"text that is no number is not set", "many", nullptr, 0},
      {"zero is not a scale", "0", nullptr, 0},
  };
  for (const Case& c : cases) {
    // A new scope for each case puts the variables back before the next case starts.
    EnvironmentScope environment;
    // No X server: the resource is not read.
    environment.Set("DISPLAY", nullptr);
    environment.Set("GDK_SCALE", c.gdk);
    environment.Set("QT_SCALE_FACTOR", c.qt);
    EXPECT_EQ(Platform_DesktopScaleSetting(), c.scale) << c.name;
  }
}

// Platform_PrepareWindowScaling returns true only in the case where neither variable is set, and
// then it chooses "nearest" itself. If either is set, both are left as they were.
TEST(WindowScalingTest, TheUsersOwnVariablesWin) {
  struct Case {
    const char* name;
    const char* scaling;
    const char* method;
    bool ours;
    // Null means the variable must still be unset after the call.
    const char* methodAfter;
  };
  const Case cases[] = {
      {"neither set", nullptr, nullptr, true, "nearest"},
      {"the scale set", "3", nullptr, false, nullptr},
      {"the method set", nullptr, "linear", false, "linear"},
  };
  for (const Case& c : cases) {
    EnvironmentScope environment;
    environment.Set("SDL12COMPAT_WINDOW_SCALING", c.scaling);
    // Set also registers the name with the scope, so the "nearest" that the call may write is
    // undone with the rest.
    environment.Set("SDL12COMPAT_SCALE_METHOD", c.method);
    EXPECT_EQ(Platform_PrepareWindowScaling(), c.ours) << c.name;
    const char* method = std::getenv("SDL12COMPAT_SCALE_METHOD");
    // Both sides become strings, so an unset variable can be compared and shows up readably in a
    // failure.
    EXPECT_EQ(method != nullptr ? std::string(method) : "(unset)",
              c.methodAfter != nullptr ? std::string(c.methodAfter) : "(unset)")
        << c.name;
  }
  EnvironmentScope environment;
  // Clears any inherited value, and makes the scope undo what Platform_SetWindowScaling writes
  // into the environment.
  environment.Set("SDL12COMPAT_WINDOW_SCALING", nullptr);
  Platform_SetWindowScaling(4);
  ASSERT_NE(std::getenv("SDL12COMPAT_WINDOW_SCALING"), nullptr);
  EXPECT_STREQ(std::getenv("SDL12COMPAT_WINDOW_SCALING"), "4");
}

// Creates a socket file at path and listens on it. The caller owns the returned descriptor; -1
// means that no listener was made.
int listen_at(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminator must fit in sun_path; the short names under the temporary folder
  // do.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(WaylandDisplayAnswersTest, OnlyASocketSomeoneListensOn) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string listening = folder.path() + "/wayland-here";
  const int server = listen_at(listening);
  ASSERT_GE(server, 0);
  // A socket file that nobody listens on any more.
  const std::string stale = folder.path() + "/wayland-stale";
  // Closing the descriptor does not remove the file, so the name stays while a connection to it is
  // refused.
  close(listen_at(stale));
  struct Case {
    const char* name;
    std::string display;
    const char* runtime;
    bool answers;
  };
  // The runtime pointers borrow from folder, which outlives the table.
  const Case cases[] = {
      {"a name in the runtime folder", "wayland-here", folder.path().c_str(), true},
      {"an absolute path", listening, nullptr, true},
      {"a name with no runtime folder", "wayland-here", nullptr, false},
      {"a name nobody listens on", "wayland-nobody", folder.path().c_str(), false},
      {"a socket left behind", "wayland-stale", folder.path().c_str(), false},
      {"nothing named", "", folder.path().c_str(), false},
  };
  for (const Case& c : cases) {
    EnvironmentScope environment;
    environment.Set("WAYLAND_DISPLAY", c.display.c_str());
    environment.Set("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(Platform_WaylandDisplayAnswers(), c.answers) << c.name;
  }
  // The listener has to stay open until all cases have run, or the first two would find nobody
  // there. Nothing accepts: a connection completes once it is queued, within the backlog of 4.
  close(server);
}

// A file in the folder, of one page, mapped shared as SDL maps its cursor's memory.
void* map_new_file(const std::string& path) {
  // O_EXCL makes this fail on a name that already exists, so the mapping is of a new file.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return nullptr;
  void* memory = nullptr;
  // A new file is empty, and touching a mapped page beyond the end of its file raises SIGBUS, so
  // it is given its size first.
  if (ftruncate(fd, 4096) == 0) memory = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor, so from here on only the mapping ties the process to the
  // file.
  close(fd);
  // A failed ftruncate leaves null and a failed mmap gives MAP_FAILED; callers see null for both.
  return memory == MAP_FAILED ? nullptr : memory;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A file goes only if it has the sdl-shared- name and is mapped by this process. Each of the other
// two files meets just one of these conditions.
TEST(SharedMemoryFilesTest, OnlyTheNamesOfOurMappedCursorFilesGo) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string ours = folder.path() + "/sdl-shared-AbC123";
  const std::string unmapped = folder.path() + "/sdl-shared-Zz9999";
  const std::string other = folder.path() + "/other-shared-Qq1111";
  void* oursMemory = map_new_file(ours);
  ASSERT_NE(oursMemory, nullptr);
  void* otherMemory = map_new_file(other);
  ASSERT_NE(otherMemory, nullptr);
  // Created and closed without being mapped, so only its name matches.
  close(open(unmapped.c_str(), O_RDWR | O_CREAT, 0600));
  // A mark to read back after the name is gone: unlinking a file leaves its mappings intact.
  static_cast<char*>(oursMemory)[0] = 42;

  EnvironmentScope environment;
  environment.Set("XDG_RUNTIME_DIR", folder.path().c_str());
  Platform_ForgetSharedMemoryFiles();
  EXPECT_FALSE(exists(ours));
  EXPECT_TRUE(exists(unmapped));  // not this process's
  EXPECT_TRUE(exists(other));
  // The memory itself is still there.
  EXPECT_EQ(static_cast<char*>(oursMemory)[0], 42);
  // Again: nothing left to remove, nothing else touched.
  Platform_ForgetSharedMemoryFiles();
  EXPECT_TRUE(exists(unmapped));
  // Unmapped only now, so that other is still a mapped file during the second call.
  munmap(oursMemory, 4096);
  munmap(otherMemory, 4096);
}

}  // namespace
