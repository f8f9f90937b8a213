// Elapsed-time measurement on the steady clock, readable durations and UTC stamps.

#ifndef VY_TIME_HPP
#define VY_TIME_HPP

#include "core/VyString.hpp"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace Vy {

// A point on the monotonic steady clock, in nanoseconds.
using TimeStamp = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

TimeStamp timeNow();

// Whole milliseconds from 'start' to 'end' (or to now), rounded toward zero.
int64_t elapsedMs(TimeStamp start, TimeStamp end);
int64_t elapsedMs(TimeStamp start);

double elapsedSeconds(TimeStamp start, TimeStamp end);
double elapsedSeconds(TimeStamp start);

// The duration in the largest unit that fits, from hours down to microseconds, with
// 4 significant digits: 0.25 gives "250 milliseconds", 90 gives "1.5 minutes".
String8 elapsedText(double seconds);

// Logs outEndl, the label, ": " and the time since 'stamp', then resets 'stamp' to now.
void reportElapsed(TimeStamp & stamp, String8 const & label);

// "YYYY.MM.DD hh:mm:ss" in UTC, of the given calendar time or of now.
String8 utcDateTimeText(std::time_t calendarTime);
String8 utcDateTimeText();

}

#endif
