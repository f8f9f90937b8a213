/*
 * Tests lazy recomputation in a graph of dataflow nodes. Inputs are written directly, outputs
 * compute a value from their sources through a link function, and receptors pass on a source that
 * is set later. A write sends dirty marks down to dependents, and a read pulls values up by
 * running the links of stale nodes. The tests observe both directions through run counters
 * captured by the links and through sinks that count their marks. Failures inside links are
 * checked by the list of contexts the exception carries when it reaches the reader.
 */
#include "dataflow/VyDataflow.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace Vy {
// Declared in Vy rather than in the unnamed namespace below, because the type name test expects
// exactly "Vy::DfgTestThing".
struct DfgTestThing
{};
}

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A dependent that counts how often it is marked.
struct CountingSink : DfgDependent
{
    int marks = 0;
    void markDirty() override { ++marks; }
};

// The node refers to its sinks weakly, so the caller must hold the returned pointer for as long as
// marks are to be counted.
std::shared_ptr<CountingSink> countSinks(DfgNodePtr const & node)
{
    auto sink = std::make_shared<CountingSink>();
    node->addSink(sink);
    return sink;
}

// Messages and data of all contexts, innermost first.
std::vector<std::pair<std::string, std::string>> contextsOf(VyException const & e)
{
    std::vector<std::pair<std::string, std::string>> ret;
    for (VyExceptionContext const & ctx : e.contexts)
        ret.emplace_back(ctx.msg.m_str, ctx.data.m_str);
    return ret;
}

using Contexts = std::vector<std::pair<std::string, std::string>>;

// An output adding one to its source, counting its runs.
OPT<int> plusOne(NPT<int> const & src, int & runs)
{
    return link1<int, int>(src, [&runs](int v) {
        ++runs;
        return v + 1;
    });
}

}
}

TEST(VyDataflow, markingStopsAtStaleNodes)
{
    IPT<int> in = makeIPT(1);
    int runs = 0;
    OPT<int> out = VY_LOCAL::plusOne(in, runs);
    auto direct = VY_LOCAL::countSinks(in.node);
    auto below = VY_LOCAL::countSinks(out.node);

    // This read makes the output clean. Without it the output would still be stale from creation,
    // the first write would stop there, and the sink below would count 0 marks instead of 1.
    out.cref();
    in.set(2);
    in.set(3);
    EXPECT_EQ(direct->marks, 2); // the input's direct dependents: once per write
    EXPECT_EQ(below->marks, 1);  // beyond a stale node: only once
    EXPECT_EQ(out.cref(), 4);
    // One run for the read before the writes and one for the read after them; the value 2 was
    // never computed.
    EXPECT_EQ(runs, 2);
}

TEST(VyDataflow, writeWithoutDependentsMarksNothing)
{
    IPT<int> in = makeIPT(5);
    *in.node->valueForWrite() = 6;
    EXPECT_EQ(in.cref(), 6);
    EXPECT_TRUE(in.node->sinks.empty());
}

TEST(VyDataflow, readsRecomputeOnlyStaleNodes)
{
    IPT<int> a = makeIPT(1), b = makeIPT(10);
    int runsA = 0, runsB = 0, runsSum = 0;
    OPT<int> pa = VY_LOCAL::plusOne(a, runsA), pb = VY_LOCAL::plusOne(b, runsB);
    OPT<int> sum = link2<int, int, int>(pa, pb, [&](int x, int y) {
        ++runsSum;
        return x + y;
    });

    EXPECT_EQ(runsSum, 0); // nothing computed at creation
    // (1 + 1) + (10 + 1) = 13. The second read finds everything clean, so each counter stays at 1.
    EXPECT_EQ(sum.cref(), 13);
    EXPECT_EQ(sum.cref(), 13);
    EXPECT_EQ((std::array{runsA, runsB, runsSum}), (std::array{1, 1, 1}));

    // Only the branch over a goes stale: pa and sum run again, giving 3 + 11 = 14, while pb keeps
    // its value and its count of 1.
    a.set(2);
    EXPECT_EQ(sum.cref(), 14);
    EXPECT_EQ((std::array{runsA, runsB, runsSum}), (std::array{2, 1, 2}));

    // Taking an input for writing without changing it still makes its dependents stale.
    b.ref();
    EXPECT_EQ(sum.cref(), 14);
    EXPECT_EQ((std::array{runsA, runsB, runsSum}), (std::array{2, 2, 3}));

    // A stale output over clean sources runs only its own link.
    sum.node->markDirty();
    EXPECT_EQ(sum.cref(), 14);
    EXPECT_EQ((std::array{runsA, runsB, runsSum}), (std::array{2, 2, 4}));
}

