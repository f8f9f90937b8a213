/*
 * Checks inputs that keep their value in a settings file. makeSavedIPT restores the value when the
 * input is made, and the end of its node writes the current value back. The tests therefore close
 * a scope or drop the last handle to force a save, then make a new input on the same path to see
 * what was stored. Paths are given without an extension; the binary flag chooses .bin or .txt.
 * Damaged files are written by hand, and the captured log shows whether the fallback to the
 * default was reported.
 */
#include "dataflow/VyDataflowSaved.hpp"
#include "gui/VyGuiLayout.hpp"

#include "VyTestRecords.hpp"
#include "VyTestSupport.hpp"
#include "core/VyOut.hpp"
#include "image/VyImage.hpp"
#include "io/VyFileOps.hpp"
#include "math/VyQuaternion.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace Vy;
using namespace VyTest;

// Face-like records made persistable the way their owning library does it.
VY_DFG_SAVED_TYPE(VyTest::Sam3CoordLike)
VY_DFG_SAVED_TYPE(VyTest::UndoRedoLike)

namespace {
namespace VY_LOCAL {

// Captures the log broadcast for the lifetime of the object.
struct SavedLogCapture
{
    std::ostringstream text;
    std::vector<OutStreamEntry> previous;
    // The log now holds the address of text, so this object must stay where it is. The destructor
    // puts the old entries back before text is destroyed, and nested captures must end in reverse
    // order.
    SavedLogCapture() { previous = outStreams.swapEntries({OutStreamEntry{&text, 0}}); }
    ~SavedLogCapture() { outStreams.swapEntries(previous); }
    size_t warnings() const
    {
        size_t count = 0;
        std::string const all = text.str();
        for (size_t pos = all.find("WARNING"); pos != std::string::npos; pos = all.find("WARNING", pos + 1))
            ++count;
        return count;
    }
};

void writeFile(String8 const & path, std::string const & content)
{
    // Copying by iterators keeps zero bytes, carriage returns and line feeds just as the test
    // spells them.
    saveRaw(Bytes(content.begin(), content.end()), path, false);
}

std::string readFile(String8 const & path)
{
    String8 const text = loadRawString(path);
    return text.m_str;
}

// Restores a setting from whatever is at path.ext, then lets it save.
template<class T>
T restoredValue(T const & defaultVal, String8 const & path, bool binary)
{
    // The value is copied out before the temporary input dies at the end of this statement. That
    // death also saves, so a call to this function may rewrite the file it has just read.
    return makeSavedIPT(defaultVal, path, binary).cref();
}

// Saves a value and restores it in both forms. The path must be unused, since the first input is
// expected to start from the default, and the two values must differ, or a file that was ignored
// would go unnoticed.
template<class T>
void expectSavedRoundTrip(T const & defaultVal, T const & val, String8 const & path)
{
    for (bool binary : {true, false}) {
        String8 const file = path + (binary ? ".bin" : ".txt");
        {
            IPT<T> in = makeSavedIPT(defaultVal, path, binary);
            EXPECT_EQ(in.cref(), defaultVal) << file;
            // The value is written when the scope ends just below, not by this call.
            in.set(val);
        }
        ASSERT_TRUE(pathExists(file)) << file;
        EXPECT_EQ(restoredValue(defaultVal, path, binary), val) << file;
    }
}

using Clock = std::filesystem::file_time_type::clock;

}
}

