/*
 * Checks the path between values and settings text in both directions: toRfl builds a tree of
 * nodes, rflToText writes it, textToRfl parses it and fromRfl fills a value. Golden strings pin
 * the written layout, round trips pin that values survive, and malformed or randomly edited texts
 * pin which exceptions may come out. The file tests add saving and loading on disk, where a
 * failure must name the file and leave the target value as it was.
 */
#include "io/VyReflect.hpp"

#include "VyTestRecords.hpp"
#include "VyTestSupport.hpp"
#include "core/VyTypeName.hpp"
#include "image/VyImage.hpp"
#include "io/VySerial.hpp"
#include "math/VyQuaternion.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// The first context is the one the failure started with, so it tells an internal error from a
// complaint about the input.
void expectReflectInternalError(std::function<void()> const & fn)
{
    VyException const exc = caught(fn);
    ASSERT_FALSE(exc.contexts.empty());
    EXPECT_EQ(exc.contexts[0].msg, "Internal program error");
}

template<class T>
String8 textOf(T const & val)
{
    return rflToText(toRfl(val));
}

// The target is value-initialized first because fromRfl fills an existing object; T therefore
// needs a default constructor.
template<class T>
T fromText(String8 const & text)
{
    T ret{};
    fromRfl(textToRfl(text), ret);
    return ret;
}

// Each element is stored as a double node, the form toRfl gives numbers too, so it is written with
// double precision.
RflArray rflNumbers(std::vector<double> const & vals)
{
    RflArray ret;
    for (double v : vals)
        ret.elems.push_back(v);
    return ret;
}

// The test record and the real quaternion must produce the same text, byte for byte, including the
// leading line break and the blank after each opening brace.
TEST(VyReflect, goldenQuaternion)
{
    char const * const expected = "\n{ \n  real: 1\n  imag: \n  { \n    m: [ 0 0 0 ]\n  }\n}";
    EXPECT_EQ(textOf(QuaternionLike{}), expected);
    EXPECT_EQ(textOf(Quaternion<double>{}), expected);
}

// An array of records breaks the line after its bracket but closes on the line of the last brace.
// Both image types must agree on this.
TEST(VyReflect, goldenImage)
{
    char const * const expected =
        "\n{ \n  m_dims: \n  { \n    m: [ 1 1 ]\n  }\n  m_data: [ \n    { \n      m_c: [ 255 0 0 255 ]\n    } ]\n}";
    EXPECT_EQ(textOf(ImgRgba8Like{Vec2UI(1, 1), {{{255, 0, 0, 255}}}}), expected);
    EXPECT_EQ(textOf(ImgRgba8(1, 1, {Rgba8(255, 0, 0, 255)})), expected);
}

TEST(VyReflect, goldenLongArray)
{
    // Eight numbers of 19 characters make 152, too long for one line. The value moves below its
    // name, and each further number gets its own line while the first stays beside the bracket.
    RflStruct rec;
    rec.members.push_back({"a", rflNumbers(std::vector<double>(8, 0.1))});
    std::string expected = "\n{ \n  a:\n  [ 0.10000000000000001";
    for (int i = 0; i < 7; ++i)
        expected += "\n  0.10000000000000001";
    expected += "\n  ]\n}";
    EXPECT_EQ(rflToText(rec), expected);
}

TEST(VyReflect, goldenSmallForms)
{
    struct Case
    {
        RflNode node;
        char const * text;
    };
    // Float nodes are written with up to 7 significant digits and double nodes with up to 17, so
    // 0.1f gives 0.1 while 0.1 gives 0.10000000000000001. Float nodes occur here only because the
    // tree is built by hand: toRfl turns floats into doubles.
    Case const cases[] = {
        {RflArray{}, "[  ]"},
        {RflStruct{}, "\n{ \n}"},
        {true, "true"},
        {false, "false"},
        {int32_t(-5), "-5"},
        {uint32_t(4294967295u), "4294967295"},
        {uint64_t(18446744073709551615ULL), "18446744073709551615"},
        {0.5, "0.5"},
        {1.0, "1"},
        {0.1, "0.10000000000000001"},
        {1e20, "1e+20"},
        {1e-5, "1.0000000000000001e-05"},
        {-0.0001, "-0.0001"},
        {0.1f, "0.1"},
        {3.14159274f, "3.141593"},
        {1e-5f, "1e-05"},
        {123456789.0f, "1.234568e+08"},
        {std::string("two words"), "\"two words\""},
        {std::string(), "\"\""},
        {rflNumbers({1, 2.5, -3}), "[ 1 2.5 -3 ]"},
        {RflArray{{RflArray{}, std::string("x")}}, "[ [  ] \"x\" ]"},
    };
    for (Case const & cc : cases)
        EXPECT_EQ(rflToText(cc.node), cc.text);
}