TEST(VyDataflow, freshNodesAreStale)
{
    std::shared_ptr<DfgOutput> out = makeDfgOutput();
    EXPECT_TRUE(out->dirty);
    EXPECT_FALSE(out->value.has_value());
    EXPECT_TRUE(out->sources.empty());

    IPT<int> in = makeIPT(1);
    int runs = 0;
    OPT<int> linked = VY_LOCAL::plusOne(in, runs);
    EXPECT_TRUE(linked.node->dirty);
    EXPECT_FALSE(linked.node->value.has_value());

    std::shared_ptr<DirtyFlag> flag = makeDirtyFlag(DfgNodePtrs{linked.node});
    EXPECT_TRUE(flag->checkUpdate());
    EXPECT_EQ(runs, 1); // the check brought the source up to date
    EXPECT_FALSE(flag->checkUpdate());
    // The mark reaches the flag only because the previous check left the linked output clean; a
    // stale output would have stopped it.
    in.set(7);
    EXPECT_TRUE(flag->checkUpdate());
    EXPECT_FALSE(flag->checkUpdate());
    EXPECT_EQ(runs, 2);
}

TEST(VyDataflow, failingLinkStaysStaleAndFailsAgain)
{
    IPT<int> in = makeIPT(1);
    int runs = 0;
    OPT<int> checked = link1<int, int>(in, [&runs](int v) {
        ++runs;
        if (v < 0)
            throw std::runtime_error("negative");
        return v;
    });
    // Counts the output below the failing one. It must stay at 1 through the failures, since its
    // link cannot run without a source value.
    int downRuns = 0;
    OPT<int> down = VY_LOCAL::plusOne(checked, downRuns);
    std::shared_ptr<DirtyFlag> flag = makeDirtyFlag(down.node);

    EXPECT_EQ(down.cref(), 2);
    EXPECT_TRUE(flag->checkUpdate());
    in.set(-1);
    // The second context names the type of the value held from the last good run, here int. Only
    // one such context is expected although two outputs are involved, so the outer one adds
    // nothing.
    VY_LOCAL::Contexts const expected = {{"std::exception", "negative"}, {"Executing DfgOutput link", "int"}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each read runs the failing link again; the old value is never served as current.
        EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { down.cref(); })), expected);
        EXPECT_TRUE(checked.node->dirty);
        EXPECT_TRUE(down.node->dirty);
    }
    // One good run plus one for each of the two failed reads.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(downRuns, 1);
    // A change detector over the failed region keeps reporting the failure too.
    EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { flag->checkUpdate(); })), expected);
    EXPECT_TRUE(flag->dirty);

    // The checked output is still stale, so this write's mark ends there and does not reach the
    // flag. The next check reports an update because the failed check left the flag dirty.
    in.set(4);
    EXPECT_TRUE(flag->checkUpdate());
    EXPECT_EQ(down.cref(), 5);
}

TEST(VyDataflow, linkFailureContexts)
{
    IPT<int> in = makeIPT(1);
    struct Foreign
    {};
    struct Case
    {
        std::function<void()> raise;
        VY_LOCAL::Contexts expected;
    };
    // These outputs have never held a value, hence "void" as the type. Errors of the library and
    // of the standard library keep their own text as the innermost context, while a foreign type
    // has no text to keep and yields a single context.
    Case const cases[] = {
        {[] { throw VyException("bad value", "7"); }, {{"bad value", "7"}, {"Executing DfgOutput link", "void"}}},
        {[] { throw std::runtime_error("oops"); }, {{"std::exception", "oops"}, {"Executing DfgOutput link", "void"}}},
        {[] { throw Foreign{}; }, {{"Unknown exception executing DfgOutput link", "void"}}},
        {[] { throwBadAnyCast(); }, {{"std::exception", "Bad any_cast"}, {"Executing DfgOutput link", "void"}}},
    };
    for (Case const & cc : cases) {
        // The link captures its own copy of the function, so it does not depend on the loop's
        // reference.
        auto raise = cc.raise;
        OPT<int> out = link1<int, int>(in, [raise](int) -> int {
            raise();
            return 0;
        });
        EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { out.cref(); })), cc.expected);
    }
}