TEST(VyDataflowSaved, everyBaseTypeRoundTripsInBothForms)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::expectSavedRoundTrip(String8("default"), String8("chosen value"), dir + "str");
    // Zero, 255, a quote, a line feed and a space are the bytes most likely to be changed by
    // quoting or by text handling.
    VY_LOCAL::expectSavedRoundTrip(Bytes{1, 2}, Bytes{0, 255, '"', '\n', ' ', 7}, dir + "bytes");
    VY_LOCAL::expectSavedRoundTrip(uint64_t{0}, uint64_t{1234567}, dir + "u64");
    VY_LOCAL::expectSavedRoundTrip(false, true, dir + "bool");
    // The sum is 0.30000000000000004, which a text form with fewer than 17 significant digits
    // would not bring back exactly.
    VY_LOCAL::expectSavedRoundTrip(1.0, 0.1 + 0.2, dir + "double");
    VY_LOCAL::expectSavedRoundTrip(Vec2UI{}, Vec2UI(640u, 480u), dir + "vec2ui");
    VY_LOCAL::expectSavedRoundTrip(Vec2F{}, Vec2F(0.25f, -1e-7f), dir + "vec2f");
    VY_LOCAL::expectSavedRoundTrip(Vec3F{}, Vec3F(1.0f / 3, 2, -3), dir + "vec3f");
    // 1e300 is beyond the range of a float, so a detour through single precision would show.
    VY_LOCAL::expectSavedRoundTrip(Vec2D{}, Vec2D(1.0 / 3, 1e300), dir + "vec2d");
    VY_LOCAL::expectSavedRoundTrip(Quaternion<double>{}, Quaternion<double>(0.5, -0.5, 0.5, -0.5), dir + "pose");
    VY_LOCAL::expectSavedRoundTrip(
        ImgRgba8{}, ImgRgba8(2, 1, std::vector<Rgba8>{Rgba8(1, 2, 3, 4), Rgba8(250, 0, 9, 255)}), dir + "img");
    UndoRedoLike history;
    history.history[3].coord = makeCoord(2.5f);
    history.history[3].detail = {9, 8, 7};
    history.next = 4;
    VY_LOCAL::expectSavedRoundTrip(UndoRedoLike{}, history, dir + "undo");
    VY_LOCAL::expectSavedRoundTrip(Sam3CoordLike{}, makeCoord(0.5f), dir + "coord");
}

TEST(VyDataflowSaved, textThatLooksLikeOtherKindsStaysText)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Unquoted, these would read as numbers, booleans, nothing or broken structure; the quotes,
    // spaces and line ends must also survive as part of the text.
    char const * const texts[] = {"42",       "-1.5e3", "true",       "false",         "",
                                  " padded ", "[ { }",  "say \"hi\"", "two\nlines\r\n"};
    // Each text gets its own file, because a round trip has to begin without one.
    for (size_t ii = 0; ii < std::size(texts); ++ii)
        VY_LOCAL::expectSavedRoundTrip(String8("default"), String8(texts[ii]), dir + "str" + toStr(ii));
    // The bytes spell a number with leading zeros; read as a number they would come back as 7.
    VY_LOCAL::expectSavedRoundTrip(Bytes{1}, stringToBytes("007"), dir + "bytes");
}

TEST(VyDataflowSaved, firstStartWritesTheDefault)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::SavedLogCapture log;
    {
        IPT<double> in = makeSavedIPT(0.3, dir + "Variation", false);
        EXPECT_EQ(in.cref(), 0.3);
        EXPECT_FALSE(pathExists(dir + "Variation.txt")); // nothing written while the input lives
    }
    // The double nearest to 0.3 lies slightly below it. Written with 17 significant digits it
    // reads back as the same double.
    EXPECT_EQ(VY_LOCAL::readFile(dir + "Variation.txt"), "0.29999999999999999\n");
    {
        IPT<double> in = makeSavedIPT(0.0, dir + "Binary", true);
    }
    // The signature of a 64-bit float, 0x75629296874859d5 little-endian, then 0.0.
    EXPECT_EQ(VY_LOCAL::readFile(dir + "Binary.bin"),
              std::string("\xd5\x59\x48\x87\x96\x92\x62\x75", 8) + std::string(8, '\0'));
    EXPECT_EQ(log.warnings(), 0u); // a missing file is the normal first start
}

