#include "core/VyStartTimes.hpp"
#include "core/VyOut.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Vy;

// With VY_START_TIMES set (before the first use, as the program's environment is), every
// step is written once, with its time after the caller's share before the first mark.
TEST(StartTimes, EachStepIsWrittenOnceWithItsTime)
{
#ifdef _WIN32
    _putenv_s("VY_START_TIMES", "1");
#else
    ::setenv("VY_START_TIMES", "1", 1);
#endif
    ASSERT_TRUE(startTimesWanted());
    std::ostringstream text;
    std::vector<OutStreamEntry> const previous = outStreams.swapEntries({OutStreamEntry{&text, 0}});
    startTimeMark("entry", 1000);
    startTimeMark("entry", 5000);
    startTimeMark("window");
    outStreams.swapEntries(previous);
    std::string const log = text.str();
    ASSERT_EQ(log.find("start-up: entry at "), 1u) << log;
    long const entry = std::stol(log.substr(19));
    EXPECT_GE(entry, 1000) << log;
    EXPECT_LT(entry, 1100) << log;
    EXPECT_EQ(log.find("entry", log.find("entry") + 1), std::string::npos) << log;
    size_t const window = log.find("start-up: window at ");
    ASSERT_NE(window, std::string::npos) << log;
    EXPECT_GE(std::stol(log.substr(window + 20)), entry) << log;
}