TEST(VyReflect, lineBreaksAt110Bytes)
{
    // One text element of 109 bytes (107 and two quotes) stays on one line; 110 breaks.
    RflArray shortArr{{std::string(107, 'x')}};
    // 107 characters and two quotes make 109 bytes, the longest text that stays on the line with
    // its closing bracket.
    EXPECT_EQ(rflToText(shortArr), "[ \"" + std::string(107, 'x') + "\" ]");
    RflArray longArr{{std::string(108, 'x')}};
    EXPECT_EQ(rflToText(longArr), "[ \"" + std::string(108, 'x') + "\"\n]");
    // Member name plus value text: below 110 on one line, else the value on the next.
    RflStruct shortRec{{{"n", std::string(106, 'y')}}};
    // The name counts towards the limit: 1 byte for n and 108 for the quoted text make 109. One
    // more character moves the value to the next line.
    EXPECT_EQ(rflToText(shortRec), "\n{ \n  n: \"" + std::string(106, 'y') + "\"\n}");
    RflStruct longRec{{{"n", std::string(107, 'y')}}};
    EXPECT_EQ(rflToText(longRec), "\n{ \n  n:\n  \"" + std::string(107, 'y') + "\"\n}");
}

TEST(VyReflect, unwritableNodes)
{
    // An empty node is a programming error and throws, whereas a node of an unknown type is
    // written as an error text in its place.
    expectReflectInternalError([] { rflToText(RflNode()); });
    String8 const text = rflToText(RflArray{{std::vector<int>{1}, 2.0}});
    EXPECT_TRUE(text.beginsWith("[ ERROR: Unhandled node type ")) << text;
    EXPECT_NE(text.m_str.find("vector"), std::string::npos) << text;
    // Writing goes on after the unknown node, so the elements behind it still appear.
    EXPECT_TRUE(endsWith(text, " 2 ]")) << text;
}

TEST(VyReflect, treeForms)
{
    // Numbers of every kind tested here become double nodes, so the tree does not tell which type
    // a number came from.
    EXPECT_EQ(toRfl(uint32_t(5)).type(), typeid(double));
    EXPECT_EQ(toRfl(uint64_t(5)).type(), typeid(double));
    EXPECT_EQ(toRfl(2.5f).type(), typeid(double));
    EXPECT_EQ(toRfl(true).type(), typeid(bool));
    EXPECT_EQ(toRfl(String8("a")).type(), typeid(std::string));
    // A byte vector becomes one text node, not an array of numbers.
    EXPECT_EQ(std::any_cast<std::string>(toRfl(Bytes{'h', 'i'})), "hi");
    // A Mat is a record with the single member m, which holds its elements as an array. That is
    // why vectors appear as a nested record in the text.
    RflStruct const mat = std::any_cast<RflStruct>(toRfl(Vec2UI(3, 4)));
    ASSERT_EQ(mat.members.size(), 1u);
    EXPECT_EQ(mat.members[0].name, "m");
    EXPECT_EQ(std::any_cast<RflArray const &>(mat.members[0].value).elems.size(), 2u);
    EXPECT_EQ(textOf(std::vector<NameVal>{{"smile", 0.5}}), "[ \n  { \n    name: \"smile\"\n    val: 0.5\n  } ]");
    EXPECT_EQ(textOf(std::vector<float>{0.5f, 2}), "[ 0.5 2 ]");
}

TEST(VyReflect, faceCoordinateIsAMatOfLists)
{
    Sam3CoordLike coord;
    // Only entries 0 and 2 are filled; the empty lists must still be written, or the array would
    // have fewer than the four elements the Mat needs on reading.
    coord.parts.m[0] = {1, 2};
    coord.parts.m[2] = {3};
    EXPECT_EQ(textOf(coord), "\n{ \n  parts: \n  { \n    m: [ [ 1 2 ] [  ] [ 3 ] [  ] ]\n  }\n}");
    EXPECT_EQ(fromText<Sam3CoordLike>(textOf(coord)), coord);
}

