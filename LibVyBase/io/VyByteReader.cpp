/*
 * Serves bounded reads from a memory block, a stream or a C file behind one position counter. Each
 * request is measured against bytesLeft() first, then carried out on the source, and m_pos moves
 * last, so a failed request leaves it where it was. Streams and files also keep their own
 * position, which must stay in step with m_pos: moving the source from outside between calls
 * breaks the count.
 */
#include "io/VyByteReader.hpp"

#include "core/VyException.hpp"

#include <cstring>
#include <limits>
#include <utility>

namespace Vy {

bool countFits(uint64_t count, uint64_t itemSize, uint64_t available)
{
    // Items without size need no room, and the division below would divide by zero.
    if (itemSize == 0)
        return true;
    // Dividing avoids a product that could wrap. With 10 bytes available and items of 4, 10 / 4
    // gives 2, so two items fit and three do not.
    return count <= available / itemSize;
}

ByteReader::ByteReader(void const * data, uint64_t size, FailFn fail)
    : m_source(Source::memory), m_data(static_cast<unsigned char const *>(data)), m_size(size), m_fail(std::move(fail))
{}

ByteReader::ByteReader(std::istream & in, uint64_t size, FailFn fail)
    : m_source(Source::stream), m_in(&in), m_size(size), m_fail(std::move(fail))
{}

ByteReader::ByteReader(std::FILE * file, uint64_t size, FailFn fail)
    : m_source(Source::file), m_file(file), m_size(size), m_fail(std::move(fail))
{}

void ByteReader::require(uint64_t count, uint64_t itemSize, char const * what)
{
    if (!countFits(count, itemSize, bytesLeft()))
        fail(Shortfall::statedTooLarge, what, count, itemSize);
}

void ByteReader::read(void * dst, uint64_t itemSize, uint64_t count, char const * what)
{
    if (!countFits(count, itemSize, bytesLeft()))
        fail(Shortfall::cutShort, what, count, itemSize);
    // Cannot overflow, as the check above bounds the product by bytesLeft().
    uint64_t const n = count * itemSize;
    if (n == 0)
        return;
    switch (m_source) {
    case Source::memory:
        std::memcpy(dst, m_data + m_pos, static_cast<size_t>(n));
        break;
    case Source::stream:
        m_in->read(static_cast<char *>(dst), static_cast<std::streamsize>(n));
        // The size given at construction may exceed what the source delivers, so the arrived bytes
        // are counted too.
        if (static_cast<uint64_t>(m_in->gcount()) != n)
            fail(Shortfall::cutShort, what, count, itemSize);
        break;
    case Source::file:
        if (std::fread(dst, 1, static_cast<size_t>(n), m_file) != n)
            fail(Shortfall::cutShort, what, count, itemSize);
        break;
    }
    m_pos += n;
}

void ByteReader::skip(uint64_t n, char const * what)
{
    if (n > bytesLeft())
        fail(Shortfall::cutShort, what, n, 1);
    switch (m_source) {
    case Source::memory:
        break;
    case Source::stream:
        m_in->seekg(static_cast<std::streamoff>(n), std::ios::cur);
        if (!*m_in)
            fail(Shortfall::cutShort, what, n, 1);
        break;
    case Source::file:
        // fseek takes a long, 32 bits wide on Windows; a larger distance fails here instead of
        // being truncated by the cast.
        if (n > uint64_t(std::numeric_limits<long>::max()) || std::fseek(m_file, static_cast<long>(n), SEEK_CUR) != 0)
            fail(Shortfall::cutShort, what, n, 1);
        break;
    }
    m_pos += n;
}

void ByteReader::fail(Shortfall kind, char const * what, uint64_t count, uint64_t itemSize)
{
    Failure const failure{kind, what ? what : "", count, itemSize, bytesLeft()};
    if (m_fail)
        m_fail(failure);
    // Reached when there is no handler or it returned, which keeps the promise of [[noreturn]].
    throwVyException("Binary data ends before the data asked for", String8(failure.what));
}

}
