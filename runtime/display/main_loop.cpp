// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/main_loop.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/display/ime/composition.h"
#include "runtime/shared/display_state.h"
#include "runtime/display/ime/ime_events.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/display/renderer.h"
#include "runtime/shared/conventional_memory.h"
#include "runtime/shared/flags.h"
#include "runtime/frame/shutdown.h"
#include "runtime/numeric/timer.h"

std::atomic<uint8_t> RetraceSeen{0};
std::atomic<uint8_t> RetraceActive{0};
std::atomic<int32_t> EventLoopPause{0};
std::atomic<int32_t> ShellWait{0};
int32_t KeyRepeatOn = 0;

namespace {

constexpr uint32_t PASS_SLEEP_MS = 15;
constexpr uint32_t RETRACE_SLEEP_MS = 1;
constexpr uint32_t SHELL_WAIT_SLEEP_MS = 64;
constexpr uint8_t APP_INPUT_AND_ACTIVE = SDL_APPINPUTFOCUS | SDL_APPACTIVE;

// Flipped at every normal pass: 1 marks a render pass, 0 an input pass; the first pass renders.
int32_t RenderPass = 0;

// While the program starts, its first output is shown as soon as it is drawn: for this long from
// the loop's start the passes' sleeps are taken a millisecond at a time with a render between
// (a program's first page is usually ready within the first pass, up to three passes before a
// render pass would show it).
constexpr uint32_t START_FRAMES_MS = 96;
bool StartFrames = false;
uint32_t StartFramesFrom = 0;

void pass_sleep(uint32_t ms) {
  if (!StartFrames) {
    Platform_Sleep(ms);
    return;
  }
  for (uint32_t i = 0; i < ms; ++i) {
    if (AutoDisplay.load(std::memory_order_relaxed) != 0) Display_RenderBetweenPasses();
    Platform_Sleep(1);
  }
  if (SDL_GetTicks() - StartFramesFrom >= START_FRAMES_MS) StartFrames = false;
}

void write_tick_count() {
  const uint32_t ticks = Timer_BiosTicks(SDL_GetTicks(), TimerStartTicks, TimerStartOfDay);
  if (ConventionalMemory == nullptr) return;
  ConventionalMemory[BIOS_TICK_COUNT] = static_cast<uint8_t>(ticks);
  ConventionalMemory[BIOS_TICK_COUNT + 1] = static_cast<uint8_t>(ticks >> 8);
  ConventionalMemory[BIOS_TICK_COUNT + 2] = static_cast<uint8_t>(ticks >> 16);
}

void follow_window_focus() {
  const bool focused = (SDL_GetAppState() & APP_INPUT_AND_ACTIVE) == APP_INPUT_AND_ACTIVE;
  if (focused && !KeyRepeatOn) MainLoop_SetKeyRepeat(true);
  if (!focused && KeyRepeatOn) MainLoop_SetKeyRepeat(false);
}

void mouse_motion(const SDL_MouseMotionEvent& motion) {
  MouseQueueEntry entry{motion.x, motion.y, motion.state, motion.xrel, motion.yrel};
  if (MouseMotionSkip > 0) {
    --MouseMotionSkip;
    entry.movementX = 0;
    entry.movementY = 0;
  }
  MouseQueue_Append(entry);
  entry.movementX = 0;
  entry.movementY = 0;
  MouseQueue_Append(entry);
}

void mouse_button(const SDL_MouseButtonEvent& button, bool down) {
  uint32_t buttons = MouseQueue_NewestButtons();
  const uint32_t bit = button.button >= 1 && button.button <= 32 ? 1u << (button.button - 1) : 0;
  buttons = down ? (buttons | bit) : (buttons & ~bit);
  MouseQueue_Append(MouseQueueEntry{button.x, button.y, buttons, 0, 0});
}

}  // namespace

void MainLoop_SetKeyRepeat(bool on) {
  if (on) {
    SDL_EnableKeyRepeat(KEY_REPEAT_DELAY_MS, KEY_REPEAT_INTERVAL_MS);
  } else {
    SDL_EnableKeyRepeat(0, 0);
  }
  KeyRepeatOn = on ? 1 : 0;
}

void MainLoop_HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      mouse_motion(event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_button(event.button, true);
      break;
    case SDL_MOUSEBUTTONUP:
      mouse_button(event.button, false);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      KeyEvents_Handle(event.key);
      break;
    case SDL_QUIT:
      if (ExitTrapEnabled) {
        ExitTrapFlags.fetch_or(EXIT_TRAP_CLOSED, std::memory_order_relaxed);
      } else {
        Runtime_Shutdown();
      }
      break;
    default:
      // Activity, window-manager, resize, expose and user events are ignored.
      break;
  }
}

void MainLoop_Pass() {
  if (EventLoopPause.load(std::memory_order_relaxed) == 1) {
    EventLoopPause.store(2, std::memory_order_relaxed);
    while (EventLoopPause.load(std::memory_order_relaxed) == 2) Platform_Sleep(1);
  }
  write_tick_count();

  const int32_t shell = ShellWait.load(std::memory_order_relaxed);
  if (shell == -1) {
    Platform_Sleep(SHELL_WAIT_SLEEP_MS);
    return;
  }
  if (shell != 0) {
    ShellWait.store(-1, std::memory_order_relaxed);
    if (KeyRepeatOn) MainLoop_SetKeyRepeat(false);
    if (AutoDisplay.load(std::memory_order_relaxed) != 0) Display_Render();
    RetraceActive.store(0, std::memory_order_relaxed);
    return;
  }

  pass_sleep(PASS_SLEEP_MS);
  RetraceSeen.store(1, std::memory_order_relaxed);
  RetraceActive.store(1, std::memory_order_relaxed);
  Platform_Sleep(RETRACE_SLEEP_MS);

  if (ProgramEnded.load(std::memory_order_relaxed) != 0) {
    EventLoopPause.store(2, std::memory_order_relaxed);
    Runtime_Shutdown();
  }

  RenderPass ^= 1;
  if (RenderPass == 1 && AutoDisplay.load(std::memory_order_relaxed) != 0) Display_Render();
  RetraceActive.store(0, std::memory_order_relaxed);
  if (RenderPass == 1 || ShellWait.load(std::memory_order_relaxed) != 0) return;
  MainLoop_InputPass();
}

void MainLoop_InputPass() {
  follow_window_focus();
  Composition_InputPass();
  KeyEvents_FollowLocks(Platform_KeyLockToggles());
  SDL_Event event;
  while (SDL_PollEvent(&event)) MainLoop_HandleEvent(event);
  ImeEvents_EndOfPoll();
}

void MainLoop_Run() {
  StartFrames = true;
  StartFramesFrom = SDL_GetTicks();
  for (;;) MainLoop_Pass();
}