// toRfl, rflToText, textToRfl, fromRfl give back the value.
template<class T>
void expectTextRoundTrip(T const & val)
{
    // The text is kept for the failure message, which shows the type and what was written.
    String8 const text = textOf(val);
    EXPECT_TRUE(fromText<T>(text) == val) << typeNameOf<T>() << text;
}

TEST(VyReflect, roundTripsOfEveryKind)
{
    expectTextRoundTrip(true);
    expectTextRoundTrip(false);
    expectTextRoundTrip(uint8_t(200));
    expectTextRoundTrip(int32_t(-123456));
    expectTextRoundTrip(uint32_t(4000000000u));
    // Numbers travel as doubles, which hold integers exactly up to 2^53; 2^52 lies within that.
    expectTextRoundTrip(uint64_t(1) << 52);
    expectTextRoundTrip(-1.1f);
    expectTextRoundTrip(0.1);
    // This is the smallest normal double, so 17 digits have to carry it through without rounding
    // it to another value.
    expectTextRoundTrip(-2.2250738585072014e-308);
    // Bytes outside ASCII must pass through unchanged.
    expectTextRoundTrip(String8("grüße aus Köln"));
    expectTextRoundTrip(String8());
    expectTextRoundTrip(Bytes{'a', 'b', 'c'});
    expectTextRoundTrip(std::vector<double>{});
    // Covers an empty text inside a list and an empty list between filled ones, where a lost
    // element would shift those after it.
    expectTextRoundTrip(std::vector<std::vector<String8>>{{"a", ""}, {}, {"b c"}});
    expectTextRoundTrip(std::array<uint32_t, 3>{7, 8, 9});
    expectTextRoundTrip(Mat33D::identity() * (1.0 / 3));
    expectTextRoundTrip(Vec2UI(640, 480));
    expectTextRoundTrip(makeImage(3, 2));
    expectTextRoundTrip(QuaternionLike{0.5, Vec3D(0.5, -0.5, 0.1)});
    expectTextRoundTrip(std::vector<NameVal>{{"smile", 0.25}, {"brow raise", -1}});
    expectTextRoundTrip(makeCoord(0.3f));
    expectTextRoundTrip(Face3Like{makeCoord(1), Bytes{'x', 'y'}});
    UndoRedoLike history;
    history.history[1].coord = makeCoord(2);
    history.next = 2;
    expectTextRoundTrip(history);
}

TEST(VyReflect, readingTokens)
{
    EXPECT_EQ(std::any_cast<double>(textToRfl("12")), 12.0);
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"12\"")), "12"); // quoted: always text
    // A token that starts with a number is read as that number, and the rest of the token is
    // dropped.
    EXPECT_EQ(std::any_cast<double>(textToRfl("12abc")), 12.0);
    EXPECT_EQ(std::any_cast<double>(textToRfl("-2.5e3")), -2500.0);
    EXPECT_EQ(std::any_cast<bool>(textToRfl("true")), true);
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"false\"")), "false");
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"hello world\"")), "hello world");
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"\"")), "");
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("abc")), "abc");
    // Number parsers such as strtod accept nan, but here it stays text.
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("nan")), "nan");
    EXPECT_EQ(std::any_cast<double>(textToRfl("1 2 3")), 1.0); // trailing text ignored
    // The first closing bracket ends the array; the second is trailing text and is ignored.
    EXPECT_EQ(std::any_cast<RflArray>(textToRfl("[ ] ]")).elems.size(), 0u);
    // A text holding a quote reads back intact: the quote is doubled on writing.
    EXPECT_EQ(std::any_cast<std::string>(textToRfl(textOf(String8("a\"b")))), "a\"b");
}

TEST(VyReflect, namesAreReadWithColonsAndIgnored)
{
    RflStruct const rec = std::any_cast<RflStruct>(textToRfl(textOf(QuaternionLike{})));
    ASSERT_EQ(rec.members.size(), 2u);
    // The writer puts a colon after each name and the reader keeps it as part of the name, so
    // names in a parsed tree differ from those toRfl gives.
    EXPECT_EQ(rec.members[0].name, "real:");
    EXPECT_EQ(rec.members[1].name, "imag:");
    // Members are matched by position: w fills real, v fills imag and elems fills m, while the
    // surplus member is ignored. Reordering the members of a stored record would therefore change
    // what old texts mean.
    QuaternionLike const q = fromText<QuaternionLike>("{ w 0.5 v { elems [ 1 2 3 ] } extra 7 }");
    EXPECT_EQ(q, (QuaternionLike{0.5, Vec3D(1, 2, 3)}));
}

