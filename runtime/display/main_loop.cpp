// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/main_loop.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/common/conventional_memory.h"
#include "runtime/common/display_state.h"
#include "runtime/common/flags.h"
#include "runtime/common/state.h"
#include "runtime/display/display.h"
#include "runtime/display/ime/composition.h"
#include "runtime/display/ime/ime_events.h"
#include "runtime/display/input/input_state.h"
#include "runtime/display/input/key_events.h"
#include "runtime/display/input/mouse_queue.h"
#include "runtime/frame/program_control.h"
#include "runtime/frame/shutdown.h"
#include "runtime/numeric/timer.h"

// Paces the main thread in passes that alternate between rendering and input, and refreshes the
// BIOS tick count in each. An input pass drains SDL's event queue, sending mouse events to the
// mouse queue and key events to the key handler. Pause and shell requests reach the loop through
// atomic words that a pass checks before its normal work. Key repeat and Unicode translation are
// switched on separately from the endless run.
MainLoopState MainLoop;

namespace {

constexpr uint32_t PASS_SLEEP_MS = 15;
constexpr uint32_t RETRACE_SLEEP_MS = 1;
constexpr uint32_t SHELL_WAIT_SLEEP_MS = 64;
constexpr uint8_t APP_INPUT_AND_ACTIVE = SDL_APPINPUTFOCUS | SDL_APPACTIVE;

// While the program starts, its first output is shown as soon as it is drawn: for this long from
// the loop's start the passes' sleeps are taken a millisecond at a time with a render between
// (a program's first page is usually ready within the first pass, up to three passes before a
// render pass would show it).
constexpr uint32_t START_FRAMES_MS = 96;

void pass_sleep(uint32_t ms) {
  if (!MainLoop.startFrames) {
    Platform_Sleep(ms);
    return;
  }
  for (uint32_t i = 0; i < ms; ++i) {
    if (DisplayState.AutoDisplay.load(std::memory_order_relaxed) != 0) Display_RenderBetweenPasses();
    Platform_Sleep(1);
  }
  // Tested only after the whole sleep, so the last start-up pass is never cut short. The unsigned
  // subtraction stays right when SDL's millisecond counter wraps.
  if (SDL_GetTicks() - MainLoop.startFramesFrom >= START_FRAMES_MS) MainLoop.startFrames = false;
}

void write_tick_count() {
  const uint32_t ticks = Timer_BiosTicks(SDL_GetTicks(), Timer.TimerStartTicks, Timer.TimerStartOfDay);
  if (ConventionalMemory.ConventionalMemory == nullptr) return;
  // Low byte first: a count of 0x123456 is stored as 0x56, 0x34, 0x12. Bits 24 and up are dropped.
  ConventionalMemory.ConventionalMemory[BIOS_TICK_COUNT] = static_cast<uint8_t>(ticks);
  ConventionalMemory.ConventionalMemory[BIOS_TICK_COUNT + 1] = static_cast<uint8_t>(ticks >> 8);
  ConventionalMemory.ConventionalMemory[BIOS_TICK_COUNT + 2] = static_cast<uint8_t>(ticks >> 16);
}

void follow_window_focus() {
  const bool focused = (SDL_GetAppState() & APP_INPUT_AND_ACTIVE) == APP_INPUT_AND_ACTIVE;
  if (focused && !MainLoop.KeyRepeatOn) MainLoop_SetKeyRepeat(true);
  if (!focused && MainLoop.KeyRepeatOn) MainLoop_SetKeyRepeat(false);
}

void mouse_motion(const SDL_MouseMotionEvent& motion) {
  MouseQueueEntry entry{motion.x, motion.y, motion.state, motion.xrel, motion.yrel};
  // The position is still recorded while the skip count runs down; only the movement is dropped,
  // so a pointer jump around a mode change does not count as travel.
  if (MouseQueue.MouseMotionSkip > 0) {
    --MouseQueue.MouseMotionSkip;
    entry.movementX = 0;
    entry.movementY = 0;
  }
  MouseQueue_Append(entry);
  // A second record at the same position leaves the newest one with no movement. Each motion event
  // therefore takes two places in the ring.
  entry.movementX = 0;
  entry.movementY = 0;
  MouseQueue_Append(entry);
}

void mouse_button(const SDL_MouseButtonEvent& button, bool down) {
  uint32_t buttons = MouseQueue_NewestButtons();
  // Button 3 gives 1 << 2 = 4, so with button 1 held the state goes from 1 to 5, and back to 1 on
  // release. A number outside 1 to 32 would make the shift undefined; it gives 0 and leaves the
  // state as it was.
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
  MainLoop.KeyRepeatOn = on ? 1 : 0;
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
      if (ProgramControl.ExitTrapEnabled) {
        // With the trap on, closing the window only sets a bit beside the other flags, and the
        // loop goes on.
        ProgramControl.ExitTrapFlags.fetch_or(EXIT_TRAP_CLOSED, std::memory_order_relaxed);
      } else {
        Shutdown_Run();
      }
      break;
    default:
      // Activity, window-manager, resize, expose and user events are ignored.
      break;
  }
}

