// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/numeric/timer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/platform.h"
#include "runtime/common/state.h"
#include "runtime/frame/errors.h"

TimerState Timer;

void Timer_Reset() { State_Reset(Timer); }

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// The BIOS clock's 18.2 ticks a second, per millisecond.
constexpr double BIOS_TICKS_PER_MS = 0.0182;
// Tries at reading the wall clock between two equal tick counts before taking the last reading.
constexpr int32_t BASE_READ_TRIES = 16;

constexpr int64_t NS_PER_MS = 1000000;
constexpr int64_t NS_PER_SECOND = 1000000000;
// How far every deadline keeps from the instants the count could step at: room for the order
// of the clock readings, a cycle count taken a little out of order and the rate's rounding.
constexpr int64_t TICK_GUARD_NS = 2000;
// A step seen within a window of the tick clock this narrow fixes the phase of the regular steps.
constexpr int64_t PHASE_WINDOW_NS = 50000;
// The phase is learned again when its step lies this far back.
constexpr int64_t PHASE_LIFETIME_NS = NS_PER_SECOND;
// The tick clock's span over which the cycle counter's rate is measured.
constexpr int64_t CALIBRATION_SPAN_NS = 20 * NS_PER_MS;
// Before a rate is first used two spans in a row must agree this closely: a span that a sleeping
// machine or a counter set back cut into never does.
constexpr double CALIBRATION_AGREEMENT = 1.0 / 256;
// The rate used lies this far below the measured one; a lower rate only brings deadlines earlier.
constexpr double CALIBRATION_MARGIN = 1.0 / 1024;

// The instant of the tick clock a step may come at, when one may come at once.
constexpr int64_t STEP_ANY_TIME = INT64_MIN;

// How the calling thread reads SDL's tick count: the last reading, the phase of the count's
// regular steps, and the cycle counter's rate against the tick clock.
//
// The count steps at one phase of the tick clock every millisecond (now and then a step is left
// out), and takes one extra step at each whole second of that clock. So once one regular step has
// been seen within a narrow window, each later millisecond's window says where the next can come.
struct TickReading {
  bool read = false;
  // The tick clock just before the last count was read.
  int64_t readNs = 0;
  // The count does not step before this instant of the tick clock.
  int64_t nextStep = STEP_ANY_TIME;
  // A regular step came within (phaseAfter, phaseBy] of the tick clock.
  bool phaseKnown = false;
  int64_t phaseAfter = 0;
  int64_t phaseBy = 0;
  // Calibration: the cycle count just after the reference reading of the tick clock.
  bool referenceKnown = false;
  uint64_t referenceCycles = 0;
  int64_t referenceNs = 0;
  // Cycles per nanosecond over the last span, and the lower bound in use (0: none yet).
  double candidateRate = 0.0;
  double rate = 0.0;
};
thread_local TickReading ThreadTickReading;

// Over a span the tick clock advanced at most (ns - referenceNs) between the cycle counts
// referenceCycles and `before`: a lower bound of the counter's rate, unless the machine slept or
// the counter jumped, which can only make it too high. So the first rate needs two agreeing
// spans, and later a span raises the rate only when it agrees with the one before, while any span
// below the rate lowers it at once (a thread put off the processor mid-reading gives such a one).
void calibrate(TickReading& reading, uint64_t before, int64_t ns, uint64_t after) {
  if (reading.referenceKnown) {
    const int64_t span = ns - reading.referenceNs;
    if (span < CALIBRATION_SPAN_NS) return;
    const double estimate = static_cast<double>(static_cast<int64_t>(before - reading.referenceCycles)) / span;
    const bool agrees = reading.candidateRate > 0.0 &&
                        std::fabs(estimate - reading.candidateRate) <= reading.candidateRate * CALIBRATION_AGREEMENT;
    const double lower = std::max(0.0, std::min(estimate, reading.candidateRate)) * (1.0 - CALIBRATION_MARGIN);
    if (agrees || lower < reading.rate) reading.rate = lower;
    reading.candidateRate = std::max(0.0, estimate);
  }
  reading.referenceKnown = true;
  reading.referenceCycles = after;
  reading.referenceNs = ns;
}

int64_t first_whole_second_after(int64_t ns) { return (ns / NS_PER_SECOND + 1) * NS_PER_SECOND; }

// Whether a whole second of the tick clock lies within (after, by], widened by the guard.
bool holds_whole_second(int64_t after, int64_t by) {
  return first_whole_second_after(after - TICK_GUARD_NS) <= by + TICK_GUARD_NS;
}

// The earliest instant the count can step after a reading taken within [ns, nsAfter], or
// STEP_ANY_TIME. `phaseNow` says the phase was taken from a step this very reading saw.
int64_t earliest_step(const TickReading& reading, int64_t ns, int64_t nsAfter, bool phaseNow) {
  if (!reading.phaseKnown || ns - reading.phaseAfter > PHASE_LIFETIME_NS) return STEP_ANY_TIME;
  if (holds_whole_second(ns, nsAfter)) return STEP_ANY_TIME;
  // The window of the regular step last due at the reading, k milliseconds after the phase's.
  const int64_t k = (ns - reading.phaseAfter) / NS_PER_MS;
  if (!phaseNow && reading.phaseBy + k * NS_PER_MS + TICK_GUARD_NS >= ns) return STEP_ANY_TIME;
  const int64_t next = reading.phaseAfter + (k + 1) * NS_PER_MS;
  if (next - TICK_GUARD_NS <= nsAfter) return STEP_ANY_TIME;
  return std::min(next, first_whole_second_after(ns));
}

