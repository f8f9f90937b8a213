/*
 * Pins down the landmark name table, the random engine each thread gets from globalRandomEngine,
 * and small container helpers. The name checks fix positions as well as spelling, so reordering
 * the table fails them.
 */
#include "core/VyGlobals.hpp"
#include "core/VyStdExtensions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace Vy;

TEST(VyGlobals, LandmarkNames)
{
    auto const & names = landmarkEnumNames();
    // Fatal because the cases below index up to 30.
    ASSERT_EQ(names.size(), 31u);
    struct Case
    {
        size_t idx;
        char const * name;
    };
    for (Case c : std::vector<Case>{{0, "BROW_CENTRE"},
                                    {12, "NOSE_TIP"},
                                    {15, "CHIN"},
                                    {16, "THROAT_TOP"},
                                    {22, "EYE_LID_LOWER_RIGHT"},
                                    {27, "SELLION"},
                                    {30, "LIP_CHIN_CONCAVITY"}})
        EXPECT_EQ(names[c.idx], String8(c.name));
    // A set drops repeats, so equal sizes mean that no name occurs twice.
    std::set<String8> const distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    for (String8 const & name : names)
        for (char ch : name.m_str)
            EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || ch == '_') << name;
}

TEST(VyGlobals, RandomEngineIsOneSeededEngine)
{
    std::mt19937_64 & engine = globalRandomEngine();
    EXPECT_EQ(&engine, &globalRandomEngine());
    // Seeded from the random device rather than left at the default seed.
    std::mt19937_64 defaultSeeded;
    // Drawing from a copy leaves the shared engine where it was.
    std::mt19937_64 copy = engine;
    bool differs = false;
    // Four 64-bit draws agreeing by chance is negligible, so one difference is enough.
    for (int i = 0; i < 4; ++i)
        differs = differs || (copy() != defaultSeeded());
    EXPECT_TRUE(differs);
    // Draws advance the shared state.
    uint64_t const first = engine();
    EXPECT_NE(globalRandomEngine()(), first);
}

// Threads draw at once from engines of their own, each seeded differently.
TEST(VyGlobals, RandomEnginesOfThreadsAreSeparateAndDiffer)
{
    constexpr int numThreads = 4;
    std::vector<std::vector<uint64_t>> draws(numThreads);
    // Sized before the threads start; each thread writes only to its own slot, so no lock is
    // needed.
    std::vector<std::mt19937_64 *> engines(numThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back([&, t] {
                engines[t] = &globalRandomEngine();
                for (int i = 0; i < 1000; ++i)
                    draws[t].push_back(globalRandomEngine()());
            });
        // Joining must come before the results are read and before the vector goes, since
        // destroying a joinable std::thread ends the program.
        for (std::thread & th : threads)
            th.join();
    }
    // The pointers are only compared, never followed, as a thread's engine may end with it. They
    // are not compared with each other, because an ended thread's address can be reused.
    for (std::mt19937_64 * e : engines)
        EXPECT_NE(e, &globalRandomEngine());
    std::set<uint64_t> firsts;
    for (auto const & d : draws)
        firsts.insert(d.front());
    EXPECT_EQ(firsts.size(), size_t(numThreads));
}

TEST(VyGlobals, BitsString) { EXPECT_EQ(bitsString(), String8("64")); }

TEST(VyGlobals, CollectMemberAndContainsString)
{
    struct Rec
    {
        int id;
        String8 name;
    };
    EXPECT_TRUE(collectMember(std::vector<Rec>{}, &Rec::id).empty());
    std::vector<Rec> const recs = {{3, "c"}, {1, "a"}, {2, "b"}};
    // The outer parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(collectMember(recs, &Rec::id), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(collectMember(recs, &Rec::name), (std::vector<String8>{"c", "a", "b"}));

    // An empty list does not contain even the empty string.
    EXPECT_FALSE(containsString({}, ""));
    std::vector<String8> const list = {"jpg", "png"};
    EXPECT_TRUE(containsString(list, "png"));
    EXPECT_FALSE(containsString(list, "pn")); // a prefix is not contained
    EXPECT_FALSE(containsString(list, "pngx"));
    EXPECT_FALSE(containsString(list, "PNG"));
}

TEST(VyGlobals, CHead)
{
    std::vector<int> const v = {1, 2, 3};
    EXPECT_EQ(cHead(v, 0), std::vector<int>{});
    EXPECT_EQ(cHead(v, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(cHead(v, 3), v);
    // A count beyond the end is cut to the size, so 100 gives all three.
    EXPECT_EQ(cHead(v, 100), v);
    EXPECT_EQ(cHead(std::vector<int>{}, 5), std::vector<int>{});
}