TEST(VyDataflow, linkFailureKeepsExceptionKind)
{
    IPT<int> in = makeIPT(1);
    OPT<int> out = link1<int, int>(in, [](int) -> int { throw VyExceptionUserCancel(); });
    // The handler's type is the main check: if adding the context replaced the exception with a
    // plain VyException, this handler would not match and the exception would leave the test.
    try {
        out.cref();
        ADD_FAILURE() << "nothing raised";
    }
    catch (VyExceptionUserCancel const & e) {
        EXPECT_EQ(VY_LOCAL::contextsOf(e),
                  (VY_LOCAL::Contexts{{"User cancellation", ""}, {"Executing DfgOutput link", "void"}}));
    }
}

TEST(VyDataflow, sourceFailurePassesThroughUnchanged)
{
    IPT<double> in = makeIPT(1.0);
    bool fail = false;
    OPT<double> inner = link1<double, double>(in, [&fail](double v) {
        if (fail)
            throwVyExceptionMsg("inner failed");
        return v;
    });
    OPT<String8> outer = link1<double, String8>(inner, [](double v) { return toStrFixed(v, 1); });
    EXPECT_EQ(outer.cref(), String8("1.0"));
    fail = true;
    in.set(2.0);
    // Only the failing output adds its context, naming its previous result's type.
    EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { outer.cref(); })),
              (VY_LOCAL::Contexts{{"inner failed", ""}, {"Executing DfgOutput link", "double"}}));
    // No input is written here. The failed output stayed stale, so the next read runs its link
    // again and succeeds with the current 2.0.
    fail = false;
    EXPECT_EQ(outer.cref(), String8("2.0"));
}

TEST(VyDataflow, emptyLinkFunction)
{
    // An output without a link and one linked with an empty std::function fail alike: calling the
    // empty function raises std::bad_function_call, which is reported like any other link failure.
    std::shared_ptr<DfgOutput> out = makeDfgOutput();
    EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { out->getValue(); })),
              (VY_LOCAL::Contexts{{"std::exception", "bad function call"}, {"Executing DfgOutput link", "void"}}));

    IPT<int> in = makeIPT(1);
    OPT<int> linked = link1<int, int>(in, std::function<int(int const &)>{});
    EXPECT_EQ(VY_LOCAL::contextsOf(caught([&] { linked.cref(); })),
              (VY_LOCAL::Contexts{{"std::exception", "bad function call"}, {"Executing DfgOutput link", "void"}}));
}

TEST(VyDataflow, destroyedDependentIsSkipped)
{
    IPT<int> in = makeIPT(1);
    auto kept = VY_LOCAL::countSinks(in.node);
    {
        int runs = 0;
        OPT<int> temp = VY_LOCAL::plusOne(in, runs);
        temp.cref();
    }
    // Added after the output in the block is gone, so the sinks are kept, the expired output, then
    // later. The write must get past the expired entry to mark the last one.
    auto later = VY_LOCAL::countSinks(in.node);
    in.set(2);
    EXPECT_EQ(kept->marks, 1);
    EXPECT_EQ(later->marks, 1);
    ASSERT_EQ(in.node->sinks.size(), 3u);
    EXPECT_TRUE(in.node->sinks[1].expired()); // stays in the list
}

TEST(VyDataflow, addSourceRegistersAndMarks)
{
    OPT<int> total = linkN<int, int>({}, [](std::vector<int> const & vs) {
        int sum = 0;
        for (int v : vs)
            sum += v;
        return sum;
    });
    // With no sources the sum is 0. The read also leaves the node clean, so the dirty check below
    // shows that addSource did the marking.
    EXPECT_EQ(total.cref(), 0);
    IPT<int> a = makeIPT(3);
    total.node->addSource(a.node);
    EXPECT_TRUE(total.node->dirty);
    EXPECT_EQ(total.cref(), 3);
    // The new value arrives only if addSource also made the output a dependent of a; marking it
    // once would not be enough.
    a.set(5);
    EXPECT_EQ(total.cref(), 5);
}

