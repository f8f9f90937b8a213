/*
 * Builds a computed output that starts dirty and registers it with its sources, so that the first
 * read runs the link.
 */
#include "dataflow/VyDataflow.hpp"

namespace Vy {

namespace detail {

std::shared_ptr<DfgOutput> makeLinkedOutput(DfgNodePtrs sources, DfgOutput::Link link, std::any initial)
{
    std::shared_ptr<DfgOutput> out = makeDfgOutput();
    out->value = std::move(initial);
    out->link = std::move(link);
    out->sources = std::move(sources);
    for (DfgNodePtr const & src : out->sources)
        src->addSink(out);
    return out;
}

}

}
