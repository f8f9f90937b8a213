/*
 * Checks how path text is parsed into drive, root, directories, base and extension, and how those
 * parts are put together again. The main table runs both directions: it compares the parsed
 * fields, then the printed text, then parses that text once more. Further tests cover directory
 * prefixes, a changed extension, the helpers that work straight on text, and which characters a
 * file name may hold. Text that is not valid UTF-8 raises in the conversion.
 */
#include "core/VyPath.hpp"

#include "core/VyException.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// drive to ext are the parts expected from text, and printed is the expected str(), which joins
// them with backslashes whichever slash the input used.
struct PathCase
{
    char const * text;
    char const * drive;
    bool root;
    std::vector<String8> dirs;
    char const * base;
    char const * ext;
    char const * printed;
};

TEST(VyPath, parseAndPrint)
{
    // "." is dropped and ".." removes the directory before it, so "a/./b/../c/d.e" leaves a and c.
    // A ".." with nothing to remove stays, as in "a/../../x". Only the last dot splits off the
    // extension: "c.tar.gz" has base "c.tar" and ext "gz".
    PathCase const cases[] = {
        {"", "", false, {}, "", "", ""},
        {"/", "", true, {}, "", "", "\\"},
        {"C:", "C:", false, {}, "", "", "C:"},
        {"C:file.txt", "C:", false, {}, "file", "txt", "C:file.txt"},
        {"C:\\a\\b\\c.tar.gz", "C:", true, {"a", "b"}, "c.tar", "gz", "C:\\a\\b\\c.tar.gz"},
        {"C:/a/b/c.tar.gz", "C:", true, {"a", "b"}, "c.tar", "gz", "C:\\a\\b\\c.tar.gz"},
        {"a/./b/../c/d.e", "", false, {"a", "c"}, "d", "e", "a\\c\\d.e"},
        {"../../x", "", false, {"..", ".."}, "x", "", "..\\..\\x"},
        {"a/../../x", "", false, {".."}, "x", "", "..\\x"},
        {"a//b/x", "", false, {"a", "", "b"}, "x", "", "a\\\\b\\x"},
        {"dir/", "", false, {"dir"}, "", "", "dir\\"},
        {".profile", "", false, {}, "", "profile", ".profile"},
        {"name.", "", false, {}, "name", "", "name"},
        {"\\\\server\\share\\f.txt", "//server", true, {"share"}, "f", "txt", "//server\\share\\f.txt"},
        {"//server", "//server", true, {}, "", "", "//server\\"},
        {"1:x", "1:", false, {}, "x", "", "1:x"},
        {"/usr/./lib/", "", true, {"usr", "lib"}, "", "", "\\usr\\lib\\"},
        {"x.JPG", "", false, {}, "x", "JPG", "x.JPG"},
        {"C:/Donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.png",
         "C:",
         true,
         {"Donn\xC3\xA9\x65s"},
         "\xC3\xA9t\xC3\xA9",
         "png",
         "C:\\Donn\xC3\xA9\x65s\\\xC3\xA9t\xC3\xA9.png"},
    };
    for (PathCase const & cc : cases) {
        Path const path{String8{cc.text}};
        SCOPED_TRACE(cc.text);
        EXPECT_EQ(path.drive, String8{cc.drive});
        EXPECT_EQ(path.root, cc.root);
        EXPECT_EQ(path.dirs, cc.dirs);
        EXPECT_EQ(path.base, String8{cc.base});
        EXPECT_EQ(path.ext, String8{cc.ext});
        EXPECT_EQ(path.str(), String8{cc.printed});
        // Printing and parsing again gives the same path.
        EXPECT_EQ(Path{path.str()}, path);
    }
}

TEST(VyPath, dirPrefixes)
{
    Path const path{String8{"C:\\a\\b\\c.tar.gz"}};
    // The argument is the number of leading directories to keep after drive and root; without it
    // all are kept. A relative path has neither drive nor root, so a count of 0 leaves it empty.
    EXPECT_EQ(path.dir(), String8{"C:\\a\\b\\"});
    EXPECT_EQ(path.dir(2), String8{"C:\\a\\b\\"});
    EXPECT_EQ(path.dir(1), String8{"C:\\a\\"});
    EXPECT_EQ(path.dir(0), String8{"C:\\"});
    EXPECT_EQ(path.baseExt(), String8{"c.tar.gz"});
    EXPECT_EQ(Path{String8{"rel/x"}}.dir(0), String8{});
    try {
        path.dir(3);
        FAIL() << "dir beyond the directory count must fail";
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts.at(0).msg, String8{"Internal program error"});
    }
}

TEST(VyPath, replacingTheExtension)
{
    Path path{String8{"D:/out/face.obj"}};
    // ext holds no dot. str() writes the dot only when ext is not empty, so clearing ext removes
    // it as well.
    path.ext = "fbx";
    EXPECT_EQ(path.str(), String8{"D:\\out\\face.fbx"});
    path.ext.clear();
    EXPECT_EQ(path.str(), String8{"D:\\out\\face"});
}

TEST(VyPath, partsOfPathText)
{
    EXPECT_EQ(pathToBase("D:/x/Photo.JPG"), String8{"Photo"});
    EXPECT_EQ(pathToExt("D:/x/Photo.JPG"), String8{"JPG"});
    EXPECT_EQ(pathToName("D:/x/Photo.JPG"), String8{"Photo.JPG"});
    EXPECT_EQ(pathToName("D:/x/"), String8{});
    EXPECT_EQ(pathToExt("archive.tar.gz"), String8{"gz"});
}

TEST(VyPath, asDirPath)
{
    // A slash is added unless the text already ends in a slash, a backslash or a colon. The empty
    // text stays empty, because a lone slash would mean the root.
    std::pair<char const *, char const *> const cases[] = {
        {"", ""}, {"a/", "a/"}, {"a\\", "a\\"}, {"C:", "C:"}, {"a", "a/"}, {"\xC3\xA9", "\xC3\xA9/"},
    };
    for (auto const & [text, expected] : cases)
        EXPECT_EQ(asDirPath(text), String8{expected}) << text;
}

TEST(VyPath, toBackslashes)
{
    EXPECT_EQ(toBackslashes("a/b\\c/\xC3\xA9"), String8{"a\\b\\c\\\xC3\xA9"});
    EXPECT_EQ(toBackslashes(""), String8{});
    // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it.
    EXPECT_THROW_MSG(toBackslashes("a/\xC3"), std::range_error, "bad conversion");
}

TEST(VyPath, invalidUtf8FailsInConversion)
{
    EXPECT_THROW_MSG(Path{String8{"a/\x80.txt"}}, std::range_error, "bad conversion");
}

TEST(VyPath, isFilenameChar)
{
    // Nine printable characters and the tested control codes 0, 9 and 31 are refused, while 127
    // and above pass. The cast is for the message, as C++20 does not let a char32_t be written to
    // a narrow stream.
    for (char32_t ch : {U'<', U'>', U':', U'"', U'/', U'\\', U'|', U'?', U'*', U'\t'})
        EXPECT_FALSE(isFilenameChar(ch)) << uint32_t(ch);
    EXPECT_FALSE(isFilenameChar(0));
    EXPECT_FALSE(isFilenameChar(31));
    for (char32_t ch : {U'a', U' ', U'.', U'-', U'~', char32_t(127), char32_t(128), U'é', char32_t(0x10FFFF)})
        EXPECT_TRUE(isFilenameChar(ch)) << uint32_t(ch);
}

}
}