TEST(VyReflect, numberConversions)
{
    // Fractions are cut towards zero and negative values wrap: 3.9 gives 3, and -1 gives
    // 4294967295 in 32 bits.
    EXPECT_EQ(fromText<Vec2UI>("{ m: [ 3.9 -1 ] }"), Vec2UI(3, 4294967295u));
    // Bytes wrap in the same way: 256 becomes 0 and -1 becomes 255, while 255.9 is cut to 255.
    EXPECT_EQ(fromText<Rgba8Like>("{ m_c: [ 256 255.9 -1 0.5 ] }"), (Rgba8Like{{0, 255, 255, 0}}));
    EXPECT_EQ(fromText<int32_t>("-7.9"), -7);
    // The result is 2^64 - 2048, the largest double below 2^64, so the top of the unsigned range
    // is still accepted.
    EXPECT_EQ(fromText<uint64_t>("1.8446744073709550e19"), 18446744073709549568ULL);
    EXPECT_EQ(fromText<float>("0.1"), 0.1f);
    // Wrapping has a limit: these values lie outside the 64-bit ranges, below -2^63 or, like the
    // last one, at 2^64 itself, and are refused.
    for (char const * bad : {"1e300", "-1e19", "1.8446744073709552e19"}) {
        VyException const exc = caught([&] { fromText<uint32_t>(bad); });
        EXPECT_EQ(exc.contexts[0].msg, "reflection number out of range for an integer") << bad;
    }
}

TEST(VyReflect, readingFailures)
{
    // Texts come from outside the program: none of these is an internal error.
    EXPECT_THROW_MSG(textToRfl(""), VyException, "reflection text is empty");
    EXPECT_THROW_MSG(textToRfl(" \n\t "), VyException, "reflection text holds no value");
    // A quote that is never closed gives no token at all, so the text counts as holding no value.
    EXPECT_THROW_MSG(textToRfl(" \"unclosed"), VyException, "reflection text holds no value");
    for (char const * text : {"[", "[ 1 2", "{", "{ a: 1", "{ a:", "[ { a: [ 1 ] "})
        EXPECT_THROW_MSG(textToRfl(text), VyException, "reflection text ends inside an array or record");
    // The parser accepts x as text; the mismatch shows only when fromRfl asks that node for a
    // number. Code that loads texts must expect std::bad_any_cast besides VyException.
    EXPECT_THROW_MSG(fromText<Vec3D>("{ m: [ 1 x 3 ] }"), std::bad_any_cast, "any_cast");
    // A record with too few members fails like a wrong type, unlike one with too many, which
    // loads.
    EXPECT_THROW_MSG(fromText<QuaternionLike>("{ real: 1 }"), std::bad_any_cast, "any_cast");
    EXPECT_THROW_MSG(fromText<QuaternionLike>("[ 1 2 ]"), std::bad_any_cast, "any_cast");
    // Numbers are not converted to booleans; only the words true and false give a bool node.
    EXPECT_THROW_MSG(fromText<bool>("1"), std::bad_any_cast, "any_cast");
    // Fixed-size arrays need the exact count, so both a missing and a surplus element are refused.
    EXPECT_THROW_MSG(fromText<Vec3D>("{ m: [ 1 2 ] }"), VyException,
                     "reflection array of the wrong length : 2 elements where 3 are needed");
    EXPECT_THROW_MSG(fromText<Vec3D>("{ m: [ 1 2 3 4 ] }"), VyException,
                     "reflection array of the wrong length : 4 elements where 3 are needed");
}

TEST(VyReflect, imagePixelCountMustMatchDimensions)
{
    // The dimensions 2 by 2 ask for four pixels and the text holds one. The text itself parses;
    // the check comes when the image is filled.
    VyException const exc =
        caught([] { fromText<ImgRgba8Like>("{ m_dims: { m: [ 2 2 ] } m_data: [ { m_c: [ 1 2 3 4 ] } ] }"); });
    EXPECT_EQ(exc.contexts[0].msg, "deserialize count mismatch");
}

