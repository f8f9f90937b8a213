/*
 * Checks the data layer under the dependency graph: the type-checked value holder, and the
 * bookkeeping that ties nodes to the links that read and write them. The holder tests cover access
 * by type, sharing between copies and independence after a clone. The graph tests build small
 * graphs and compare the recorded indices, then feed in malformed links and check how each is
 * refused. Nodes and links are addressed by the index returned when they were added, so the order
 * of the add calls decides the numbers expected later.
 */
#include "fit/VyLinkGraph.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitFuncObsResult.hpp"

#include <gtest/gtest.h>

namespace Vy {
namespace {
namespace VY_LOCAL {

// Only the graph's structure is examined here and no link is evaluated, so the body can be empty.
void noop(VyLinkSources const &, VyLinkSinks const &) {}

TEST(VyVariant, TypedAccessAndErrors)
{
    VyVariant v = VyVariant::make<VyFitFuncObsResult>({1.5, 2.5});
    EXPECT_EQ(v.ref<VyFitFuncObsResult>().merit, 1.5);

    VyException const wrong = expectVyException([&] { v.ref<double>(); });
    EXPECT_EQ(wrong.contexts.at(0).msg.m_str, "Variant incompatible type dereference from/to");
    // The held type comes first, then the requested one.
    EXPECT_EQ(wrong.contexts[0].data.m_str, "Vy::VyFitFuncObsResult / double");

    VyVariant const empty;
    VyException const null = expectVyException([&] { empty.ref<double>(); });
    EXPECT_EQ(null.contexts.at(0).msg.m_str, "Variant NULL dereferenced as");
    EXPECT_EQ(null.contexts[0].data.m_str, "double");

    // Copies share the value.
    VyVariant copy = v;
    copy.ref<VyFitFuncObsResult>().residual = 7.0;
    EXPECT_EQ(v.ref<VyFitFuncObsResult>().residual, 7.0);
}

TEST(VyVariant, CloneIsIndependent)
{
    VyVariant const v = VyVariant::make<std::vector<double>>({1.0, 2.0});
    // Unlike a copy of the variant, which shares its value, this wraps a separate vector, so
    // writing 9.0 leaves the source at 1.0.
    VyVariant clone(v.ptr->clone());
    clone.ref<std::vector<double>>()[0] = 9.0;
    EXPECT_EQ(v.ref<std::vector<double>>()[0], 1.0);
    EXPECT_EQ(clone.ref<std::vector<double>>()[0], 9.0);
    EXPECT_EQ(clone.ptr->typeName(), v.ptr->typeName());
}

TEST(VyLinkGraph, NodesAndLinksRecordTheirStructure)
{
    VyLinkGraph g;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g.addTypedNode<double>(0.0), uint32_t(i));
    // The last argument sets the initial dirty flag; typed nodes start dirty.
    EXPECT_EQ(g.addNode("named", VyVariant::make<double>(1.0), false), 7u);
    EXPECT_FALSE(g.nodes[7].dirty);
    EXPECT_TRUE(g.nodes[0].dirty);
    EXPECT_FALSE(g.nodes[0].inLink.valid());

    // Sources (3, 3): node 3 lists the link twice.
    EXPECT_EQ(g.addLink(noop, {3, 3}, {4}), 0u);
    EXPECT_EQ(g.nodes[3].outLinks, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(g.producerOf(4), 0u);
    // Node 4 is the sink of link 0 and a source of link 1, and both sinks of link 1 name it as
    // their producer.
    EXPECT_EQ(g.addLink(noop, {4, 0}, {5, 6}), 1u);
    EXPECT_EQ(g.nodes[0].outLinks, std::vector<uint32_t>{1});
    EXPECT_EQ(g.producerOf(6), 1u);

    // producerOf an input, or of a node that does not exist.
    expectInternalCheckIn([&] { g.producerOf(0); }, "VyValid.hpp");
    expectInternalCheckIn([&] { g.producerOf(99); }, "VyLinkGraph.cpp");
}

TEST(VyLinkGraph, StructuralErrors)
{
    VyLinkGraph g;
    for (int i = 0; i < 6; ++i)
        g.addTypedNode<double>(0.0);
    g.addLink(noop, {0}, {5});

    // A second producer of node 5: its position in the new link's sink list.
    VyException const twice = expectVyException([&] { g.addLink(noop, {1}, {5}); });
    EXPECT_EQ(twice.contexts.at(0).msg.m_str, "A VyLinkGraph node cannot be a sink for more than 1 link");
    EXPECT_EQ(twice.contexts[0].data.m_str, "0");
    // Node 4 is free and node 5 is taken, so the reported position is 1.
    VyException const second = expectVyException([&] { g.addLink(noop, {1}, {4, 5}); });
    EXPECT_EQ(second.contexts.at(0).data.m_str, "1");

    // No sinks: nothing is added.
    size_t const before = g.links.size();
    expectInternalCheckIn([&] { g.addLink(noop, {0}, {}); }, "VyLinkGraph.cpp");
    EXPECT_EQ(g.links.size(), before);

    // Nodes 2 and 3 have no producer, so these refusals cannot come from the single-producer rule.
    expectInternalCheckIn([&] { g.addLink(noop, {2}, {2}); }, "VyLinkGraph.cpp");  // source and sink
    expectInternalCheckIn([&] { g.addLink(noop, {2}, {42}); }, "VyLinkGraph.cpp"); // no such sink
    expectInternalCheckIn([&] { g.addLink(noop, {42}, {3}); }, "VyLinkGraph.cpp"); // no such source
}

}
}
}
