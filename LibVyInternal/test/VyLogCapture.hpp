// Sends the program's log to a string for the capture's lifetime, for tests that check
// what an operation reports. One capture at a time, on the thread that runs the test.
#ifndef VY_LOG_CAPTURE_HPP
#define VY_LOG_CAPTURE_HPP

#include "core/VyOut.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace Vy {

struct LogCapture
{
    std::ostringstream oss;
    std::vector<OutStreamEntry> saved;

    LogCapture() { saved = outStreams.swapEntries({OutStreamEntry{&oss, 0}}); }
    ~LogCapture() { outStreams.swapEntries(saved); }
    LogCapture(LogCapture const &) = delete;
    LogCapture & operator=(LogCapture const &) = delete;

    // How often the text occurs in what was captured.
    size_t count(std::string const & what) const
    {
        std::string const text = oss.str();
        size_t n = 0;
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
            ++n;
        return n;
    }

    // The captured text split at line ends.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> ret;
        std::istringstream iss(oss.str());
        for (std::string line; std::getline(iss, line);)
            ret.push_back(line);
        return ret;
    }
};

}

#endif
