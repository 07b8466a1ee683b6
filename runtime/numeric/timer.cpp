#include "runtime/numeric/timer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/platform.h"
#include "runtime/frame/errors.h"

uint32_t TimerStartTicks = 0;
uint32_t TimerStartOfDay = 0;
TimerTickReader TimerTickReaderHook = nullptr;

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
constexpr int64_t TICK_GUARD_NS = 10000;
// The tick clock's span over which the cycle counter's rate is measured.
constexpr int64_t CALIBRATION_SPAN_NS = 20 * NS_PER_MS;
// Two spans in a row must agree this closely before their rate is used: a span that a sleeping
// machine or a counter set back cut into never does.
constexpr double CALIBRATION_AGREEMENT = 1.0 / 256;
// The rate used lies this far below the lower of the two; a lower rate only brings deadlines
// earlier.
constexpr double CALIBRATION_MARGIN = 1.0 / 1024;

// What one thread knows of SDL's tick count: the last count it read and until which cycle count
// that count must still stand. Per thread, so threads never share a half-written deadline.
struct TickClock {
  // The last count stands while (cycle count - validFrom) < validCycles; unsigned, so a counter
  // that went back (a machine that slept, another core) always reads the clock.
  uint64_t validFrom = 0;
  uint64_t validCycles = 0;
  uint32_t ticks = 0;
  bool read = false;
  // The tick clock just before the last count was read.
  int64_t readNs = 0;
  // The last step seen came after stepAfter and by stepBy (tick clock).
  bool stepKnown = false;
  int64_t stepAfter = 0;
  int64_t stepBy = 0;
  // Calibration: the cycle count just after the reference reading of the tick clock.
  bool referenceKnown = false;
  uint64_t referenceCycles = 0;
  int64_t referenceNs = 0;
  // Cycles per nanosecond over the last span, and the confirmed lower bound in use (0: none).
  double candidateRate = 0.0;
  double rate = 0.0;
};
thread_local TickClock ThreadTickClock;

// A lower bound of the cycle counter's rate against the tick clock: over a span the clock
// advanced at most (ns - referenceNs) between the cycle counts `before` and referenceCycles.
void calibrate(TickClock& clock, uint64_t before, int64_t ns, uint64_t after) {
  if (clock.referenceKnown) {
    const int64_t span = ns - clock.referenceNs;
    if (span < CALIBRATION_SPAN_NS) return;
    const double estimate = static_cast<double>(static_cast<int64_t>(before - clock.referenceCycles)) / span;
    const bool agrees = clock.candidateRate > 0.0 &&
                        std::fabs(estimate - clock.candidateRate) <= clock.candidateRate * CALIBRATION_AGREEMENT;
    clock.rate = agrees ? std::min(estimate, clock.candidateRate) * (1.0 - CALIBRATION_MARGIN) : 0.0;
    clock.candidateRate = estimate > 0.0 ? estimate : 0.0;
  }
  clock.referenceKnown = true;
  clock.referenceCycles = after;
  clock.referenceNs = ns;
}

// The count steps a millisecond after its last step at the earliest, or at the next whole second
// of the tick clock, which brings a step of its own; after a step that may have been that one,
// the next may come at once, so there is no deadline.
void set_deadline(TickClock& clock, uint64_t cycles, int64_t ns) {
  clock.validCycles = 0;
  if (!clock.stepKnown || clock.rate == 0.0) return;
  const int64_t second = ((clock.stepAfter - TICK_GUARD_NS) / NS_PER_SECOND + 1) * NS_PER_SECOND;
  if (second <= clock.stepBy + TICK_GUARD_NS) return;
  const int64_t until = std::min(clock.stepAfter + NS_PER_MS, second) - TICK_GUARD_NS;
  if (until <= ns) return;
  clock.validFrom = cycles;
  clock.validCycles = static_cast<uint64_t>(static_cast<double>(until - ns) * clock.rate);
}

[[gnu::noinline]] uint32_t read_ticks(TickClock& clock) {
  clock.validCycles = 0;
  if (TimerTickReaderHook != nullptr) return TimerTickReaderHook();
  if (!Platform_CycleCounterSteady()) return SDL_GetTicks();
  // SDL reads its clock between the two readings of ours.
  const uint64_t before = Platform_CycleCount();
  const int64_t ns = Platform_TickClockNs();
  const uint32_t ticks = SDL_GetTicks();
  const int64_t nsAfter = Platform_TickClockNs();
  const uint64_t after = Platform_CycleCount();
  if (!clock.read || ticks != clock.ticks) {
    // The step came after SDL's reading on the last read, which followed readNs.
    clock.stepKnown = clock.read;
    clock.stepAfter = clock.readNs;
    clock.stepBy = nsAfter;
  }
  clock.read = true;
  clock.ticks = ticks;
  clock.readNs = ns;
  calibrate(clock, before, ns, after);
  set_deadline(clock, before, ns);
  return ticks;
}

inline uint32_t current_ticks(TickClock& clock) {
  if (Platform_CycleCount() - clock.validFrom < clock.validCycles && TimerTickReaderHook == nullptr) {
    return clock.ticks;
  }
  return read_ticks(clock);
}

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

uint32_t Timer_Ticks() { return current_ticks(ThreadTickClock); }

double Timer_Seconds(double accuracy, int32_t given) {
  if (Error_IsPending()) return 0.0;
  const uint32_t ticks = current_ticks(ThreadTickClock);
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
