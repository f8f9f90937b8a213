/*
 * The reader is a recursive descent over the text in one pass: value looks at the first byte,
 * hands over to the method for that kind, and object and array call value again for their
 * contents. Its methods share one position, which each leaves just after what it consumed. The
 * writer walks the tree the same way and appends to one string, tracking indentation and nesting
 * separately. Both count depth to bound the recursion, and failures on either side are raised as
 * VyException.
 */
#include "io/VyJson.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace Vy {

namespace {
namespace VY_LOCAL {

using JsonObject = std::vector<JsonPair>;
using JsonArray = std::vector<Any>;

// A comma, a control character, the space or any byte from 128 up (a signed byte below 33).
bool isSeparator(char ch) { return (ch == ',') || (static_cast<signed char>(ch) < 33); }

// A quote, a colon or an opening bracket does not end a token, so true"a" is read as one
// unrecognized token.
bool endsToken(char ch) { return isSeparator(ch) || (ch == ']') || (ch == '}'); }

bool isDigit(char ch) { return (ch >= '0') && (ch <= '9'); }

// Holds references only: the text must outlive the reader, and the caller's position moves along
// with it, even when reading fails.
class JsonReader
{
public:
    JsonReader(std::string const & text, size_t & pos) : m_text(text), m_pos(pos) {}

    Any value(size_t depth)
    {
        skipSeparators();
        char const first = current();
        if ((first == '{') || (first == '[')) {
            // The outermost value has depth 0, so 256 nested arrays or objects are accepted and
            // the next one inside them raises.
            if (depth >= jsonMaxDepth)
                fail("parseJson nesting too deep on line", toStr(lineNumber()));
            return (first == '{') ? object(depth) : array(depth);
        }
        if (first == '"')
            return Any{text()};
        if (isDigit(first) || (first == '-'))
            return Any{number()};
        return bareToken();
    }

private:
    std::string const & m_text;
    size_t & m_pos;

    [[noreturn]] static void fail(char const * msg, String8 const & data) { throw VyException(msg, data); }

    // Counts the line breaks before the position, from the start of the text each time, so it is
    // called only when building an error message.
    size_t lineNumber() const
    {
        size_t const end = std::min(m_pos, m_text.size());
        return 1 +
               static_cast<size_t>(std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    }

    [[noreturn]] void failEnd() const { fail("parseJson unexpected end of text on line", toStr(lineNumber())); }

    // The byte at the position; the text ending here is an error.
    char current() const
    {
        if (m_pos >= m_text.size())
            failEnd();
        return m_text[m_pos];
    }

    void skipSeparators()
    {
        while ((m_pos < m_text.size()) && isSeparator(m_text[m_pos]))
            ++m_pos;
    }

    // From the position (never empty) up to a separator, ']', '}' or the end of the text.
    std::string_view token()
    {
        size_t const start = m_pos;
        // The first byte is taken unchecked, so a token has at least one byte and number may look
        // at tok[0]. It also means that the '}' in {"a" : } becomes a token, which bareToken then
        // rejects.
        ++m_pos;
        while ((m_pos < m_text.size()) && !endsToken(m_text[m_pos]))
            ++m_pos;
        return std::string_view{m_text}.substr(start, m_pos - start);
    }

    Any object(size_t depth)
    {
        ++m_pos;
        JsonObject members;
        for (;;) {
            // Commas are skipped here as separators, so members may follow each other with or
            // without one.
            skipSeparators();
            char const ch = current();
            if (ch == '}') {
                ++m_pos;
                return Any{std::move(members)};
            }
            if (ch != '"')
                fail("Property name must be enclosed in quotes on line", toStr(lineNumber()));
            std::string name = text();
            skipSeparators();
            if (current() != ':')
                fail("Property name must be followed by a colon on line", toStr(lineNumber()));
            ++m_pos;
            Any member = value(depth + 1);
            members.push_back(JsonPair{std::move(name), std::move(member)});
        }
    }

    Any array(size_t depth)
    {
        ++m_pos;
        JsonArray elements;
        for (;;) {
            // Since commas carry no meaning, [1,,2] and [1 2] both give two elements.
            skipSeparators();
            if (current() == ']') {
                ++m_pos;
                return Any{std::move(elements)};
            }
            elements.push_back(value(depth + 1));
        }
    }

    // A double-quoted text at the position, escapes decoded; raw line breaks are kept.
    std::string text()
    {
        ++m_pos;
        std::string ret;
        for (;;) {
            // Copies whole runs up to the next quote or backslash. Searching by byte is correct
            // for UTF-8, whose multi-byte characters contain neither of these bytes.
            size_t const stop = m_text.find_first_of("\"\\", m_pos);
            if (stop == std::string::npos) {
                // Moving to the end first makes the message name the last line rather than the one
                // where the text opened.
                m_pos = m_text.size();
                failEnd();
            }
            ret.append(m_text, m_pos, stop - m_pos);
            m_pos = stop + 1;
            if (m_text[stop] == '"')
                return ret;
            escape(ret, stop);
        }
    }

    // The escape whose backslash is at 'start'; the position is just after the backslash.
    void escape(std::string & out, size_t start)
    {
        switch (current()) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            ++m_pos;
            char32_t codePoint = hex4(start);
            if ((codePoint >= 0xD800) && (codePoint < 0xDC00)) {
                // A high surrogate must be followed by an escaped low one.
                if (m_text.compare(m_pos, 2, "\\u") != 0)
                    failEscape(start);
                m_pos += 2;
                char32_t const low = hex4(start);
                if ((low < 0xDC00) || (low >= 0xE000))
                    failEscape(start);
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            } else if ((codePoint >= 0xDC00) && (codePoint < 0xE000))
                failEscape(start);
            out += char32ToUtf8(codePoint).m_str;
            // hex4 has already moved past the digits, so the step after the switch, meant for
            // one-letter escapes, must be skipped.
            return;
        }
        default:
            failEscape(start);
        }
        ++m_pos;
    }

