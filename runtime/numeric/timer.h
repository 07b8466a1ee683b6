// TIMER: seconds since local midnight, from SDL's tick count and the start-up time base.
#pragma once

#include <cstdint>

constexpr uint32_t TIMER_MS_PER_DAY = 86400000;
constexpr double TIMER_TICKS_PER_SECOND = 18.2;

// TIMER or TIMER(accuracy); `given` is 0 without the argument.
double Timer_Seconds(double accuracy, int32_t given);

// The same at a given SDL tick count (Timer_Seconds passes the current one).
double Timer_SecondsAt(uint32_t sdlTicks, double accuracy, int32_t given);