TEST(VyReflect, deepNestingIsRefused)
{
    std::string arrays, records, ok;
    // None of these brackets is closed, so the depth limit has to act on the way down, before the
    // end of the text could be reported.
    for (int i = 0; i < 100000; ++i)
        arrays += "[ ";
    // Nesting through records counts towards the limit as well as nesting through arrays.
    for (int i = 0; i < 5000; ++i)
        records += "{ a ";
    EXPECT_EQ(caught([&] { textToRfl(arrays); }).contexts[0].msg, "reflection text nested too deeply");
    EXPECT_EQ(caught([&] { textToRfl(records); }).contexts[0].msg, "reflection text nested too deeply");
    // The loop runs rflMaxDepth + 1 times, so that many nested arrays are the deepest accepted
    // text; one more pair is refused below.
    for (unsigned i = 0; i <= rflMaxDepth; ++i)
        ok = "[ " + ok + " ]";
    EXPECT_NO_THROW(textToRfl(ok));
    EXPECT_THROW_MSG(textToRfl("[ " + ok + " ]"), VyException, "reflection text nested too deeply");
    // Without blanks it is one text token.
    EXPECT_EQ(std::any_cast<std::string>(textToRfl(std::string(1000, '['))), std::string(1000, '['));
}

// Random edits of settings texts either load or raise VyException or the value
// holder's type mismatch; nothing else may happen.
template<class T>
void corruptAndLoad(T const & val, std::mt19937_64 & rng, int rounds)
{
    std::string const text = textOf(val).m_str;
    // Positions are drawn for the original length. The text can shrink during a round, hence the
    // modulo below.
    std::uniform_int_distribution<size_t> pos(0, text.size() - 1);
    std::uniform_int_distribution<int> edit(0, 2), flips(1, 3);
    // The letters are brackets, quotes, blanks, digits and parts of true and false, so a
    // replacement tends to change the structure and not just the content of a text.
    std::string const alphabet = "[]{}\" \n:0123456789.-eatrux";
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string bad = text;
        // Applies one to three edits. The test for an empty text comes first because the modulo
        // would otherwise divide by zero.
        for (int f = flips(rng); f > 0 && !bad.empty(); --f) {
            size_t const at = pos(rng) % bad.size();
            switch (edit(rng)) {
            case 0:
                bad.erase(at, 1);
                break;
            case 1:
                bad[at] = alphabet[letter(rng)];
                break;
            default:
                // Cuts the text off at a random place, which can leave it empty.
                bad.resize(at);
                break;
            }
        }
        // A fresh target in each round keeps a half-filled value from one failure out of the next
        // load.
        T loaded{};
        try {
            fromRfl(textToRfl(bad), loaded);
        }
        catch (VyException const &) {
            ++refused;
        }
        catch (std::bad_any_cast const &) {
            ++refused;
        }
    }
    // If no round was refused, the edits would not have reached the failure paths and the test
    // would prove nothing. An exception of another type escapes the handlers above and fails the
    // test.
    EXPECT_GT(refused, 0) << typeNameOf<T>();
}

TEST(VyReflect, randomlyCorruptedTexts)
{
    // One generator with a fixed seed runs through all four calls, so changing the rounds of one
    // call changes the edits of those after it.
    std::mt19937_64 rng(77);
    corruptAndLoad(makeImage(2, 2), rng, 3000);
    corruptAndLoad(QuaternionLike{}, rng, 3000);
    corruptAndLoad(std::vector<NameVal>{{"a", 1}, {"b", 2}}, rng, 3000);
    corruptAndLoad(Face3Like{makeCoord(0), Bytes{'d'}}, rng, 300);
}

class VyReflectFile : public ::testing::Test
{
protected:
    std::filesystem::path m_dir;