TEST(VyDataflowSaved, unchangedValueIsNotRewritten)
{
    String8 const dir = testScratchDir("LibVyBase");
    for (bool binary : {true, false}) {
        String8 const file = dir + (binary ? "flag.bin" : "flag.txt");
        // The temporary input is destroyed at the end of the statement, which writes the file at
        // once.
        makeSavedIPT(true, dir + "flag", binary);
        // Moving the time back a day makes a rewrite visible however coarse the file system's
        // clock is.
        std::filesystem::last_write_time(toFsPath(file), VY_LOCAL::Clock::now() - std::chrono::hours(24));
        auto const old = std::filesystem::last_write_time(toFsPath(file)); // as the file system stores it
        makeSavedIPT(false, dir + "flag", binary);                         // restores true, saves true
        EXPECT_EQ(std::filesystem::last_write_time(toFsPath(file)), old) << file;
        IPT<bool> in = makeSavedIPT(false, dir + "flag", binary);
        EXPECT_TRUE(in.cref());
        // Replacing the handle on the next line releases the node, which saves the changed value;
        // this time the file must be rewritten.
        in.set(false);
        in = IPT<bool>();
        EXPECT_NE(std::filesystem::last_write_time(toFsPath(file)), old) << file;
    }
}

// A text settings file edited by hand, without its final line feed, is restored when it
// parses completely.
TEST(VyDataflowSaved, textWithoutFinalLineFeedIsRestored)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::writeFile(dir + "number.txt", "0.25");
    EXPECT_EQ(VY_LOCAL::restoredValue(0.5, dir + "number", false), 0.25);
    VY_LOCAL::writeFile(dir + "string.txt", "\"abc\"");
    EXPECT_EQ(VY_LOCAL::restoredValue(String8("dflt"), dir + "string", false), String8("abc"));
    VY_LOCAL::writeFile(dir + "vector.txt", "\n{ \n  m: [ 4 5 6 ]\n}");
    EXPECT_EQ(VY_LOCAL::restoredValue(Vec3F(1, 2, 3), dir + "vector", false), Vec3F(4, 5, 6));
}

// A settings text saved by an editor with Windows line ends (each line feed after a
// carriage return) reads as the text the program wrote, line breaks inside texts included.
TEST(VyDataflowSaved, textWithWindowsLineEndsReadsTheSame)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Saves a value, puts a carriage return before each line feed in the file, and expects the
    // same value back without a warning. The default differs from the value, so falling back to it
    // would fail the check.
    auto expectCrlfRestores = [&](auto const & defaultVal, auto const & val, char const * name) {
        String8 const path = dir + name;
        makeSavedIPT(val, path, false); // writes the file with line feeds
        std::string crlf;
        for (char c : VY_LOCAL::readFile(path + ".txt")) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        VY_LOCAL::writeFile(path + ".txt", crlf);
        VY_LOCAL::SavedLogCapture log;
        EXPECT_EQ(VY_LOCAL::restoredValue(defaultVal, path, false), val) << name;
        EXPECT_EQ(log.warnings(), 0u) << name << ": " << log.text.str();
    };
    expectCrlfRestores(String8("default"), String8("chosen value"), "crlfStr");
    // The line feeds inside the text gain carriage returns as well, and reading must take those
    // out again.
    expectCrlfRestores(String8("default"), String8("two\nlines\n"), "crlfLines");
    expectCrlfRestores(Bytes{1}, stringToBytes("a\nb"), "crlfBytes");
    expectCrlfRestores(0.5, 0.25, "crlfDouble");
    expectCrlfRestores(false, true, "crlfBool");
    expectCrlfRestores(uint64_t{0}, uint64_t{3}, "crlfU64");
    expectCrlfRestores(Vec3F{}, Vec3F(1, 2, 3), "crlfVec3f");
    expectCrlfRestores(Quaternion<double>{}, Quaternion<double>(0.5, -0.5, 0.5, -0.5), "crlfPose");
    expectCrlfRestores(Sam3CoordLike{}, makeCoord(0.5f), "crlfCoord");
    // A text that the program wrote holding a carriage return and line feed of its own
    // keeps them: its file ends in a line feed alone.
    VY_LOCAL::expectSavedRoundTrip(String8("default"), String8("a\r\nb"), dir + "ownCrlf");
}

