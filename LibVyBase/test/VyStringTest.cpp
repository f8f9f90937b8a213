/*
 * Checks the string library's conversions, searches, replacements and number formatting against
 * literal expected values, UTF-8 being written as escaped bytes. Two failure kinds are kept apart:
 * text or code points that cannot be converted must raise std::range_error, while a broken
 * argument rule must raise a VyException from an internal check. One helper for each kind runs a
 * callable and verifies what it throws, and the invalid UTF-8 table feeds every decoding function
 * in turn. Random bytes then probe the same decoders for other exceptions and for round trips that
 * change the text.
 */
#include "core/VyString.hpp"
#include "core/VyException.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Runs f, which must fail an internal check in the named source file; returns the check's message.
String8 assertionMessage(std::function<void()> const & f, String8 const & sourceName)
{
    try {
        f();
    }
    catch (VyException const & e) {
        // One context means that nothing between the check and this handler added its own while
        // the exception passed through.
        EXPECT_EQ(e.contexts.size(), 1u);
        EXPECT_EQ(e.contexts[0].msg, String8("Internal program error"));
        std::string const & data = e.contexts[0].data.m_str;
        // The data is the check's message, a newline, then the source position. Searching from the
        // end keeps a message that itself holds newlines whole.
        size_t const nl = data.rfind('\n');
        EXPECT_NE(nl, std::string::npos);
        // EXPECT_NE records the failure but carries on, so this return is needed: npos + 1 wraps
        // to 0 and the whole text would be taken for the source position.
        if (nl == std::string::npos)
            return String8();
        // The colon after the name makes it match as a whole file name, followed by whatever
        // position text the check wrote.
        EXPECT_TRUE(String8(data.substr(nl + 1)).beginsWith((sourceName + ":").c_str())) << data;
        return String8(data.substr(0, nl));
    }
    // Reached only when f returns normally. An exception of another type is not caught here and
    // fails the test by itself.
    ADD_FAILURE() << "no assertion failure";
    return String8();
}

// Passes only if f throws std::range_error with exactly this text. An internal check failure is a
// VyException and is not accepted in its place unless it also derives from range_error, so callers
// can tell bad input from a broken precondition.
void expectBadConversion(std::function<void()> const & f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    }
    catch (std::range_error const & e) {
        EXPECT_STREQ(e.what(), "bad conversion");
    }
}

// Invalid UTF-8: stray continuation, truncations, overlongs, surrogates, above U+10FFFF, bad lead bytes.
std::vector<std::string> const invalidUtf8 = {
    "\x80",
    "a\xBF",
    "\xC3",
    "ab\xE2\x82",
    "\xF0\x9F\x98",
    "\xC3\x28",
    "\xE2\x28\xA1",
    "\xC0\x80",
    "\xC1\xBF",
    "\xE0\x80\xAF",
    "\xF0\x80\x80\x80",
    "\xED\xA0\x80",
    "\xED\xBF\xBF",
    "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80",
    "\xF8\x88\x80\x80\x80",
    "\xFE",
    "\xFF",
};

}
}

TEST(VyString, BasicOperations)
{
    String8 s("abc");
    EXPECT_EQ(s + String8("de"), String8("abcde"));
    EXPECT_EQ(s + "de", String8("abcde"));
    EXPECT_EQ("x" + s, String8("xabc"));
    s += 'd';
    s += String8("e");
    EXPECT_EQ(s.m_str, "abcde");
    s.clear();
    EXPECT_TRUE(s.empty());
    // A null pointer is accepted and gives the empty string, where std::string would have
    // undefined behaviour.
    EXPECT_EQ(String8(static_cast<char const *>(nullptr)), String8());
    // Ordering is bytewise, so String8 works as a map key.
    std::map<String8, int> m{{"b", 2}, {"a", 1}, {"\xC3\xA9", 3}};
    EXPECT_EQ(m.begin()->first, String8("a"));
    // 0xC3 sorts after the ASCII letters because std::string compares chars as unsigned values,
    // even where plain char is signed.
    EXPECT_EQ(m.rbegin()->first, String8("\xC3\xA9"));
    EXPECT_LT(String8("a"), String8("ab"));
}

