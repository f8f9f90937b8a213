// The Windows folder lock: the lock file held open for reading and writing while sharing
// reading only, so that any other open for writing fails with a sharing violation until
// the holder's handle is closed (by the system, at the latest, when its process ends).
#include "core/VyException.hpp"
#include "platform/VyFolderLock.hpp"
#include "platform/VyWinText.hpp"

#include <windows.h>

namespace Vy {

struct FolderLock::Handle
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Here, where the handle's type is whole (the constructor may destroy it).
FolderLock::FolderLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

FolderLock::~FolderLock() = default;

std::unique_ptr<FolderLock> FolderLock::tryTake(String8 const & dir)
{
    auto handle = std::make_unique<Handle>();
    handle->handle = CreateFileW(toWin(detail::folderLockFile(dir)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle->handle == INVALID_HANDLE_VALUE) {
        DWORD const code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            return nullptr;
        throwWindowsError(code, "Unable to lock folder", dir);
    }
    std::string const id = std::to_string(currentProcessId()) + "\n";
    DWORD written = 0;
    if (SetFilePointer(handle->handle, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(handle->handle) ||
        !WriteFile(handle->handle, id.data(), DWORD(id.size()), &written, nullptr) || written != id.size()) {
        DWORD const code = GetLastError();
        throwWindowsError(code, "Unable to lock folder", dir);
    }
    return std::unique_ptr<FolderLock>(new FolderLock(std::move(handle)));
}

std::optional<uint64_t> folderLockHolder(String8 const & dir)
{
    std::wstring const file = toWin(detail::folderLockFile(dir));
    // Opening for writing works only while nobody holds the lock.
    FolderLock::Handle probe;
    probe.handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe.handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
        return std::nullopt;
    FolderLock::Handle reader;
    reader.handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    char text[32] = {};
    DWORD len = 0;
    if (reader.handle == INVALID_HANDLE_VALUE || !ReadFile(reader.handle, text, sizeof(text), &len, nullptr))
        return std::nullopt;
    return detail::folderLockProcessId(std::string(text, len));
}

uint64_t currentProcessId() { return uint64_t(GetCurrentProcessId()); }

}