// Settings texts that are empty, blank or hold an array of the wrong length are input
// read from outside: refused as such (a reading failure naming the file), never as an
// internal error of the program.
TEST(VyDataflowSaved, malformedTextsAreReadingFailures)
{
    String8 const dir = testScratchDir("LibVyBase");
    struct Case
    {
        char const * what;
        std::string content;
        // Each function compares with the default of its own type, so settings of different types
        // can share one table.
        std::function<void(String8 const &)> restore; // given the path without extension
        char const * reason;
    };
    // The default (1, 2, 3) differs from what the short and long arrays hold in length only, so
    // the result must be the full default; the refusal itself is shown by the warning checked
    // below.
    auto vec3 = [](String8 const & p) { EXPECT_EQ(VY_LOCAL::restoredValue(Vec3F(1, 2, 3), p, false), Vec3F(1, 2, 3)); };
    auto pose = [](String8 const & p) {
        EXPECT_EQ(VY_LOCAL::restoredValue(Quaternion<double>{}, p, false), Quaternion<double>{});
    };
    auto number = [](String8 const & p) { EXPECT_EQ(VY_LOCAL::restoredValue(0.5, p, false), 0.5); };
    Case const cases[] = {
        {"empty", "", number, "reflection text is empty"},
        {"blank", " \r\n\t\n", number, "reflection text holds no value"},
        {"array of 2 for 3", "\n{ \n  m: [ 1 2 ]\n}\n", vec3, "reflection array of the wrong length"},
        {"array of 4 for 3", "\n{ \n  m: [ 1 2 3 4 ]\n}\n", vec3, "reflection array of the wrong length"},
        {"rotation's array of 2", "\n{ \n  real: 1\n  imag: \n  { \n    m: [ 0 0 ]\n  }\n}\n", pose,
         "reflection array of the wrong length"},
    };
    for (Case const & cc : cases) {
        String8 const file = dir + "malformed.txt";
        VY_LOCAL::writeFile(file, cc.content);
        VY_LOCAL::SavedLogCapture log;
        cc.restore(dir + "malformed");
        std::string const warning = log.text.str();
        EXPECT_EQ(log.warnings(), 1u) << cc.what;
        // The reason must directly follow the full file name, so the user can tell which file was
        // refused and why.
        EXPECT_NE(warning.find(file.m_str + ": " + cc.reason), std::string::npos) << cc.what << ": " << warning;
        EXPECT_EQ(warning.find("Internal program error"), std::string::npos) << cc.what << ": " << warning;
        // The refused input has saved its default to this path on its way out, so the file is
        // removed before the next case.
        deleteFile(file);
    }
}