TEST(VyString, AppendCharAcceptsOnlyAscii)
{
    EXPECT_EQ(appendChar("ab", 'c'), String8("abc"));
    // 0x80 is the first value past ASCII; appended alone it would be a stray continuation byte.
    // The check carries no message, hence the empty result.
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { appendChar("ab", static_cast<char>(0x80)); }, "VyString.cpp"), String8());
}

TEST(VyString, IsAsciiAndBeginsWith)
{
    EXPECT_TRUE(String8().isAscii());
    EXPECT_TRUE(String8("plain").isAscii());
    EXPECT_FALSE(String8("caf\xC3\xA9").isAscii());
    EXPECT_FALSE(String8("\x80").isAscii());
    EXPECT_TRUE(String8().beginsWith(""));
    EXPECT_TRUE(String8("abc").beginsWith("ab"));
    EXPECT_FALSE(String8("abc").beginsWith("abcd"));
    EXPECT_FALSE(String8("abc").beginsWith("b"));
}

TEST(VyString, ConversionsRoundTrip)
{
    struct Case
    {
        char const * utf8;
        std::u16string utf16;
        std::u32string utf32;
    };
    std::vector<Case> const cases = {
        {"", u"", U""},
        {"abc", u"abc", U"abc"},
        {"caf\xC3\xA9", u"caf\u00E9", U"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", U"\U0010FFFF"},
        {"\xEF\xBB\xBFx", u"\uFEFFx", U"\uFEFFx"}, // a byte-order mark stays a character
    };
    for (Case const & c : cases) {
        String8 const s(c.utf8);
        // The lengths differ by encoding: U+1F600 is four bytes in UTF-8, the surrogate pair D83D
        // DE00 in UTF-16 and one unit in UTF-32, so its codepoint count is 1.
        EXPECT_EQ(utf8ToWide(s), c.utf16) << c.utf8;
        EXPECT_EQ(wideToUtf8(c.utf16), s);
        // This form stops at the first zero unit, so it matches the sized conversion only because
        // no case holds an embedded zero.
        EXPECT_EQ(wideCStrToUtf8(c.utf16.c_str()), s);
        EXPECT_EQ(utf8ToUtf32(s), c.utf32);
        EXPECT_EQ(utf32ToUtf8(c.utf32), s);
        EXPECT_EQ(lengthInCodepoints(s), c.utf32.size());
    }
    EXPECT_EQ(char32ToUtf8(U'\u00E9'), String8("\xC3\xA9"));
    // The expected value needs the sized constructor: built from the literal "\0", it would end at
    // the terminator and be empty.
    EXPECT_EQ(char32ToUtf8(0), String8(std::string(1, '\0')));
    EXPECT_EQ(wideCStrToUtf8(nullptr), String8());
    // An embedded zero byte is an ordinary character.
    EXPECT_EQ(lengthInCodepoints(String8(std::string("a\0b", 3))), 3u);
}

TEST(VyString, InvalidUtf8IsBadConversion)
{
    for (std::string const & bytes : VY_LOCAL::invalidUtf8) {
        String8 const s(bytes);
        // Names the failing entry by its first byte in hex, since the raw bytes would not print
        // legibly. The entries that start with 'a' both show 61.
        SCOPED_TRACE(toHex8(static_cast<uint8_t>(bytes[0])));
        VY_LOCAL::expectBadConversion([&] { utf8ToWide(s); });
        VY_LOCAL::expectBadConversion([&] { utf8ToUtf32(s); });
        VY_LOCAL::expectBadConversion([&] { lengthInCodepoints(s); });
        VY_LOCAL::expectBadConversion([&] { toLower(s); });
        VY_LOCAL::expectBadConversion([&] { toAscii(s); });
        // An empty suffix matches any valid text, yet this must still throw: both arguments are
        // decoded, and the next line checks the suffix side.
        VY_LOCAL::expectBadConversion([&] { endsWith(s, ""); });
        VY_LOCAL::expectBadConversion([&] { endsWith("abc", s); });
        VY_LOCAL::expectBadConversion([&] { replaceChar(s, 'a', 'b'); });
        VY_LOCAL::expectBadConversion([&] { replaceCharWithString(s, U'a', "b"); });
        // The replacement text is validated as well as the text searched.
        VY_LOCAL::expectBadConversion([&] { replaceCharWithString("a", U'a', s); });
        VY_LOCAL::expectBadConversion([&] { toIdentifier(s); });
        // Byte-level operations accept the same text.
        EXPECT_EQ(toLowerAscii(s), s);
        EXPECT_FALSE(s.isAscii());
        EXPECT_TRUE(s.beginsWith(""));
        EXPECT_EQ(tailFrom(s, 0), s);
        EXPECT_EQ((s + "x").size(), s.size() + 1);
    }
}

