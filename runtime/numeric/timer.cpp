#include "runtime/numeric/timer.h"

#include <SDL.h>

#include <cmath>
#include <ctime>

#include "runtime/frame/errors.h"

uint32_t TimerStartTicks = 0;
uint32_t TimerStartOfDay = 0;

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// The BIOS clock's 18.2 ticks a second, per millisecond.
constexpr double BIOS_TICKS_PER_MS = 0.0182;
// Tries at reading the wall clock between two equal tick counts before taking the last reading.
constexpr int32_t BASE_READ_TRIES = 16;

// TIMER without an argument depends only on the tick count and the time base, and the
// scatter program asks for it many thousand times within each millisecond: the last answer is
// kept per thread and given again while the inputs are the same.
struct PlainTimerMemo {
  uint32_t ticks = 0;
  uint32_t startTicks = 0;
  uint32_t startOfDay = 0;
  bool known = false;
  double value = 0.0;
};
thread_local PlainTimerMemo PlainTimer;

// Milliseconds since local midnight of a calendar time (seconds, nanoseconds); 0 when it cannot
// be converted.
uint32_t time_of_day_ms(int64_t seconds, int64_t nanoseconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  const int64_t ms = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + nanoseconds / 1000000;
  return static_cast<uint32_t>(ms % TIMER_MS_PER_DAY);
}

// Milliseconds since local midnight at an SDL tick count for a time base: unsigned 32-bit
// arithmetic, then modulo one day.
uint32_t ms_of_day(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay) {
  return (sdlTicks - startTicks + startOfDay) % TIMER_MS_PER_DAY;
}

}  // namespace

void Timer_TakeBase() {
  // The wall clock is read between two equal tick counts, so both describe the same millisecond.
  uint32_t ticks = 0;
  timespec now{};
  bool read = false;
  for (int32_t i = 0; i < BASE_READ_TRIES; ++i) {
    ticks = SDL_GetTicks();
    read = clock_gettime(CLOCK_REALTIME, &now) == 0;
    if (SDL_GetTicks() == ticks) break;
  }
  TimerStartTicks = ticks;
  // Without a calendar time, time value 0 stands in.
  TimerStartOfDay = read ? time_of_day_ms(now.tv_sec, now.tv_nsec) : time_of_day_ms(0, 0);
}

uint32_t Timer_BiosTicks(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay) {
  return static_cast<uint32_t>(ms_of_day(sdlTicks, startTicks, startOfDay) * BIOS_TICKS_PER_MS);
}

double Timer_Seconds(double accuracy, int32_t given) {
  if (Error_IsPending()) return 0.0;
  const uint32_t ticks = SDL_GetTicks();
  if (given != 0) return Timer_SecondsAt(ticks, accuracy, given);
  PlainTimerMemo& memo = PlainTimer;
  if (!memo.known || memo.ticks != ticks || memo.startTicks != TimerStartTicks || memo.startOfDay != TimerStartOfDay) {
    memo.value = Timer_SecondsAt(ticks, 0.0, 0);
    memo.ticks = ticks;
    memo.startTicks = TimerStartTicks;
    memo.startOfDay = TimerStartOfDay;
    memo.known = true;
  }
  return memo.value;
}

double Timer_SecondsAt(uint32_t sdlTicks, double accuracy, int32_t given) {
  if (Error_IsPending()) return 0.0;
  const double seconds = ms_of_day(sdlTicks, TimerStartTicks, TimerStartOfDay) / 1000.0;
  double perSecond = TIMER_TICKS_PER_SECOND;
  if (given != 0) {
    if (accuracy <= 0.0) {
      Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
      return 0.0;
    }
    perSecond = 1.0 / accuracy;
  }
  // Rounding in double gives the same steps as a 64-bit integer conversion wherever that one
  // is defined, and stays sane for accuracies so fine that the count leaves its range.
  const double steps = seconds * perSecond;
  double value = std::nearbyint(steps) / perSecond;
  // The last half step before midnight rounds up to the next midnight, which is 0.
  if (value >= SECONDS_PER_DAY) value = std::fmod(value, SECONDS_PER_DAY);
  if (given == 0) return static_cast<double>(static_cast<float>(value));
  return value;
}