    void SetUp() override
    {
        // The build tree's own scratch folder: a fixed name in the system's temporary
        // folder was shared, and emptied, by test runs of other trees on the machine.
        m_dir = toFsPath(testScratchDir("LibVyBase"));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Goes through u8string so that the text is UTF-8 whatever encoding the platform uses for its
    // own paths.
    String8 path(char const * name) const
    {
        std::u8string const text = (m_dir / name).u8string();
        return String8(std::string(text.begin(), text.end()));
    }
};

TEST_F(VyReflectFile, saveAndLoad)
{
    String8 const file = path("pose.txt");
    std::vector<NameVal> const pose{{"smile", 0.25}, {"jaw", -1}};
    EXPECT_TRUE(saveRflText(pose, file));
    // Saving the same value a second time returns false, and the file still holds its text
    // afterwards.
    EXPECT_FALSE(saveRflText(pose, file));
    EXPECT_EQ(loadRawString(file), textOf(pose));
    std::vector<NameVal> back;
    loadRflText(file, back);
    EXPECT_EQ(back, pose);
}

TEST_F(VyReflectFile, failuresNameTheFileAndKeepTheValue)
{
    QuaternionLike val{0.5, Vec3D(1, 2, 3)};
    QuaternionLike const before = val;
    saveRawString("{ real: 1 imag: { m: [ 1 2", path("cut.txt"), false);
    VyException const cut = caught([&] { loadRflText(path("cut.txt"), val); });
    // The load helper appends its context last, so the back of the list names the file while the
    // front keeps the original cause.
    EXPECT_EQ(cut.contexts.back().msg, "Unable to load settings text file");
    EXPECT_EQ(cut.contexts.back().data, path("cut.txt"));
    saveRawString("{ real: \"one\" }", path("kind.txt"), false);
    VyException const kind = caught([&] { loadRflText(path("kind.txt"), val); });
    // The text parses, but a word stands where a number is needed. The std::bad_any_cast from that
    // is turned into a VyException, so callers of the file loader need to catch just one type.
    EXPECT_EQ(kind.contexts.front().msg, "std::exception");
    EXPECT_EQ(kind.contexts.back().data, path("kind.txt"));
    VyException const missing = caught([&] { loadRflText(path("missing.txt"), val); });
    EXPECT_EQ(missing.contexts.back().data, path("missing.txt"));
    // Covers all three failures: none of them may have changed the target.
    EXPECT_EQ(val, before);
}

}
}

// Text members keep their text even when it looks like a number, a boolean, a bracket or
// holds quotes: the writer quotes it (doubling inner quotes) and the reader keeps quoted
// tokens as text.
TEST(VyReflect, textMembersThatLookLikeOtherTokensReadBackAsText)
{
    // Without quotes these would be read as a number, a boolean or a bracket, or would end at the
    // first blank or line break.
    for (char const * text :
         {"42", "true", "false", "[", "}", "1e5 x", "he said \"hi\"", "\"", "", "a\"\"b", "line\nbreak"}) {
        NameVal const rec{String8(text), 7.5};
        String8 const written = VY_LOCAL::textOf(rec);
        EXPECT_TRUE(VY_LOCAL::fromText<NameVal>(written) == rec) << written;
        // A second text follows so that a wrongly placed end of the first one shows up as a wrong
        // or missing neighbour.
        VY_LOCAL::expectTextRoundTrip(std::vector<String8>{String8(text), String8("next")});
    }
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"a\"\"b\"")), "a\"b");
    EXPECT_EQ(std::any_cast<std::string>(textToRfl("\"42\"")), "42");
}

// The load helpers add their context and rethrow the original exception: a user error
// stays a user error.
TEST(VyReflect, loadFailuresKeepTheirKind)
{
    // Returns true only if the user error comes out with its own type and with the file name as
    // its second context.
    auto kindKept = [](auto rethrow) {
        try {
            try {
                throw VyExceptionUserError("not yours");
            }
            catch (VyException & exc) {
                // The helper sees the exception through its base class. Throwing a copy of that
                // reference would cut the type down to VyException; rethrowing the current
                // exception keeps it.
                rethrow(exc);
            }
        }
        catch (VyExceptionUserError const & exc) {
            return exc.contexts.size() == 2 && exc.contexts[1].data == String8("f.txt");
        }
        catch (...) {
        }
        // Reached when another type came out or when the helper returned without throwing.
        return false;
    };
    EXPECT_TRUE(kindKept([](VyException & e) { rethrowRflTextFailure(e, "f.txt"); }));
    EXPECT_TRUE(kindKept([](VyException & e) { rethrowStoreFileFailure(e, "f.txt"); }));
}

// A number beyond the float range is refused rather than cast; infinities stay.
TEST(VyReflect, floatOutOfRangeIsRefused)
{
    float f = 1;
    // The largest float is about 3.4e38, so 1e39 has no float value. The target keeps its old
    // value of 1.
    EXPECT_THROW_MSG(fromRfl(RflNode(1e39), f), VyException, "reflection number out of range for a float");
    EXPECT_EQ(f, 1.0f);
    fromRfl(RflNode(-3.0e38), f);
    EXPECT_EQ(f, -3.0e38f);
    fromRfl(RflNode(std::numeric_limits<double>::infinity()), f);
    EXPECT_TRUE(std::isinf(f));
}
