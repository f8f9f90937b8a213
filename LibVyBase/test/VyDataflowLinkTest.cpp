/*
 * Checks the typed links between dataflow nodes. IPT, OPT and NPT are handles that share a node,
 * whose value is held in a std::any, so a wrong type parameter compiles and shows up only when the
 * value is read or set. Setting an input marks its dependents, and the next read of an output runs
 * its function and keeps the result. An error inside a link reaches the reader as a VyException
 * whose contexts begin with the cause; the tests catch it and compare the whole chain.
 */
#include "VyTestSupport.hpp"
#include "dataflow/VyDataflow.hpp"
#include "math/VyQuaternion.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Contexts = std::vector<std::pair<std::string, std::string>>;

// Turns the chain of contexts into plain string pairs, so that one comparison covers the messages,
// their data and their order.
Contexts linkContextsOf(VyException const & e)
{
    Contexts ret;
    for (VyExceptionContext const & ctx : e.contexts)
        ret.emplace_back(ctx.msg.m_str, ctx.data.m_str);
    return ret;
}

// The cause comes first, then the link that was running. The "void" is the type of an empty
// std::any: the output had no value yet when its link failed.
Contexts const badCastInLink = {{"std::exception", "Bad any_cast"}, {"Executing DfgOutput link", "void"}};

}
}

TEST(VyDataflowLink, linkRunsOncePerChange)
{
    IPT<int> in = makeIPT(2);
    int calls = 0;
    OPT<int> sq = link1<int, int>(in, [&calls](int v) {
        ++calls;
        return v * v;
    });
    // The input changes before the first read, so a link that ran when it was made would have been
    // counted too. The first read computes 9 and the second reuses it.
    in.set(3);
    EXPECT_EQ(sq.cref(), 9);
    EXPECT_EQ(sq.cref(), 9);
    EXPECT_EQ(calls, 1);
}

TEST(VyDataflowLink, fixedArityLinksPassSourcesInOrder)
{
    IPT<String8> a = makeIPT(String8("a")), b = makeIPT(String8("b")), c = makeIPT(String8("c"));
    IPT<uint64_t> d = makeIPT(uint64_t{4});
    IPT<double> e = makeIPT(0.5);
    using S = String8 const &;
    // Joining texts depends on their order, so two sources passed the wrong way round would change
    // the result.
    OPT<String8> l2 = link2<String8, String8, String8>(a, b, [](S x, S y) { return x + y; });
    OPT<String8> l3 = link3<String8, String8, String8, String8>(a, b, c, [](S x, S y, S z) { return x + y + z; });
    OPT<String8> l4 = link4<String8, String8, String8, String8, uint64_t>(
        a, b, c, d, [](S x, S y, S z, uint64_t const & n) { return x + y + z + toStr(n); });
    OPT<String8> l5 = link5<String8, String8, String8, String8, uint64_t, double>(
        a, b, c, d, e,
        [](S x, S y, S z, uint64_t const & n, double const & f) { return x + y + z + toStr(n) + toStrFixed(f, 1); });
    EXPECT_EQ(l2.cref(), String8("ab"));
    EXPECT_EQ(l3.cref(), String8("abc"));
    EXPECT_EQ(l4.cref(), String8("abc4"));
    EXPECT_EQ(l5.cref(), String8("abc40.5"));
}

TEST(VyDataflowLink, wrongArityIsInternalError)
{
    IPT<int> in = makeIPT(1);
    OPT<int> out = link1<int, int>(in, [](int v) { return v; });
    // The link was made for one source and now has two. Adding the source is accepted; the
    // mismatch is found when the output is read.
    out.node->addSource(in.node);
    VyException const e = caught([&] { out.cref(); });
    ASSERT_EQ(e.contexts.size(), 2u);
    EXPECT_EQ(e.contexts[0].msg, String8("Internal program error"));
    // Only the file name and the colon before the line number are compared, so edits that move the
    // line do not break the test.
    EXPECT_NE(e.contexts[0].data.m_str.find("VyDataflow.hpp:"), std::string::npos);
    EXPECT_EQ(e.contexts[1].msg, String8("Executing DfgOutput link"));
}

TEST(VyDataflowLink, wrongSourceTypeFailsInLink)
{
    IPT<int> in = makeIPT(1);
    NPT<double> lie(in.node); // the type parameter is only a promise
    OPT<double> out = link1<double, double>(lie, [](double v) { return v; });
    EXPECT_EQ(VY_LOCAL::linkContextsOf(caught([&] { out.cref(); })), VY_LOCAL::badCastInLink);

    // Every position is checked, not only the first.
    IPT<double> good = makeIPT(1.0);
    // The first source really is a double and the second is the disguised int, so the error must
    // come from the second position.
    OPT<double> pair = link2<double, double, double>(good, lie, [](double x, double y) { return x + y; });
    EXPECT_EQ(VY_LOCAL::linkContextsOf(caught([&] { pair.cref(); })), VY_LOCAL::badCastInLink);
}

