// SPDX-License-Identifier: GPL-2.0-or-later
// How soon a user sees the program: from exec to the first frame with the scatter on screen (any
// lit pixel in the window), under a private Xvfb. Beside it the baseline of the same run: exec of
// the same program to its exit when it finds no display, which is what loading the program and
// its libraries costs before start-up does any work. SCATTER_BENCH_EXE names another build of the
// program to time instead (for before-and-after comparisons, run in turns).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/real_program.h"

namespace {

constexpr int32_t RUNS = 10;
constexpr int32_t FRAME_TIMEOUT_MS = 20000;

bool any_lit(const Screenshot& shot) {
  for (const uint32_t pixel : shot.pixels) {
    if (pixel != 0) return true;
  }
  return false;
}

void BM_ExecToFirstScatterFrame(benchmark::State& state) {
  BenchDisplay& display = Bench_Display();
  if (!display.started) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  for (auto _ : state) {
    ChildProcess scatter;
    scatter.stderrPath = "/dev/null";
    StartOptions options;
    options.display = display.server.name;
    const int64_t started = Clock_Ms();
    const auto begin = std::chrono::steady_clock::now();
    if (!Process_Start(&scatter, Bench_ProgramPath(), {}, options, "")) {
      state.SkipWithError("cannot start the program");
      return;
    }
    bool seen = false;
    while (!seen && Clock_Ms() - started < FRAME_TIMEOUT_MS) {
      const Window window = Window_FindByTitle(display.server.display, "Untitled", 0);
      seen = window != 0 && any_lit(Window_Screenshot(display.server.display, window));
      if (!seen) Clock_SleepMs(1);
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    Process_Signal(scatter, SIGTERM);
    Process_WaitExit(&scatter, FRAME_TIMEOUT_MS);
    if (!seen) {
      state.SkipWithError("no frame with the scatter appeared");
      return;
    }
  }
}

void BM_ExecToExitWithoutDisplay(benchmark::State& state) {
  for (auto _ : state) {
    ChildProcess scatter;
    scatter.stderrPath = "/dev/null";
    StartOptions options;
    options.environment = {"WAYLAND_DISPLAY="};
    const auto begin = std::chrono::steady_clock::now();
    if (!Process_Start(&scatter, Bench_ProgramPath(), {}, options, "")) {
      state.SkipWithError("cannot start the program");
      return;
    }
    int status = 0;
    waitpid(scatter.pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

// Each run is one start; the ten runs are reported with their min, median and max.
void ten_starts(benchmark::internal::Benchmark* bench) {
  bench->Iterations(1)
      ->Repetitions(RUNS)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", minimum)
      ->ComputeStatistics("max", maximum)
      ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ExecToFirstScatterFrame)->Apply(ten_starts);
BENCHMARK(BM_ExecToExitWithoutDisplay)->Apply(ten_starts);

}  // namespace
