#include "face/VyModelFile.hpp"

namespace Vy {

ModelFileIn::ModelFileIn(String8 const & path, char const * kind, bool userFile)
    : m_path(path), m_kind(kind), m_userFile(userFile), m_in(path)
{
    m_in.seekg(0, std::ios::end);
    std::streamoff const end = m_in.tellg();
    m_in.seekg(0, std::ios::beg);
    if (!m_in || end < 0)
        fail("Unable to read file");
    m_size = static_cast<uint64_t>(end);
}

bool ModelFileIn::checkMagic(char const * magic)
{
    if (bytesLeft() < 8)
        return false;
    char found[8];
    read(found, 8);
    return std::memcmp(found, magic, 8) == 0;
}

void ModelFileIn::read(void * dst, uint64_t n)
{
    if (n > bytesLeft())
        fail(String8(m_kind) + " file is cut short");
    m_in.read(static_cast<char *>(dst), static_cast<std::streamsize>(n));
    if (static_cast<uint64_t>(m_in.gcount()) != n)
        fail(String8(m_kind) + " file is cut short");
    m_pos += n;
}

void ModelFileIn::skip(uint64_t n)
{
    if (n > bytesLeft())
        fail(String8(m_kind) + " file is cut short");
    m_in.seekg(static_cast<std::streamoff>(n), std::ios::cur);
    if (!m_in)
        fail(String8(m_kind) + " file is cut short");
    m_pos += n;
}

bool countFits(uint64_t count, uint64_t itemSize, uint64_t available)
{
    if (itemSize == 0)
        return true;
    return count <= available / itemSize;
}

void ModelFileIn::requireBytes(uint64_t count, uint64_t itemSize, char const * what)
{
    if (!countFits(count, itemSize, bytesLeft()))
        fail(String8(m_kind) + " file is shorter than its header states",
             String8(what) + ": " + toStr(count) + " x " + toStr(itemSize) + " bytes, " + toStr(bytesLeft()) + " left");
}

void ModelFileIn::fail(String8 const & msg, String8 const & detail) const
{
    String8 const data = detail.empty() ? m_path : m_path + " (" + detail + ")";
    if (m_userFile)
        throw VyExceptionUserError(msg, data);
    throw VyException(msg, data);
}

void ModelFileOut::save(String8 const & path) const { saveRaw(m_bytes, path, false); }

}
