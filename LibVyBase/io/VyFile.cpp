#include "io/VyFile.hpp"

#include "core/VyException.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace Vy {

namespace {
namespace VY_LOCAL {

void removeQuietly(String8 const & path)
{
    std::error_code ec;
    std::filesystem::remove(toFsPath(path), ec);
}

// The folder part of a file path, up to and with its last separator; empty for a bare
// name (the current folder). Taken from the bytes, so any path the system took has one.
String8 folderOf(String8 const & path)
{
    size_t const sep = path.m_str.find_last_of("/\\");
    return sep == std::string::npos ? String8() : String8{path.m_str.substr(0, sep + 1)};
}

}
}

bool fileReadable(String8 const & path)
{
    Ifstream in;
    try {
        return in.open(path, false);
    }
    catch (...) {
        // A path that cannot even be converted cannot be read either.
        return false;
    }
}

std::vector<uint8_t> loadRaw(String8 const & path)
{
    // Read by chunks, so that nothing is sized by what the file claims to hold. The room
    // for a regular file is reserved by its size on disk: growing the vector as it fills
    // would copy and fault in the whole content about twice more (a large photo).
    constexpr size_t readChunk = 1 << 16;
    Ifstream in{path, true};
    std::vector<uint8_t> bytes;
    std::error_code ec;
    std::filesystem::path const fsPath = toFsPath(path);
    if (std::filesystem::is_regular_file(fsPath, ec)) {
        uintmax_t const size = std::filesystem::file_size(fsPath, ec);
        if (!ec && size < uintmax_t(bytes.max_size() / 2))
            bytes.reserve(size_t(size) + readChunk);
    }
    for (;;) {
        size_t const old = bytes.size();
        bytes.resize(old + readChunk);
        in.read(reinterpret_cast<char *>(bytes.data() + old), static_cast<std::streamsize>(readChunk));
        size_t const got = static_cast<size_t>(in.gcount());
        if (got < readChunk) {
            bytes.resize(old + got);
            break;
        }
    }
    // A read error, not the end of the file.
    if (in.bad())
        throw VyException("Error reading file", path);
    return bytes;
}

String8 loadRawString(String8 const & path)
{
    std::vector<uint8_t> const bytes = loadRaw(path);
    return String8{std::string(bytes.begin(), bytes.end())};
}

void saveFileAtomic(String8 const & path, std::function<void(std::ostream &)> const & write, char const * writeErrorMsg)
{
    String8 const tempPath = tempPathBeside(path);
    try {
        Ofstream out{tempPath, false, true};
        clearLastSystemError();
        write(out);
        out.flush();
        bool const written = !out.fail();
        // The system's reason for a failed write (a full disk, a file-size limit), when it gave one.
        uint32_t code = written ? 0 : lastSystemErrorCode();
        out.close();
        if (written && out.fail())
            code = lastSystemErrorCode();
        if (!written || out.fail()) {
            if (code == 0)
                throw VyException(writeErrorMsg, path);
            throw VyException({{writeErrorMsg, String8{}, path}, systemErrorContext(code)});
        }
        // The content reaches the disk before the new name does, and the rename before
        // the save counts as done.
        flushFileToDisk(tempPath);
        replaceFile(tempPath, path);
        flushDirToDisk(VY_LOCAL::folderOf(path));
    }
    catch (VyException & exc) {
        VY_LOCAL::removeQuietly(tempPath);
        exc.addContext("Unable to save file", path);
        throw;
    }
    catch (...) {
        VY_LOCAL::removeQuietly(tempPath);
        throw;
    }
}

bool saveRaw(std::vector<uint8_t> const & bytes, String8 const & path, bool onlyIfChanged)
{
    if (onlyIfChanged && pathExists(path) && (loadRaw(path) == bytes))
        return false;
    saveFileAtomic(
        path,
        [&bytes](std::ostream & out) {
            if (!bytes.empty())
                out.write(reinterpret_cast<char const *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        },
        "saveRaw error writing file");
    return true;
}

bool saveRawString(String8 const & text, String8 const & path, bool onlyIfChanged)
{
    if (onlyIfChanged && pathExists(path) && (loadRawString(path) == text))
        return false;
    saveFileAtomic(
        path, [&text](std::ostream & out) { out << text.m_str; }, "saveRaw error writing file");
    return true;
}

namespace {
namespace VY_LOCAL {

std::ios_base::openmode writeMode(bool append)
{
    return std::ios_base::out | std::ios_base::binary | (append ? std::ios_base::app : std::ios_base::trunc);
}

}
}

bool Ifstream::open(String8 const & path, bool throwOnFail)
{
    if (rdbuf()->open(toFsPath(path), std::ios_base::in | std::ios_base::binary) != nullptr)
        clear();
    else
        setstate(std::ios_base::failbit);
    if (is_open() || !throwOnFail)
        return is_open();
    uint32_t const code = lastSystemErrorCode();
    throw VyException({{"Unable to read file (ifstream::open)", String8{}, path}, systemErrorContext(code)});
}

bool Ofstream::open(String8 const & path, bool append, bool throwOnFail)
{
    if (rdbuf()->open(toFsPath(path), VY_LOCAL::writeMode(append)) != nullptr)
        clear();
    else
        setstate(std::ios_base::failbit);
    if (is_open() || !throwOnFail)
        return is_open();
    uint32_t const code = lastSystemErrorCode();
    if (isAccessDenied(code)) {
        VyException exc{"Unable to write file (ofstream::open)", path};
        if (probeJpgWriteBlock(path, exc))
            throw exc;
    }
    throwWindowsError(code, "Unable to write file (ofstream::open)", path);
}

}
