/*
 * Turns reflection trees into indented text and back, and holds the checked number and array
 * helpers that fromRfl calls. Writing goes through renderNode, which recurses over the tree with a
 * growing indent. Reading takes two passes: rflTokens cuts the whole text into tokens, then
 * RflTextReader walks them front to back and builds one node by recursive descent. quoteText and
 * rflTokens are the two halves of one quoting rule and must change together. loadRflText passes a
 * file's content through rflTextOfFile before textToRfl, because line ends inside quoted texts
 * matter too.
 */
#include "io/VyReflect.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyTypeName.hpp"

#include <cmath>
#include <limits>
#include <sstream>

namespace Vy {

uint64_t rflIntegerBits(double num)
{
    double const two63 = 9223372036854775808.0;
    // 2^63 is exact as a double but one above the largest int64_t, so the upper bound is
    // exclusive. Negative numbers must go through int64_t, since casting -1 straight to uint64_t
    // is undefined; this way it sets all 64 bits, which fromRfl narrows to 4294967295 for a
    // uint32_t.
    if (num >= -two63 && num < two63)
        return static_cast<uint64_t>(static_cast<int64_t>(num));
    // The upper half of uint64_t, from 2^63 up to but not including 2^64. NaN fails both range
    // tests, as comparisons with it are false, and so reaches the throw.
    if (num >= two63 && num < 2 * two63)
        return static_cast<uint64_t>(num);
    throw VyException("reflection number out of range for an integer", toStrGeneral(num, 6));
}

void checkRflArrayLength(size_t have, size_t want)
{
    // After this call fromRfl indexes the fixed array by the node's element count: a longer node
    // would write past its end, a shorter one would leave old elements in place.
    if (have != want)
        throw VyException("reflection array of the wrong length",
                          toStr(have) + " elements where " + toStr(want) + " are needed");
}

void rethrowRflTextFailure(VyException & exc, String8 const & path)
{
    // 'exc' must refer to the exception object being handled, not to a copy: the bare throw passes
    // on that object, and with it the context added here. With no exception being handled, the
    // bare throw would call std::terminate.
    exc.addContext("Unable to load settings text file", path);
    // The exception being handled (the caller's catch): rethrown as it is, so a derived
    // kind such as VyExceptionUserError is not cut down to a VyException.
    throw;
}

float rflFloatValue(double num)
{
    // Infinities and NaN skip this test and convert as they are. 1e39 is finite but above the
    // largest float, about 3.4e38, so it raises.
    if (std::isfinite(num) && std::abs(num) > double(std::numeric_limits<float>::max()))
        throw VyException("reflection number out of range for a float", toStrFixed(num, 0));
    return static_cast<float>(num);
}

namespace {
namespace VY_LOCAL {

// Lines of arrays and members stay single while their text is shorter than this.
size_t const shortLineBytes = 110;

// 'indent' is a line feed plus the leading spaces, so appending it both ends a line and starts the
// next. Each level of nesting adds two spaces.
std::string renderNode(RflNode const & node, std::string const & indent)
{
    VY_ASSERT_M(node.has_value(), "reflection node holds nothing");
    std::type_info const & type = node.type();
    if (type == typeid(bool))
        return std::any_cast<bool>(node) ? "true" : "false";
    if (type == typeid(int32_t))
        return toStr(std::any_cast<int32_t>(node)).m_str;
    if (type == typeid(uint32_t))
        return toStr(std::any_cast<uint32_t>(node)).m_str;
    // numberOrText reads every number back as a double, so a uint64_t above 2^53 may come back
    // rounded.
    if (type == typeid(uint64_t))
        return toStr(std::any_cast<uint64_t>(node)).m_str;
    if (type == typeid(float))
        return toStrGeneral(std::any_cast<float>(node), 7).m_str;
    if (type == typeid(double))
        return toStrGeneral(std::any_cast<double>(node), 17).m_str;
    if (type == typeid(std::string))
        return quoteText(std::any_cast<std::string const &>(node));
    std::string const inner = indent + "  ";
    if (type == typeid(RflArray)) {
        std::vector<std::string> texts;
        size_t total = 0;
        for (RflNode const & elem : std::any_cast<RflArray const &>(node).elems) {
            texts.push_back(renderNode(elem, inner));
            total += texts.back().size();
        }
        // The elements are rendered first because the layout depends on their joint length,
        // separators not counted. Elements 1, 2 and 3 give a total of 3 and the text "[ 1 2 3 ]";
        // from 110 bytes on, each further element starts a new line. The white space inside the
        // brackets is needed, since "[1" would be read as one token.
        std::string const & sep = (total < shortLineBytes) ? std::string(" ") : indent;
        std::string ret = "[ ";
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i > 0)
                ret += sep;
            ret += texts[i];
        }
        return ret + ((total < shortLineBytes) ? std::string(" ]") : indent + "]");
    }
    if (type == typeid(RflStruct)) {
        std::string ret = indent + "{ ";
        for (RflMember const & member : std::any_cast<RflStruct const &>(node).members) {
            std::string const value = renderNode(member.value, inner);
            // rflTokens keeps the colon in the name token, so "size" reads back as "size:";
            // fromRfl goes by position and does not look at it. Without the white space after the
            // colon, an unquoted value would join the name.
            if (member.name.size() + value.size() < shortLineBytes)
                ret += inner + member.name.m_str + ": " + value;
            else
                ret += inner + member.name.m_str + ":" + inner + value;
        }
        return ret + indent + "}";
    }
    return "ERROR: Unhandled node type " + typeName(type).m_str;
}

// A number when an input stream reads one from the token's start, else the text.
RflNode numberOrText(std::string const & token)
{
    std::istringstream is = classicIStream(token);
    double num = 0;
    // Characters after the number are dropped: an unquoted 12kg becomes the number 12. Such a text
    // has to be quoted, as renderNode does.
    if (is >> num)
        return RflNode(num);
    return RflNode(token);
}

struct RflToken
{
    String8 text;
    bool quoted = false;
};

// White-space separated tokens; a double-quoted run is one token, in which a doubled quote
// stands for one quote. Quoted tokens are always text, so a text such as "42", "true" or
// "[" reads back as the same text. Text after an opening quote that is never closed is dropped.
std::vector<RflToken> rflTokens(std::string const & text)
{
    std::vector<RflToken> tokens;
    // Tests plain byte values, so the bytes of multi-byte UTF-8 characters do not count as white
    // space, whether char is signed or not.
    auto const isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t i = 0;
    while (i < text.size()) {
        char const c = text[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '"') {
            std::string value;
            size_t j = i + 1;
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == '"') {
                    // A doubled quote must be tested for before a closing one: "a""b" gives a"b,
                    // while "" closes at once and gives an empty text.
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        value += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += text[j++];
            }
            if (!closed)
                break;
            tokens.push_back({String8(std::move(value)), true});
            i = j;
            continue;
        }
        size_t j = i;
        // A quote also ends an unquoted token: ab"c d" gives the token ab, then the quoted token c
        // d.
        while (j < text.size() && !isSpace(text[j]) && text[j] != '"')
            ++j;
        tokens.push_back({String8(text.substr(i, j - i)), false});
        i = j;
    }
    return tokens;
}

