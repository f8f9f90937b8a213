/*
 * Measures durations with the steady clock and formats them, and separately writes calendar time
 * as UTC text. Since durations do not use the calendar clock, setting the system time does not
 * disturb them. The forms without an end time measure up to now.
 */
#include "core/VyTime.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyOut.hpp"

#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace Vy {

// The cast fixes the tick at one nanosecond, on which the factors 1000000 and 1e-9 below depend.
TimeStamp timeNow() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now()); }

// Integer division drops the fraction: 1999999 ns gives 1.
int64_t elapsedMs(TimeStamp start, TimeStamp end) { return static_cast<int64_t>((end - start).count() / 1000000); }

int64_t elapsedMs(TimeStamp start) { return elapsedMs(start, timeNow()); }

double elapsedSeconds(TimeStamp start, TimeStamp end) { return static_cast<double>((end - start).count()) * 1e-9; }

double elapsedSeconds(TimeStamp start) { return elapsedSeconds(start, timeNow()); }

String8 elapsedText(double seconds)
{
    struct Unit
    {
        double scale;
        char const * name;
    };
    static Unit const units[] = {
        {3600.0, "hours"}, {60.0, "minutes"}, {1.0, "seconds"}, {1e-3, "milliseconds"}, {1e-6, "microseconds"},
    };
    double magnitude = std::abs(seconds);
    Unit const * unit = std::end(units) - 1; // also for zero, tiny values and NaN
    // Units run from large to small, so the first that fits is the largest: 90 seconds becomes 1.5
    // minutes.
    for (Unit const & candidate : units) {
        if (candidate.scale <= magnitude) {
            unit = &candidate;
            break;
        }
    }
    // The signed value is divided, so a negative duration keeps its sign.
    return toStrGeneral(seconds / unit->scale, 4) + " " + unit->name;
}

void reportElapsed(TimeStamp & stamp, String8 const & label)
{
    outStreams << outEndl << label << ": " << elapsedText(elapsedSeconds(stamp));
    // Taken after the output, so the next report leaves out the time spent writing this one.
    stamp = timeNow();
}

String8 utcDateTimeText(std::time_t calendarTime)
{
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &calendarTime);
#else
    gmtime_r(&calendarTime, &utc);
#endif
    std::ostringstream oss = classicOStream();
    // tm_year counts from 1900 and tm_mon from 0. setw holds for one field only and is repeated,
    // while setfill stays.
    oss << utc.tm_year + 1900 << std::setfill('0') << '.' << std::setw(2) << utc.tm_mon + 1 << '.' << std::setw(2)
        << utc.tm_mday << ' ' << std::setw(2) << utc.tm_hour << ':' << std::setw(2) << utc.tm_min << ':' << std::setw(2)
        << utc.tm_sec;
    return String8{oss.str()};
}

String8 utcDateTimeText() { return utcDateTimeText(std::time(nullptr)); }

}
