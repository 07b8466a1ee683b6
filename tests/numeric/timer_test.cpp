// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/numeric/timer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "runtime/frame/errors.h"
#include "tests/support/runtime_fixture.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestRuntime_ResetFrame();
    Timer_SetBase(0, 0);
  }
  void TearDown() override {
    Timer_Reset();
    TestRuntime_ResetFrame();
  }
};

// Nearest count of 1/18.2 s steps in t milliseconds, in integers: t * 182 / 10000.
int64_t steps_of(uint32_t ms) {
  const int64_t scaled = int64_t{ms} * 182;
  int64_t steps = scaled / 10000;
  const int64_t rest = scaled % 10000;
  if (rest > 5000 || (rest == 5000 && (steps & 1) != 0)) ++steps;
  return steps;
}

TEST_F(TimerTest, WithoutArgumentCountsInSingleSteps) {
  for (uint32_t ms : {0u, 1u, 27u, 28u, 54u, 55u, 999u, 1000u, 12345u, 3599999u, 43200000u, 86399000u, 86399972u}) {
    SCOPED_TRACE(ms);
    const double value = Timer_SecondsAt(ms, 0.0, 0);
    // The step count as a double, rounded to single precision.
    EXPECT_EQ(value, static_cast<double>(static_cast<float>(static_cast<double>(steps_of(ms)) / 18.2)));
  }
}

TEST_F(TimerTest, MillisecondAccuracyReturnsMilliseconds) {
  for (uint32_t ms : {0u, 1u, 999u, 1001u, 12345u, 43200001u, 86399999u}) {
    EXPECT_DOUBLE_EQ(Timer_SecondsAt(ms, 0.001, 1), ms / 1000.0) << ms;
  }
}

TEST_F(TimerTest, TimeBaseAndWrapAtMidnight) {
  struct Case {
    uint32_t startTicks;
    uint32_t startOfDay;
    uint32_t ticks;
    double expected;  // TIMER(0.001)
  };
  const Case cases[] = {
      {5000, 0, 5000, 0.0},       {5000, 3600000, 6000, 3601.0}, {0, 86399000, 1000, 0.0},  // reaches midnight
      {0, 86399000, 2500, 1.5},                                                             // past midnight
      {4294967000u, 0, 704, 1.0},                                                           // the tick count wrapped
  };
  for (const Case& c : cases) {
    Timer_SetBase(c.startTicks, c.startOfDay);
    EXPECT_DOUBLE_EQ(Timer_SecondsAt(c.ticks, 0.001, 1), c.expected) << c.ticks;
  }
}

TEST_F(TimerTest, ValuesStayBelowOneDay) {
  // The last instants of the day, with and without an accuracy; the nearest step may be
  // midnight itself, which counts as 0.
  for (uint32_t ms : {86399945u, 86399972u, 86399973u, 86399990u, 86399999u}) {
    for (double accuracy : {0.0, 0.001, 1.0, 10.0}) {
      const int32_t given = accuracy == 0.0 ? 0 : 1;
      const double value = Timer_SecondsAt(ms, accuracy, given);
      EXPECT_GE(value, 0.0);
      EXPECT_LT(value, 86400.0) << ms << " " << accuracy;
    }
  }
  EXPECT_EQ(Timer_SecondsAt(86399999u, 0.0, 0), 0.0);
  EXPECT_EQ(Timer_SecondsAt(86399999u, 1.0, 1), 0.0);
}

TEST_F(TimerTest, CoarseAccuracyRoundsToItsSteps) {
  EXPECT_DOUBLE_EQ(Timer_SecondsAt(12345, 1.0, 1), 12.0);
  EXPECT_DOUBLE_EQ(Timer_SecondsAt(12500, 1.0, 1), 12.0);  // a tie goes to the even count
  EXPECT_DOUBLE_EQ(Timer_SecondsAt(13500, 1.0, 1), 14.0);
  EXPECT_DOUBLE_EQ(Timer_SecondsAt(12345, 0.5, 1), 12.5);
}