TEST(VyDataflowSaved, badFilesRestoreTheDefaultWithOneWarning)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Builds the 8-byte signature that opens a binary settings file.
    auto sigBytes = [](uint64_t sig) {
        Bytes out;
        serializeU64(sig, out);
        return std::string(out.begin(), out.end());
    };
    // Builds the 8-byte length that stands before the contents of a byte list or text.
    auto u64Bytes = [](uint64_t v) {
        Bytes out;
        serializeU64(v, out);
        return std::string(out.begin(), out.end());
    };
    struct Case
    {
        char const * what;
        // Returns true if the default came back. The type of the setting is hidden inside the
        // function, so one table can hold cases for many types.
        std::function<bool(String8 const &)> restoresDefault; // given the path without extension
        std::string content;
        bool binary;
    };
    auto bytesCase = [](String8 const & path) { return VY_LOCAL::restoredValue(Bytes{7}, path, true) == Bytes{7}; };
    // The outer function fixes the form and returns the check, which captures the flag by value
    // and so can outlive the call.
    auto doubleCase = [](bool binary) {
        return [binary](String8 const & path) { return VY_LOCAL::restoredValue(0.5, path, binary) == 0.5; };
    };
    auto stringCase = [](bool binary) {
        return [binary](String8 const & path) {
            return VY_LOCAL::restoredValue(String8("dflt"), path, binary) == String8("dflt");
        };
    };
    // The sizes are chosen to break one rule at a time: "abc" is 3 bytes of an 8-byte signature, a
    // double is given 4 of its 8 bytes, and a stated length of 10 is followed by only 4 bytes. In
    // the binary UTF-8 case the length of 8 is right, so only the encoding can be refused.
    Case const cases[] = {
        {"shorter than a signature", doubleCase(true), "abc", true},
        {"other type's signature", doubleCase(true), sigBytes(typeSig<float>()) + std::string(8, '\0'), true},
        {"value cut short", doubleCase(true), sigBytes(typeSig<double>()) + std::string(4, '\0'), true},
        {"byte list longer than its bytes", bytesCase, sigBytes(typeSig<Bytes>()) + u64Bytes(10) + "abcd", true},
        {"text longer than its bytes", stringCase(true), sigBytes(typeSig<String8>()) + u64Bytes(10) + "abcd", true},
        {"empty text", doubleCase(false), "", false},
        {"blank text", doubleCase(false), " \n", false},
        {"text of another kind", doubleCase(false), "\"x\"\n", false},
        {"array cut short",
         [](String8 const & p) { return VY_LOCAL::restoredValue(Vec3F(1, 2, 3), p, false) == Vec3F(1, 2, 3); },
         "\n{ \n  m: [ 1 2\n", false},
        {"array too short",
         [](String8 const & p) { return VY_LOCAL::restoredValue(Vec3F(1, 2, 3), p, false) == Vec3F(1, 2, 3); },
         "\n{ \n  m: [ 1 2 ]\n}\n", false},
        {"bool as a number", [](String8 const & p) { return VY_LOCAL::restoredValue(false, p, false) == false; }, "1\n",
         false},
        {"string not quoted", stringCase(false), "42\n", false},
        {"string cut short", stringCase(false), "\"abc", false},
        // Text from an editor in a legacy code page: a Latin-1 e-acute as the byte 0xE9.
        {"text not UTF-8", stringCase(false), "\"Vey\xE9rane\"\n", false},
        {"text not UTF-8", stringCase(true), sigBytes(typeSig<String8>()) + u64Bytes(8) + "Vey\xE9rane", true},
        {"coordinate of 3 lists",
         [](String8 const & p) { return VY_LOCAL::restoredValue(Sam3CoordLike{}, p, false) == Sam3CoordLike{}; },
         "\n{ \n  crd: \n  { \n    m: [ [ 1 ] [ 2 ] [ 3 ] ]\n  }\n}\n", false},
    };
    for (Case const & cc : cases) {
        String8 const path = dir + "setting";
        // This must follow the form that the case restores, or the input would find no file and
        // return the default without a warning.
        String8 const file = path + (cc.binary ? ".bin" : ".txt");
        VY_LOCAL::writeFile(file, cc.content);
        VY_LOCAL::SavedLogCapture log;
        EXPECT_TRUE(cc.restoresDefault(path)) << cc.what;
        // The save that follows the failed restore succeeds and stays silent, so the refusal is
        // the only warning.
        EXPECT_EQ(log.warnings(), 1u) << cc.what;
        EXPECT_NE(log.text.str().find(file.m_str), std::string::npos) << cc.what;
        deleteFile(file);
    }
}

TEST(VyDataflowSaved, directoryInPlaceOfFileRestoresTheDefault)
{
    String8 const dir = testScratchDir("LibVyBase");
    // The directory takes the setting's name, so the path exists but can be neither read nor
    // written as a file.
    createDirectory(dir + "setting.txt");
    VY_LOCAL::SavedLogCapture log;
    EXPECT_EQ(VY_LOCAL::restoredValue(0.5, dir + "setting", false), 0.5);
    // One warning for the file that could not be restored, one for the save that failed.
    EXPECT_EQ(log.warnings(), 2u);
    EXPECT_NE(log.text.str().find("Settings file not saved: " + (dir + "setting.txt").m_str), std::string::npos);
}

