#include "platform/VyProcessEnd.hpp"

#include <windows.h>

#include <cstdlib>

namespace Vy {

void endProcessNow(int code)
{
    flushStandardStreams();
    TerminateProcess(GetCurrentProcess(), UINT(code));
    // TerminateProcess on the calling process does not return; should it fail, the
    // ordinary exit still ends the program with its code.
    std::exit(code);
}

}