TEST(VyString, InvalidEncodingIsBadConversion)
{
    // One above the highest code point, 0x10FFFF; the next line takes the first surrogate, which
    // is in range but is no character.
    VY_LOCAL::expectBadConversion([] { char32ToUtf8(0x110000); });
    VY_LOCAL::expectBadConversion([] { char32ToUtf8(0xD800); });
    VY_LOCAL::expectBadConversion([] { utf32ToUtf8(U"a" + std::u32string(1, char32_t(0xFFFFFFFF))); });
    // In order: a high surrogate at the end, a low one with no high before it, a high one followed
    // by an ordinary character, and a high one followed by another high.
    std::vector<std::u16string> const unpaired = {u"\xD800", u"a\xDC00", u"\xD800x", u"\xDBFF\xD800"};
    for (std::u16string const & bad : unpaired) {
        VY_LOCAL::expectBadConversion([&] { wideToUtf8(bad); });
        VY_LOCAL::expectBadConversion([&] { wideCStrToUtf8(bad.c_str()); });
    }
}

TEST(VyString, RandomBytesNeverCrash)
{
    // The fixed seed, with plain remainders instead of a library distribution, gives the same byte
    // strings on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<std::function<void(String8 const &)>> const decoders = {
        [](String8 const & s) { utf8ToWide(s); },
        [](String8 const & s) { utf8ToUtf32(s); },
        [](String8 const & s) { lengthInCodepoints(s); },
        [](String8 const & s) { toAscii(s); },
        [](String8 const & s) { toLower(s); },
        [](String8 const & s) { endsWith(s, s); },
        [](String8 const & s) { replaceChar(s, 'a', 'b'); },
        [](String8 const & s) { replaceCharWithString(s, U'a', s); },
        [](String8 const & s) { toIdentifier(s); },
        [](String8 const & s) {
            wideToUtf8(std::u16string(reinterpret_cast<char16_t const *>(s.c_str()), s.size() / 2));
        },
        [](String8 const & s) {
            // Bytes that do not fill a unit are dropped: 11 bytes give 2 units and the last 3 are
            // ignored.
            std::u32string u(s.size() / 4, 0);
            std::memcpy(u.data(), s.c_str(), u.size() * 4);
            utf32ToUtf8(u);
        },
    };
    size_t valid = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        std::string bytes(rng() % 12, '\0');
        for (char & c : bytes) {
            // Mostly bytes from 0x80 up, to exercise the multi-byte paths.
            uint32_t const r = rng();
            // Bits 8 and 9 are both zero in a quarter of the draws, which then take any byte; the
            // rest are forced to 0x80 or above. About 7 in 8 bytes are therefore non-ASCII.
            c = static_cast<char>((r & 0x300) ? 0x80 | (r & 0x7F) : r & 0xFF);
        }
        for (auto const & decode : decoders) {
            try {
                decode(String8(bytes));
                // Counts decoder calls that returned, not strings. The check after the loop uses
                // it to prove that the inputs were not all rejected.
                ++valid;
            }
            catch (std::range_error const &) {
            }
        }
    }
    EXPECT_GT(valid, 0u);
    // Whatever decodes re-encodes to the same bytes.
    for (int iter = 0; iter < 3000; ++iter) {
        // Lengths of 0 to 7 keep the chance of wholly valid text high enough for the comparisons
        // to run; invalid strings are skipped by the catch.
        std::string bytes(rng() % 8, '\0');
        for (char & c : bytes)
            c = static_cast<char>(rng());
        try {
            EXPECT_EQ(utf32ToUtf8(utf8ToUtf32(bytes)).m_str, bytes);
            EXPECT_EQ(wideToUtf8(utf8ToWide(bytes)).m_str, bytes);
        }
        catch (std::range_error const &) {
        }
    }
}