void MainLoop_Pass() {
  // Changing 1 to 2 reports that the loop is parked. No ticks, rendering or input happen until
  // another thread replaces the 2.
  if (MainLoop.EventLoopPause.load(std::memory_order_relaxed) == 1) {
    MainLoop.EventLoopPause.store(2, std::memory_order_relaxed);
    while (MainLoop.EventLoopPause.load(std::memory_order_relaxed) == 2) Platform_Sleep(1);
  }
  write_tick_count();

  const int32_t shell = MainLoop.ShellWait.load(std::memory_order_relaxed);
  if (shell == -1) {
    Platform_Sleep(SHELL_WAIT_SLEEP_MS);
    return;
  }
  // The first pass after a request renders once more and answers -1, which sends later passes into
  // the short branch above. Once the word is 0 again, the next input pass with the window in focus
  // turns key repeat back on.
  if (shell != 0) {
    MainLoop.ShellWait.store(-1, std::memory_order_relaxed);
    if (MainLoop.KeyRepeatOn) MainLoop_SetKeyRepeat(false);
    if (DisplayState.AutoDisplay.load(std::memory_order_relaxed) != 0) Display_Render();
    MainLoop.RetraceActive.store(0, std::memory_order_relaxed);
    return;
  }

  pass_sleep(PASS_SLEEP_MS);
  MainLoop.RetraceSeen.store(1, std::memory_order_relaxed);
  MainLoop.RetraceActive.store(1, std::memory_order_relaxed);
  Platform_Sleep(RETRACE_SLEEP_MS);

  if (Flags.ProgramEnded.load(std::memory_order_relaxed) != 0) {
    MainLoop.EventLoopPause.store(2, std::memory_order_relaxed);
    Shutdown_Run();
  }

  // Starting from 0 the values run 1, 0, 1, 0, so with 16 ms of sleep a pass, events are polled
  // about every 32 ms at best.
  MainLoop.renderPass ^= 1;
  if (MainLoop.renderPass == 1 && DisplayState.AutoDisplay.load(std::memory_order_relaxed) != 0) Display_Render();
  MainLoop.RetraceActive.store(0, std::memory_order_relaxed);
  // ShellWait is read again because a request may have come in during the sleeps; input is then
  // left alone.
  if (MainLoop.renderPass == 1 || MainLoop.ShellWait.load(std::memory_order_relaxed) != 0) return;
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

void MainLoop_Start() {
  MainLoop_SetKeyRepeat(true);
  SDL_EnableUNICODE(1);
}

void MainLoop_Reset() { State_Reset(MainLoop); }

void MainLoop_Run() {
  MainLoop.startFrames = true;
  MainLoop.startFramesFrom = SDL_GetTicks();
  for (;;) MainLoop_Pass();
}