TEST_F(TimerTest, AccuracyOfZeroOrLessIsAnIllegalCall) {
  for (double accuracy : {0.0, -1.0, -0.0}) {
    TestRuntime_ResetFrame();
    EXPECT_EQ(Timer_SecondsAt(5000, accuracy, 1), 0.0);
    EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_ILLEGAL_FUNCTION_CALL)) << accuracy;
  }
}

TEST_F(TimerTest, PendingErrorReturnsZero) {
  Error_Raise(ERROR_OVERFLOW);
  EXPECT_EQ(Timer_Seconds(0.0, 0), 0.0);
  EXPECT_EQ(Timer_Seconds(0.001, 1), 0.0);
  EXPECT_EQ(Error.PendingError.load(), static_cast<uint32_t>(ERROR_OVERFLOW));
}

TEST_F(TimerTest, ANewBaseCountsFromTheNextCallOnThisThread) {
  // Twelve hours later in the day at the same tick count: TIMER moves by 43200 seconds at once,
  // while the count stands and its deadline would otherwise hold the old value.
  const uint32_t ticks = SDL_GetTicks();
  Timer_SetBase(ticks, 0);
  const double before = Timer_Seconds(0.0, 0);
  const double again = Timer_Seconds(0.0, 0);
  Timer_SetBase(ticks, 43200000);
  const double after = Timer_Seconds(0.0, 0);
  EXPECT_NEAR(again - before, 0.0, 0.2);
  EXPECT_NEAR(after - before, 43200.0, 0.2);
}

TEST_F(TimerTest, LiveClockIsWithinTheDay) {
  Timer_SetBase(SDL_GetTicks(), 86399000);
  const double value = Timer_Seconds(0.001, 1);
  EXPECT_GE(value, 0.0);
  EXPECT_LT(value, 86400.0);
}

// Milliseconds since local midnight now, read from the calendar clock without the runtime.
int64_t wall_ms_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + now.tv_nsec / 1000000;
}

// TIMER without an argument at a millisecond of the day: the nearest count of steps, in seconds,
// rounded to single precision; the step at midnight itself is 0.
double plain_timer_at(uint32_t msOfDay) {
  const double steps = static_cast<double>(steps_of(msOfDay)) / 18.2;
  return static_cast<double>(static_cast<float>(steps < 86400.0 ? steps : 0.0));
}

// TIMER is the local time of day at the base plus the milliseconds SDL's count has run since, in
// 1/18.2 s steps, wherever in its second the base was taken. SDL's count does not keep pace with
// the calendar clock within a second (it falls up to two milliseconds behind, then catches up at
// its whole second), so each reading is checked against the calendar clock read around the base
// and SDL's count read around the reading, not against the calendar clock of the reading.
TEST_F(TimerTest, TimeBaseTakenAtAnyMillisecondGivesTheTimeOfDayOfTheBase) {
  const uint32_t sdlBefore = SDL_GetTicks();
  const int64_t wallBefore = wall_ms_of_day();
  Timer_TakeBase();
  const int64_t wallAfter = wall_ms_of_day();
  const uint32_t sdlAfter = SDL_GetTicks();
  EXPECT_LT(sdlAfter - Timer.TimerStartTicks, 1000u) << "the base waited";
  // The calendar clock less SDL's count at the base; a millisecond more either side, as the two
  // step at different instants.
  const int64_t lagLow = wallBefore - sdlAfter - 1;
  const int64_t lagHigh = wallAfter + (wallAfter < wallBefore ? 86400000 : 0) - sdlBefore + 1;
  int32_t readings = 0;
  for (uint32_t first = SDL_GetTicks(), now = first; readings < 2000 || now - first < 300; ++readings) {
    const uint32_t before = SDL_GetTicks();
    const double plain = Timer_Seconds(0.0, 0);
    const double precise = Timer_Seconds(0.001, 1);
    now = SDL_GetTicks();
    bool plainMatches = false;
    bool preciseMatches = false;
    const int64_t low = int64_t{before - sdlBefore} + sdlBefore + lagLow;
    const int64_t high = int64_t{now - sdlBefore} + sdlBefore + lagHigh;
    for (int64_t ms = low; ms <= high; ++ms) {
      const uint32_t ofDay = static_cast<uint32_t>(((ms % 86400000) + 86400000) % 86400000);
      plainMatches |= plain == plain_timer_at(ofDay);
      preciseMatches |= std::fabs(precise - ofDay / 1000.0) < 1e-9;
    }
    ASSERT_TRUE(plainMatches) << plain << " (and " << precise << ") for " << low << " to " << high << " ms";
    ASSERT_TRUE(preciseMatches) << precise << " for " << low << " to " << high << " ms";
  }
}