TEST(VyDataflow, receptorForwardsItsSource)
{
    RPT<int> rec;
    int runs = 0;
    OPT<int> out = VY_LOCAL::plusOne(rec, runs); // wired before its source exists
    IPT<int> in = makeIPT(10);
    rec.setSource(in);
    EXPECT_EQ(out.cref(), 11);
    in.set(20);
    EXPECT_TRUE(rec.node->dirty);
    EXPECT_EQ(out.cref(), 21);
    // Compares addresses: the receptor hands out the very object stored in the input.
    EXPECT_EQ(&rec.cref(), &in.cref()); // no copy of its own
    EXPECT_EQ(runs, 2);
}

TEST(VyDataflow, receptorMisuseIsInternalError)
{
    RPT<int> rec;
    // With the flag cleared by hand the receptor counts as clean, and reading it without a source
    // must still fail.
    rec.node->dirty = false;
    VyException const unset = caught([&] { rec.cref(); });
    EXPECT_EQ(unset.contexts.at(0).msg, String8("Internal program error"));
    EXPECT_NE(unset.contexts[0].data.m_str.find("VyDataflowNode.cpp:"), std::string::npos);

    IPT<int> a = makeIPT(1), b = makeIPT(2);
    rec.setSource(a);
    // A receptor takes one source only. The rejected second call leaves the first in place, so the
    // read below still gives 1 and not 2.
    EXPECT_EQ(caught([&] { rec.setSource(b); }).contexts.at(0).msg, String8("Internal program error"));
    EXPECT_EQ(rec.cref(), 1);
}

TEST(VyDataflow, setInputsToDefault)
{
    IPT<int> withDefault = makeIPT(5), without = makeIPT(6);
    withDefault.node->defaultValue = 1;
    OPT<int> sum = link2<int, int, int>(withDefault, without, [](int x, int y) { return x + y; });
    auto marksWith = VY_LOCAL::countSinks(withDefault.node);
    auto marksWithout = VY_LOCAL::countSinks(without.node);

    // Only the output is passed, so the inputs are found by following its sources. The input
    // without a default keeps 6 and sends no mark, and the sum becomes 1 + 6 = 7.
    setInputsToDefault({sum.node});
    EXPECT_EQ(withDefault.cref(), 1);
    EXPECT_EQ(without.cref(), 6);
    EXPECT_EQ(marksWith->marks, 1);
    EXPECT_EQ(marksWithout->marks, 0);
    EXPECT_EQ(sum.cref(), 7);

    // Moves the input off its default again, so that the final check can tell whether it was reset
    // before the receptor in second place raised the error.
    withDefault.set(9);
    RPT<int> rec;
    EXPECT_EQ(caught([&] {
                  setInputsToDefault({withDefault.node, rec.node, without.node});
              }).englishMessage(),
              String8("setInputsToDefault unhandled type\n"));
    EXPECT_EQ(withDefault.cref(), 1); // reset before the failure
}

TEST(VyDataflow, inputRunsOnDestructOnlyOnNormalDestruction)
{
    int saves = 0;
    auto saver = [&saves](std::any const &) { ++saves; };
    {
        IPT<int> in = makeIPT(1);
        in.node->onDestruct = saver;
    }
    EXPECT_EQ(saves, 1);
    {
        IPT<int> in = makeIPT(1);
        in.node->onDestruct = saver;
        // An input whose value is empty has nothing to hand to the callback, so the count stays at
        // 1.
        in.node->value.reset();
    }
    EXPECT_EQ(saves, 1);
    try {
        IPT<int> in = makeIPT(1);
        in.node->onDestruct = saver;
        // The input is destroyed while this exception unwinds the stack, and the callback must not
        // run then.
        throw std::runtime_error("unwinding");
    }
    catch (std::runtime_error const &) {
    }
    EXPECT_EQ(saves, 1);
    {
        IPT<int> in = makeIPT(1);
        // The destructor has to swallow this exception; letting it out of a destructor that is
        // noexcept by default would end the program.
        in.node->onDestruct = [](std::any const &) { throw std::runtime_error("save failed"); };
    } // discarded
}

TEST(VyDataflow, typeNames)
{
    // An empty std::any reports the type void, which is where the "void" in the failure contexts
    // of never computed outputs comes from.
    EXPECT_EQ(dfgValueTypeName(std::any{}), String8("void"));
    EXPECT_EQ(dfgValueTypeName(std::any{DfgTestThing{}}), String8("Vy::DfgTestThing"));
    EXPECT_EQ(dfgValueTypeName(std::any{1.5}), String8("double"));
}
