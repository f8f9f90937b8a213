// The POSIX twin of the folder lock: flock on the lock file, which the system releases
// with the last descriptor of the holder's open file.
#include "core/VyException.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyFolderLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Vy {

struct FolderLock::Handle
{
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Here, where the handle's type is whole (the constructor may destroy it).
FolderLock::FolderLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

FolderLock::~FolderLock() = default;

std::unique_ptr<FolderLock> FolderLock::tryTake(String8 const & dir)
{
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(toFsPath(detail::folderLockFile(dir)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle->fd < 0)
        throwWindowsLastError("Unable to lock folder", dir);
    if (::flock(handle->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return nullptr;
        throwWindowsLastError("Unable to lock folder", dir);
    }
    std::string const id = std::to_string(currentProcessId()) + "\n";
    if (::ftruncate(handle->fd, 0) != 0 || ::pwrite(handle->fd, id.data(), id.size(), 0) != ssize_t(id.size()))
        throwWindowsLastError("Unable to lock folder", dir);
    return std::unique_ptr<FolderLock>(new FolderLock(std::move(handle)));
}

std::optional<uint64_t> folderLockHolder(String8 const & dir)
{
    FolderLock::Handle file;
    file.fd = ::open(toFsPath(detail::folderLockFile(dir)).c_str(), O_RDONLY | O_CLOEXEC);
    // A shared lock is refused only while a holder has its exclusive one.
    if (file.fd < 0 || ::flock(file.fd, LOCK_SH | LOCK_NB) == 0)
        return std::nullopt;
    char text[32] = {};
    ssize_t const len = ::pread(file.fd, text, sizeof(text), 0);
    return len > 0 ? detail::folderLockProcessId(std::string(text, size_t(len))) : std::nullopt;
}

uint64_t currentProcessId() { return uint64_t(::getpid()); }

}
