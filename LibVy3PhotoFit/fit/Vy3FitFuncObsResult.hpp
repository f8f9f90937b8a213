// The value of a result node of an observation fit function, and the argument check
// shared by the link functions of the observation kinds.
#ifndef VY3_FIT_FUNC_OBS_RESULT_HPP
#define VY3_FIT_FUNC_OBS_RESULT_HPP

#include "fit/VyLinkGraph.hpp"

#include <cstddef>

namespace Vy {

struct VyFitFuncObsResult
{
    double merit = 0.0;    // what the fitter minimises, minus log-priors included
    double residual = 0.0; // the model merit routine's second value (its data term)
};

// A link function wired with other numbers of sources or sinks is an internal error
// naming the function.
void checkLinkArgs(VyLinkSources const & sources, VyLinkSinks const & sinks, size_t numSources, size_t numSinks,
                   char const * function);

}

#endif
