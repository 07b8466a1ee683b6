// SPDX-License-Identifier: GPL-2.0-or-later
// Passes per second of the real scatter program on the real runtime (the program thread only, no
// window and no renderer), beside a lean kernel that computes the same coordinates, RND states,
// TIMER values and page bytes with no runtime around it. Before anything is timed, both run over
// one fixed sequence of tick counts (across midnight) and must agree pass for pass.
//
// What the counters count: passes_per_second, passes of the scatter loop (one x and y drawn,
// printed and plotted) per second of wall time while the loop runs; ns_per_pass, its inverse;
// kernel_passes_per_second, the kernel's passes per second in the windows taken in turn with the
// program's; of_kernel, the first rate over the second. The time column is the benchmark's own
// wall time per iteration (one pair of windows), not a pass.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "program/scatter.h"
#include "runtime/common/flags.h"
#include "runtime/common/fonts.h"
#include "runtime/numeric/random.h"
#include "runtime/numeric/timer.h"
#include "runtime/screen/image.h"
#include "tests/support/frame_threads.h"
#include "tests/support/program_fixture.h"

namespace {

// ---- The kernel: the program's observable work written straight, from its definitions. ----

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 350;
constexpr int32_t CELL_ROWS = 14;
// Cells of the top line the loop prints over each pass.
constexpr int32_t LINE_CELLS = 15;
constexpr uint8_t FORE = 7;
constexpr uint32_t MS_PER_DAY = 86400000;

// The text of a coordinate as STR$(n) + " " prints it: a space, the digits, a space.
int32_t coordinate_text(uint32_t value, char* out) {
  char digits[4];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int32_t length = 0;
  out[length++] = ' ';
  while (n > 0) out[length++] = digits[--n];
  out[length++] = ' ';
  return length;
}

// The 16 seed bits RANDOMIZE takes from TIMER at a millisecond of the day: the count of 1/18.2 s
// steps to the nearest, back in seconds, rounded to single precision, upper word folded.
uint32_t seed_bits_at(uint32_t msOfDay) {
  double value = std::nearbyint(msOfDay / 1000.0 * 18.2) / 18.2;
  if (value >= 86400.0) value = std::fmod(value, 86400.0);
  const double timer = static_cast<float>(value);
  const auto high = static_cast<uint32_t>(std::bit_cast<uint64_t>(timer) >> 32);
  return (high ^ (high >> 16)) & 0xFFFF;
}

// A clock for timing: SDL's tick count, read when a cycle-counter deadline has passed, the
// deadline set as the runtime's rules say the count can step (a millisecond after its last step,
// never across a whole second of the tick clock).
struct KernelClock {
  uint64_t from = 0;
  uint64_t cycles = 0;
  uint32_t ticks = 0;
  int64_t lastNs = -1;
  int64_t stepAfter = -1;
  double rate = 0.0;

  KernelClock() {
    const uint64_t c0 = Platform_CycleCount();
    const int64_t n0 = Platform_TickClockNs();
    usleep(50000);
    const uint64_t c1 = Platform_CycleCount();
    const int64_t n1 = Platform_TickClockNs();
    rate = static_cast<double>(c1 - c0) / static_cast<double>(n1 - n0) * (1.0 - 1.0 / 256);
    if (!Platform_CycleCounterSteady()) rate = 0.0;
  }

  [[gnu::noinline]] uint32_t read() {
    const uint64_t c = Platform_CycleCount();
    const int64_t ns = Platform_TickClockNs();
    const uint32_t now = SDL_GetTicks();
    const int64_t nsAfter = Platform_TickClockNs();
    const int64_t step = now != ticks ? lastNs : stepAfter;
    cycles = 0;
    const int64_t second = (step / 1000000000 + 1) * 1000000000;
    if (step >= 0 && second > nsAfter + 10000) {
      const int64_t until = std::min(step + 1000000, second) - 10000;
      if (until > ns) {
        from = c;
        cycles = static_cast<uint64_t>((until - ns) * rate);
      }
    }
    stepAfter = step;
    lastNs = ns;
    ticks = now;
    return now;
  }
  uint32_t operator()() { return Platform_CycleCount() - from < cycles ? ticks : read(); }
};

// The scatter loop on a page of its own. Ticks gives SDL's tick count for each TIMER.
template <typename Ticks>
struct ScatterKernel {
  Ticks& ticks;
  uint32_t startTicks;
  uint32_t startOfDay;
  std::vector<uint8_t> page = std::vector<uint8_t>(static_cast<size_t>(PAGE_WIDTH) * PAGE_HEIGHT);
  uint32_t state = 327680;
  uint32_t seedTicks = 0;
  uint32_t seedHigh = 0;
  bool seeded = false;
  // Each glyph's 14 rows in colour 7 on 0, one 8-byte row a store.
  uint64_t cells[256][CELL_ROWS];