// Keeps only a reference to the tokens, so the vector must outlive the reader and stay unchanged;
// readNode also holds references into it while it recurses.
class RflTextReader
{
public:
    explicit RflTextReader(std::vector<RflToken> const & tokens) : m_tokens(tokens) {}

    RflNode readNode(unsigned depth)
    {
        // Bounds the recursion, and so the stack that a deeply nested text can use. The outermost
        // node has depth 0, so a value inside 256 arrays still passes and one inside 257 raises.
        if (depth > rflMaxDepth)
            throw VyException("reflection text nested too deeply", toStr(rflMaxDepth) + " levels at most");
        RflToken const & tok = next();
        std::string const & token = tok.text.m_str;
        if (tok.quoted)
            return RflNode(token);
        if (token == "[") {
            RflArray arr;
            // A quoted "]" is an element, not the end. If the closing bracket is missing, peek
            // throws once the tokens run out, so the loop cannot run on.
            while (peek().quoted || peek().text.m_str != "]")
                arr.elems.push_back(readNode(depth + 1));
            ++m_pos;
            return RflNode(std::move(arr));
        }
        if (token == "{") {
            RflStruct rec;
            for (;;) {
                RflToken const & name = next();
                if (!name.quoted && name.text.m_str == "}")
                    return RflNode(std::move(rec));
                rec.members.push_back({name.text, readNode(depth + 1)});
            }
        }
        if (token == "true")
            return RflNode(true);
        if (token == "false")
            return RflNode(false);
        return numberOrText(token);
    }

private:
    std::vector<RflToken> const & m_tokens;
    size_t m_pos = 0;

    RflToken const & peek() const
    {
        if (m_pos >= m_tokens.size())
            throw VyException("reflection text ends inside an array or record");
        return m_tokens[m_pos];
    }
    RflToken const & next()
    {
        RflToken const & ret = peek();
        ++m_pos;
        return ret;
    }
};

}
}

std::string quoteText(std::string const & text)
{
    std::string ret = "\"";
    for (char c : text) {
        if (c == '"')
            ret += '"';
        ret += c;
    }
    return ret + '"';
}

String8 rflToText(RflNode const & node) { return String8(VY_LOCAL::renderNode(node, "\n")); }

RflNode textToRfl(String8 const & text)
{
    if (text.empty())
        throw VyException("reflection text is empty");
    std::vector<VY_LOCAL::RflToken> const tokens = VY_LOCAL::rflTokens(text.m_str);
    if (tokens.empty())
        throw VyException("reflection text holds no value", "only white space or an unclosed quote");
    return VY_LOCAL::RflTextReader(tokens).readNode(0);
}

String8 rflTextOfFile(String8 const & fileText)
{
    std::string const & text = fileText.m_str;
    size_t lineFeeds = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        if (i == 0 || text[i - 1] != '\r')
            return fileText; // a line feed alone: the program's own line ends
        ++lineFeeds;
    }
    if (lineFeeds == 0)
        return fileText;
    std::string ret;
    // Each pair loses one byte: "a\r\nb\r\n" has 6 bytes and 2 line feeds, so 4 are reserved for
    // "a\nb\n". A carriage return with no line feed after it is kept.
    ret.reserve(text.size() - lineFeeds);
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            ret += text[i];
    return String8(std::move(ret));
}

}
