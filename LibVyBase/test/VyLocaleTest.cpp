// Number text is the same whatever the process locale: with a global locale that writes
// ',' before the decimals and groups thousands with '.', every file, text and log line of
// the program still reads and writes "1.5" and "1234567".
#include "core/VyNumberText.hpp"
#include "core/VyOut.hpp"
#include "core/VyTime.hpp"
#include "image/VyPointList.hpp"
#include "io/VyFile.hpp"
#include "io/VyJson.hpp"
#include "io/VyReflect.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "test/VyMeshTestUtil.hpp"
#include "test/VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <sstream>

using namespace Vy;
using VyTest::LogCapture;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

// '1.234.567,5': the numbers of a German or French desktop.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the character with value 3, not the digit: groups of three, repeated
    // towards the left, so 1234567 becomes 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Makes the comma locale the process's global locale for one test. The locale has no
// name, so the C library's locale is left alone, as a host program's locale would be.
class VyLocaleTest : public ::testing::Test
{
protected:
    // The new locale owns the facet and deletes it, so the bare new does not leak.
    // std::locale::global returns the previous locale, which is kept for TearDown. A stream takes
    // the global locale when it is constructed, so streams meant to be affected must be created
    // inside the test body.
    void SetUp() override { m_saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal)); }
    // Runs even when an assertion ends the test early, so the comma locale does not spread to
    // later tests.
    void TearDown() override { std::locale::global(m_saved); }

private:
    std::locale m_saved;
};

// Guards the other tests here: if the fixture had no effect, they would pass without proving
// anything.
TEST_F(VyLocaleTest, theFixtureReallyChangesNewStreams)
{
    std::ostringstream plain;
    plain << std::fixed << std::setprecision(1) << 1234567.5;
    EXPECT_EQ(plain.str(), "1.234.567,5");
}

TEST_F(VyLocaleTest, numberTextHelpers)
{
    EXPECT_EQ(toStrFixed(1.5, 2), String8("1.50"));
    EXPECT_EQ(toStrPercent(0.125, 1), String8("12.5%"));
    // The second argument counts significant digits; 1234567.5 has eight, so nine keep it whole.
    EXPECT_EQ(toStrGeneral(1234567.5, 9), String8("1234567.5"));
    EXPECT_EQ(toStr(uint64_t(1234567)), String8("1234567"));
    EXPECT_EQ(elapsedText(1.5), String8("1.5 seconds"));
    EXPECT_EQ(utcDateTimeText(std::time_t(1700000000)), String8("2023.11.14 22:13:20"));

    std::ostringstream out = classicOStream();
    out << std::setprecision(9) << 1234567.5;
    EXPECT_EQ(out.str(), "1234567.5");
    // Under the comma locale the '.' would count as a thousands separator, and 2.5 would not be
    // read.
    std::istringstream in = classicIStream("2.5");
    double val = 0;
    in >> val;
    EXPECT_EQ(val, 2.5);
}

TEST_F(VyLocaleTest, writeFloatFollowsTheStreamsNotation)
{
    struct Case
    {
        std::ios_base::fmtflags notation;
        int precision;
        double val;
        char const * text;
    };
    // Empty flags mean general notation, where the precision counts significant digits and 0 is
    // treated as 1, so 0.25 gives 0.2. With fixed or scientific it counts decimals. Both flags
    // together select hexadecimal floating point, which ignores the precision of 6.
    Case const cases[] = {
        {std::ios_base::fmtflags{}, 6, 1234567.5, "1.23457e+06"},
        {std::ios_base::fmtflags{}, 9, 1234567.5, "1234567.5"},
        {std::ios_base::fmtflags{}, 0, 0.25, "0.2"},
        {std::ios_base::fixed, 2, 1.005, "1.00"}, // the binary value is below 1.005
        {std::ios_base::fixed, 3, -0.5, "-0.500"},
        {std::ios_base::scientific, 2, 1500.0, "1.50e+03"},
        {std::ios_base::fixed | std::ios_base::scientific, 6, 1.5, "0x1.8p+0"},
    };
    for (Case const & cc : cases) {
        std::ostringstream os; // the comma locale: writeFloat must not use it
        os.flags(cc.notation);
        os.precision(cc.precision);
        writeFloat(os, cc.val);
        EXPECT_EQ(os.str(), cc.text) << cc.val;
    }
    std::ostringstream wide;
    // "1.5" has three characters, so a width of 6 puts three spaces in front.
    wide << std::setw(6);
    writeFloat(wide, 1.5);
    EXPECT_EQ(wide.str(), "   1.5"); // the width set on the stream applies
}