// SDL's tick count read from the clock, with the deadline until which it must stand.
uint32_t read_steady_ticks(TimerThreadClock& count) {
  TickReading& reading = ThreadTickReading;
  // SDL reads its clock between the two readings of ours.
  const uint64_t before = Platform_CycleCount();
  const int64_t ns = Platform_TickClockNs();
  const uint32_t ticks = SDL_GetTicks();
  const int64_t nsAfter = Platform_TickClockNs();
  const uint64_t after = Platform_CycleCount();
  bool phaseNow = false;
  if (reading.read && ticks != count.ticks) {
    // The step came after SDL's reading on the last read, which followed readNs, and not before
    // the instant known then.
    const int64_t stepAfter = std::max(reading.readNs, reading.nextStep);
    // Only a step that cannot have been a whole second's own shows the regular phase.
    if (nsAfter - stepAfter <= PHASE_WINDOW_NS && !holds_whole_second(stepAfter, nsAfter)) {
      reading.phaseKnown = true;
      reading.phaseAfter = stepAfter;
      reading.phaseBy = nsAfter;
      phaseNow = true;
    }
  }
  reading.read = true;
  reading.readNs = ns;
  reading.nextStep = earliest_step(reading, ns, nsAfter, phaseNow);
  calibrate(reading, before, ns, after);
  const int64_t until = reading.nextStep - TICK_GUARD_NS;
  if (reading.nextStep != STEP_ANY_TIME && reading.rate != 0.0 && until > ns) {
    count.validFrom = before;
    count.validCycles = static_cast<uint64_t>(static_cast<double>(until - ns) * reading.rate);
  }
  return ticks;
}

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

// TIMER at a millisecond of the day; the steps are 1/18.2 s without an argument (given 0),
// else the accuracy, which must be above 0.
double seconds_at(uint32_t msOfDay, double perSecond, int32_t given) {
  const double seconds = msOfDay / 1000.0;
  // Rounding in double gives the same steps as a 64-bit integer conversion wherever that one
  // is defined, and stays sane for accuracies so fine that the count leaves its range.
  const double steps = seconds * perSecond;
  double value = std::nearbyint(steps) / perSecond;
  // The last half step before midnight rounds up to the next midnight, which is 0.
  if (value >= SECONDS_PER_DAY) value = std::fmod(value, SECONDS_PER_DAY);
  if (given == 0) return static_cast<double>(static_cast<float>(value));
  return value;
}

// TIMER without an argument depends only on the count and the time base, and a program may ask
// for it many thousand times within each millisecond: it is worked out once a count.
void update_plain(TimerThreadClock& count, uint32_t ticks) {
  if (count.plainKnown && ticks == count.ticks && count.plainStartTicks == Timer.TimerStartTicks &&
      count.plainStartOfDay == Timer.TimerStartOfDay) {
    return;
  }
  count.plainValue =
      seconds_at(ms_of_day(ticks, Timer.TimerStartTicks, Timer.TimerStartOfDay), TIMER_TICKS_PER_SECOND, 0);
  count.plainStartTicks = Timer.TimerStartTicks;
  count.plainStartOfDay = Timer.TimerStartOfDay;
  count.plainKnown = true;
}

}  // namespace

constinit thread_local TimerThreadClock TimerClock;

uint32_t Timer_ReadTicks() {
  TimerThreadClock& count = TimerClock;
  count.validCycles = 0;
  uint32_t ticks = 0;
  if (Timer.tickReaderHook != nullptr) {
    ticks = Timer.tickReaderHook();
  } else if (Platform_CycleCounterSteady()) {
    ticks = read_steady_ticks(count);
  } else {
    ticks = SDL_GetTicks();
  }
  update_plain(count, ticks);
  count.ticks = ticks;
  return ticks;
}

double Timer_ReadSeconds(double accuracy, int32_t given) {
  if (Error_IsPending()) return 0.0;
  const uint32_t ticks = Timer_Ticks();
  if (given != 0) return Timer_SecondsAt(ticks, accuracy, given);
  // The count may have stood while the time base changed.
  update_plain(TimerClock, ticks);
  return TimerClock.plainValue;
}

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
  // Without a calendar time, time value 0 stands in.
  Timer_SetBase(ticks, read ? time_of_day_ms(now.tv_sec, now.tv_nsec) : time_of_day_ms(0, 0));
}

void Timer_SetBase(uint32_t startTicks, uint32_t startOfDay) {
  Timer.TimerStartTicks = startTicks;
  Timer.TimerStartOfDay = startOfDay;
  TimerClock.validCycles = 0;
}

uint32_t Timer_BiosTicks(uint32_t sdlTicks, uint32_t startTicks, uint32_t startOfDay) {
  return static_cast<uint32_t>(ms_of_day(sdlTicks, startTicks, startOfDay) * BIOS_TICKS_PER_MS);
}

double Timer_SecondsAt(uint32_t sdlTicks, double accuracy, int32_t given) {
  if (Error_IsPending()) return 0.0;
  double perSecond = TIMER_TICKS_PER_SECOND;
  if (given != 0) {
    if (accuracy <= 0.0) {
      Error_Raise(ERROR_ILLEGAL_FUNCTION_CALL);
      return 0.0;
    }
    perSecond = 1.0 / accuracy;
  }
  return seconds_at(ms_of_day(sdlTicks, Timer.TimerStartTicks, Timer.TimerStartOfDay), perSecond, given);
}
