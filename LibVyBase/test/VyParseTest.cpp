/*
 * Pins down how text is cut up and rewritten: splitting at a character, into lines or into tokens,
 * trimming, replacing, percent encoding and taking the head of a list. The tests share no state
 * and compare whole results, so order and empty pieces count too. Some functions work on UTF-8
 * bytes and others on UTF-32 characters, which matters wherever bytes from 128 up occur.
 */
#include "core/VyParse.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Strs = std::vector<String8>;
using U32s = std::vector<std::u32string>;

// With keepEmpty, n separators give n + 1 pieces: the three commas of "a,,b," give four, the last
// one empty. Without it empty pieces are dropped, so an empty text gives no piece at all.
struct SplitCharCase
{
    char const * text;
    bool keepEmpty;
    Strs expected;
};

TEST(VyParse, splitChar)
{
    SplitCharCase const cases[] = {
        {"a,,b,", true, {"a", "", "b", ""}},
        {"a,,b,", false, {"a", "b"}},
        {"", true, {""}},
        {"", false, {}},
        {",", true, {"", ""}},
        {",", false, {}},
        {"abc", false, {"abc"}},
        {",x", true, {"", "x"}},
    };
    for (SplitCharCase const & cc : cases)
        EXPECT_EQ(splitChar(cc.text, ',', cc.keepEmpty), cc.expected) << cc.text << " keepEmpty " << cc.keepEmpty;
}

TEST(VyParse, splitCharU32)
{
    EXPECT_EQ(splitCharU32(U"é/ü//x/", U'/', true), (U32s{U"é", U"ü", U"", U"x", U""}));
    EXPECT_EQ(splitCharU32(U"é/ü//x/", U'/', false), (U32s{U"é", U"ü", U"x"}));
    EXPECT_EQ(splitCharU32(U"", U'/', true), (U32s{U""}));
    EXPECT_TRUE(splitCharU32(U"", U'/', false).empty());
}

TEST(VyParse, splitLines)
{
    // '\r' and '\n' each end a line by themselves, so "\r\n" leaves an empty line between them,
    // which this version drops.
    EXPECT_EQ(splitLines("a\r\nb\r\n\r\n"), (Strs{"a", "b"}));
    EXPECT_EQ(splitLines("a\rb\nc"), (Strs{"a", "b", "c"}));
    EXPECT_EQ(splitLines("#x\n #x\ny\n#"), (Strs{"#x", " #x", "y", "#"}));
    // The comment test looks only at the first byte.
    EXPECT_EQ(splitLines("#x\n #x\ny\n#", '#'), (Strs{" #x", "y"}));
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_TRUE(splitLines("\r\n\n\r").empty());
}

TEST(VyParse, splitLinesU32)
{
    EXPECT_EQ(splitLinesU32(U"a\r\nb", 0, true), (U32s{U"a", U"", U"b"}));
    EXPECT_EQ(splitLinesU32(U"a\r\nb", 0, false), (U32s{U"a", U"b"}));
    EXPECT_EQ(splitLinesU32(U"", 0, true), (U32s{U""}));
    EXPECT_TRUE(splitLinesU32(U"", 0, false).empty());
    EXPECT_EQ(splitLinesU32(U"ä\n", 0, true), (U32s{U"ä", U""}));
    EXPECT_EQ(splitLinesU32(U"ä\n", 0, false), (U32s{U"ä"}));
    // Comment lines go even when empty lines are kept: "#c", "d", "", "#e" leaves "d" and "".
    EXPECT_EQ(splitLinesU32(U"#c\nd\n\n#e", U'#', true), (U32s{U"d", U""}));
}

struct TokenizeCase
{
    char const * text;
    Strs expected;
};

TEST(VyParse, tokenize)
{
    // A quote starts a new token even inside a word, and the closing quote ends it without white
    // space after it, so "a""b" gives two. An empty pair of quotes is a token, while an unclosed
    // quote loses its text.
    TokenizeCase const cases[] = {
        {"ab \"c d\" ef", {"ab", "c d", "ef"}},
        {"ab \"\" ef", {"ab", "", "ef"}},
        {"ab\"c d\" ef", {"ab", "c d", "ef"}},
        {"ab \"never closed", {"ab"}},
        {" \t \r\n ", {}},
        {"", {}},
        {"  x\ty\n\"z\"", {"x", "y", "z"}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}}, // bytes from 128 up are not white space
        {"\"tab\there\"", {"tab\there"}},
    };
    for (TokenizeCase const & cc : cases)
        EXPECT_EQ(tokenize(cc.text), cc.expected) << cc.text;
}

TEST(VyParse, trimLeadingSpace)
{
    EXPECT_EQ(trimLeadingSpace("   "), String8{});
    EXPECT_EQ(trimLeadingSpace("\tx"), String8{"x"});
    EXPECT_EQ(trimLeadingSpace(" a b "), String8{"a b "});
    EXPECT_EQ(trimLeadingSpace(""), String8{});
    // Bytes from 128 up count as blanks too, so a leading multi-byte character goes.
    EXPECT_EQ(trimLeadingSpace("\xC3\xA9x"), String8{"x"});
}

TEST(VyParse, replaceCharU32)
{
    EXPECT_EQ(replaceCharU32(U"a\\b\\ü", U'\\', U'/'), std::u32string{U"a/b/ü"});
    EXPECT_EQ(replaceCharU32(U"", U'a', U'b'), std::u32string{});
    EXPECT_EQ(replaceCharU32(U"ééx", U'é', U'e'), std::u32string{U"eex"});
}

TEST(VyParse, percentEncode)
{
    // The work is done byte by byte, so é becomes two escapes. '%' is itself escaped, while '/',
    // '#', '?' and the tab pass unchanged.
    EXPECT_EQ(percentEncode("a:b c"), String8{"a%3Ab%20c"});
    EXPECT_EQ(percentEncode("\xC3\xA9"), String8{"%C3%A9"});
    EXPECT_EQ(percentEncode("100%"), String8{"100%25"});
    EXPECT_EQ(percentEncode("say \"hi\""), String8{"say%20%22hi%22"});
    EXPECT_EQ(percentEncode("/a#b?c\t"), String8{"/a#b?c\t"});
    EXPECT_EQ(percentEncode(""), String8{});
}

TEST(VyParse, cHead)
{
    std::vector<int> const list{1, 2, 3};
    // A count beyond the size gives the whole list and is no error.
    EXPECT_EQ(cHead(list, 5), list);
    EXPECT_TRUE(cHead(list, 0).empty());
    EXPECT_EQ(cHead(list, 2), (std::vector<int>{1, 2}));
}

}
}
