// Passes per second of the real scatter program on the real runtime: the program thread only,
// no window and no renderer.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "program/scatter.h"
#include "tests/support/program_fixture.h"

namespace {

void BM_ScatterPasses(benchmark::State& state) {
  ProgramRuntime_Start();
  ScatterVariables = {};
  ProgramRuntime_Launch(ScatterProgram);
  // Let the program pass its SCREEN 9 and settle.
  usleep(200000);
  for (auto _ : state) {
    const uint64_t before = ScatterPasses.load();
    const uint32_t started = SDL_GetTicks();
    usleep(1000000);
    const uint32_t elapsed = SDL_GetTicks() - started;
    const uint64_t passes = ScatterPasses.load() - before;
    state.counters["passes_per_second"] = static_cast<double>(passes) * 1000.0 / elapsed;
    state.counters["ns_per_pass"] = elapsed * 1e6 / static_cast<double>(passes);
  }
  ProgramRuntime_StopProgram();
  ProgramRuntime_Stop();
}
BENCHMARK(BM_ScatterPasses)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
