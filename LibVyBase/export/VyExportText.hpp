// What the interchange-format writers share: a text buffer that writes numbers in the
// fixed C-locale forms the formats use, little-endian and big-endian byte packing, the
// name sanitisers (one per kind of name slot), a counter that makes names unique, the
// paths of companion files beside an exported file, and the format-limit error.
//
// Every function here is pure or works on the caller's objects only; nothing is shared
// between threads.
#ifndef VY_EXPORT_TEXT_HPP
#define VY_EXPORT_TEXT_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

namespace Vy {

// A float in the printf form %.<digits>g (shortest of fixed and exponent, no trailing
// zeros, two exponent digits at least).
struct FloatG
{
    float val;
    int digits;
};
inline FloatG g7(float v) { return {v, 7}; }
inline FloatG g6(float v) { return {v, 6}; }
// A float in the printf form %.6f.
struct FloatF6
{
    float val;
};

// Text collected in a large block and handed to the stream when the block is full and on
// flush(). The stream's own state reports write failures (the atomic saver checks it).
struct TextOut
{
    explicit TextOut(std::ostream & os) : m_os(os) { m_buf.reserve(blockSize + 256); }
    TextOut(TextOut const &) = delete;
    TextOut & operator=(TextOut const &) = delete;
    // Whatever was not flushed is lost: the writer calls flush() when it is done.
    ~TextOut() = default;

    TextOut & operator<<(char c)
    {
        m_buf.push_back(c);
        return *this;
    }
    TextOut & operator<<(char const * s)
    {
        m_buf.append(s);
        return more();
    }
    TextOut & operator<<(std::string_view s)
    {
        m_buf.append(s);
        return more();
    }
    TextOut & operator<<(std::string const & s)
    {
        m_buf.append(s);
        return more();
    }
    TextOut & operator<<(String8 const & s)
    {
        m_buf.append(s.m_str);
        return more();
    }
    TextOut & operator<<(uint64_t v);
    TextOut & operator<<(int64_t v);
    TextOut & operator<<(uint32_t v) { return *this << uint64_t(v); }
    TextOut & operator<<(int32_t v) { return *this << int64_t(v); }
    TextOut & operator<<(FloatG v);
    TextOut & operator<<(FloatF6 v);

    void flush();

private:
    static constexpr size_t blockSize = size_t(1) << 20;
    TextOut & more()
    {
        if (m_buf.size() >= blockSize)
            flush();
        return *this;
    }
    std::ostream & m_os;
    std::string m_buf;
};

// Bytes appended to a block in a file format's byte order.
void putLe16(std::string & out, uint32_t v); // the low 16 bits
void putLe32(std::string & out, uint32_t v);
void putLeF32(std::string & out, float v);
void putBe16(std::string & out, uint32_t v); // the low 16 bits
void putBe32(std::string & out, uint32_t v);
void putBeF32(std::string & out, float v);
void patchLe32(std::string & out, size_t at, uint32_t v);
void patchBe16(std::string & out, size_t at, uint32_t v);
void patchBe32(std::string & out, size_t at, uint32_t v);

// Name sanitisers. Each returns a text that the named slot holds safely whatever the input
// bytes (quotes, blanks, '#', line breaks, non-ASCII letters, invalid UTF-8).

// Inside double quotes of a text format with no escapes (FBX, LightWave scene, XSI
// strings): '"', '\', control bytes and bytes of invalid UTF-8 become '_'; valid UTF-8
// letters stay.
String8 quotedTextSafe(String8 const & name);
// ASCII identifier [A-Za-z_][A-Za-z0-9_]*: every other code point becomes '_' and a leading
// digit gets '_' put before it; an empty name gives 'fallback'.
String8 identifierSafe(String8 const & name, String8 const & fallback);
// An XML NCName of ASCII letters, digits, '_', '-' and '.', not starting with a digit,
// '-' or '.' (every other code point becomes '_'); an empty name gives 'fallback'.
String8 ncNameSafe(String8 const & name, String8 const & fallback);
// Text and attribute content of an XML document: & < > " ' as entities, line feeds and
// tabs as character references, other control bytes and invalid UTF-8 bytes as '_'.
String8 xmlEscape(String8 const & text);
// A file name stem made only of ASCII letters, digits, '-', '_' and '.': every other code
// point becomes '_' (so the stem is the same file name, a URL and a quoted text in every
// format); an empty stem gives "export".
String8 fileStemSafe(String8 const & stem);

// Names made unique by a counter: a name not taken before is returned as it is, else the
// name followed by 'sep' and the smallest count from 1 that gives a name not taken.
// Every returned name is taken.
struct UniqueNames
{
    explicit UniqueNames(String8 sep = "_") : m_sep(std::move(sep)) {}
    String8 take(String8 const & name);
    bool taken(String8 const & name) const { return m_used.count(name) != 0; }
    void reserve(String8 const & name) { m_used.insert(name); }

private:
    String8 m_sep;
    std::set<String8> m_used;
    std::map<String8, uint64_t> m_next;
};

// The output path taken apart as the caller wrote it (the directory text is not reprinted,
// so companion files go exactly where the main file goes on either platform).
struct ExportPath
{
    String8 dir;  // up to and including the last '/' or '\'; empty when there is none
    String8 base; // the file name up to its last '.'
    String8 withExt(char const * ext) const { return dir + base + "." + ext; }
};
ExportPath exportPath(String8 const & path);

// Raises "<format> format limit exceeded: <limit>" with the data naming what broke it.
[[noreturn]] void throwFormatLimit(char const * format, char const * limit, String8 const & data);

}

#endif
