// The main thread's loop: pacing, the clock tick, rendering and input.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// Entered once by start-up; never returns.
[[noreturn]] void MainLoop_Run();

// One pass of the loop (tests drive it directly).
void MainLoop_Pass();

extern std::atomic<uint8_t> RetraceSeen;
extern std::atomic<uint8_t> RetraceActive;
extern std::atomic<int32_t> EventLoopPause;
extern std::atomic<int32_t> ShellWait;
extern int32_t KeyRepeatOn;

// SDL's key repeat while the window has the focus: the first repeat after this delay, then one
// every interval.
constexpr int KEY_REPEAT_DELAY_MS = 500;
constexpr int KEY_REPEAT_INTERVAL_MS = 30;
// Turns SDL's key repeat on or off and records it in KeyRepeatOn.
void MainLoop_SetKeyRepeat(bool on);
extern int32_t RenderPass;
extern int32_t ExitTrapEnabled;
extern std::atomic<int32_t> ExitTrapFlags;

// Handles one SDL event; a quit event without an exit trap runs the shutdown.
void MainLoop_HandleEvent(const SDL_Event& event);