TEST(VyDataflowSaved, lenientButCompleteFilesAreRestored)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Bytes after a binary value are ignored, and dropped by the next save.
    {
        IPT<double> in = makeSavedIPT(2.5, dir + "extra", true);
    }
    // The file grows from 16 to 20 bytes, with the signature and the value untouched at the front.
    VY_LOCAL::writeFile(dir + "extra.bin", VY_LOCAL::readFile(dir + "extra.bin") + "junk");
    EXPECT_EQ(VY_LOCAL::restoredValue(0.0, dir + "extra", true), 2.5);
    // Restoring also saved the value again, which brought the file back to 8 bytes of signature
    // and 8 of value.
    EXPECT_EQ(VY_LOCAL::readFile(dir + "extra.bin").size(), 16u);

    // Members are taken by position, whatever their names.
    VY_LOCAL::writeFile(dir + "renamed.txt", "\n{ \n  other: [ 1 2 3 ]\n}\n");
    EXPECT_EQ(VY_LOCAL::restoredValue(Vec3F{}, dir + "renamed", false), Vec3F(1, 2, 3));

    // List lengths of a coordinate are taken as found.
    VY_LOCAL::writeFile(dir + "coord.txt", "\n{ \n  crd: \n  { \n    m: [ [ 1 2 ] [ ] [ 3 ] [ 4 5 6 ] ]\n  }\n}\n");
    // The four lists have 2, 0, 1 and 3 numbers; neither equal lengths nor filled lists are
    // required, only that there are four.
    Sam3CoordLike const coord = VY_LOCAL::restoredValue(Sam3CoordLike{}, dir + "coord", false);
    EXPECT_EQ(coord.parts.m[0], (std::vector<float>{1, 2}));
    EXPECT_EQ(coord.parts.m[3], (std::vector<float>{4, 5, 6}));

    VY_LOCAL::writeFile(dir + "pose.txt", "\n{ \n  w: 0.5\n  v: \n  { \n    e: [ 1 2 3 ]\n  }\n}\n");
    // The first member becomes the real part and the second the imaginary vector, although the
    // file calls them w and v.
    EXPECT_EQ(VY_LOCAL::restoredValue(Quaternion<double>{}, dir + "pose", false), Quaternion<double>(0.5, 1, 2, 3));

    // Integers from text are truncated toward zero.
    VY_LOCAL::writeFile(dir + "index.txt", "2.7\n");
    EXPECT_EQ(VY_LOCAL::restoredValue(uint64_t{0}, dir + "index", false), 2u);
}

TEST(VyDataflowSaved, boundedIndex)
{
    String8 const dir = testScratchDir("LibVyBase");
    struct Case
    {
        char const * content;
        uint64_t expected;
    };
    // The bound of 4 is exclusive: 3 is kept, while 4, 5 and -1 give the default of 1. The null
    // entry stands for a missing file.
    Case const cases[] = {{"3\n", 3}, {"4\n", 1}, {"5\n", 1}, {"-1\n", 1}, {nullptr, 1}};
    for (Case const & cc : cases) {
        // The inputs of earlier cases have left a file behind, so the case without a file has to
        // delete it first.
        if (cc.content != nullptr)
            VY_LOCAL::writeFile(dir + "RandomRace.txt", cc.content);
        else if (pathExists(dir + "RandomRace.txt"))
            deleteFile(dir + "RandomRace.txt");
        VY_LOCAL::SavedLogCapture log;
        EXPECT_EQ(makeSavedIPTBounded(1, dir + "RandomRace", 4).cref(), cc.expected)
            << (cc.content ? cc.content : "no file");
    }
    // A default that is not below the bound is kept as it is.
    deleteFile(dir + "RandomRace.txt");
    // The bound is applied to what the file holds, not to the default, so 9 stays although it is
    // above 4.
    EXPECT_EQ(makeSavedIPTBounded(9, dir + "RandomRace", 4).cref(), 9u);
}

TEST(VyDataflowSaved, nothingIsSavedWhileUnwinding)
{
    String8 const dir = testScratchDir("LibVyBase");
    try {
        IPT<double> in = makeSavedIPT(1.0, dir + "unwound", false);
        in.set(2.0);
        // The exception destroys the input while the stack unwinds. An ordinary end of the scope
        // would have written 2.0; here no file may appear.
        throw std::runtime_error("failure while the graph is alive");
    }
    catch (std::runtime_error const &) {
    }
    EXPECT_FALSE(pathExists(dir + "unwound.txt"));
}

