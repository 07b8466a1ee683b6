// SPDX-License-Identifier: GPL-2.0-or-later
// The real program under a private Xvfb, for the benchmarks that time or weigh it from outside:
// one display per benchmark process, and the program to run (SCATTER_BENCH_EXE names another
// build of it, for before-and-after comparisons run in turns).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness.h"

struct BenchDisplay {
  XvfbServer server;
  std::string logPath = "/tmp/scatter-bench-xvfb-" + std::to_string(getpid()) + ".log";
  bool started = false;
  ~BenchDisplay() { Xvfb_Stop(&server); }
};

inline BenchDisplay& Bench_Display() {
  static BenchDisplay display;
  if (!display.started) display.started = Xvfb_Start(&display.server, display.logPath);
  return display;
}

inline const char* Bench_ProgramPath() {
  const char* other = std::getenv("SCATTER_BENCH_EXE");
  return other != nullptr && other[0] != '\0' ? other : SCATTER_EXE;
}
