/*
 * Opens a model file, measures it once and hands stream and size to a byte reader, whose
 * shortfalls come back through a callback and end in fail(). Writing is the reverse: bytes
 * gathered in memory go out in one save.
 */
#include "face/VyModelFile.hpp"

namespace Vy {

// The callback captures this and uses m_path, m_kind and m_userFile, so these must stay declared
// before m_reader, and m_in before it as well.
ModelFileIn::ModelFileIn(String8 const & path, char const * kind, bool userFile)
    : m_path(path), m_kind(kind), m_userFile(userFile), m_in(path),
      m_reader(m_in, sizeOf(m_in), [this](ByteReader::Failure const & f) {
          if (f.kind == ByteReader::Shortfall::cutShort)
              fail(String8(m_kind) + " file is cut short");
          fail(String8(m_kind) + " file is shorter than its header states", String8(f.what) + ": " + toStr(f.count) +
                                                                                " x " + toStr(f.itemSize) + " bytes, " +
                                                                                toStr(f.left) + " left");
      })
{
    if (!m_in)
        fail("Unable to read file");
}

// Leaves the stream at its start; a failed seek or an empty file gives 0.
uint64_t ModelFileIn::sizeOf(Ifstream & in)
{
    in.seekg(0, std::ios::end);
    std::streamoff const end = in.tellg();
    in.seekg(0, std::ios::beg);
    return in && end > 0 ? static_cast<uint64_t>(end) : 0;
}

bool ModelFileIn::checkMagic(char const * magic)
{
    // A short file returns false with nothing consumed, whereas a wrong magic has used up its 8
    // bytes.
    if (bytesLeft() < 8)
        return false;
    char found[8];
    read(found, 8);
    return std::memcmp(found, magic, 8) == 0;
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
