/*
 * Turns a tree of reflection nodes into indented text and reads such text back. Writing goes
 * through renderNode, which tests the held type and recurses into arrays and records; reading
 * tokenizes the text first, then an RflTextReader consumes the tokens left to right through one
 * shared position. The text carries no type names, so numbers come back as doubles whatever type
 * was written. Separate helpers convert a double to integer bits, check an array's length and add
 * a file path to an exception.
 */
#include "VyReflect.hpp"

#include "VyParse.hpp"
#include "VyTypeName.hpp"

#include <locale>
#include <sstream>

namespace Vy {

// Negatives go through int64_t because casting a negative double straight to an unsigned type is
// undefined; -1.0 becomes 2^64 - 1. Fractions are cut toward zero, and NaN fails both range tests
// and so throws.
uint64_t rflIntegerBits(double num)
{
    double const two63 = 9223372036854775808.0;
    if (num >= -two63 && num < two63)
        return static_cast<uint64_t>(static_cast<int64_t>(num));
    if (num >= two63 && num < 2 * two63)
        return static_cast<uint64_t>(num);
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << num;
    throw VyException("reflection number out of range for an integer", os.str());
}

void checkRflArrayLength(size_t have, size_t want)
{
    VY_ASSERT_M(have == want, "array of " + toStr(have) + " elements where " + toStr(want) + " are needed");
}

void rethrowRflTextFailure(VyException & exc, String8 const & path)
{
    exc.addContext("Unable to load settings text file", path);
    throw exc;
}

namespace {

// Lines of arrays and members stay single while their text is shorter than this.
size_t const shortLineBytes = 110;

template<class T>
std::string numberText(T value, int precision)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    if (precision > 0)
        os.precision(precision);
    os << value;
    return os.str();
}

// Each indent string starts with a newline, so appending one both breaks the line and indents it;
// rflToText passes a bare newline for the root. A type not listed here yields an error text in the
// output, not an exception.
std::string renderNode(RflNode const & node, std::string const & indent)
{
    VY_ASSERT_M(node.has_value(), "reflection node holds nothing");
    std::type_info const & type = node.type();
    if (type == typeid(bool))
        return std::any_cast<bool>(node) ? "true" : "false";
    if (type == typeid(int32_t))
        return numberText(std::any_cast<int32_t>(node), 0);
    if (type == typeid(uint32_t))
        return numberText(std::any_cast<uint32_t>(node), 0);
    if (type == typeid(uint64_t))
        return numberText(std::any_cast<uint64_t>(node), 0);
    if (type == typeid(float))
        return numberText(std::any_cast<float>(node), 7);
    // 17 significant digits bring a finite double back exactly; 0.1 is written as
    // 0.10000000000000001.
    if (type == typeid(double))
        return numberText(std::any_cast<double>(node), 17);
    if (type == typeid(std::string))
        return '"' + std::any_cast<std::string const &>(node) + '"';
    std::string const inner = indent + "  ";
    if (type == typeid(RflArray)) {
        std::vector<std::string> texts;
        size_t total = 0;
        for (RflNode const & elem : std::any_cast<RflArray const &>(node).elems) {
            texts.push_back(renderNode(elem, inner));
            total += texts.back().size();
        }
        // Ten elements of 10 characters total 100 and share one line; eleven total 110 and get a
        // line each. Separators and brackets are not counted.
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
    std::istringstream is(token);
    is.imbue(std::locale::classic());
    double num = 0;
    if (is >> num)
        return RflNode(num);
    return RflNode(token);
}

// Recursive descent over the tokens. Only a reference to the vector is held, so it must outlive
// the reader and stay unchanged while tokens are in use.
class RflTextReader
{
public:
    explicit RflTextReader(std::vector<String8> const & tokens) : m_tokens(tokens) {}

    RflNode readNode(unsigned depth)
    {
        // Bounds the recursion, and with it the call stack; the root has depth 0.
        if (depth > rflMaxDepth)
            throw VyException("reflection text nested too deeply", toStr(rflMaxDepth) + " levels at most");
        std::string const & token = next().m_str;
        if (token == "[") {
            RflArray arr;
            // Peeking leaves an element's first token for readNode. If the text ends before the
            // bracket, peek throws, which ends the loop.
            while (peek().m_str != "]")
                arr.elems.push_back(readNode(depth + 1));
            ++m_pos;
            return RflNode(std::move(arr));
        }
        if (token == "{") {
            RflStruct rec;
            for (;;) {
                String8 const & name = next();
                if (name.m_str == "}")
                    return RflNode(std::move(rec));
                // The token right after a name is read as its value, so a colon must not arrive as
                // a token of its own.
                rec.members.push_back({name, readNode(depth + 1)});
            }
        }
        if (token == "true")
            return RflNode(true);
        if (token == "false")
            return RflNode(false);
        return numberOrText(token);
    }

private:
    std::vector<String8> const & m_tokens;
    size_t m_pos = 0;

    String8 const & peek() const
    {
        if (m_pos >= m_tokens.size())
            throw VyException("reflection text ends inside an array or record");
        return m_tokens[m_pos];
    }
    String8 const & next()
    {
        String8 const & ret = peek();
        ++m_pos;
        return ret;
    }
};

}

String8 rflToText(RflNode const & node) { return String8(renderNode(node, "\n")); }

RflNode textToRfl(String8 const & text)
{
    VY_ASSERT_M(!text.empty(), "empty reflection text");
    std::vector<String8> const tokens = tokenize(text);
    VY_ASSERT_M(!tokens.empty(), "reflection text without tokens");
    return RflTextReader(tokens).readNode(0);
}

}
