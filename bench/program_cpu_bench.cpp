// SPDX-License-Identifier: GPL-2.0-or-later
// What the running program costs outside its program thread, in per cent of one core: its main
// thread (main loop and renderer) and the other threads but the program thread (the timer thread,
// SDL's own), over SCATTER_BENCH_CPU_SECONDS (30 by default) of the real program under a private
// Xvfb, from /proc/<pid>/task/*/schedstat (time on a processor in nanoseconds; where the kernel
// keeps no such file, user plus system time from .../stat in clock ticks), after a second of
// warm-up once the window shows. Beside them, xserver_pct: the private Xvfb's own time over the
// same span, which is what presenting the frames costs the X server. The target is outside_pct
// under 4. SCATTER_BENCH_EXE names another build of the program to weigh instead (for
// before-and-after comparisons, run in turns).
// Beside it the baseline: the two threads' prescribed pacing alone, with no work between the
// sleeps (the timer thread's three yields and a 1 ms sleep, the main loop's 15 ms and 1 ms
// sleeps), weighed the same way over the same time. It is the floor that the sleeps and wake-ups
// themselves cost on this machine.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench/real_program.h"
#include "platform/platform.h"

namespace {

constexpr int32_t DEFAULT_SECONDS = 30;
constexpr int32_t WARM_UP_MS = 1000;
constexpr int32_t EXIT_TIMEOUT_MS = 20000;
// The prescribed pacing: the timer thread sleeps 1 ms on every 4th pass and yields on the others;
// the main loop sleeps 15 ms and then 1 ms on every pass.
constexpr int32_t TIMER_PASSES_PER_REST = 4;
constexpr uint32_t TIMER_REST_MS = 1;
constexpr uint32_t MAIN_PASS_SLEEP_MS = 15;
constexpr uint32_t MAIN_RETRACE_SLEEP_MS = 1;

int32_t weighed_seconds() {
  const char* text = std::getenv("SCATTER_BENCH_CPU_SECONDS");
  const int32_t seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : DEFAULT_SECONDS;
}

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// One thread's processor time so far in seconds and its voluntary sleeps.
struct ThreadTimes {
  double seconds = 0;
  int64_t sleeps = 0;
};

// A thread's processor time from its schedstat file (its first field, in nanoseconds). It
// resolves the main thread's 1 % of a core; a clock tick of stat is 10 ms, a third of a per cent
// of a core over 30 s.
bool scheduled_seconds(const std::string& folder, double* seconds) {
  std::istringstream fields(File_Read(folder + "/schedstat"));
  long long nanoseconds = 0;
  if (!(fields >> nanoseconds) || nanoseconds <= 0) return false;
  *seconds = static_cast<double>(nanoseconds) * 1e-9;
  return true;
}

// The same from stat: user plus system time, the 12th and 13th fields after the name in
// parentheses (which may hold spaces).
double ticked_seconds(const std::string& folder) {
  const std::string stat = File_Read(folder + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  int64_t ticks = 0;
  for (int32_t i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::atoll(field.c_str());
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every thread of the process, by thread id.
std::map<int64_t, ThreadTimes> thread_times(pid_t pid) {
  std::map<int64_t, ThreadTimes> times;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string folder = entry.path().string();
    ThreadTimes thread;
    if (!scheduled_seconds(folder, &thread.seconds)) thread.seconds = ticked_seconds(folder);
    const int64_t id = std::atoll(entry.path().filename().c_str());
    thread.sleeps = Thread_StatusValue(pid, id, "voluntary_ctxt_switches");
    times[id] = thread;
  }
  return times;
}

// A process's processor time so far in seconds: all its threads.
double process_seconds(pid_t pid) {
  double seconds = 0;
  for (const auto& [id, times] : thread_times(pid)) seconds += times.seconds;
  return seconds;
}

void BM_RealProgramOutsideItsProgramThread(benchmark::State& state) {
  BenchDisplay& display = Bench_Display();
  if (!display.started) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const std::string home = "/tmp/scatter-cpu-bench-home-" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  for (auto _ : state) {
    ChildProcess scatter;
    scatter.stderrPath = "/dev/null";
    StartOptions options;
    options.display = display.server.name;
    options.environment = Home_Environment(home);
    if (!Process_Start(&scatter, Bench_ProgramPath(), {}, options, home)) {
      state.SkipWithError("cannot start the program");
      break;
    }
    if (Window_FindByTitle(display.server.display, "Untitled", EXIT_TIMEOUT_MS) == 0) {
      Process_Kill(&scatter);
      state.SkipWithError("the window did not show");
      break;
    }
    Clock_SleepMs(WARM_UP_MS);
    const std::map<int64_t, ThreadTimes> before = thread_times(scatter.pid);
    const double serverBefore = process_seconds(display.server.pid);
    const auto begin = std::chrono::steady_clock::now();
    Clock_SleepMs(weighed_seconds() * 1000);
    const std::map<int64_t, ThreadTimes> after = thread_times(scatter.pid);
    const double serverAfter = process_seconds(display.server.pid);
    const double elapsed = seconds_since(begin);
    state.SetIterationTime(elapsed);
    const int64_t program = Process_BusiestThread(scatter.pid);
    Process_Signal(scatter, SIGTERM);
    Process_WaitExit(&scatter, EXIT_TIMEOUT_MS);

    double mainPct = 0;
    double othersPct = 0;
    double timerPct = 0;
    double timerSleeps = 0;
    double programPct = 0;
    for (const auto& [id, times] : after) {
      const auto was = before.find(id);
      if (was == before.end()) continue;
      const double pct = 100.0 * (times.seconds - was->second.seconds) / elapsed;
      if (id == scatter.pid) {
        mainPct = pct;
      } else if (id == program) {
        programPct = pct;
      } else {
        othersPct += pct;
        // The timer thread is the busiest of the others (SDL's own timer thread only waits).
        if (pct >= timerPct) {
          timerPct = pct;
          timerSleeps = static_cast<double>(times.sleeps - was->second.sleeps) / elapsed;
        }
      }
    }
    state.counters["main_pct"] = mainPct;
    state.counters["timer_pct"] = timerPct;
    state.counters["others_pct"] = othersPct;
    state.counters["outside_pct"] = mainPct + othersPct;
    state.counters["program_pct"] = programPct;
    // What showing the frames costs the X server besides (its other clients here only wait).
    state.counters["xserver_pct"] = 100.0 * (serverAfter - serverBefore) / elapsed;
    // Every 4th timer pass sleeps; the passes a second are about 4 times this.
    state.counters["timer_sleeps_per_s"] = timerSleeps;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_RealProgramOutsideItsProgramThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_PrescribedPacingAlone(benchmark::State& state) {
  const double seconds = weighed_seconds();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    double timerCpu = 0;
    double mainCpu = 0;
    int64_t timerRests = 0;
    const auto begin = std::chrono::steady_clock::now();
    std::thread timer([&] {
      const double start = thread_cpu_seconds();
      for (int32_t passes = 0; !stop.load(std::memory_order_relaxed);) {
        if (++passes == TIMER_PASSES_PER_REST) {
          passes = 0;
          ++timerRests;
          Platform_Sleep(TIMER_REST_MS);
        } else {
          Platform_Sleep(0);
        }
      }
      timerCpu = thread_cpu_seconds() - start;
    });
    std::thread main([&] {
      const double start = thread_cpu_seconds();
      while (!stop.load(std::memory_order_relaxed)) {
        Platform_Sleep(MAIN_PASS_SLEEP_MS);
        Platform_Sleep(MAIN_RETRACE_SLEEP_MS);
      }
      mainCpu = thread_cpu_seconds() - start;
    });
    Clock_SleepMs(static_cast<int32_t>(seconds * 1000));
    stop.store(true, std::memory_order_relaxed);
    timer.join();
    main.join();
    const double elapsed = seconds_since(begin);
    state.SetIterationTime(elapsed);
    state.counters["main_pct"] = 100.0 * mainCpu / elapsed;
    state.counters["timer_pct"] = 100.0 * timerCpu / elapsed;
    state.counters["outside_pct"] = 100.0 * (mainCpu + timerCpu) / elapsed;
    state.counters["timer_sleeps_per_s"] = static_cast<double>(timerRests) / elapsed;
  }
}
BENCHMARK(BM_PrescribedPacingAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