uint32_t ms_of_day_at(uint32_t ticks) { return (ticks - Timer.TimerStartTicks + Timer.TimerStartOfDay) % 86400000u; }

// How calls of one thread compared with SDL's tick count read just before and just after each.
struct ClockCheck {
  int64_t calls = 0;
  int64_t wrong = 0;
  std::string first;  // the first wrong call
  bool sawLastSecond = false;
  bool sawFirstSecond = false;
  // Whole seconds of the tick clock, at each of which SDL's count takes a step of its own, that
  // fell between two calls close enough together to catch a count kept past that step.
  int32_t wholeSecondsWatched = 0;
};

// Calls close together: a whole second between two calls further apart (a thread put off the
// processor) is not counted as watched.
constexpr int64_t WATCH_GAP_NS = 5000000;

// Until `judged` holds, every tick count from Timer_Ticks and every TIMER must be one SDL gives
// between the readings around it: a count kept past a step would fall below the reading before
// it. With pauses, every 256 calls the thread sleeps for a while of 0.1 to 2.6 ms. The check goes
// on for as long as the machine takes to let it watch what `judged` asks for.
template <typename Judged>
ClockCheck check_against_sdl(Judged judged, bool pauses = false) {
  ClockCheck check;
  int64_t previousNs = Platform_TickClockNs();
  while (!judged(check)) {
    if (pauses && check.calls % 256 == 255)
      std::this_thread::sleep_for(std::chrono::microseconds(100 + check.calls % 2500));
    const uint32_t before = SDL_GetTicks();
    const uint32_t ticks = Timer_Ticks();
    const double plain = Timer_Seconds(0.0, 0);
    const double precise = Timer_Seconds(0.001, 1);
    const uint32_t now = SDL_GetTicks();
    const int64_t ns = Platform_TickClockNs();
    if (ns - previousNs <= WATCH_GAP_NS && ns / 1000000000 != previousNs / 1000000000) ++check.wholeSecondsWatched;
    previousNs = ns;
    ++check.calls;
    bool plainFits = false;
    bool preciseFits = false;
    for (uint32_t t = before; t - before <= now - before; ++t) {
      plainFits |= plain == plain_timer_at(ms_of_day_at(t));
      preciseFits |= std::fabs(precise - ms_of_day_at(t) / 1000.0) < 1e-9;
    }
    const uint32_t msOfDay = ms_of_day_at(before);
    check.sawLastSecond |= msOfDay >= 86399000u;
    check.sawFirstSecond |= msOfDay < 1000u;
    if (ticks - before <= now - before && plainFits && preciseFits) continue;
    if (check.wrong++ == 0) {
      check.first = "ticks " + std::to_string(ticks) + ", TIMER " + std::to_string(plain) + " and " +
                    std::to_string(precise) + " between SDL ticks " + std::to_string(before) + " and " +
                    std::to_string(now);
    }
  }
  return check;
}

// Two whole seconds of the tick clock watched, with the millisecond steps around them.
bool two_whole_seconds(const ClockCheck& check) { return check.wholeSecondsWatched >= 2; }

