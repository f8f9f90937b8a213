#include "platform/VyProcessEnd.hpp"

#include <windows.h>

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
    TerminateProcess(GetCurrentProcess(), UINT(code));
    // TerminateProcess on the calling process does not return; should it fail, the
    // ordinary exit still ends the program with its code.
    std::exit(code);
}

}
