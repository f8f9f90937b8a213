#include "app/VyAppReportPrivacy.hpp"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A byte of a word: an ASCII letter or digit, or any byte of a multi-byte character.
bool isWordByte(char c)
{
    auto const u = static_cast<unsigned char>(c);
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || u >= 0x80;
}

// A drive letter at i: a letter that starts a word, then ':' and a separator.
bool driveAt(std::string const & s, size_t i)
{
    return i + 2 < s.size() && isAsciiLetter(s[i]) && s[i + 1] == ':' && isSeparator(s[i + 2]) &&
           (i == 0 || !isWordByte(s[i - 1]));
}

// Whether the byte at i ends a field: a byte no Windows file name holds, but for the
// colon of a drive letter.
bool endsField(std::string const & s, size_t i)
{
    auto const c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '|':
    case '?':
    case '*':
        return true;
    case ':':
        return !(i > 0 && driveAt(s, i - 1));
    default:
        return false;
    }
}

// A separator that starts a path: at the field's start, or after a blank or an opening
// punctuation mark.
bool separatorStarts(std::string const & s, size_t i, size_t fieldStart)
{
    if (!isSeparator(s[i]))
        return false;
    if (i == fieldStart)
        return true;
    char const before = s[i - 1];
    return before == ' ' || (before != '\0' && std::strchr("([{,;='", before) != nullptr);
}

// Appends the field [begin, end) of s to out with its paths cut to their last part.
void cutField(std::string const & s, size_t begin, size_t end, std::string & out)
{
    std::vector<size_t> starts;
    size_t firstSeparator = std::string::npos;
    for (size_t i = begin; i < end; ++i) {
        if (firstSeparator == std::string::npos && isSeparator(s[i]))
            firstSeparator = i;
        if (driveAt(s, i) || separatorStarts(s, i, begin))
            starts.push_back(i);
    }
    if (firstSeparator == std::string::npos) {
        out.append(s, begin, end - begin);
        return;
    }
    if (starts.empty() || firstSeparator < starts.front()) {
        // A relative path, from the field's first byte after its blanks.
        size_t start = begin;
        while (s[start] == ' ')
            ++start;
        starts.insert(starts.begin(), start);
    }
    out.append(s, begin, starts.front() - begin);
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t const spanEnd = k + 1 < starts.size() ? starts[k + 1] : end;
        size_t lastSeparator = starts[k];
        for (size_t i = starts[k]; i < spanEnd; ++i)
            if (isSeparator(s[i]))
                lastSeparator = i;
        out.append(s, lastSeparator + 1, spanEnd - lastSeparator - 1);
    }
}

// The letter's lower-case form for the scripts a user name is likely written in: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic; any other code point as it is.
char32_t foldCase(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if ((c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A: capitals and small letters alternate, the capital first; from
    // 0x139 to 0x148 and from 0x179 to 0x17E the capitals have odd code points.
    bool const oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool const evenCapitals = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if ((oddCapitals && c % 2 == 1) || (evenCapitals && c % 2 == 0))
        return c + 1;
    return c;
}

// One code point of UTF-8 at s[i]: its value and its length in bytes. A byte that starts
// no valid sequence stands for itself, as a value no text decodes to (a lone surrogate).
std::pair<char32_t, size_t> decodeAt(std::string const & s, size_t i)
{
    auto const lead = static_cast<unsigned char>(s[i]);
    size_t const len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 1)
        return {lead, 1};
    if (len == 0 || i + len > s.size())
        return {0xDC00 + lead, 1};
    char32_t cp = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        auto const cont = static_cast<unsigned char>(s[i + k]);
        if ((cont >> 6) != 2)
            return {0xDC00 + lead, 1};
        cp = (cp << 6) | (cont & 0x3F);
    }
    return {cp, len};
}

// The folded code points of s, each with the offset of its first byte (and one more
// offset, the end).
std::pair<std::u32string, std::vector<size_t>> foldedText(std::string const & s)
{
    std::u32string cps;
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size();) {
        auto const [cp, len] = decodeAt(s, i);
        cps.push_back(foldCase(cp));
        at.push_back(i);
        i += len;
    }
    at.push_back(s.size());
    return {std::move(cps), std::move(at)};
}

}
}

String8 reportPathsToNames(String8 const & text)
{
    std::string const & s = text.m_str;
    std::string out;
    out.reserve(s.size());
    size_t begin = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !VY_LOCAL::endsField(s, i))
            continue;
        VY_LOCAL::cutField(s, begin, i, out);
        if (i < s.size())
            out += s[i];
        begin = i + 1;
    }
    return String8(std::move(out));
}

String8 reportWithoutUserName(String8 const & text, String8 const & userName)
{
    if (userName.size() < 2)
        return text;
    std::u32string const name = VY_LOCAL::foldedText(userName.m_str).first;
    auto const [cps, at] = VY_LOCAL::foldedText(text.m_str);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < cps.size();) {
        if (cps.compare(i, name.size(), name) == 0) {
            out += "<user>";
            i += name.size();
        } else {
            out.append(text.m_str, at[i], at[i + 1] - at[i]);
            ++i;
        }
    }
    return String8(std::move(out));
}

String8 anonymizeReportText(String8 const & text, String8 const & userName)
{
    return reportWithoutUserName(reportPathsToNames(text), userName);
}

}