TEST_F(TimerTest, EveryCallGivesTheTickCountOfThatInstant) {
  Timer_SetBase(SDL_GetTicks(), 43200000);
  const ClockCheck check = check_against_sdl(two_whole_seconds);
  EXPECT_EQ(check.wrong, 0) << check.first << " (" << check.calls << " calls)";
}

TEST_F(TimerTest, EveryCallAfterAPauseGivesTheTickCountOfThatInstant) {
  Timer_SetBase(SDL_GetTicks(), Timer.TimerStartOfDay);
  const ClockCheck check = check_against_sdl(two_whole_seconds, true);
  EXPECT_EQ(check.wrong, 0) << check.first << " (" << check.calls << " calls)";
}

TEST_F(TimerTest, EveryCallAcrossMidnightGivesTheValueOfThatInstant) {
  // Midnight falls half a second into the run; the check goes on until it has seen both sides
  // of it and a whole second of the tick clock.
  Timer_SetBase(SDL_GetTicks(), 86400000u - 500);
  const ClockCheck check = check_against_sdl(
      [](const ClockCheck& c) { return c.sawLastSecond && c.sawFirstSecond && c.wholeSecondsWatched >= 1; });
  EXPECT_EQ(check.wrong, 0) << check.first << " (" << check.calls << " calls)";
  EXPECT_TRUE(check.sawLastSecond);
  EXPECT_TRUE(check.sawFirstSecond);
}

TEST_F(TimerTest, TwoThreadsEachGetTheTickCountOfTheirInstant) {
  Timer_SetBase(SDL_GetTicks(), 86400000u - 1000);
  const auto judged = [](const ClockCheck& c) { return c.sawFirstSecond && c.wholeSecondsWatched >= 2; };
  ClockCheck checks[2];
  std::thread first([&] { checks[0] = check_against_sdl(judged); });
  std::thread second([&] { checks[1] = check_against_sdl(judged); });
  first.join();
  second.join();
  for (const ClockCheck& check : checks) {
    EXPECT_EQ(check.wrong, 0) << check.first << " (" << check.calls << " calls)";
    EXPECT_TRUE(check.sawFirstSecond);
  }
}

// The rule the deadline rests on: SDL's tick count steps a millisecond after its last step at the
// earliest, except at a whole second of its clock, which brings a step of its own.
TEST(SdlTickCount, StepsAMillisecondApartButForTheWholeSeconds) {
  constexpr int64_t MS = 1000000;
  constexpr int64_t SECOND = 1000000000;
  // Brackets wider than this (a thread put off the processor) tell too little to judge by.
  constexpr int64_t TIGHT = 20000;
  // Pairs of steps to judge; on a busy machine fewer brackets are tight, so the watch goes on
  // for as long as it takes to judge this many.
  constexpr int32_t WANTED = 1000;
  struct Step {
    int64_t after;
    int64_t by;
  };
  Step previous{0, SECOND};  // wider than TIGHT: no earlier step to judge against
  int32_t judged = 0;
  uint32_t last = SDL_GetTicks();
  int64_t lastNs = Platform_TickClockNs();
  while (judged <= WANTED) {
    const int64_t ns = Platform_TickClockNs();
    const uint32_t ticks = SDL_GetTicks();
    if (ticks != last) {
      const Step step{lastNs, Platform_TickClockNs()};
      const bool tight = step.by - step.after <= TIGHT;
      if (tight) {
        EXPECT_EQ(ticks - last, 1u) << "two steps within " << step.by - step.after << " ns";
      }
      // A whole second from the first step's earliest instant to the second's latest: no rule.
      if (tight && previous.by - previous.after <= TIGHT && (step.by / SECOND) == (previous.after / SECOND)) {
        ++judged;
        EXPECT_GE(step.by - previous.after, MS - TIGHT) << "steps at " << previous.after << " and " << step.by;
      }
      previous = step;
    }
    last = ticks;
    lastNs = ns;
  }
}

}  // namespace