TEST_F(VyLocaleTest, logLines)
{
    std::ostringstream captured; // made under the comma locale
    // Swapping hands back the previous entries, so the log can be redirected for a moment and then
    // restored.
    auto const saved = outStreams.swapEntries({OutStreamEntry{&captured, 0}});
    outStreams << outEndl << 1.5 << " " << 0.25f << " " << uint64_t(1234567) << " " << -42;
    // Must happen before the test ends, because the temporary entry points at a local stream that
    // is about to be destroyed.
    outStreams.swapEntries(saved);
    // The leading line break comes from outEndl, which was sent first.
    EXPECT_EQ(captured.str(), "\n1.5 0.25 1234567 -42");
}

TEST_F(VyLocaleTest, fileStreams)
{
    String8 const path = testScratchDir("LibVyBase") + "locale-stream.txt";
    {
        // The inner scope closes the file, so the buffered text is on disk before it is read back.
        Ofstream out{path};
        out << 2.5 << ' ' << 1234567;
    }
    EXPECT_EQ(loadRawString(path), String8("2.5 1234567"));
    Ifstream in{path};
    double val = 0;
    int count = 0;
    in >> val >> count;
    EXPECT_EQ(val, 2.5);
    EXPECT_EQ(count, 1234567);
}

TEST_F(VyLocaleTest, objRoundTrip)
{
    Mesh m;
    // 1234567 is large enough to be grouped and still exact in a float, and the fractions are
    // exact in binary, so the meshes can be compared without tolerance.
    m.verts = {{0.5f, -1.25f, 1234567.0f}, {1.5f, 0, 0}, {0, 2.5f, 0}};
    m.uvs = {{0.25f, 0.75f}, {0.5f, 0.5f}, {1, 0}};
    m.surfaces.push_back(triSurf({{0, 1, 2}}));
    m.surfaces.back().tris.uvInds = {{0, 1, 2}};
    String8 const path = testScratchDir("LibVyBase") + "locale.obj";
    saveWObj(path, {m}, "png");
    String8 const text = loadRawString(path);
    // The text is checked as well as the round trip, since a writer and a reader that both used
    // commas would still agree with each other.
    EXPECT_NE(text.m_str.find("v 0.5 -1.25 1234567\n"), std::string::npos) << text.m_str;
    EXPECT_NE(text.m_str.find("vt 0.25 0.75\n"), std::string::npos) << text.m_str;
    LogCapture quiet;
    Mesh const back = loadWObj(path);
    EXPECT_EQ(back.verts, m.verts);
    EXPECT_EQ(back.uvs, m.uvs);
}

TEST_F(VyLocaleTest, pointLists)
{
    String8 const path = testScratchDir("LibVyBase") + "locale-points.txt";
    // Fractions and a whole number on separate lines show that the point is read as a decimal sign
    // and not as a separator.
    saveRawString("eye 0.25 0.75\nnose 1.5 2\n", path, false);
    std::vector<NamedPoint> const points = loadPointList(path);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].pos, Vec2F(0.25f, 0.75f));
    EXPECT_EQ(points[1].pos, Vec2F(1.5f, 2.0f));
}

TEST_F(VyLocaleTest, reflectionText)
{
    RflStruct rec;
    rec.members.push_back({"f", 0.5f});
    rec.members.push_back({"d", 1234567.25});
    rec.members.push_back({"n", uint64_t(1234567)});
    String8 const text = rflToText(rec);
    EXPECT_EQ(text, String8("\n{ \n  f: 0.5\n  d: 1234567.25\n  n: 1234567\n}"));
    RflStruct const back = std::any_cast<RflStruct>(textToRfl(text));
    ASSERT_EQ(back.members.size(), 3u);
    // The text carries no type, so the float, the double and the integer are each read back as
    // double; casting to the stored type would throw.
    EXPECT_EQ(std::any_cast<double>(back.members[0].value), 0.5);
    EXPECT_EQ(std::any_cast<double>(back.members[1].value), 1234567.25);
    EXPECT_EQ(std::any_cast<double>(back.members[2].value), 1234567.0);
}

TEST_F(VyLocaleTest, json)
{
    EXPECT_EQ(writeJson(Any{1.5}), String8("1.5"));
    EXPECT_EQ(writeJson(Any{1234567.0}), String8("1234567"));
    // Parsing is checked separately from writing, as each side could depend on the locale by
    // itself.
    EXPECT_EQ(parseJson(String8("2.25")).as<double>(), 2.25);
}

}
}
