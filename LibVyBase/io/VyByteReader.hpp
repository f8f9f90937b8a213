// Bounded reading of binary files: the one rule by which every binary reader takes its
// bytes. The reader knows the size of its data from the start (a block in memory, an
// open stream or C file of known size) and checks every request against the bytes that
// remain, in overflow-safe 64-bit arithmetic, before anything is read or allocated: a
// list is never sized by a count the file states before that many bytes are known to be
// there, and a read the data cannot satisfy in full raises instead of leaving zeros.
//
// Failures go to the owner's handler, which must raise its own error (its texts name its
// file and its format); the reader is not used again after a failure. Numbers are taken
// as they lie in the file: little-endian, like every target of the program.
//
// Not thread-safe; the reader borrows its source, which must outlive it.
#ifndef VY_BYTE_READER_HPP
#define VY_BYTE_READER_HPP

#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <type_traits>
#include <vector>

namespace Vy {

// True when count items of itemSize bytes fit in 'available' bytes (no overflow).
bool countFits(uint64_t count, uint64_t itemSize, uint64_t available);

class ByteReader
{
public:
    // What went wrong: a read the data cannot satisfy, or a count stated in the data
    // (checked with require) larger than the bytes that remain.
    enum class Shortfall
    {
        cutShort,
        statedTooLarge
    };

    // The request that failed: 'what' names the data (may be empty), count items of
    // itemSize bytes were asked for, 'left' bytes remained.
    struct Failure
    {
        Shortfall kind;
        char const * what;
        uint64_t count;
        uint64_t itemSize;
        uint64_t left;
    };

    // Called on a failure; must raise (the reader raises a plain error should it return).
    using FailFn = std::function<void(Failure const &)>;

    // Reads the 'size' bytes at 'data'.
    ByteReader(void const * data, uint64_t size, FailFn fail);
    // Reads 'size' bytes from the stream, from its current position.
    ByteReader(std::istream & in, uint64_t size, FailFn fail);
    // Reads 'size' bytes from the C file, from its current position.
    ByteReader(std::FILE * file, uint64_t size, FailFn fail);

    uint64_t size() const { return m_size; }
    uint64_t position() const { return m_pos; }
    uint64_t bytesLeft() const { return m_size - m_pos; }

    // Fails (statedTooLarge) unless count items of itemSize bytes remain.
    void require(uint64_t count, uint64_t itemSize, char const * what);

    // Reads count items of itemSize bytes into dst; fails (cutShort) unless all arrive.
    void read(void * dst, uint64_t itemSize, uint64_t count, char const * what);
    void read(void * dst, uint64_t bytes, char const * what) { read(dst, 1, bytes, what); }
    // Moves on n bytes; fails (cutShort) unless they remain.
    void skip(uint64_t n, char const * what);

    template<class T>
    T value(char const * what)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T val{};
        read(&val, sizeof(T), 1, what);
        return val;
    }

    // 'count' values of T in file order; the count is checked (require) first.
    template<class T>
    std::vector<T> list(uint64_t count, char const * what)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        require(count, sizeof(T), what);
        std::vector<T> ret(static_cast<size_t>(count));
        if (count > 0)
            read(ret.data(), sizeof(T), count, what);
        return ret;
    }

private:
    enum class Source
    {
        memory,
        stream,
        file
    };

    Source m_source;
    unsigned char const * m_data = nullptr;
    std::istream * m_in = nullptr;
    std::FILE * m_file = nullptr;
    uint64_t m_size;
    uint64_t m_pos = 0;
    FailFn m_fail;

    [[noreturn]] void fail(Shortfall kind, char const * what, uint64_t count, uint64_t itemSize);
};

}

#endif
