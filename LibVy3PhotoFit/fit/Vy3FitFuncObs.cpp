/*
 * Gathers the values of many graph nodes into one list, placed by source position, so that the fit
 * function reads them from a single node.
 */
#include "fit/Vy3FitFuncObs.hpp"

namespace Vy {

void collectPairsLink(VyLinkSources const & sources, VyLinkSinks const & sinks)
{
    VY_ASSERT_M(sinks.size() == 1, "collect pairs: one sink expected");
    VY_ASSERT_M(sources.size() % 2 == 0, "collect pairs: an even source count expected");
    auto & pairs = sinks[0]->ref<std::vector<Mat<double, 2, 1>>>();
    pairs.resize(sources.size() / 2);
    // Axis 3, for example, takes sources 6 (minus) and 7 (plus).
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = Mat<double, 2, 1>(sources[2 * i]->ref<VyFitFuncObsResult>().merit,
                                     sources[2 * i + 1]->ref<VyFitFuncObsResult>().merit);
}

void collectDoublesLink(VyLinkSources const & sources, VyLinkSinks const & sinks)
{
    VY_ASSERT_M(sinks.size() == 1, "collect doubles: one sink expected");
    auto & list = sinks[0]->ref<std::vector<double>>();
    list.resize(sources.size());
    // The Hessian code reads this list with a running index, so source order fixes which entry
    // each value becomes.
    for (size_t i = 0; i < sources.size(); ++i)
        list[i] = sources[i]->ref<double>();
}

}
