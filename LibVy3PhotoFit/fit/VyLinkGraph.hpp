// VyLinkGraph: the structure of an evaluation graph: a list of value nodes and a list
// of computation links, each reading some nodes (its sources) and writing others (its
// sinks). It stores structure only; dirtiness, evaluation order and threads belong to
// VyDepGraphMt, which extends it.
//
// Invariants kept by addLink: every index in a link names an existing node; a node is
// the sink of at most one link (its inLink); a node is never both a source and a sink
// of one link; a node's outLinks holds link L once per occurrence of the node in L's
// sources. Nodes and links are only added, never removed; indices are positions.
// Not thread-safe: build the graph on one thread before evaluating it.
#ifndef VY_LINK_GRAPH_HPP
#define VY_LINK_GRAPH_HPP

#include "core/VyString.hpp"
#include "core/VyValid.hpp"
#include "fit/VyVariant.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace Vy {

// A link's computation: read-only pointers to the source values in source order, and
// writable pointers to the sink values in sink order.
using VyLinkSources = std::vector<VyVariant const *>;
using VyLinkSinks = std::vector<VyVariant *>;
using VyLinkFunc = std::function<void(VyLinkSources const & sources, VyLinkSinks const & sinks)>;

class VyLinkGraph
{
public:
    struct Node
    {
        Valid<uint32_t> inLink;         // the link of which this node is a sink; not set for an input
        std::vector<uint32_t> outLinks; // the links that read this node, in the order added
        String8 name;                   // a label
        VyVariant value;                // shares its value with the variant given to addNode
        bool dirty = true;              // maintained by VyDepGraphMt; only stored here
    };

    struct Link
    {
        std::vector<uint32_t> sources; // node indices read, in argument order
        std::vector<uint32_t> sinks;   // node indices written, in argument order
        VyLinkFunc func;
    };

    std::vector<Link> links;
    std::vector<Node> nodes;

    // The new node's index. Its value shares the variant's holder.
    uint32_t addNode(String8 const & name, VyVariant const & value, bool dirty);

    // Wraps a copy of the value in a new holder; the node starts dirty.
    template<class T>
    uint32_t addTypedNode(T const & value, String8 const & name = String8())
    {
        return addNode(name, VyVariant::make<T>(value), true);
    }

    // Appends the link and records it on its nodes; returns its index. The sink list
    // must not be empty; a node that already has a producing link raises "A VyLinkGraph
    // node cannot be a sink for more than 1 link" with the sink's position as data.
    uint32_t addLink(VyLinkFunc const & func, std::vector<uint32_t> const & sources,
                     std::vector<uint32_t> const & sinks);

    // The link producing the node; the node must be a computed one.
    uint32_t producerOf(uint32_t node) const;

    uint32_t numNodes() const { return static_cast<uint32_t>(nodes.size()); }
    uint32_t numLinks() const { return static_cast<uint32_t>(links.size()); }
};

}

#endif
