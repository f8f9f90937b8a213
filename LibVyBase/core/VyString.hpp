// String8: the one text type, UTF-8 bytes, with the text conversions and operations.
#ifndef VY_STRING_HPP
#define VY_STRING_HPP

#include "core/VyStdExtensions.hpp"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

namespace Vy {

// UTF-8 text. The bytes are never checked on construction or joining; validity
// is examined only when a conversion decodes the text.
struct String8
{
    std::string m_str;

    String8() = default;
    String8(char const * utf8) : m_str(utf8 ? utf8 : "") {} // a null pointer gives the empty text
    String8(std::string const & utf8) : m_str(utf8) {}
    String8(std::string && utf8) : m_str(std::move(utf8)) {}

    void clear() { m_str.clear(); }
    bool empty() const { return m_str.empty(); }
    size_t size() const { return m_str.size(); } // in bytes
    char const * c_str() const { return m_str.c_str(); }
    std::string const & as_utf8() const { return m_str; }
    char operator[](size_t byteIdx) const { return m_str[byteIdx]; }

    String8 operator+(String8 const & rhs) const { return String8(m_str + rhs.m_str); }
    String8 operator+(char const * rhs) const { return String8(m_str + (rhs ? rhs : "")); }
    String8 & operator+=(String8 const & rhs)
    {
        m_str += rhs.m_str;
        return *this;
    }
    String8 & operator+=(char byte)
    {
        m_str += byte;
        return *this;
    } // unchecked

    bool operator==(String8 const &) const = default;
    std::strong_ordering operator<=>(String8 const & rhs) const { return m_str.compare(rhs.m_str) <=> 0; }

    // True when every byte is below 0x80 (an empty text is ASCII).
    bool isAscii() const;
    // True when the text's first bytes equal the C string (an empty C string gives true).
    bool beginsWith(char const * prefix) const;
};

String8 operator+(char const * lhs, String8 const & rhs);
std::ostream & operator<<(std::ostream & os, String8 const & str);

// Appends an ASCII byte (below 0x80; anything else is an internal error).
String8 appendChar(String8 const & str, char byte);

// Conversions. Invalid UTF-8, unpaired UTF-16 surrogates and code points above
// 0x10FFFF (or surrogate code points) raise std::range_error("bad conversion").
std::u16string utf8ToWide(String8 const & str);
String8 wideToUtf8(std::u16string const & wide);
String8 wideCStrToUtf8(char16_t const * wide); // zero-terminated; null gives empty
std::u32string utf8ToUtf32(String8 const & str);
String8 utf32ToUtf8(std::u32string const & str);
String8 char32ToUtf8(char32_t codePoint);
size_t lengthInCodepoints(String8 const & str);

// Text operations.
String8 toAscii(String8 const & str);                       // low 7 bits of each code point
String8 toLowerAscii(String8 const & str);                  // bytewise A-Z only
String8 toLower(String8 const & str);                       // code points A-Z only
bool endsWith(String8 const & str, String8 const & suffix); // compared by code points
String8 tailFrom(String8 const & str, size_t byteIdx);
std::u32string tailFromU32(std::u32string const & str, size_t idx);
std::vector<std::u32string> splitAtChar32(std::u32string const & str, char32_t sep);
String8 joinWith(std::vector<String8> const & strs, String8 const & sep);
String8 joinWithPtrs(std::vector<String8 const *> const & strs, String8 const & sep);
// A list of choices as file-type filters show it: "(a | b | c)"; the list must not be empty.
String8 formatChoices(std::vector<String8> const & choices);
String8 replaceChar(String8 const & str, char a, char b); // both ASCII
String8 replaceCharWithString(String8 const & str, char32_t codePoint, String8 const & replacement);
String8 toIdentifier(String8 const & str);

// Upper-case hexadecimal at full width.
char hexDigit(unsigned value); // 0 to 15
String8 toHex8(uint8_t value);
String8 toHex16(uint16_t value);
String8 toHex32(uint32_t value);

// Number text (classic locale).
// Any integer in decimal, without leading zeros (a minus sign when negative).
String8 toStrSigned(int64_t value);
String8 toStrUnsigned(uint64_t value);
template<std::integral T>
requires(!std::same_as<T, bool>) String8 toStr(T value)
{
    if constexpr (std::is_signed_v<T>)
        return toStrSigned(static_cast<int64_t>(value));
    else
        return toStrUnsigned(static_cast<uint64_t>(value));
}
inline String8 toStr(char const * str) { return String8(str); }
String8 toStrDigits(uint64_t value, unsigned width); // left-padded with '0'
String8 toStrFixed(double value, int precision);
String8 toStrPercent(double fraction, int precision); // toStrFixed(100 * fraction) + "%"

}

template<>
struct std::hash<Vy::String8>
{
    size_t operator()(Vy::String8 const & str) const noexcept { return std::hash<std::string>{}(str.m_str); }
};

#endif