TEST(VyDataflowSaved, failedSaveKeepsTheFileAndWarnsNamingIt)
{
    String8 const dir = testScratchDir("LibVyBase");
    {
        VY_LOCAL::SavedLogCapture log;
        {
            // The folder does not exist. Making the input is silent, as for any missing file, and
            // the save at the end of this inner scope fails while the log is still being captured.
            IPT<double> in = makeSavedIPT(1.0, dir + "missing-dir/setting", false);
        }
        EXPECT_EQ(log.warnings(), 1u);
        std::string const text = log.text.str();
        EXPECT_NE(text.find("WARNING: Settings file not saved: " + (dir + "missing-dir/setting.txt").m_str),
                  std::string::npos);
    }
    // A failed save must not create the missing folder as a side effect.
    EXPECT_FALSE(pathExists(dir + "missing-dir"));
    // A value of another type is not saved either, and says so.
    {
        VY_LOCAL::SavedLogCapture log;
        {
            IPT<double> in = makeSavedIPT(1.0, dir + "retyped", false);
            // Writing to the node directly goes around the typed handle, so the saver meets a text
            // where it expects a double.
            in.node->value = String8("not a double");
        }
        EXPECT_EQ(log.warnings(), 1u);
        EXPECT_NE(log.text.str().find((dir + "retyped.txt").m_str), std::string::npos);
    }
    EXPECT_FALSE(pathExists(dir + "retyped.txt"));
    // A successful save is silent.
    {
        VY_LOCAL::SavedLogCapture log;
        {
            IPT<double> in = makeSavedIPT(1.0, dir + "fine", false);
        }
        EXPECT_EQ(log.warnings(), 0u);
    }
    // Window state files: a failed save keeps the old file and warns naming it.
    {
        VY_LOCAL::SavedLogCapture log;
        // This function writes at once, so no scope has to end before the warning can be checked.
        guiSaveStateFile(dir + "missing-dir/main-dims.txt", "{ m [ 1 2 3 4 ] }");
        EXPECT_EQ(log.warnings(), 1u);
        EXPECT_NE(log.text.str().find("WARNING: Window state not saved: " + (dir + "missing-dir/main-dims.txt").m_str),
                  std::string::npos);
    }
}

TEST(VyDataflowSaved, setUp)
{
    String8 const dir = testScratchDir("LibVyBase");
    IPT<double> in = makeIPT(5.0);
    int saves = 0;
    // Counts calls of a hook set by hand in the place where the saver is installed, to show later
    // that set-up replaced it.
    in.node->onDestruct = [&saves](std::any const &) { ++saves; };
    // The empty path is refused before anything changes: the value stays 5 and no default is
    // recorded.
    EXPECT_THROW_MSG(in.initSaved(1.0, String8(), false), VyException, "settings path is empty");
    EXPECT_EQ(in.cref(), 5.0);
    EXPECT_FALSE(in.node->defaultValue.has_value());

    // Set-up marks the dependents, and the default is what a reset puts back.
    OPT<double> twice = link1<double, double>(in, [](double v) { return 2 * v; });
    EXPECT_EQ(twice.cref(), 10.0);
    in.initSaved(1.0, dir + "scale", false);
    // There is no file yet, so the input took the default 1.0. The output had already been read as
    // 10, and gives 2 only because set-up marked it for recomputing.
    EXPECT_EQ(twice.cref(), 2.0);
    in.set(4.0);
    // The call is given the output and resets the inputs it depends on: 4.0 goes back to 1.0, so
    // the output is 2 again and not 8.
    setInputsToDefault({twice.node});
    EXPECT_EQ(twice.cref(), 2.0);

    // A second set-up replaces the saver: only the second file is written.
    in.initSaved(3.0, dir + "other", false);
    in = IPT<double>();
    // The output keeps its source node alive, so both handles must be dropped before the input's
    // node ends and saves.
    twice = OPT<double>();
    // The hook set at the start never ran, because the first successful set-up took its place.
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(pathExists(dir + "scale.txt"));
    EXPECT_EQ(VY_LOCAL::restoredValue(0.0, dir + "other", false), 3.0);
}
