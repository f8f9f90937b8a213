/*
 * Checks the program-wide log outStreams and its manipulators by swapping string streams into its
 * entry list, then comparing the captured text and the indent levels. The fixture installs one
 * captured stream at level 0 before a test and puts the program's own list back afterwards, so a
 * test may swap lists freely in between. A level is kept per list entry and becomes text only when
 * outEndl starts a line, which is why tests look at both the text and indents(). The two
 * VyOutStart tests run without the fixture, on the list the program starts with.
 */
#include "core/VyOut.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Logging from a static initialiser of another translation unit must find the list made,
// whatever order the initialisers run in.
size_t const entriesSeenAtStaticInit = []() {
    // The empty write comes before the count, so the count shows what a first log call finds, and
    // nothing is printed.
    outStreams << "";
    return outStreams.entries().size();
}();

TEST(VyOutStart, usableDuringStaticInitialisation) { EXPECT_EQ(entriesSeenAtStaticInit, 1u); }

// Replaces the log list with the given streams for the test and restores it after.
class VyOutTest : public ::testing::Test
{
protected:
    std::ostringstream first, second;

    // swapEntries returns the list it replaces. Only first is installed here; a test that also
    // wants second calls useTwoStreams.
    void SetUp() override { m_saved = outStreams.swapEntries({OutStreamEntry{&first, 0}}); }

    void TearDown() override { outStreams.swapEntries(m_saved); }

    // The returned list is dropped on purpose: m_saved already holds the one to restore.
    void useTwoStreams(uint64_t firstIndent, uint64_t secondIndent)
    {
        outStreams.swapEntries({OutStreamEntry{&first, firstIndent}, OutStreamEntry{&second, secondIndent}});
    }

    std::vector<uint64_t> indents() const
    {
        std::vector<uint64_t> levels;
        for (OutStreamEntry const & entry : outStreams.entries())
            levels.push_back(entry.indent);
        return levels;
    }

private:
    std::vector<OutStreamEntry> m_saved;
};

TEST_F(VyOutTest, writesGoToEveryStream)
{
    useTwoStreams(0, 0);
    // Set on second directly and not through outStreams, so first keeps the default of six digits.
    second << std::setprecision(3);
    outStreams << "x=" << String8{"\xC3\xA9"} << ' ' << 1.0 / 3.0 << ' ' << uint64_t(42);
    EXPECT_EQ(first.str(), "x=\xC3\xA9 0.333333 42");
    EXPECT_EQ(second.str(), "x=\xC3\xA9 0.333 42"); // each stream keeps its own formatting
}

TEST_F(VyOutTest, endlIndentsEachStreamByItsLevel)
{
    useTwoStreams(2, 0);
    outStreams << outEndl << "a";
    EXPECT_EQ(first.str(), "\n|   |   a");
    EXPECT_EQ(second.str(), "\na");
}

