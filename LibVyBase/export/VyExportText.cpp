/*
 * Turns numbers and names into the text and bytes that export files hold. TextOut formats each
 * number into a small stack array with std::to_chars, which ignores the locale, and appends it to
 * a buffer that goes to the stream in blocks. The name functions walk their input one UTF-8
 * sequence at a time through a shared decoder and replace what their slot cannot hold. Since this
 * can turn different names into the same one, UniqueNames has to be applied after them, not
 * before.
 */
#include "export/VyExportText.hpp"

#include "core/VyException.hpp"

#include <charconv>
#include <cstring>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Decodes one UTF-8 sequence at i; returns its length and sets cp, or returns 0 for a byte
// that starts no valid sequence (overlong forms, surrogates and values past 0x10FFFF
// included).
size_t decodeAt(std::string const & s, size_t i, char32_t & cp)
{
    unsigned char const b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        // The smallest code point that needs this length; bytes C0 80 decode to 0, which is below
        // 0x80, so they are refused as overlong.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return 0;
    // Has to come before the loop, which reads up to s[i + len - 1].
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char const b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // cp may already hold a partial value when 0 is returned, so callers test the length before
    // they use it.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigitCp(char32_t c) { return c >= '0' && c <= '9'; }

// Each code point mapped to the ASCII character 'keep' allows, else to '_'.
template<class Keep>
std::string asciiMapped(String8 const & name, Keep keep)
{
    std::string ret;
    std::string const & s = name.m_str;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t const len = decodeAt(s, i, cp);
        // A valid multi-byte character gives one '_' as a whole, while invalid input gives one '_'
        // per byte.
        ret.push_back(len == 1 && keep(cp) ? static_cast<char>(cp) : '_');
        // Stepping one byte past an invalid one keeps the loop moving and lets decoding resume at
        // the next valid sequence.
        i += len == 0 ? 1 : len;
    }
    return ret;
}

}
}

TextOut & TextOut::operator<<(uint64_t v)
{
    // The largest value has 20 digits, so the conversion cannot run out of room and its error code
    // needs no test.
    char tmp[24];
    auto const res = std::to_chars(tmp, tmp + sizeof(tmp), v);
    m_buf.append(tmp, res.ptr);
    return more();
}

TextOut & TextOut::operator<<(int64_t v)
{
    char tmp[24];
    auto const res = std::to_chars(tmp, tmp + sizeof(tmp), v);
    m_buf.append(tmp, res.ptr);
    return more();
}

TextOut & TextOut::operator<<(FloatG v)
{
    char tmp[64];
    auto const res = std::to_chars(tmp, tmp + sizeof(tmp), v.val, std::chars_format::general, v.digits);
    m_buf.append(tmp, res.ptr);
    return more();
}

TextOut & TextOut::operator<<(FloatF6 v)
{
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters.
    char tmp[64];
    auto const res = std::to_chars(tmp, tmp + sizeof(tmp), v.val, std::chars_format::fixed, 6);
    // Values too large for the buffer in fixed form cannot come from a float, but the
    // exponent form keeps the text readable should one appear.
    if (res.ec != std::errc()) {
        auto const alt = std::to_chars(tmp, tmp + sizeof(tmp), v.val, std::chars_format::general, 7);
        m_buf.append(tmp, alt.ptr);
    } else
        m_buf.append(tmp, res.ptr);
    return more();
}

void TextOut::flush()
{
    // Only hands the block to the stream; the stream's own buffer is not flushed here.
    if (!m_buf.empty())
        m_os.write(m_buf.data(), static_cast<std::streamsize>(m_buf.size()));
    m_buf.clear();
}

