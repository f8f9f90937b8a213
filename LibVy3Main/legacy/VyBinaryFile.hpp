// Reader of the older binary data files of the face model: an 8-byte type magic, then
// fixed-size blocks read on request. The magic's sixth character is a version that is
// checked apart from the rest (see openRead). A read the file cannot satisfy in full
// closes the file and raises, naming the file; lists are never sized by a count the
// file states before that many bytes are known to be there.

#ifndef VY_BINARY_FILE_HPP
#define VY_BINARY_FILE_HPP

#include "core/VyException.hpp"
#include "core/VyString.hpp"
#include "io/VyByteReader.hpp"
#include "platform/VyFileSys.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <vector>

namespace Vy {

class BinaryFile
{
public:
    // 'magic' must be exactly 8 characters; its sixth is stored as '0'.
    explicit BinaryFile(String8 const & magic);
    ~BinaryFile();

    BinaryFile(BinaryFile const &) = delete;
    BinaryFile & operator=(BinaryFile const &) = delete;

    // Only while no file is open; 8 characters, the sixth stored as '0'.
    void setMagic(String8 const & magic);

    // Closes any open file, opens 'path' and checks its magic: the bytes other than the
    // sixth must equal the magic's, none of them NUL; the file's sixth byte passes when
    // it is at most '0' (0x30), 0x80 or above, or equal to the magic's sixth character,
    // and then becomes the magic's sixth character. A wrong type raises
    // "Incorrect file type"; an open failure raises the file layer's error. Returns true.
    bool openRead(String8 const & path);

    // Reads count items of itemSize bytes. False, reading nothing, when no file is open;
    // true when all arrived. Fewer bytes than asked (or a size that overflows) close the
    // file and raise "Unable to read header data from file" with the path.
    bool read(void * buffer, size_t itemSize, size_t count);

    // Reads 'count' values of T (plain bytes in file order). The count is checked
    // against the bytes left in the file before anything is allocated.
    template<class T>
    std::vector<T> readList(uint64_t count)
    {
        VY_ASSERT(m_file != nullptr);
        return m_reader->list<T>(count, "");
    }

    template<class T>
    T readValue()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T val{};
        read(&val, sizeof(T), 1);
        return val;
    }

    // Raises "Stated size exceeds file size" (closing the file) unless count items of
    // itemSize bytes remain to be read.
    void requireBytes(uint64_t count, uint64_t itemSize);

    // The bytes between the read position and the end of the file as it was when opened.
    uint64_t bytesLeft() const;

    // Whether the next read would find no byte; the position does not move. Only while
    // a file is open.
    bool atEof();

    // Closes the open file, if any, and empties the path.
    void close();

    String8 const & path() const { return m_path; }
    String8 const & magic() const { return m_magic; }
    bool isOpen() const { return m_file != nullptr; }

private:
    String8 m_path;  // empty while no file is open
    String8 m_magic; // always 8 characters
    FilePtr m_file;
    std::optional<ByteReader> m_reader; // over m_file, sized when it was opened

    [[noreturn]] void failClosing(char const * msg);
};

}

#endif