TEST(VyString, AsciiAndCase)
{
    EXPECT_EQ(toAscii("caf\xC3\xA9"), String8("cafi")); // U+00E9 keeps its low 7 bits: 0x69
    EXPECT_EQ(toAscii(""), String8());
    EXPECT_EQ(toLowerAscii("AbC\xC3\x89Z"), String8("abc\xC3\x89z"));
    EXPECT_EQ(toLower("AbC\xC3\x89Z"), String8("abc\xC3\x89z")); // É is not A-Z
    // These are the direct neighbours of A-Z and a-z in ASCII, so a range test that is off by one
    // would change one of them.
    EXPECT_EQ(toLower("@[`{"), String8("@[`{"));
}

TEST(VyString, EndsWith)
{
    EXPECT_TRUE(endsWith("", ""));
    EXPECT_TRUE(endsWith("abc", ""));
    EXPECT_TRUE(endsWith("file.JPG", ".JPG"));
    EXPECT_FALSE(endsWith("file.JPG", ".jpg"));
    EXPECT_FALSE(endsWith("bc", "abc"));
    EXPECT_TRUE(endsWith("caf\xC3\xA9", "\xC3\xA9"));
}

TEST(VyString, TailFrom)
{
    EXPECT_EQ(tailFrom("abc", 1), String8("bc"));
    // A start equal to the length is allowed and gives an empty tail; only a start beyond it fails
    // the check, with the text and position as message.
    EXPECT_EQ(tailFrom("abc", 3), String8());
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { tailFrom("abc", 4); }, "VyString.cpp"), String8("abc@4"));
    EXPECT_EQ(tailFromU32(U"\u00E9xy", 1), U"xy");
    EXPECT_EQ(tailFromU32(U"ab", 2), U"");
    // The position counts code points: this text has 2, so 3 is too far although its UTF-8 form
    // has 3 bytes. The expected literal is split because 'b' would otherwise be read as part of
    // the hex escape.
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { tailFromU32(U"\u00E9b", 3); }, "VyString.cpp"), String8("\xC3\xA9"
                                                                                                      "b@3"));
    EXPECT_EQ(headU32(U"abc", 2), U"ab");
    EXPECT_EQ(headU32(U"abc", 3), U"abc");
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { headU32(U"abc", 4); }, "VyStdExtensions.cpp"), String8());
}

TEST(VyString, SplitAtChar32)
{
    struct Case
    {
        std::u32string text;
        std::vector<std::u32string> pieces;
    };
    // The result has one piece more than there are separators, with empty pieces kept: "a//b/" has
    // three slashes and gives four pieces, and empty text gives one empty piece.
    std::vector<Case> const cases = {
        {U"", {U""}},
        {U"/", {U"", U""}},
        {U"a/b", {U"a", U"b"}},
        {U"a//b/", {U"a", U"", U"b", U""}},
        {U"\u00E9", {U"\u00E9"}},
    };
    for (Case const & c : cases)
        EXPECT_EQ(splitAtChar32(c.text, U'/'), c.pieces);
}

TEST(VyString, JoinAndChoices)
{
    EXPECT_EQ(joinWith({}, ", "), String8());
    EXPECT_EQ(joinWith({"a"}, ", "), String8("a"));
    EXPECT_EQ(joinWith({"a", "", "c"}, ", "), String8("a, , c"));
    // Named variables are needed because joinWithPtrs takes the addresses of existing strings.
    String8 const a("x"), b("y");
    EXPECT_EQ(joinWithPtrs({&a, &b}, "-"), String8("x-y"));
    EXPECT_EQ(joinWithPtrs({}, "-"), String8());
    EXPECT_EQ(formatChoices({"png"}), String8("(png)"));
    EXPECT_EQ(formatChoices({"png", "jpg", "bmp"}), String8("(png | jpg | bmp)"));
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { formatChoices({}); }, "VyString.cpp"), String8());
}

