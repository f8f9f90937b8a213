#include "platform/VyProcessEnd.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Vy {

void endProcessNow(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    std::exit(code);
}

}
