/*
 * Opens a typed binary file, checks its 8-byte magic, then serves block reads through a byte
 * reader laid over the open handle. Lists, requireBytes and atEof need a preceding successful
 * openRead, while read and bytesLeft also accept a closed file. A shortfall met by the byte reader
 * comes back through a callback that closes the file and throws, so the object ends up closed but
 * can be opened again.
 */
#include "legacy/VyBinaryFile.hpp"

#include "platform/VyFileSys.hpp"

#include <cstring>
#include <limits>
#include <system_error>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr size_t magicSize = 8;
constexpr size_t versionIdx = 5;

}
}

BinaryFile::BinaryFile(String8 const & magic) { setMagic(magic); }

BinaryFile::~BinaryFile() { close(); }

void BinaryFile::setMagic(String8 const & magic)
{
    VY_ASSERT(magic.size() == VY_LOCAL::magicSize);
    VY_ASSERT(m_file == nullptr);
    m_magic = magic;
    m_magic.m_str[VY_LOCAL::versionIdx] = '0';
}

bool BinaryFile::openRead(String8 const & path)
{
    close();
    m_file = openFile(path, false);
    if (m_file == nullptr)
        throw VyException("Unable to read-open binary file", path);
    m_path = path;
    std::error_code ec;
    uint64_t const size = std::filesystem::file_size(toFsPath(path), ec);
    if (ec)
        failClosing("Unable to read-open binary file");
    // The callback holds this object's address, so the object must not move while the reader
    // exists; the class deletes copying.
    m_reader.emplace(m_file.get(), size, [this](ByteReader::Failure const & f) {
        failClosing(f.kind == ByteReader::Shortfall::cutShort ? "Unable to read header data from file"
                                                              : "Stated size exceeds file size");
    });

    // The ninth byte stays zero and ends the text for strlen below.
    char header[VY_LOCAL::magicSize + 1] = {};
    read(header, VY_LOCAL::magicSize, 1);
    // Kept as signed, so bytes from 0x80 up are negative and do not count as above '0' in the test
    // below.
    signed char const fileVersion = static_cast<signed char>(header[VY_LOCAL::versionIdx]);
    header[VY_LOCAL::versionIdx] = m_magic[VY_LOCAL::versionIdx];
    // Compared as a zero-terminated text, so a NUL anywhere but the version makes it wrong.
    bool typeOk = (std::strlen(header) == VY_LOCAL::magicSize) &&
                  (std::memcmp(header, m_magic.c_str(), VY_LOCAL::magicSize) == 0);
    if ((fileVersion > '0') && (fileVersion != static_cast<signed char>(m_magic[VY_LOCAL::versionIdx])))
        typeOk = false;
    if (!typeOk)
        failClosing("Incorrect file type");
    m_magic.m_str[VY_LOCAL::versionIdx] = static_cast<char>(fileVersion);
    return true;
}

bool BinaryFile::read(void * buffer, size_t itemSize, size_t count)
{
    if (m_file == nullptr)
        return false;
    m_reader->read(buffer, itemSize, count, "");
    return true;
}

void BinaryFile::requireBytes(uint64_t count, uint64_t itemSize)
{
    VY_ASSERT(m_file != nullptr);
    m_reader->require(count, itemSize, "");
}

uint64_t BinaryFile::bytesLeft() const { return m_file != nullptr ? m_reader->bytesLeft() : 0; }

bool BinaryFile::atEof()
{
    VY_ASSERT(m_file != nullptr);
    // One byte pushed back is always possible, and leaves the position where it was.
    int const ch = std::fgetc(m_file.get());
    if (ch == EOF)
        return true;
    std::ungetc(ch, m_file.get());
    return false;
}

void BinaryFile::close()
{
    // The reader stays until the next open: a failure closes the file from within it.
    m_file.reset();
    m_path.clear();
}

void BinaryFile::failClosing(char const * msg)
{
    // Copied before close, which empties m_path, because the exception has to name the file.
    String8 const path = m_path;
    close();
    throw VyException(msg, path);
}

}