    // Reads exactly four digits, of either case: "00e9" gives 14 * 16 + 9 = 233. With fewer than
    // four bytes left, the error is an unexpected end of text, not a bad escape.
    char32_t hex4(size_t escapeStart)
    {
        if (m_pos + 4 > m_text.size()) {
            m_pos = m_text.size();
            failEnd();
        }
        char32_t ret = 0;
        for (size_t ii = 0; ii < 4; ++ii) {
            char const ch = m_text[m_pos++];
            unsigned digit = 0;
            if (isDigit(ch))
                digit = static_cast<unsigned>(ch - '0');
            else if ((ch >= 'a') && (ch <= 'f'))
                digit = static_cast<unsigned>(ch - 'a' + 10);
            else if ((ch >= 'A') && (ch <= 'F'))
                digit = static_cast<unsigned>(ch - 'A' + 10);
            else
                failEscape(escapeStart);
            ret = ret * 16 + digit;
        }
        return ret;
    }

    [[noreturn]] void failEscape(size_t start) const
    {
        size_t const end = std::min(m_text.size(), std::max(m_pos, start + 2));
        fail("parseJson invalid escape sequence", String8{m_text.substr(start, end - start)});
    }

    double number()
    {
        std::string_view const tok = token();
        // After an optional minus a digit or a decimal point must follow, so that names
        // such as "-inf" or "-nan" are not taken for numbers.
        size_t const body = (tok[0] == '-') ? 1 : 0;
        double val = 0;
        // "-.5" passes and gives -0.5, while ".5" never gets here, because value sends only a
        // digit or a minus to this method. A number outside the range of double, such as 1e999,
        // sets res.ec and raises below.
        if ((body < tok.size()) && (isDigit(tok[body]) || (tok[body] == '.'))) {
            std::from_chars_result const res = std::from_chars(tok.data(), tok.data() + tok.size(), val);
            // Whatever follows the number within the token is ignored.
            if (res.ec == std::errc{})
                return val;
        }
        fail("parseJson invalid number", String8{std::string{tok}});
    }

    Any bareToken()
    {
        std::string_view const tok = token();
        if (tok == "true")
            return Any{true};
        if (tok == "false")
            return Any{false};
        if (tok == "null")
            return Any{JsonNull{}};
        fail("parseJson unrecognized token", String8{std::string{tok}});
    }
};

// With inLine set, a node starts where the output stands; otherwise it first opens a new line at
// its level. Level counts tabs and depth counts nesting; they differ inside one-line arrays, where
// only depth grows.
class JsonWriter
{
public:
    std::string out;

    void node(Any const & node, bool inLine, size_t level, size_t depth)
    {
        // Only a tree built in memory can be this deep, or one that contains itself.
        if (depth > jsonMaxDepth)
            throw VyException("writeJson nesting too deep", toStr(jsonMaxDepth));
        if (node.is<JsonObject>())
            object(node.as<JsonObject>(), inLine, level, depth);
        else if (node.is<JsonArray>())
            array(node.as<JsonArray>(), inLine, level, depth);
        else {
            if (!inLine)
                newLine(level);
            scalar(node);
        }
    }

private:
    void newLine(size_t level)
    {
        out += '\n';
        out.append(level, '\t');
    }

