// SPDX-License-Identifier: GPL-2.0-or-later
// The input side of the main loop on a real X server, and one key press through the keyboard,
// each beside its baselines from the same run:
// - one input pass with no event pending (key repeat after the focus, the lock-key sync with
//   the platform's read of the locks, SDL's empty queue), against SDL's empty poll alone, the
//   platform's lock read alone, and two ways of reading the locks it avoids: one request to the
//   server a pass, and a connection opened a pass;
// - a key press and its release through Keyboard_KeyDown and Keyboard_KeyUp, against the
//   key-down list's own add and remove.
// With no DISPLAY the benchmark starts an Xvfb of its own (as the end-to-end tests do).
#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/keyboard.h"
#include "runtime/display/main_loop.h"

namespace {

pid_t OwnServer = -1;

void stop_own_server() {
  if (OwnServer <= 0) return;
  kill(OwnServer, SIGTERM);
  waitpid(OwnServer, nullptr, 0);
}

// An X server to run on: DISPLAY's, or a private Xvfb.
bool ensure_display() {
  if (std::getenv("DISPLAY") != nullptr) return true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  OwnServer = fork();
  if (OwnServer == 0) {
    close(ends[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    const std::string fd = std::to_string(ends[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  std::string number;
  char c = 0;
  while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  close(ends[0]);
  if (number.empty()) return false;
  std::atexit(stop_own_server);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

// SDL's video on the X server with the program's window, the keyboard as start-up leaves it.
bool bring_up() {
  static const bool ready = [] {
    if (!ensure_display()) return false;
    Platform_Init();
    std::string reason;
    if (!Platform_PrepareVideo(&reason)) return false;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    Platform_VideoStarted();
    if (SDL_SetVideoMode(640, 350, 32, 0) == nullptr) return false;
    SDL_EnableUNICODE(1);
    ConventionalMemory.ConventionalMemory = static_cast<uint8_t*>(std::calloc(CONVENTIONAL_MEMORY_SIZE, 1));
    Keyboard_Start(Platform_KeyLockState());
    // The window's first events (focus, expose) are taken before anything is timed.
    for (int32_t i = 0; i < 50; ++i) {
      MainLoop_InputPass();
      SDL_Delay(2);
    }
    return true;
  }();
  return ready;
}

void BM_InputPassWithNoEvent(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) MainLoop_InputPass();
}
BENCHMARK(BM_InputPassWithNoEvent)->Unit(benchmark::kMicrosecond);

void BM_SdlPollOfAnEmptyQueue(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  SDL_Event event;
  for (auto _ : state) benchmark::DoNotOptimize(SDL_PollEvent(&event));
}
BENCHMARK(BM_SdlPollOfAnEmptyQueue)->Unit(benchmark::kMicrosecond);

void BM_PlatformLockToggles(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) benchmark::DoNotOptimize(Platform_KeyLockToggles());
}
BENCHMARK(BM_PlatformLockToggles)->Unit(benchmark::kMicrosecond);

// The locks read with one request to the server a pass, on a connection kept open.
void BM_LockRequestEachPass(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return state.SkipWithError("no connection");
  for (auto _ : state) {
    unsigned int indicators = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
    benchmark::DoNotOptimize(indicators);
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_LockRequestEachPass)->Unit(benchmark::kMicrosecond);

// The locks and held keys read over a connection opened for the call, as start-up's read once
// did on every call.
void BM_LockStateOnANewConnection(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return state.SkipWithError("no connection");
    unsigned int indicators = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    benchmark::DoNotOptimize(indicators);
    benchmark::DoNotOptimize(keys);
    XCloseDisplay(display);
  }
}
BENCHMARK(BM_LockStateOnANewConnection)->Unit(benchmark::kMicrosecond);

// The reader's side, as if the program thread took everything at once: neither the BIOS buffer
// nor the hit queue fills.
void take_everything() {
  ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_HEAD] = ConventionalMemory.ConventionalMemory[BIOS_KEYBOARD_TAIL];
  Keyboard.KeyHitTail.store(Keyboard.KeyHitHead.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// An "a" pressed and released: the list, the hit queue, the BIOS buffer and the scan queue.
void BM_KeyPressAndRelease(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) {
    Keyboard.LastSdlKey = 'a';
    Keyboard_KeyDown('a');
    Keyboard_KeyUp('a');
    take_everything();
  }
}
BENCHMARK(BM_KeyPressAndRelease)->Unit(benchmark::kNanosecond);

// The press of a held key as its repeats come: the key is down already.
void BM_KeyRepeatPress(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  Keyboard.LastSdlKey = 'a';
  Keyboard_KeyDown('a');
  for (auto _ : state) {
    Keyboard_KeyDown('a');
    take_everything();
  }
  Keyboard_KeyUp('a');
}
BENCHMARK(BM_KeyRepeatPress)->Unit(benchmark::kNanosecond);

// The same press as the main loop's key rules take it from an SDL key event.
void BM_KeyPressAndReleaseFromSdl(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) {
    KeyEvents_KeyDown('a', 'a');
    KeyEvents_KeyUp('a');
    take_everything();
  }
}
BENCHMARK(BM_KeyPressAndReleaseFromSdl)->Unit(benchmark::kNanosecond);

void BM_KeyDownListAddAndRemove(benchmark::State& state) {
  if (!bring_up()) return state.SkipWithError("no X server");
  for (auto _ : state) {
    Keyboard_AddDown('a');
    Keyboard_RemoveDown('a');
  }
}
BENCHMARK(BM_KeyDownListAddAndRemove)->Unit(benchmark::kNanosecond);

}  // namespace
