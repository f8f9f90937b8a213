/*
 * Appends nodes and links to two index-addressed lists and cross-references them, so that a walk
 * can go from a node to its producing link or to its readers; addLink accepts only node indices
 * that addNode has already handed out.
 */
#include "fit/VyLinkGraph.hpp"

#include <algorithm>

namespace Vy {

uint32_t VyLinkGraph::addNode(String8 const & name, VyVariant const & value, bool dirty)
{
    nodes.push_back(Node{Valid<uint32_t>(), {}, name, value, dirty});
    return numNodes() - 1;
}

uint32_t VyLinkGraph::addLink(VyLinkFunc const & func, std::vector<uint32_t> const & sources,
                              std::vector<uint32_t> const & sinks)
{
    VY_ASSERT_M(!sinks.empty(), "VyLinkGraph::addLink: a link without sinks");
    uint32_t const linkIdx = numLinks();
    links.push_back(Link{sources, sinks, func});
    for (size_t ii = 0; ii < sinks.size(); ++ii) {
        uint32_t const s = sinks[ii];
        VY_ASSERT_M(s < nodes.size(), "VyLinkGraph::addLink: sink index out of range");
        VY_ASSERT_M(std::find(sources.begin(), sources.end(), s) == sources.end(),
                    "VyLinkGraph::addLink: a node both source and sink of one link");
        Node & node = nodes[s];
        // A node listed twice among the sinks is refused here too: its first occurrence sets
        // inLink and the second finds it set. Readers, by contrast, are unlimited.
        if (node.inLink.valid())
            throw VyException("A VyLinkGraph node cannot be a sink for more than 1 link", toStr(ii));
        node.inLink = linkIdx;
    }
    for (uint32_t const s : sources) {
        VY_ASSERT_M(s < nodes.size(), "VyLinkGraph::addLink: source index out of range");
        nodes[s].outLinks.push_back(linkIdx);
    }
    return linkIdx;
}

uint32_t VyLinkGraph::producerOf(uint32_t node) const
{
    VY_ASSERT_M(node < nodes.size(), "VyLinkGraph::producerOf: node index out of range");
    return nodes[node].inLink.val();
}

}
