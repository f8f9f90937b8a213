/*
 * Converts UTF-8 text to and from UTF-16 and UTF-32 and builds searching, joining, replacing and
 * number formatting around that. Operations that look at code points decode the text first, so
 * they throw std::range_error on malformed input, while bytewise ones such as joining pass bad
 * bytes through. One UTF-8 decoder and one encoder hold the validity checks for all of them.
 * Number text is made with classic-locale streams or to_chars, so the global locale does not
 * change it.
 */
#include "core/VyString.hpp"
#include "core/VyException.hpp"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr char32_t maxCodePoint = 0x10FFFF;

[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }

// Values reserved for the halves of UTF-16 pairs; they are not characters, so neither UTF-8 nor
// UTF-32 may carry them.
bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Strict UTF-8 decoding: overlong forms, surrogates, code points above 0x10FFFF,
// stray continuation bytes and truncated sequences are all rejected.
std::u32string decodeUtf8(std::string const & bytes)
{
    std::u32string ret;
    // A code point takes at least one byte, so the byte count is an upper bound and push_back does
    // not reallocate.
    ret.reserve(bytes.size());
    size_t const n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char const b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ret.push_back(b0);
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        // The smallest value that needs this length. Comparing with it after decoding rejects
        // overlong forms, such as C0 80 for zero.
        char32_t minCp;
        // The top bits of the lead byte give the length. A continuation byte (80 to BF) or a byte
        // from F8 up matches no branch and is rejected.
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            minCp = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            minCp = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            minCp = 0x10000;
        } else
            badConversion();
        // Since i < n the subtraction cannot wrap, and the test keeps the reads of bytes[i + k]
        // inside the string.
        if (n - i < len)
            badConversion();
        for (size_t k = 1; k < len; ++k) {
            unsigned char const b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                badConversion();
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minCp || cp > maxCodePoint || isSurrogate(cp))
            badConversion();
        ret.push_back(cp);
        i += len;
    }
    return ret;
}

void encodeUtf8(char32_t cp, std::string & out)
{
    // Tested before the first push_back, so a rejected code point leaves 'out' unchanged.
    if (cp > maxCodePoint || isSurrogate(cp))
        badConversion();
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
        // The lead byte carries the length mark and the top bits, the rest six bits each: 0xE9
        // becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string const & cps)
{
    std::string ret;
    // A lower bound, exact for ASCII; the string grows when longer sequences occur.
    ret.reserve(cps.size());
    for (char32_t cp : cps)
        encodeUtf8(cp, ret);
    return ret;
}

// UTF-16 to code points; an unpaired surrogate is rejected.
std::u32string decodeUtf16(char16_t const * units, size_t n)
{
    std::u32string ret;
    ret.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t const u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate as the last unit has no partner; testing this first also keeps
            // units[i + 1] within the n units.
            if (i + 1 >= n)
                badConversion();
            char32_t const lo = units[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF)
                badConversion();
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            ret.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            // Skips the low half just used; otherwise the next round would reject it as unpaired.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF)
            badConversion();
        else
            ret.push_back(u);
    }
    return ret;
}

// Plain ranges rather than isalpha, whose answer depends on the C locale.
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::ostringstream classicStream()
{
    std::ostringstream oss;
    // A new stream takes the global locale, which could put grouping separators into integers.
    oss.imbue(std::locale::classic());
    return oss;
}

}
}

bool String8::isAscii() const
{
    for (char c : m_str)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool String8::beginsWith(char const * prefix) const
{
    // A null prefix counts as empty and must not reach starts_with, which would read through it.
    if (prefix == nullptr)
        return true;
    return m_str.starts_with(prefix);
}

// A free function because the left operand is a bare pointer; null counts as empty text, as in the
// member operators.
String8 operator+(char const * lhs, String8 const & rhs) { return String8(std::string(lhs ? lhs : "") + rhs.m_str); }

std::ostream & operator<<(std::ostream & os, String8 const & str) { return os << str.m_str; }

String8 appendChar(String8 const & str, char byte)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    VY_ASSERT(static_cast<unsigned char>(byte) < 0x80);
    String8 ret = str;
    ret.m_str.push_back(byte);
    return ret;
}

