/*
 * Guards the link functions' fixed indexing: each states how many sources and sinks it needs
 * before it touches them.
 */
#include "fit/Vy3FitFuncObsResult.hpp"

namespace Vy {

void checkLinkArgs(VyLinkSources const & sources, VyLinkSinks const & sinks, size_t numSources, size_t numSinks,
                   char const * function)
{
    // A third source for a cross term reads "cross term: 3 sources, 2 expected".
    if (sources.size() != numSources)
        failAssertion(__FILE__, __LINE__,
                      String8(function) + ": " + toStr(sources.size()) + " sources, " + toStr(numSources) +
                          " expected");
    if (sinks.size() != numSinks)
        failAssertion(__FILE__, __LINE__,
                      String8(function) + ": " + toStr(sinks.size()) + " sinks, " + toStr(numSinks) + " expected");
}

}
