/*
 * Checks time helpers with fixed inputs and exact expected text, with offsets from one stamp, and
 * with stamps set back in time so that nothing has to sleep. The logging test swaps its own stream
 * into the shared outStreams for a single call and must put the former entries back. Results that
 * depend on the current clock are held only to bounds or to a digit pattern.
 */
#include "core/VyTime.hpp"

#include "core/VyOut.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

using namespace Vy;
using namespace std::chrono_literals;

namespace {
namespace VY_LOCAL {

// Whether the text matches the pattern, where '#' stands for any decimal digit.
bool matchesDigitPattern(std::string const & text, std::string const & pattern)
{
    // Equal lengths keep pattern[ii] in range below.
    if (text.size() != pattern.size())
        return false;
    for (size_t ii = 0; ii < text.size(); ++ii) {
        bool const isDigit = (text[ii] >= '0') && (text[ii] <= '9');
        if ((pattern[ii] == '#') ? !isDigit : (pattern[ii] != text[ii]))
            return false;
    }
    return true;
}

TEST(VyTime, elapsedTextPicksTheLargestFittingUnit)
{
    // The magnitude picks the unit and the sign is kept: 59.9 stays in seconds, 90 becomes 1.5
    // minutes, -120 becomes -2 minutes. Four significant digits remain, so 1.23456 gives 1.235.
    // Nothing is smaller than microseconds, hence 0.1 for 1e-7.
    std::pair<double, char const *> const cases[] = {
        {0.0, "0 microseconds"},
        {3600.0, "1 hours"},
        {59.9, "59.9 seconds"},
        {-120.0, "-2 minutes"},
        {0.25, "250 milliseconds"},
        {90.0, "1.5 minutes"},
        {20000.0 * 3600.0, "2e+04 hours"},
        {1.23456, "1.235 seconds"},
        {0.001, "1 milliseconds"},
        {5e-6, "5 microseconds"},
        {1e-7, "0.1 microseconds"},
        {-0.0005, "-500 microseconds"},
    };
    for (auto const & [seconds, expected] : cases)
        EXPECT_EQ(elapsedText(seconds), String8{expected}) << seconds;
    EXPECT_TRUE(endsWith(elapsedText(std::nan("")), " microseconds"));
}

TEST(VyTime, elapsedMsRoundsTowardZero)
{
    TimeStamp const start = timeNow();
    EXPECT_EQ(elapsedMs(start, start + 1999999ns), 1);
    EXPECT_EQ(elapsedMs(start, start + 2000000ns), 2);
    EXPECT_EQ(elapsedMs(start, start + 999999ns), 0);
    // Truncation gives -1 for -1.999999 ms, where rounding down would give -2.
    EXPECT_EQ(elapsedMs(start, start - 1999999ns), -1);
    EXPECT_DOUBLE_EQ(elapsedSeconds(start, start + 1500000000ns), 1.5);
}

TEST(VyTime, elapsedSinceAStampInThePast)
{
    TimeStamp const start = timeNow() - 5ms;
    EXPECT_GE(elapsedMs(start), 5);
    EXPECT_GE(elapsedSeconds(start), 0.005);
    EXPECT_LT(elapsedSeconds(start), 60.0);
}

TEST(VyTime, reportElapsedLogsAndRestartsTheStamp)
{
    std::ostringstream captured;
    std::vector<OutStreamEntry> saved = outStreams.swapEntries({OutStreamEntry{&captured, 1}});
    TimeStamp stamp = timeNow() - 250ms;
    TimeStamp const before = timeNow();
    reportElapsed(stamp, "Load");
    // Restored before the checks, because a failing ASSERT returns at once and would leave
    // outStreams pointing at the destroyed local stream.
    outStreams.swapEntries(saved);
    EXPECT_GE(stamp, before);
    std::string const text = captured.str();
    // 250 milliseconds or a little more; a slow machine may take it past a second
    std::string const prefix = "\n|   Load: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    std::istringstream rest{text.substr(prefix.size())};
    double value = 0;
    std::string unit;
    rest >> value >> unit;
    EXPECT_TRUE(((unit == "milliseconds") && (value >= 250)) || (unit == "seconds")) << text;
}

TEST(VyTime, utcDateTimeText)
{
    std::pair<std::time_t, char const *> const cases[] = {
        {0, "1970.01.01 00:00:00"},
        {1000000000, "2001.09.09 01:46:40"},
        {1700000000, "2023.11.14 22:13:20"},
        {951782400, "2000.02.29 00:00:00"},
    };
    for (auto const & [time, expected] : cases)
        EXPECT_EQ(utcDateTimeText(time), String8{expected}) << time;
    std::string const now = utcDateTimeText().m_str;
    EXPECT_TRUE(matchesDigitPattern(now, "####.##.## ##:##:##")) << now;
}

}
}
