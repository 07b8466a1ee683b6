// SPDX-License-Identifier: GPL-2.0-or-later
// Runs frame operations on a thread of their own, as the program thread does, so that the
// tests can watch a thread being held, released or ended.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

struct ProgramThreadProbe {
  pthread_t thread{};
  std::function<void()> body;
  std::atomic<int32_t> finishedNormally{0};
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> threadId{0};  // the kernel's id of the thread, once it runs
};

// Starts body on a new thread; finishedNormally is set only if body returns.
void ProbeThread_Start(ProgramThreadProbe* probe, std::function<void()> body);
// Joins the thread (it must end, by return or by ending itself).
void ProbeThread_Join(ProgramThreadProbe* probe);
// Polls a condition every millisecond for up to timeoutMs; returns whether it came true.
bool Poll_Until(const std::function<bool()>& condition, int32_t timeoutMs = 10000);
// Lets another thread that is ready run first: for the spin loops of two threads that wait on
// each other, which on a machine with few free cores may share one.
void Spin_Yield();
// Whether the thread, started and not ended, went to sleep `sleeps` more times from now: held in
// a loop that polls with sleeps rather than only slow to run. Waits as long as that takes, up to
// the generous deadline of Poll_Until; false when the thread ended first or never slept.
bool ProbeThread_HeldAsleep(ProgramThreadProbe* probe, int32_t sleeps);