TEST(VyDataflowLink, typedAccessChecksExactType)
{
    IPT<int> in = makeIPT(1);
    IPT<double> lie(in.node);
    int marks = 0;
    // A bare dependent that counts how often it is marked, which shows the marking apart from any
    // recomputing.
    struct Sink : DfgDependent
    {
        int & count;
        explicit Sink(int & c) : count(c) {}
        void markDirty() override { ++count; }
    };
    auto sink = std::make_shared<Sink>(marks);
    in.node->addSink(sink);

    try {
        lie.set(2.0);
        ADD_FAILURE() << "nothing raised";
    }
    catch (std::bad_any_cast const & e) {
        EXPECT_STREQ(e.what(), "Bad any_cast");
    }
    EXPECT_EQ(marks, 1); // dependents were marked before the type check
    EXPECT_THROW_MSG(lie.cref(), std::bad_any_cast, "Bad any_cast");
    // The refused set left the old value in place, although the dependents had already been told
    // of a change.
    EXPECT_EQ(in.cref(), 1);

    OPT<int> empty(makeDfgOutput());
    // This link returns without filling the std::any, so the typed read finds no value to cast.
    empty.node->link = [](DfgNodePtrs const &, std::any &) {};
    EXPECT_THROW_MSG(empty.cref(), std::bad_any_cast, "any_cast"); // computed nothing
}

TEST(VyDataflowLink, valueInitialisedInputs)
{
    EXPECT_EQ(IPT<double>().cref(), 0.0);
    EXPECT_EQ(IPT<uint64_t>().cref(), 0u);
    EXPECT_EQ(IPT<String8>().cref(), String8());
    // The starting rotation is the identity, with real part 1, not four zeros.
    EXPECT_EQ(IPT<Quaternion<double>>().cref(), Quaternion<double>(1, 0, 0, 0));
    EXPECT_EQ(IPT<Vec2UI>().cref(), Vec2UI(0u, 0u));
    IPT<int> in;
    IPT<int> copy = in;
    copy.set(3);
    EXPECT_EQ(in.cref(), 3); // copies denote the same node
}

TEST(VyDataflowLink, setToItselfKeepsValue)
{
    IPT<String8> in = makeIPT(String8("same"));
    // The argument can refer to the very value being replaced, so the assignment must cope with
    // source and target being the same.
    in.set(in.cref());
    EXPECT_EQ(in.cref(), String8("same"));
}

TEST(VyDataflowLink, inPlaceLinkKeepsStorage)
{
    IPT<size_t> count = makeIPT(size_t{1000});
    IPT<float> fill = makeIPT(1.0f);
    // The function fills the previous result instead of returning a new one. With the count still
    // 1000, assign fits the existing capacity and the vector keeps its storage; a larger count
    // could move it.
    OPT<std::vector<float>> verts = link2_<std::vector<float>, size_t, float>(
        count, fill, [](size_t const & n, float const & f, std::vector<float> & dst) { dst.assign(n, f); });
    EXPECT_TRUE(verts.node->value.has_value()); // holds an empty result before the first read
    float const * storage = verts.cref().data();
    fill.set(2.0f);
    EXPECT_EQ(verts.cref().at(999), 2.0f);
    EXPECT_EQ(verts.cref().data(), storage);
}

TEST(VyDataflowLink, listLinks)
{
    int calls = 0;
    // An output without sources is still computed on its first read, from an empty list.
    OPT<size_t> none = linkN<int, size_t>({}, [&calls](std::vector<int> const & vs) {
        ++calls;
        return vs.size();
    });
    EXPECT_EQ(none.cref(), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(linkCollect(std::vector<NPT<String8>>{}).cref().empty());

    std::vector<IPT<bool>> flags = {makeIPT(true), makeIPT(false), makeIPT(true)};
    OPT<std::vector<bool>> collected = linkCollect(flags);
    EXPECT_EQ(collected.cref(), (std::vector<bool>{true, false, true}));
    flags[1].set(true);
    EXPECT_EQ(collected.cref(), (std::vector<bool>{true, true, true}));

    // A node given twice is read twice.
    IPT<int> x = makeIPT(4);
    OPT<int> twice = linkN<int, int>({x, x}, [](std::vector<int> const & vs) { return vs[0] * vs[1]; });
    EXPECT_EQ(twice.cref(), 16);
    // The node is entered once for each position it fills, so being listed twice gives it two
    // sinks.
    EXPECT_EQ(x.node->sinks.size(), 2u);
}

TEST(VyDataflowLink, collectStopsAtWrongType)
{
    IPT<String8> a = makeIPT(String8("a")), b = makeIPT(String8("b"));
    IPT<int> number = makeIPT(3);
    // The wrong type is put last so that the two texts before it are already collected when the
    // link fails.
    std::vector<NPT<String8>> srcs = {a, b, NPT<String8>(number.node)};
    OPT<std::vector<String8>> texts = linkCollect(srcs);
    EXPECT_EQ(
        VY_LOCAL::linkContextsOf(caught([&] { texts.cref(); })),
        (VY_LOCAL::Contexts{{"std::exception", "Bad any_cast"},
                            {"Executing DfgOutput link", "std::vector<Vy::String8, std::allocator<Vy::String8> >"}}));
    // The list is filled inside the node's own value, so a failed link leaves it with its full
    // size of 3 and the first two texts in place. This is also why the error names the vector type
    // and not "void".
    std::vector<String8> const & partial = std::any_cast<std::vector<String8> const &>(texts.node->value);
    ASSERT_EQ(partial.size(), 3u);
    EXPECT_EQ(partial[0], String8("a"));
    EXPECT_EQ(partial[1], String8("b"));
}
