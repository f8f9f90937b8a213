/*
 * Flushes before std::exit, so this output precedes atexit handlers and static destructors.
 */
#include "platform/VyProcessEnd.hpp"

#include <cstdlib>

namespace Vy {

void endProcessNow(int code)
{
    flushStandardStreams();
    std::exit(code);
}

}