  ScatterKernel(Ticks& source, uint32_t start, uint32_t ofDay) : ticks(source), startTicks(start), startOfDay(ofDay) {
    for (int32_t code = 0; code < 256; ++code) {
      for (int32_t r = 0; r < CELL_ROWS; ++r) {
        uint8_t row[8];
        for (int32_t k = 0; k < 8; ++k) row[k] = Font.Glyphs8x16[code * 128 + (r + 1) * 8 + k] != 0 ? FORE : 0;
        std::memcpy(&cells[code][r], row, 8);
      }
    }
  }

  // RANDOMIZE TIMER.
  void reseed() {
    const uint32_t t = ticks();
    if (!seeded || t != seedTicks) {
      seedHigh = seed_bits_at((t - startTicks + startOfDay) % MS_PER_DAY) << 8;
      seedTicks = t;
      seeded = true;
    }
    state = seedHigh | (state & 0xFF);
  }
  // RANDOMIZE TIMER, then INT(RND * factor).
  uint32_t draw(uint32_t factor) {
    reseed();
    state = (state * 0xFD43FD + 0xC39EC3) & 0xFFFFFF;
    return (state * factor) >> 24;
  }
  uint32_t coordinate() {
    uint32_t countdown = draw(9);
    for (;;) {
      const uint32_t hundreds = draw(4);
      const uint32_t tens = draw(10);
      const uint32_t units = draw(10);
      if (countdown == 0) return hundreds * 100 + tens * 10 + units;
      --countdown;
    }
  }
  // The top line as the three PRINTs leave it (15 blanks, x's text from column 1, y's from
  // column 5), each cell written once.
  void print_line(uint32_t xValue, uint32_t yValue) {
    char line[LINE_CELLS];
    std::memset(line, ' ', sizeof(line));
    char text[8];
    std::memcpy(line, text, coordinate_text(xValue, text));
    std::memcpy(line + 4, text, coordinate_text(yValue, text));
    uint8_t* cell = page.data();
    for (int32_t i = 0; i < LINE_CELLS; ++i, cell += 8) {
      const uint64_t* rows = cells[static_cast<uint8_t>(line[i])];
      for (int32_t r = 0; r < CELL_ROWS; ++r) std::memcpy(cell + r * PAGE_WIDTH, &rows[r], 8);
    }
  }
  void pass(uint32_t* x, uint32_t* y) {
    *x = coordinate();
    *y = coordinate();
    print_line(*x, *y);
    if (*y < static_cast<uint32_t>(PAGE_HEIGHT)) page[*x + *y * PAGE_WIDTH] = FORE;
  }
};

// ---- The check: one fixed tick sequence through both, compared pass for pass. ----

constexpr uint64_t CHECK_PASSES = 3000;
constexpr uint32_t CHECK_START_TICKS = 5000;
// Twenty seconds before midnight: the sequence runs across the day's end.
constexpr uint32_t CHECK_START_OF_DAY = MS_PER_DAY - 20000;

// The tick count the call-th TIMER of the check reads: 7 ms every 16 calls.
uint32_t check_ticks(uint64_t call) { return CHECK_START_TICKS + static_cast<uint32_t>(call * 7 / 16); }

struct SequenceTicks {
  uint64_t calls = 0;
  uint32_t operator()() { return check_ticks(calls++); }
};

// What the runtime's program thread is seen to do, recorded at the first TIMER of every pass.
struct ProgramRecord {
  uint64_t calls = 0;
  uint64_t firstPass = 0;
  uint64_t pass = 0;
  std::vector<std::pair<uint32_t, uint32_t>> points;
  std::atomic<bool> done{false};
};
ProgramRecord Record;

uint32_t recorded_ticks() {
  const uint64_t pass = Scatter.passes.load(std::memory_order_relaxed) - Record.firstPass;
  if (pass != Record.pass) {
    if (Record.pass >= 1) {
      Record.points.emplace_back(static_cast<uint32_t>(*Scatter.variables.x),
                                 static_cast<uint32_t>(*Scatter.variables.y));
    }
    Record.pass = pass;
    // The pass after the last: stop at the end of its first statement, RANDOMIZE TIMER.
    if (pass > CHECK_PASSES) {
      Flags.StopRequested.store(1);
      Flags.EventPending.store(1);
      Record.done.store(true);
    }
  }
  return check_ticks(Record.calls++);
}

// "" when the runtime and the kernel agree over the check's sequence, else what differs.
std::string check_identical_output() {
  ProgramRuntime_Start();
  Scatter.variables = {};
  Timer_SetBase(CHECK_START_TICKS, CHECK_START_OF_DAY);
  Random.RandomState = RANDOM_START_STATE;
  Record.firstPass = Scatter.passes.load();
  Timer.tickReaderHook = recorded_ticks;
  ProgramRuntime_Launch(ScatterProgram);
  const bool stopped =
      Poll_Until([] { return Record.done.load() && (Flags.ThreadsEnded.load() & THREADS_ENDED_PROGRAM); }, 120000);
  ProgramRuntime_StopProgram();
  Timer.tickReaderHook = nullptr;

  SequenceTicks sequence;
  ScatterKernel<SequenceTicks> kernel(sequence, CHECK_START_TICKS, CHECK_START_OF_DAY);
  std::string problem;
  if (!stopped) problem = "the program did not reach the end of the sequence";
  for (uint64_t i = 0; problem.empty() && i < CHECK_PASSES; ++i) {
    uint32_t x = 0;
    uint32_t y = 0;
    kernel.pass(&x, &y);
    if (i >= Record.points.size() || Record.points[i] != std::make_pair(x, y)) {
      problem = "point of pass " + std::to_string(i + 1) + " differs";
    }
  }
  kernel.reseed();
  if (problem.empty() && Random.RandomState != kernel.state) problem = "RND state differs";
  const ImageRecord* page = Image.WriteImage.record;
  if (problem.empty() && (page->width != PAGE_WIDTH || page->height != PAGE_HEIGHT ||
                          std::memcmp(page->pixels, kernel.page.data(), kernel.page.size()) != 0)) {
    problem = "page bytes differ";
  }
  if (problem.empty() && sequence.calls != Record.calls) problem = "TIMER was read a different number of times";
  ProgramRuntime_Stop();
  return problem;
}

const std::string& check_result() {
  static const std::string result = check_identical_output();
  return result;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Starts the runtime for a benchmark, or skips it when the program and the kernel disagreed.
bool start_checked(benchmark::State& state) {
  if (!check_result().empty()) {
    state.SkipWithError(check_result().c_str());
    return false;
  }
  ProgramRuntime_Start();
  return true;
}

void BM_ScatterKernel(benchmark::State& state) {
  if (!start_checked(state)) return;
  KernelClock clock;
  ScatterKernel<KernelClock> kernel(clock, Timer.TimerStartTicks, Timer.TimerStartOfDay);
  uint32_t x = 0;
  uint32_t y = 0;
  const Clock::time_point started = Clock::now();
  for (auto _ : state) {
    kernel.pass(&x, &y);
    benchmark::DoNotOptimize(kernel.page.data());
  }
  const double perSecond = static_cast<double>(state.iterations()) / seconds_since(started);
  state.counters["passes_per_second"] = perSecond;
  state.counters["ns_per_pass"] = 1e9 / perSecond;
  ProgramRuntime_Stop();
}
BENCHMARK(BM_ScatterKernel)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each window of the program beside a window of the kernel of the same length.
constexpr int32_t WINDOW_US = 100000;

// The program thread held in its statement check, as the Pause key holds it, or let go.
void hold_program(bool held) {
  Flags.PauseFlags.store(held ? PAUSE_KEYBOARD : 0);
  if (held) Flags.EventPending.store(1);
}

// The real program's passes in windows, each followed by as long a window of the kernel on the
// same processor while the program is held; the rates and their ratio come from the same run.
void BM_ScatterPasses(benchmark::State& state) {
  if (!start_checked(state)) return;
  KernelClock clock;
  ScatterKernel<KernelClock> kernel(clock, Timer.TimerStartTicks, Timer.TimerStartOfDay);
  Scatter.variables = {};
  ProgramRuntime_Launch(ScatterProgram);
  // Let the program pass its SCREEN 9 and settle.
  usleep(200000);
  uint64_t passes = 0;
  uint64_t kernelPasses = 0;
  double seconds = 0.0;
  double kernelSeconds = 0.0;
  for (auto _ : state) {
    hold_program(false);
    // Timed from the first pass after the hold, so the wake-up is not counted.
    for (const uint64_t held = Scatter.passes.load(); Scatter.passes.load() == held;) usleep(100);
    const uint64_t before = Scatter.passes.load();
    const Clock::time_point started = Clock::now();
    usleep(WINDOW_US);
    passes += Scatter.passes.load() - before;
    seconds += seconds_since(started);
    hold_program(true);
    for (uint64_t last = ~uint64_t{0}; Scatter.passes.load() != last;) {
      last = Scatter.passes.load();
      usleep(2000);
    }
    uint32_t x = 0;
    uint32_t y = 0;
    const Clock::time_point kernelStarted = Clock::now();
    while (seconds_since(kernelStarted) < WINDOW_US / 1e6) {
      for (int32_t i = 0; i < 256; ++i) kernel.pass(&x, &y);
      kernelPasses += 256;
    }
    kernelSeconds += seconds_since(kernelStarted);
    benchmark::DoNotOptimize(kernel.page.data());
  }
  hold_program(false);
  const double perSecond = static_cast<double>(passes) / seconds;
  const double kernelPerSecond = static_cast<double>(kernelPasses) / kernelSeconds;
  state.counters["passes_per_second"] = perSecond;
  state.counters["ns_per_pass"] = 1e9 / perSecond;
  state.counters["kernel_passes_per_second"] = kernelPerSecond;
  // The runtime's rate over the kernel's, from windows taken in turn.
  state.counters["of_kernel"] = perSecond / kernelPerSecond;
  ProgramRuntime_StopProgram();
  ProgramRuntime_Stop();
}
BENCHMARK(BM_ScatterPasses)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