TEST_F(VyOutTest, pushAndPopMoveEveryLevelOnce)
{
    useTwoStreams(0, 2);
    outStreams << outPush;
    EXPECT_EQ(indents(), (std::vector<uint64_t>{1, 3}));
    outStreams << outPop << outPop;
    EXPECT_EQ(indents(), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(first.str(), "");
    EXPECT_EQ(second.str(), "");
}

TEST_F(VyOutTest, popAtLevelZeroStaysAtZero)
{
    // The level is unsigned, so taking 1 from 0 would wrap round to the largest 64-bit value.
    outStreams << outPop;
    EXPECT_EQ(indents(), std::vector<uint64_t>{0});
}

TEST_F(VyOutTest, otherManipulatorsApplyToEveryStream)
{
    useTwoStreams(0, 0);
    outStreams << std::hex << 255 << std::dec << std::setprecision(2) << " " << 3.14159 << std::flush;
    EXPECT_EQ(first.str(), "ff 3.1");
    EXPECT_EQ(second.str(), "ff 3.1");
}

TEST_F(VyOutTest, manipulatorsOnASingleStream)
{
    useTwoStreams(3, 1);
    std::ostringstream other;
    other << "a" << outEndl << "b";
    EXPECT_EQ(other.str(), "a\n|   |   |   b"); // the first entry's level
    other.str("");
    // Push and pop act on the list's levels even when sent to a stream outside it: 3 goes to 4, 3,
    // 2 and 1 goes to 2, 1, 0.
    other << outPush << outPop << outPop;
    EXPECT_EQ(other.str(), "");
    EXPECT_EQ(indents(), (std::vector<uint64_t>{2, 0}));

    // With an empty list there is no first entry to take a level from, and outEndl writes a bare
    // line break.
    outStreams.swapEntries({});
    other.str("");
    other << outEndl << "c";
    EXPECT_EQ(other.str(), "\nc");
}

TEST_F(VyOutTest, warningIsNotIndented)
{
    outStreams << outPush << outPush;
    outputWarning("Ignored", "3 items");
    outStreams << outEndl << "next";
    EXPECT_EQ(first.str(), "\nWARNING: Ignored: 3 items\n|   |   next");
}

TEST_F(VyOutTest, indentScopeWithoutMessagesWritesNothing)
{
    {
        OutIndentScope scope;
        EXPECT_EQ(indents(), std::vector<uint64_t>{1});
    }
    EXPECT_EQ(indents(), std::vector<uint64_t>{0});
    EXPECT_EQ(first.str(), "");
}

TEST_F(VyOutTest, indentScopeNestsItsBlock)
{
    {
        OutIndentScope outer{"Fit", "Fit done"};
        outStreams << outEndl << "step 1";
        // Destroyed before outer, as locals go in reverse order. It has no end message, so it only
        // lowers the level from 2 to 1; outer then lowers it to 0 and prints "Fit done" at the
        // margin.
        OutIndentScope inner{"Detail"};
        outStreams << outEndl << "step 2";
    }
    outStreams << outEndl << "after";
    EXPECT_EQ(first.str(), "\nFit\n|   step 1\n|   Detail\n|   |   step 2\nFit done\nafter");
}

TEST_F(VyOutTest, indentScopeEndsOnException)
{
    auto failInsideScope = []() {
        // The scope raises the level to 1 and the extra push to 2. Unwinding pops one, so "Close"
        // stands behind one indent unit and level 1 remains.
        OutIndentScope scope{"Open", "Close"};
        outStreams << outPush; // left unbalanced on purpose: only the scope's own level is popped
        throw std::runtime_error("fail");
    };
    EXPECT_THROW_MSG(failInsideScope(), std::runtime_error, "fail");
    EXPECT_EQ(first.str(), "\nOpen\n|   Close");
    EXPECT_EQ(indents(), std::vector<uint64_t>{1});
}

TEST_F(VyOutTest, popMessage)
{
    // outPopMessage lowers the level first and prints at the new one: 2 to 1 in silence for the
    // empty text, then 1 to 0 with "done" unindented.
    outStreams << outPush << outPush;
    outPopMessage("");
    EXPECT_EQ(first.str(), "");
    outPopMessage("done");
    EXPECT_EQ(first.str(), "\ndone");
    EXPECT_EQ(indents(), std::vector<uint64_t>{0});
}

TEST_F(VyOutTest, concurrentWritesDoNotInterleave)
{
    constexpr int numWrites = 2000;
    auto writer = [](char const * chunk) {
        for (int ii = 0; ii < numWrites; ++ii) {
            outStreams << chunk;
            outStreams << outPush;
            outStreams << outPop;
        }
    };
    std::thread threadA{writer, "aaaaaaaa"}, threadB{writer, "bbbbbbbb"};
    threadA.join();
    threadB.join();
    std::string const text = first.str();
    // 2 threads times 2000 writes of 8 bytes. With the size right, the text divides into 8-byte
    // slots, and a slot with mixed letters would show interleaving.
    ASSERT_EQ(text.size(), 2u * numWrites * 8);
    for (size_t pos = 0; pos < text.size(); pos += 8) {
        std::string chunk = text.substr(pos, 8);
        ASSERT_TRUE((chunk == "aaaaaaaa") || (chunk == "bbbbbbbb")) << chunk << " at " << pos;
    }
    // Both threads push before they pop, so the stop at level 0 is never reached and cannot hide a
    // lost update.
    EXPECT_EQ(indents(), std::vector<uint64_t>{0});
}

// A line written in one statement is whole, whatever another thread writes meanwhile.
TEST_F(VyOutTest, statementsFromTwoThreadsStayWhole)
{
    useTwoStreams(1, 0);
    constexpr int numLines = 1000;
    auto writer = [](char const * name) {
        // The push and pop sit inside the statement: if the other thread could start its line
        // between them, that line would be indented one unit too deep.
        for (int ii = 0; ii < numLines; ++ii)
            outStreams << outEndl << name << " " << ii << " " << 0.5 << outPush << outPop << ".";
    };
    std::thread worker{writer, "worker"}, gui{writer, "gui"};
    worker.join();
    gui.join();
    for (std::ostringstream const * stream : {&first, &second}) {
        std::istringstream lines{stream->str()};
        std::string line;
        std::getline(lines, line); // before the first line break
        EXPECT_EQ(line, "");
        // The next number due from each writer. Lines of the two may mix in any order, but those
        // of one writer must count up from 0 without gaps.
        std::map<std::string, int> next{{"worker", 0}, {"gui", 0}};
        while (std::getline(lines, line)) {
            std::string const indent = (stream == &first) ? "|   " : "";
            ASSERT_TRUE(line.starts_with(indent)) << line;
            std::istringstream words{line.substr(indent.size())};
            std::string name, number, half;
            words >> name >> number >> half;
            ASSERT_TRUE(next.count(name)) << line;
            ASSERT_EQ(line.substr(indent.size()), name + " " + std::to_string(next[name]++) + " 0.5.") << line;
        }
        EXPECT_EQ(next["worker"], numLines);
        EXPECT_EQ(next["gui"], numLines);
    }
    EXPECT_EQ(indents(), (std::vector<uint64_t>{1, 0}));
}

// The list as the program starts it: standard output alone, at 9 significant digits.
TEST(VyOutStart, standardOutputAtPrecisionNine)
{
    std::vector<OutStreamEntry> entries = outStreams.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].stream, &std::cout);
    std::ostringstream captured;
    // The list entry points at std::cout itself, so only the buffer beneath it is exchanged; the
    // precision belongs to the stream and stays. The old buffer must be back before captured is
    // destroyed.
    std::streambuf * coutBuf = std::cout.rdbuf(captured.rdbuf());
    outStreams << 1.0 / 3.0 << " " << 2.0f / 3.0f << " " << 123456789012.0;
    std::cout.rdbuf(coutBuf);
    EXPECT_EQ(captured.str(), "0.333333333 0.666666687 1.23456789e+11");
}

}
}
