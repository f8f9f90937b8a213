// Byte-level reading and writing of the face model's binary files (.vy, EGM, EGT, VIM):
// little-endian numbers, an 8-character magic, fields without gaps.
//
// The reader knows the file's size from the start, so every count a header states is
// checked against the bytes that remain (in 64-bit arithmetic, overflow-safe) before
// anything is allocated, and a read the file cannot satisfy raises instead of leaving
// zeros behind. Every failure names the file. Files of the data directory raise
// VyException; a file the user chose (a face file) raises VyExceptionUserError.
//
// The writer collects the bytes in memory and saves them atomically: a failed save
// raises and leaves the old file as it was.
#ifndef VY_MODEL_FILE_HPP
#define VY_MODEL_FILE_HPP

#include "core/VyException.hpp"
#include "io/VyByteReader.hpp"
#include "io/VyFile.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Vy {

class ModelFileIn
{
public:
    // Opens the file for reading; a file that cannot be opened raises the stream's open
    // error. 'kind' names the file type in messages ("EGM", "VY", ...). With userFile set
    // the reader's own failures are VyExceptionUserError.
    ModelFileIn(String8 const & path, char const * kind, bool userFile);
    ModelFileIn(ModelFileIn const &) = delete;
    ModelFileIn & operator=(ModelFileIn const &) = delete;

    // Reads 8 bytes and compares them with the magic; false when they differ or the
    // file holds fewer than 8 bytes.
    bool checkMagic(char const * magic);

    // Reads n bytes; fewer raise "<kind> file is cut short".
    void read(void * dst, uint64_t n) { m_reader.read(dst, n, ""); }
    void skip(uint64_t n) { m_reader.skip(n, ""); }

    template<class T>
    T readValue()
    {
        return m_reader.value<T>("");
    }

    // 'count' values of T in file order; the count is checked against the file first.
    template<class T>
    std::vector<T> readList(uint64_t count, char const * what)
    {
        return m_reader.list<T>(count, what);
    }

    // Raises "<kind> file is shorter than its header states" (naming 'what') unless
    // count items of itemSize bytes remain.
    void requireBytes(uint64_t count, uint64_t itemSize, char const * what) { m_reader.require(count, itemSize, what); }

    uint64_t bytesLeft() const { return m_reader.bytesLeft(); }
    uint64_t size() const { return m_reader.size(); }
    String8 const & path() const { return m_path; }

    // Raises the reader's exception kind with the message and the path as data; 'detail'
    // is appended to the data in parentheses when not empty.
    [[noreturn]] void fail(String8 const & msg, String8 const & detail = String8()) const;

private:
    String8 m_path;
    char const * m_kind;
    bool m_userFile;
    Ifstream m_in;
    ByteReader m_reader;

    static uint64_t sizeOf(Ifstream & in);
};

// Appends values as they lie in memory (little-endian on every target).
class ModelFileOut
{
public:
    void writeMagic(char const * magic) { write(magic, 8); }
    void write(void const * src, uint64_t n)
    {
        // Grown then copied: GCC 12 misreads an insert after reserve as an overflow.
        size_t const old = m_bytes.size();
        m_bytes.resize(old + n);
        if (n > 0)
            std::memcpy(m_bytes.data() + old, src, n);
    }
    template<class T>
    void writeValue(T const & val)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        write(&val, sizeof(T));
    }
    void writeZeros(uint64_t n) { m_bytes.insert(m_bytes.end(), n, uint8_t(0)); }
    void reserve(uint64_t n) { m_bytes.reserve(n); }
    std::vector<uint8_t> const & bytes() const { return m_bytes; }
    // Saves the bytes atomically as the whole file.
    void save(String8 const & path) const;

private:
    std::vector<uint8_t> m_bytes;
};

}

#endif
