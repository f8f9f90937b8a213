/*
 * Flushes the C++ streams before C stdio, which may hold their text.
 */
#include "platform/VyProcessEnd.hpp"

#include <cstdio>
#include <iostream>

namespace Vy {

void flushStandardStreams()
{
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

}
