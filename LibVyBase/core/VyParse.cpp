/*
 * Cuts text into fields, lines and tokens in one pass, gathering the current piece and pushing it
 * when a separator arrives. The byte and code-point splitters share the small templates at the
 * top. The remaining functions return a copy of the text with single characters dropped, replaced
 * or encoded.
 */
#include "core/VyParse.hpp"

#include <cstdint>

namespace Vy {

namespace {
namespace VY_LOCAL {

// With ',' as separator "a,,b" gives "a", "", "b" when empty fields are kept and "a", "b"
// otherwise. Empty text gives one empty field or none.
template<class Str>
std::vector<Str> splitAt(Str const & text, typename Str::value_type separator, bool keepEmpty)
{
    std::vector<Str> fields;
    Str field;
    for (auto ch : text) {
        if (ch == separator) {
            if (keepEmpty || !field.empty())
                fields.push_back(field);
            field.clear();
        } else
            field.push_back(ch);
    }
    // The last field has no separator behind it, so it is pushed here.
    if (keepEmpty || !field.empty())
        fields.push_back(field);
    return fields;
}

template<class Ch>
bool isLineBreak(Ch ch)
{
    return (ch == Ch(10)) || (ch == Ch(13));
}

// Only the very first character counts, so a comment mark after leading blanks does not make a
// comment line. A comment value of 0 switches the test off.
template<class Str>
bool isCommentLine(Str const & line, typename Str::value_type comment)
{
    return (comment != 0) && !line.empty() && (line[0] == comment);
}

// Unlike std::isspace this does not depend on the C locale and accepts negative char values, so
// bytes from 128 up are token text.
bool isAsciiWhiteSpace(char ch)
{
    return (ch == ' ') || (ch == '\t') || (ch == '\n') || (ch == '\v') || (ch == '\f') || (ch == '\r');
}

}
}

std::vector<String8> splitChar(String8 const & text, char separator, bool keepEmpty)
{
    std::vector<String8> fields;
    // The temporary vector lives until the loop ends, so its fields can be moved out.
    for (std::string & field : VY_LOCAL::splitAt(text.m_str, separator, keepEmpty))
        fields.push_back(String8{std::move(field)});
    return fields;
}

std::vector<std::u32string> splitCharU32(std::u32string const & text, char32_t separator, bool keepEmpty)
{
    return VY_LOCAL::splitAt(text, separator, keepEmpty);
}

std::vector<String8> splitLines(String8 const & text, char comment)
{
    std::vector<String8> lines;
    std::string line;
    // A CR LF pair calls this twice; the second call finds an empty line and adds nothing.
    auto endLine = [&]() {
        if (!line.empty() && !VY_LOCAL::isCommentLine(line, comment))
            lines.push_back(String8{line});
        line.clear();
    };
    for (char ch : text.m_str) {
        if (VY_LOCAL::isLineBreak(ch))
            endLine();
        else
            line.push_back(ch);
    }
    endLine();
    return lines;
}

std::vector<std::u32string> splitLinesU32(std::u32string const & text, char32_t comment, bool keepEmpty)
{
    std::vector<std::u32string> lines;
    std::u32string line;
    // With keepEmpty a final line break also leaves an empty last line: "a\n" gives "a" and "".
    auto endLine = [&]() {
        if ((keepEmpty || !line.empty()) && !VY_LOCAL::isCommentLine(line, comment))
            lines.push_back(line);
        line.clear();
    };
    for (char32_t ch : text) {
        if (VY_LOCAL::isLineBreak(ch))
            endLine();
        else
            line.push_back(ch);
    }
    endLine();
    return lines;
}

std::vector<String8> tokenize(String8 const & text)
{
    std::vector<String8> tokens;
    std::string token;
    // At most one of the two flags is true: an opening quote first ends the running token.
    bool inQuotes = false, inToken = false;
    auto endToken = [&]() {
        tokens.push_back(String8{token});
        token.clear();
    };
    for (char ch : text.m_str) {
        if (inQuotes) {
            if (ch == '"') {
                // Pushed even when nothing was gathered, so a pair of quotes with nothing between
                // them gives an empty token.
                endToken();
                inQuotes = false;
            } else
                token.push_back(ch);
        } else if (VY_LOCAL::isAsciiWhiteSpace(ch) || (ch == '"')) {
            // A quote ends an unquoted token just as white space does: ab"c d"e gives the three
            // tokens ab, c d and e.
            if (inToken) {
                endToken();
                inToken = false;
            }
            if (ch == '"')
                inQuotes = true;
        } else {
            token.push_back(ch);
            inToken = true;
        }
    }
    if (inToken)
        endToken();
    return tokens;
}

String8 trimLeadingSpace(String8 const & text)
{
    std::string const & str = text.m_str;
    size_t start = 0;
    // The cast makes the result the same whether char is signed or not: byte 0xC3 reads as -61 and
    // is skipped.
    while ((start < str.size()) && (static_cast<int8_t>(str[start]) < 33))
        ++start;
    return String8{str.substr(start)};
}

std::u32string replaceCharU32(std::u32string const & text, char32_t from, char32_t to)
{
    std::u32string result = text;
    for (char32_t & ch : result)
        if (ch == from)
            ch = to;
    return result;
}

String8 percentEncode(String8 const & text)
{
    static char const hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.m_str.size());
    for (char ch : text.m_str) {
        auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 128) || (ch == ' ') || (ch == '"') || (ch == '%') || (ch == ':')) {
            encoded.push_back('%');
            // High half first, then the low half: ':' is 0x3A and becomes "%3A".
            encoded.push_back(hexDigits[byte >> 4]);
            encoded.push_back(hexDigits[byte & 0xF]);
        } else
            encoded.push_back(ch);
    }
    return String8{std::move(encoded)};
}

}