TEST(VyString, Replace)
{
    EXPECT_EQ(replaceChar("a\\b\\\xC3\xA9", '\\', '/'), String8("a/b/\xC3\xA9"));
    // Both characters must be ASCII. A lone 0xC3 is only the first half of a UTF-8 sequence, so
    // neither searching for it nor inserting it could keep the text valid.
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { replaceChar("a", static_cast<char>(0xC3), 'x'); }, "VyString.cpp"),
              String8());
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { replaceChar("a", 'a', static_cast<char>(0xFF)); }, "VyString.cpp"),
              String8());
    EXPECT_EQ(replaceCharWithString("a b c", U' ', "%20"), String8("a%20b%20c"));
    EXPECT_EQ(replaceCharWithString("\xC3\xA9t\xC3\xA9", U'\u00E9', "e"), String8("ete"));
    EXPECT_EQ(replaceCharWithString("abc", U'b', ""), String8("ac"));
}

TEST(VyString, ToIdentifier)
{
    struct Case
    {
        char const * in;
        char const * out;
    };
    // Each code point gives one character, so the two-byte é becomes a single underscore. A
    // leading digit is replaced, not prefixed, and empty input still yields a usable name.
    // Different inputs can give the same identifier.
    std::vector<Case> const cases = {
        {"", "_"},
        {"abc", "abc"},
        {"9lives", "_lives"},
        {"a9 b-c.d", "a9_b_c_d"},
        {"_x", "_x"},
        {"caf\xC3\xA9", "caf_"}, // low byte 0xE9 is no letter in the "C" locale
        {"\xC5\x81"
         "a",
         "Aa"}, // U+0141 has low byte 0x41 'A'
    };
    for (Case const & c : cases)
        EXPECT_EQ(toIdentifier(c.in), String8(c.out)) << c.in;
}

TEST(VyString, Hex)
{
    EXPECT_EQ(hexDigit(0), '0');
    EXPECT_EQ(hexDigit(15), 'F');
    EXPECT_EQ(VY_LOCAL::assertionMessage([] { hexDigit(16); }, "VyString.cpp"), String8());
    EXPECT_EQ(toHex8(0x0A), String8("0A"));
    EXPECT_EQ(toHex16(0x00FF), String8("00FF"));
    EXPECT_EQ(toHex32(0), String8("00000000"));
    // A value with the top bit set must print as unsigned, with exactly eight digits.
    EXPECT_EQ(toHex32(0x8007000E), String8("8007000E"));
    EXPECT_EQ(toHex32(0xDEADBEEF), String8("DEADBEEF"));
}

TEST(VyString, NumberText)
{
    EXPECT_EQ(toStr(int32_t(-42)), String8("-42"));
    EXPECT_EQ(toStr(int32_t(0)), String8("0"));
    EXPECT_EQ(toStr(uint32_t(4294967295u)), String8("4294967295"));
    EXPECT_EQ(toStr(uint64_t(18446744073709551615ull)), String8("18446744073709551615"));
    // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal, and the minus sign would be applied only afterwards.
    EXPECT_EQ(toStr(int64_t(-9223372036854775807ll - 1)), String8("-9223372036854775808"));
    EXPECT_EQ(toStr(size_t(1234567)), String8("1234567")); // no digit grouping
    EXPECT_EQ(toStr("as is"), String8("as is"));
    // The second argument is a minimum width: shorter numbers are padded with zeros and longer
    // ones, as in the next line, are not cut.
    EXPECT_EQ(toStrDigits(7, 3), String8("007"));
    EXPECT_EQ(toStrDigits(12345, 3), String8("12345"));
    EXPECT_EQ(toStrDigits(0, 0), String8("0"));
    EXPECT_EQ(toStrFixed(3.14159, 2), String8("3.14"));
    EXPECT_EQ(toStrFixed(2.0, 0), String8("2"));
    EXPECT_EQ(toStrFixed(-0.5, 3), String8("-0.500"));
    // The fraction is scaled by 100 before rounding: 0.1234 becomes 12.34, shown with one decimal.
    EXPECT_EQ(toStrPercent(0.1234, 1), String8("12.3%"));
}

TEST(VyString, Streaming)
{
    std::ostringstream oss;
    // Streaming writes the UTF-8 bytes unchanged and returns the stream, so further output can be
    // chained.
    oss << String8("a\xC3\xA9") << 1;
    EXPECT_EQ(oss.str(), "a\xC3\xA9"
                         "1");
}
