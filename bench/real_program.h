// SPDX-License-Identifier: GPL-2.0-or-later
// The real program under a private Xvfb, for the benchmarks that time or weigh it from outside:
// one display per benchmark process, and the program to run (SCATTER_BENCH_EXE names another
// build of it, for before-and-after comparisons run in turns).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

// The server's log lives in a folder of the benchmark's own, which goes when the benchmark ends.
struct BenchDisplay {
  XvfbServer server;
  std::string folder;
  bool started = false;
  ~BenchDisplay() {
    Xvfb_Stop(&server);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

inline BenchDisplay& Bench_Display() {
  static BenchDisplay display;
  if (display.folder.empty()) display.folder = Folder_MakeTemporary("scatter-bench");
  if (!display.started && !display.folder.empty())
    display.started = Xvfb_Start(&display.server, display.folder + "/xvfb.log");
  return display;
}

inline const char* Bench_ProgramPath() {
  const char* other = std::getenv("SCATTER_BENCH_EXE");
  return other != nullptr && other[0] != '\0' ? other : SCATTER_EXE;
}
