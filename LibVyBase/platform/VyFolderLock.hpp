// A lock on a folder that one holder has at a time: the running copy of the program holds
// its settings folder with it, so that a second copy started meanwhile finds the first
// instead of writing the same files.
//
// The lock is the file ".folder-lock" in the folder (its leading dot keeps it out of
// deleteDirFiles), held open by the holder: on Windows shared for reading only, so that
// no other handle can open it for writing; on POSIX with flock. The system lets go of it
// when the holder's process ends, however it ends. The holder writes its process id into
// the file for others to read. Two locks of one process on one folder exclude each other
// too. A lock is about one folder of one machine's file system: two users, or two Wine
// prefixes, have folders of their own.
#ifndef VY_FOLDER_LOCK_HPP
#define VY_FOLDER_LOCK_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace Vy {

class FolderLock
{
public:
    // Takes the lock on the folder (ending in a separator); nothing when another holder
    // has it. A lock file that cannot be made or opened for another reason (a folder that
    // cannot be written) raises "Unable to lock folder" with the folder and the system error.
    static std::unique_ptr<FolderLock> tryTake(String8 const & dir);

    ~FolderLock();
    FolderLock(FolderLock const &) = delete;
    FolderLock & operator=(FolderLock const &) = delete;

    // The platform's open lock file, closed when it goes.
    struct Handle;

private:
    explicit FolderLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// The process id that the holder of the folder's lock wrote; nothing when nobody holds it,
// or the holder has not written its id yet. Never raises.
std::optional<uint64_t> folderLockHolder(String8 const & dir);

// The id of the calling process.
uint64_t currentProcessId();

namespace detail {

// The lock file of the folder, and the process id of its text (nothing unless it is
// decimal digits and a line end).
String8 folderLockFile(String8 const & dir);
std::optional<uint64_t> folderLockProcessId(std::string const & text);

}

}

#endif
