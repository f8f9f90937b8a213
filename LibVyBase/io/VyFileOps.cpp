#include "io/VyFileOps.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "platform/VyFileSys.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace Vy {

bool pathExists(String8 const & path)
{
    if (path.empty())
        return false;
    try {
        std::error_code ec;
        return std::filesystem::exists(toFsPath(path), ec);
    }
    catch (...) {
        // A path the platform cannot even represent does not exist.
        return false;
    }
}

void copyFile(String8 const & src, String8 const & dst, bool overwrite)
{
    if (!pathExists(dst)) {
        std::filesystem::copy_file(toFsPath(src), toFsPath(dst), std::filesystem::copy_options::none);
        return;
    }
    if (!overwrite)
        throw VyException("Attempt to copy over existing file", dst);
    // The standard library's overwriting copy cannot be used on Windows, where it takes
    // any two files of one drive for the same file and refuses.
    String8 const temp = tempPathBeside(dst);
    try {
        std::filesystem::copy_file(toFsPath(src), toFsPath(temp), std::filesystem::copy_options::none);
        replaceFile(temp, dst);
    }
    catch (...) {
        std::error_code ec;
        std::filesystem::remove(toFsPath(temp), ec);
        throw;
    }
}

String8 tempPathBeside(String8 const & path)
{
    static uint64_t const processSalt = (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    static std::atomic<uint64_t> counter{0};
    uint64_t const tag = processSalt + 0x9E3779B97F4A7C15ULL * counter.fetch_add(1);

    std::string const & text = path.m_str;
    size_t const lastSep = text.find_last_of("/\\");
    size_t const nameStart = (lastSep == std::string::npos) ? 0 : lastSep + 1;
    size_t dot = text.rfind('.');
    if ((dot == std::string::npos) || (dot < nameStart))
        dot = text.size();
    String8 const tagText = ".vytmp" + toHex32(static_cast<uint32_t>(tag >> 32)) + toHex32(static_cast<uint32_t>(tag));
    return String8{text.substr(0, dot)} + tagText + String8{text.substr(dot)};
}

void createPath(String8 const & path)
{
    Path const parsed{path};
    for (size_t ii = 1; ii <= parsed.dirs.size(); ++ii) {
        String8 const prefix = parsed.dir(ii);
        // Asked with its final separator, a name that exists as a file would not be
        // found at all; without it, it is found and reported.
        String8 const name{prefix.m_str.substr(0, prefix.size() - 1)};
        if (!pathExists(name))
            createDirectory(prefix);
        else if (!isDirectory(name))
            throw VyException("Not a directory (unable to create)", prefix);
    }
}

void deleteDirFiles(String8 const & dirPath)
{
    DirContents const contents = listDirectory(dirPath, false);
    for (String8 const & name : contents.filenames)
        deleteFile(dirPath + "/" + name);
}

std::vector<String8> findFileExts(String8 const & basePath, std::vector<String8> const & exts)
{
    std::vector<String8> ret;
    for (String8 const & ext : exts) {
        String8 const path = basePath + "." + ext;
        if (pathExists(path) && !isDirectory(path))
            ret.push_back(ext);
    }
    return ret;
}

}