std::u16string utf8ToWide(String8 const & str)
{
    std::u32string const cps = VY_LOCAL::decodeUtf8(str.m_str);
    std::u16string ret;
    ret.reserve(cps.size());
    for (char32_t cp : cps) {
        if (cp < 0x10000)
            ret.push_back(static_cast<char16_t>(cp));
        else {
            // The decoder allows at most 0x10FFFF, so v fits in 20 bits, ten for each half:
            // 0x1F600 leaves 0xF600, giving D83D and DE00.
            char32_t const v = cp - 0x10000;
            ret.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            ret.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return ret;
}

String8 wideToUtf8(std::u16string const & wide)
{
    return String8(VY_LOCAL::encodeUtf8(VY_LOCAL::decodeUtf16(wide.data(), wide.size())));
}

String8 wideCStrToUtf8(char16_t const * wide)
{
    // The std::u16string constructor needs a real zero-terminated array, so null is answered here.
    if (wide == nullptr)
        return String8();
    return wideToUtf8(std::u16string(wide));
}

std::u32string utf8ToUtf32(String8 const & str)
{
    if (str.empty())
        return std::u32string();
    return VY_LOCAL::decodeUtf8(str.m_str);
}

String8 utf32ToUtf8(std::u32string const & str)
{
    if (str.empty())
        return String8();
    return String8(VY_LOCAL::encodeUtf8(str));
}

String8 char32ToUtf8(char32_t codePoint)
{
    std::string ret;
    VY_LOCAL::encodeUtf8(codePoint, ret);
    return String8(std::move(ret));
}

// Decodes the whole text to count, so it costs a full pass and throws on malformed input.
size_t lengthInCodepoints(String8 const & str) { return utf8ToUtf32(str).size(); }

String8 toAscii(String8 const & str)
{
    std::u32string const cps = utf8ToUtf32(str);
    std::string ret;
    ret.reserve(cps.size());
    // One byte per code point, with the higher bits dropped: 0xE9 becomes 0x69, the letter i.
    for (char32_t cp : cps)
        ret.push_back(static_cast<char>(cp & 0x7F));
    return String8(std::move(ret));
}

String8 toLowerAscii(String8 const & str)
{
    String8 ret = str;
    // No decoding is needed: the bytes of multi-byte sequences are all 0x80 or above and cannot be
    // mistaken for A to Z.
    for (char & c : ret.m_str)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ret;
}

String8 toLower(String8 const & str)
{
    std::u32string cps = utf8ToUtf32(str);
    // 65 to 90 are A to Z. The mapping equals toLowerAscii's, but decoding makes malformed text
    // throw here.
    for (char32_t & cp : cps)
        if (cp >= 65 && cp <= 90)
            cp += 32;
    return utf32ToUtf8(cps);
}

bool endsWith(String8 const & str, String8 const & suffix)
{
    std::u32string const s = utf8ToUtf32(str);
    std::u32string const x = utf8ToUtf32(suffix);
    return s.ends_with(x);
}

String8 tailFrom(String8 const & str, size_t byteIdx)
{
    // An index equal to the size is allowed and gives the empty text. The index counts bytes, so
    // callers must pass a character boundary to keep the tail valid UTF-8.
    VY_ASSERT_M(byteIdx <= str.size(), str + "@" + toStr(byteIdx));
    return String8(str.m_str.substr(byteIdx));
}

std::u32string tailFromU32(std::u32string const & str, size_t idx)
{
    VY_ASSERT_M(idx <= str.size(), utf32ToUtf8(str) + "@" + toStr(idx));
    return str.substr(idx);
}

std::vector<std::u32string> splitAtChar32(std::u32string const & str, char32_t sep)
{
    std::vector<std::u32string> ret;
    std::u32string piece;
    for (char32_t cp : str) {
        if (cp == sep) {
            ret.push_back(piece);
            piece.clear();
        } else
            piece.push_back(cp);
    }
    // Added even when empty, so n separators give n + 1 pieces: "a,,b" gives "a", "" and "b", and
    // an empty text gives one empty piece.
    ret.push_back(piece);
    return ret;
}

String8 joinWith(std::vector<String8> const & strs, String8 const & sep)
{
    String8 ret;
    for (size_t i = 0; i < strs.size(); ++i) {
        // The separator goes before each element but the first, so none trails and an empty list
        // gives an empty text.
        if (i > 0)
            ret += sep;
        ret += strs[i];
    }
    return ret;
}

String8 joinWithPtrs(std::vector<String8 const *> const & strs, String8 const & sep)
{
    String8 ret;
    for (size_t i = 0; i < strs.size(); ++i) {
        VY_ASSERT(strs[i] != nullptr);
        if (i > 0)
            ret += sep;
        ret += *strs[i];
    }
    return ret;
}

String8 formatChoices(std::vector<String8> const & choices)
{
    VY_ASSERT(!choices.empty());
    return "(" + joinWith(choices, " | ") + ")";
}

String8 replaceChar(String8 const & str, char a, char b)
{
    // A char from 0x80 up is one byte of a sequence, not a code point, so it could not be compared
    // with decoded text.
    VY_ASSERT(static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80);
    std::u32string cps = utf8ToUtf32(str);
    for (char32_t & cp : cps)
        if (cp == static_cast<char32_t>(a))
            cp = static_cast<char32_t>(b);
    return utf32ToUtf8(cps);
}

String8 replaceCharWithString(String8 const & str, char32_t codePoint, String8 const & replacement)
{
    std::u32string const cps = utf8ToUtf32(str);
    std::u32string const rep = utf8ToUtf32(replacement);
    std::u32string ret;
    ret.reserve(cps.size());
    for (char32_t cp : cps) {
        // Only the source is scanned, so a replacement that contains codePoint is not expanded
        // again.
        if (cp == codePoint)
            ret += rep;
        else
            ret.push_back(cp);
    }
    return utf32ToUtf8(ret);
}

String8 toIdentifier(String8 const & str)
{
    std::u32string const cps = utf8ToUtf32(str);
    std::string ret;
    ret.reserve(cps.size() + 1);
    // The first position is decided by the first code point, or by the
    // terminating zero of an empty text, so the result is never empty.
    unsigned char const first = cps.empty() ? 0 : static_cast<unsigned char>(cps[0] & 0xFF);
    // A digit is not accepted in first place: "9mm" gives "_mm".
    ret.push_back(VY_LOCAL::isAsciiLetter(first) ? static_cast<char>(first) : '_');
    for (size_t i = 1; i < cps.size(); ++i) {
        unsigned char const c = static_cast<unsigned char>(cps[i] & 0xFF);
        // Digits are accepted from the second place on: "a-b 2" gives "a_b_2". Different texts can
        // give the same result, as "a-b" and "a b" do.
        ret.push_back((VY_LOCAL::isAsciiLetter(c) || VY_LOCAL::isAsciiDigit(c)) ? static_cast<char>(c) : '_');
    }
    return String8(std::move(ret));
}

char hexDigit(unsigned value)
{
    VY_ASSERT(value < 16);
    return "0123456789ABCDEF"[value];
}

String8 toHex8(uint8_t value)
{
    std::string ret;
    // High digit first, zeros kept: 10 gives "0A". The wider forms split their value into halves
    // and end up here.
    ret.push_back(hexDigit(value >> 4));
    ret.push_back(hexDigit(value & 0xF));
    return String8(std::move(ret));
}

String8 toHex16(uint16_t value)
{
    return toHex8(static_cast<uint8_t>(value >> 8)) + toHex8(static_cast<uint8_t>(value & 0xFF));
}

String8 toHex32(uint32_t value)
{
    return toHex16(static_cast<uint16_t>(value >> 16)) + toHex16(static_cast<uint16_t>(value & 0xFFFF));
}

String8 toStrSigned(int64_t value)
{
    std::ostringstream oss = VY_LOCAL::classicStream();
    oss << value;
    return String8(oss.str());
}

String8 toStrUnsigned(uint64_t value)
{
    std::ostringstream oss = VY_LOCAL::classicStream();
    oss << value;
    return String8(oss.str());
}

String8 toStrDigits(uint64_t value, unsigned width)
{
    String8 const digits = toStrUnsigned(value);
    // A number longer than the width is returned whole, not cut: at width 3, 1234 stays "1234" and
    // 7 gives "007". This also keeps the subtraction below from wrapping.
    if (digits.size() >= width)
        return digits;
    return String8(std::string(width - digits.size(), '0') + digits.m_str);
}

String8 toStrFixed(double value, int precision)
{
    // to_chars, not a stream: the text never depends on any locale (see VyNumberText).
    char buf[400];
    // The limit of 60 decimals keeps the text within buf: a sign, 309 digits for the largest
    // double, the point and 60 decimals make 371. A negative precision means 6.
    std::to_chars_result const res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                                   precision < 0 ? 6 : std::min(precision, 60));
    if (res.ec != std::errc{})
        return String8("?");
    // to_chars writes no terminating zero, so res.ptr marks the end.
    return String8(std::string(buf, res.ptr));
}

String8 toStrPercent(double fraction, int precision) { return toStrFixed(100.0 * fraction, precision) + "%"; }

}