void putLe16(std::string & out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putLe32(std::string & out, uint32_t v)
{
    // Low half first: 0x12345678 is stored as 78 56 34 12.
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

void putLeF32(std::string & out, float v)
{
    uint32_t bits = 0;
    // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &v, 4);
    putLe32(out, bits);
}

void putBe16(std::string & out, uint32_t v)
{
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

void putBe32(std::string & out, uint32_t v)
{
    putBe16(out, v >> 16);
    putBe16(out, v & 0xFFFF);
}

void putBeF32(std::string & out, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    putBe32(out, bits);
}

// Overwrites four bytes already in the block, for a value known only after later data was
// appended. The caller guarantees at + 4 <= out.size(); nothing is checked here.
void patchLe32(std::string & out, size_t at, uint32_t v)
{
    for (size_t k = 0; k < 4; ++k)
        out[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

void patchBe16(std::string & out, size_t at, uint32_t v)
{
    out[at] = static_cast<char>((v >> 8) & 0xFF);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

void patchBe32(std::string & out, size_t at, uint32_t v)
{
    for (size_t k = 0; k < 4; ++k)
        out[at + k] = static_cast<char>((v >> (8 * (3 - k))) & 0xFF);
}

String8 quotedTextSafe(String8 const & name)
{
    std::string ret;
    std::string const & s = name.m_str;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t const len = VY_LOCAL::decodeAt(s, i, cp);
        // The length is tested first because cp means nothing when it is 0.
        if (len == 0 || cp < 0x20 || cp == 0x7F || cp == '"' || cp == '\\')
            ret.push_back('_');
        else
            ret.append(s, i, len);
        i += len == 0 ? 1 : len;
    }
    return String8(std::move(ret));
}

String8 identifierSafe(String8 const & name, String8 const & fallback)
{
    if (name.empty())
        return fallback;
    std::string ret = VY_LOCAL::asciiMapped(
        name, [](char32_t c) { return VY_LOCAL::isAsciiAlpha(c) || VY_LOCAL::isAsciiDigitCp(c) || c == '_'; });
    // A non-empty name maps to at least one character, so ret[0] exists. "3d head" becomes
    // "3d_head" and then "_3d_head".
    if (VY_LOCAL::isAsciiDigitCp(static_cast<unsigned char>(ret[0])))
        ret.insert(ret.begin(), '_');
    return String8(std::move(ret));
}

String8 ncNameSafe(String8 const & name, String8 const & fallback)
{
    if (name.empty())
        return fallback;
    std::string ret = VY_LOCAL::asciiMapped(name, [](char32_t c) {
        return VY_LOCAL::isAsciiAlpha(c) || VY_LOCAL::isAsciiDigitCp(c) || c == '_' || c == '-' || c == '.';
    });
    char const first = ret[0];
    if (VY_LOCAL::isAsciiDigitCp(static_cast<unsigned char>(first)) || first == '-' || first == '.')
        ret.insert(ret.begin(), '_');
    return String8(std::move(ret));
}

String8 xmlEscape(String8 const & text)
{
    // The result is built in one pass over the input, so the '&' of an entity just written is not
    // escaped again. A carriage return has no reference of its own and ends up as '_'.
    std::string ret;
    std::string const & s = text.m_str;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t const len = VY_LOCAL::decodeAt(s, i, cp);
        if (len == 0)
            ret.push_back('_');
        else if (cp == '&')
            ret += "&amp;";
        else if (cp == '<')
            ret += "&lt;";
        else if (cp == '>')
            ret += "&gt;";
        else if (cp == '"')
            ret += "&quot;";
        else if (cp == '\'')
            ret += "&apos;";
        else if (cp == '\n')
            ret += "&#10;";
        else if (cp == '\t')
            ret += "&#9;";
        else if (cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF)
            ret.push_back('_'); // not allowed in XML 1.0, not even as a reference
        else
            ret.append(s, i, len);
        i += len == 0 ? 1 : len;
    }
    return String8(std::move(ret));
}

String8 fileStemSafe(String8 const & stem)
{
    if (stem.empty())
        return "export";
    return String8(VY_LOCAL::asciiMapped(stem, [](char32_t c) {
        return VY_LOCAL::isAsciiAlpha(c) || VY_LOCAL::isAsciiDigitCp(c) || c == '_' || c == '-' || c == '.';
    }));
}

String8 UniqueNames::take(String8 const & name)
{
    if (m_used.insert(name).second)
        return name;
    // Remembers the last count tried for this name, so many duplicates do not search from 1 each
    // time. Taking "a" three times gives "a", "a_1" and "a_2"; had "a_1" been taken before, the
    // second would get "a_2".
    uint64_t & next = m_next[name];
    for (;;) {
        String8 const candidate = name + m_sep + toStr(++next);
        if (m_used.insert(candidate).second)
            return candidate;
    }
}

ExportPath exportPath(String8 const & path)
{
    std::string const & s = path.m_str;
    size_t const lastSep = s.find_last_of("/\\");
    size_t const nameStart = lastSep == std::string::npos ? 0 : lastSep + 1;
    std::string const name = s.substr(nameStart);
    // Searched in the file name alone, so a dot in a folder is not mistaken for an extension:
    // "out.v2/head" gives dir "out.v2/" and base "head".
    size_t const dot = name.find_last_of('.');
    return ExportPath{String8(s.substr(0, nameStart)), String8(dot == std::string::npos ? name : name.substr(0, dot))};
}

void throwFormatLimit(char const * format, char const * limit, String8 const & data)
{
    throwVyException(String8(format) + " format limit exceeded: " + limit, data);
}

}
