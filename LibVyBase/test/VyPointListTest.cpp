/*
 * Checks the point-list reader by writing small text files to a scratch directory, loading them
 * and comparing both the points and the log. A faulty line costs only its own point and is
 * reported in the log, whereas a file that cannot be read raises. Loading goes through
 * loadPointText, which redirects the program-wide log for the length of one call.
 */
#include "image/VyPointList.hpp"

#include "core/VyOut.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The directory is made once, on the first call. The file itself is not created, which the
// missing-file test relies on.
String8 pointScratch(char const * name)
{
    static String8 const dir = [] {
        String8 const made = String8(VY_BUILD_DIR) + "/scratch/VyPointListTest/";
        std::filesystem::create_directories(toFsPath(made));
        return made;
    }();
    return dir + name;
}

// Loads the text as a point-list file and returns the points and what was logged.
std::vector<NamedPoint> loadPointText(char const * name, String8 const & text, std::string & log)
{
    saveRawString(text, pointScratch(name), false);
    std::ostringstream captured;
    auto const previous = outStreams.swapEntries({OutStreamEntry{&captured, 0}});
    std::vector<NamedPoint> points;
    // The log list now points at the local captured, so it must be put back on the exception path
    // too, or it would keep a pointer to a destroyed stream.
    try {
        points = loadPointList(pointScratch(name));
    }
    catch (...) {
        outStreams.swapEntries(previous);
        throw;
    }
    outStreams.swapEntries(previous);
    log = captured.str();
    return points;
}

}
}

TEST(VyPointList, ReadsNamedPointsInOrder)
{
    std::string log;
    auto const points = VY_LOCAL::loadPointText(
        "good.lms.txt", "# comment line\r\nNoseTip 312.5 270\r\n\"Left eye\" 1e2 -3\nChin 10x 20\n", log);
    // Quotes let a name hold a space, 1e2 is read as 100, and the x after 10 is ignored.
    std::vector<NamedPoint> const expected{
        {"NoseTip", Vec2F(312.5f, 270.0f)}, {"Left eye", Vec2F(100.0f, -3.0f)}, {"Chin", Vec2F(10.0f, 20.0f)}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(log, "");
}

TEST(VyPointList, BadLinesAreWarnedAboutAndSkipped)
{
    struct Case
    {
        char const * line;
        char const * log;
    };
    // A line needs a name and two coordinates; two or four tokens are reported as a whole line.
    // With three, both coordinates are tested before the point is dropped, so two bad ones give
    // two warnings.
    Case const cases[] = {
        {"312.5 270", "\nWARNING invalid line ignored: 312.5 270"},
        {"A 1 2 3", "\nWARNING invalid line ignored: A 1 2 3"},
        {"Chin abc 10", "\nWARNING invalid number for point Chin: abc"},
        {"Chin abc def", "\nWARNING invalid number for point Chin: abc\nWARNING invalid number for point Chin: def"},
        // A coordinate that is not finite, or beyond the float range, is no number either.
        {"Chin nan 10", "\nWARNING invalid number for point Chin: nan"},
        {"Chin 10 -inf", "\nWARNING invalid number for point Chin: -inf"},
        {"Chin 1e39 10", "\nWARNING invalid number for point Chin: 1e39"},
    };
    for (Case const & c : cases) {
        std::string log;
        auto const points = VY_LOCAL::loadPointText("bad.lms.txt", String8(c.line) + "\nKeep 1 2\n", log);
        EXPECT_EQ(points, (std::vector<NamedPoint>{{"Keep", Vec2F(1.0f, 2.0f)}})) << c.line;
        EXPECT_EQ(log, c.log) << c.line;
    }
}

TEST(VyPointList, EmptyAndMissingFiles)
{
    std::string log;
    EXPECT_TRUE(VY_LOCAL::loadPointText("empty.lms.txt", "", log).empty());
    EXPECT_THROW_MSG(loadPointList(VY_LOCAL::pointScratch("missing.lms.txt")), VyException, "missing.lms.txt");
}