    // Must name the same types as scalar, since array picks its layout by this test.
    static bool isScalar(Any const & node)
    {
        return node.is<double>() || node.is<std::string>() || node.is<bool>() || node.is<JsonNull>();
    }

    void scalar(Any const & node)
    {
        if (node.is<double>())
            number(node.as<double>());
        else if (node.is<std::string>())
            text(node.as<std::string>());
        else if (node.is<bool>())
            out += node.as<bool>() ? "true" : "false";
        else if (node.is<JsonNull>())
            out += "null";
        else
            throw VyException("writeJson node unrecognized type", node.typeName());
    }

    void number(double val)
    {
        if (!std::isfinite(val)) {
            out += "null";
            return;
        }
        char buf[64];
        // 0.1 is written as 0.1, but 123456789 becomes 1.234568e+08, so larger whole numbers do
        // not read back exactly. The longest result has 14 characters and fits the buffer.
        std::to_chars_result const res = std::to_chars(buf, buf + sizeof(buf), val, std::chars_format::general, 7);
        out.append(buf, res.ptr);
    }

    void text(std::string const & str)
    {
        out += '"';
        for (char const ch : str) {
            switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20) {
                    out += "\\u00";
                    out += hexDigit(static_cast<unsigned char>(ch) >> 4);
                    out += hexDigit(static_cast<unsigned char>(ch) & 15);
                } else
                    out += ch;
            }
        }
        out += '"';
    }

    void array(JsonArray const & elements, bool inLine, size_t level, size_t depth)
    {
        if (!inLine)
            newLine(level);
        out += '[';
        if (elements.empty()) {
            out += " ]";
            return;
        }
        // The first element decides for the whole array. An object later in such an array still
        // opens on this line, with its members on lines of their own.
        if (isScalar(elements.front())) {
            for (size_t ii = 0; ii < elements.size(); ++ii) {
                if (ii > 0)
                    out += ',';
                out += ' ';
                node(elements[ii], true, level, depth + 1);
            }
            out += " ]";
            return;
        }
        // [[1],[2]] at level 0 gives "[", then "[ 1 ]," and "[ 2 ]" on lines with one tab, then
        // "]" on its own line.
        for (size_t ii = 0; ii < elements.size(); ++ii) {
            if (ii > 0)
                out += ',';
            node(elements[ii], false, level + 1, depth + 1);
        }
        newLine(level);
        out += ']';
    }

    void object(JsonObject const & members, bool inLine, size_t level, size_t depth)
    {
        if (!inLine)
            newLine(level);
        out += '{';
        for (size_t ii = 0; ii < members.size(); ++ii) {
            newLine(level + 1);
            text(members[ii].name);
            out += " : ";
            // The value starts on the line of its name, and its own members or elements are
            // indented from level + 1. An empty object skips this loop and is written as two
            // lines.
            node(members[ii].value, true, level + 1, depth + 1);
            if (ii + 1 < members.size())
                out += ',';
        }
        newLine(level);
        out += '}';
    }
};

}
}

// A linear search; the pointer leads into the given vector and is valid only while that stays
// unchanged.
Any const * findJsonField(std::vector<JsonPair> const & object, std::string const & name)
{
    for (JsonPair const & member : object)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

Any const & jsonField(std::vector<JsonPair> const & object, std::string const & name)
{
    Any const * value = findJsonField(object, name);
    VY_ASSERT_M(value != nullptr, "JSON member not found: " + String8{name});
    return *value;
}

Any parseJson(String8 const & text, size_t & pos)
{
    // Repeated calls read values in sequence: "1 2" gives 1 and leaves pos at 1, then 2 with pos
    // at 3, then an empty Any. Text holding nothing but separators from pos on raises instead, as
    // a value was expected.
    if (pos >= text.size())
        return Any{};
    return VY_LOCAL::JsonReader{text.m_str, pos}.value(0);
}

Any parseJson(String8 const & text)
{
    size_t pos = 0;
    // The end position is dropped, so text after the first value is not looked at.
    return parseJson(text, pos);
}

String8 writeJson(Any const & root)
{
    VY_LOCAL::JsonWriter writer;
    writer.node(root, true, 0, 0);
    return String8{std::move(writer.out)};
}

}
