// The POSIX twin of the Windows file layer, for the native build. The "system error"
// here is errno with the C library's text; every '\' of a path becomes '/'.

#include "core/VyPath.hpp"
#include "platform/VyFileSys.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vy {

namespace {
namespace VY_LOCAL {

std::string posixPath(String8 const & path)
{
    std::string text = path.m_str;
    for (char & ch : text)
        if (ch == '\\')
            ch = '/';
    return text;
}

// An empty text becomes the root directory "/".
String8 withFinalSlash(std::string text)
{
    if (text.empty() || (text.back() != '/'))
        text += '/';
    return String8{std::move(text)};
}

// Opens the path with the flags and flushes it to the disk. A file system that answers
// that it cannot flush such a file (EINVAL, ENOTSUP, ENOSYS) has nothing to flush.
void fsyncPath(std::string const & native, int flags, char const * msg, String8 const & path)
{
    // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread in the
    // meantime.
    int const fd = ::open(native.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        throwWindowsLastError(msg, path);
    int const res = ::fsync(fd);
    // Saved at once, because close may overwrite errno.
    int const err = errno;
    ::close(fd);
    if ((res != 0) && (err != EINVAL) && (err != ENOTSUP) && (err != ENOSYS))
        throwWindowsError(static_cast<uint32_t>(err), msg, path);
}

}
}

std::filesystem::path toFsPath(String8 const & path) { return std::filesystem::path{VY_LOCAL::posixPath(path)}; }

bool createDirectory(String8 const & path)
{
    // The mode is an upper limit, from which the process's umask takes bits away.
    if (::mkdir(VY_LOCAL::posixPath(path).c_str(), 0777) == 0)
        return true;
    uint32_t const code = lastSystemErrorCode();
    // EEXIST does not tell what has the name, so false is also the answer when a plain file is in
    // the way.
    if (code == EEXIST)
        return false;
    throwWindowsError(code, "Unable to create directory", path);
}

void deleteFile(String8 const & path)
{
    std::string const native = VY_LOCAL::posixPath(path);
    struct stat info
    {};
    // Makes a missing file raise an error, as std::filesystem::remove would just return false.
    // lstat looks at a symbolic link itself, so a link whose target is gone can still be deleted.
    if (::lstat(native.c_str(), &info) != 0)
        throwWindowsLastError("Unable to read attributes of file", path);
    // Removing a file needs no write permission on it here; only the directory's counts.
    std::filesystem::remove(std::filesystem::path{native});
}

void replaceFile(String8 const & from, String8 const & to)
{
    if (std::rename(VY_LOCAL::posixPath(from).c_str(), VY_LOCAL::posixPath(to).c_str()) != 0)
        throwWindowsLastError("Unable to replace file", to);
}

void flushFileToDisk(String8 const & path)
{
    VY_LOCAL::fsyncPath(VY_LOCAL::posixPath(path), O_RDONLY, "Unable to flush file to disk", path);
}

void flushDirToDisk(String8 const & dirPath)
{
    std::string const native = VY_LOCAL::posixPath(dirPath);
    // An empty path means the current directory, which open would not accept as an empty string.
    // O_DIRECTORY makes the call fail on anything that is not a directory.
    VY_LOCAL::fsyncPath(native.empty() ? std::string(".") : native, O_RDONLY | O_DIRECTORY,
                        "Unable to flush directory to disk", dirPath);
}

bool getCreationTime(String8 const & path, uint64_t & fileTime)
{
    struct statx info
    {};
    if (::statx(AT_FDCWD, VY_LOCAL::posixPath(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return false;
    // The call can succeed without a birth time; stx_mask tells which fields were really filled
    // in.
    statx_timestamp const & stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr int64_t epochOffset = 11644473600LL;
    // One second is 10,000,000 units of 100 nanoseconds. A stamp of 1 second and 500 nanoseconds
    // after 1970 gives 11644473601 * 10000000 + 5 = 116444736010000005.
    fileTime = static_cast<uint64_t>((stamp.tv_sec + epochOffset) * 10000000LL + stamp.tv_nsec / 100);
    return true;
}

String8 getCurrentDirectory()
{
    std::error_code ec;
    std::filesystem::path const dir = std::filesystem::current_path(ec);
    if (ec)
        throwWindowsError(static_cast<uint32_t>(ec.value()), "Unable to get current directory", String8{});
    return VY_LOCAL::withFinalSlash(dir.string());
}

DirContents listDirectory(String8 const & dirPath, bool includeDotNames)
{
    // Entry names are appended straight to this text further down, so it has to end with a
    // separator.
    std::string const dirText = VY_LOCAL::posixPath(dirPath.empty() ? String8{"./"} : asDirPath(dirPath));
    struct DirCloser
    {
        void operator()(DIR * dir) const noexcept { ::closedir(dir); }
    };
    // The owner closes the directory also when adding a name to the lists throws.
    std::unique_ptr<DIR, DirCloser> const dir{::opendir(dirText.c_str())};
    if (dir == nullptr)
        throw VyException("Unable to open directory", dirPath);
    DirContents ret;
    while (dirent const * entry = ::readdir(dir.get())) {
        std::string const name = entry->d_name;
        if (!includeDotNames && !name.empty() && (name[0] == '.'))
            continue;
        bool isDir = (entry->d_type == DT_DIR);
        // Some file systems do not report a type, and for a link the target's type is wanted, so
        // both cases ask stat, which follows links. A link with a missing target fails there and
        // is listed as a file.
        if ((entry->d_type == DT_UNKNOWN) || (entry->d_type == DT_LNK)) {
            struct stat info
            {};
            isDir = (::stat((dirText + name).c_str(), &info) == 0) && S_ISDIR(info.st_mode);
        }
        (isDir ? ret.dirnames : ret.filenames).push_back(String8{name});
    }
    return ret;
}

String8 getLocalAppDataDir()
{
    std::string dir;
    char const * xdg = std::getenv("XDG_DATA_HOME");
    char const * home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead; with neither usable, the
    // error is raised as ENOENT.
    if ((xdg != nullptr) && (xdg[0] == '/'))
        dir = xdg;
    else if ((home != nullptr) && (home[0] != 0))
        dir = std::string{home} + "/.local/share";
    else
        throwWindowsError(ENOENT, "Unable to retrieve user's local application data directory", String8{});
    std::error_code ec;
    // A folder that already exists is not an error here, so ec reports real failures.
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throwWindowsError(static_cast<uint32_t>(ec.value()),
                          "Unable to retrieve user's local application data directory", String8{});
    return VY_LOCAL::withFinalSlash(dir);
}

String8 getExecutablePath()
{
    std::error_code ec;
    // On Linux this link points to the program file of the calling process.
    std::filesystem::path const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throwWindowsError(static_cast<uint32_t>(ec.value()), "Unable to get executable path", String8{});
    return String8{exe.string()};
}

bool isDirectory(String8 const & path)
{
    std::error_code ec;
    // With the error code passed in, a path that is missing or cannot be examined gives false
    // instead of an exception.
    return std::filesystem::is_directory(toFsPath(path), ec);
}

FilePtr tryOpenFile(String8 const & path, bool forWriting)
{
    return FilePtr{std::fopen(VY_LOCAL::posixPath(path).c_str(), forWriting ? "wb" : "rb")};
}

FilePtr openFile(String8 const & path, bool forWriting)
{
    FilePtr file = tryOpenFile(path, forWriting);
    if (file != nullptr)
        return file;
    // Read before the probe below, whose own file calls can change errno.
    uint32_t const code = lastSystemErrorCode();
    char const * msg = forWriting ? "Unable to write file (openFile)" : "Unable to read file (openFile)";
    // Only a refused write is worth probing. If the probe finds a block on JPEG files, the
    // exception goes out with the context added there; otherwise exc is dropped and the plain
    // system error is raised.
    if (forWriting && (code == EACCES)) {
        VyException exc{msg, path};
        if (probeJpgWriteBlock(path, exc))
            throw exc;
    }
    throwWindowsError(code, msg, path);
}

VyExceptionContext systemErrorContext(uint32_t code)
{
    return {windowsErrorMessageEnglish(code), String8{}, "errno " + toStr(code)};
}

// POSIX has two codes for a refusal: EACCES for missing permission and EPERM for an operation that
// is not permitted.
bool isAccessDenied(uint32_t code) { return (code == EACCES) || (code == EPERM); }

}
