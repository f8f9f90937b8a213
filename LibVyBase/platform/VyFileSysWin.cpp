// The Windows file layer: every path crosses to the system as UTF-16 through the
// wide-character calls, and every name comes back as UTF-8.

#include "core/VyPath.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyWinText.hpp"

#include <shlobj.h>
#include <windows.h>

#include <cwchar>
#include <string>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 fromWin(wchar_t const * text, size_t len)
{
    return wideToUtf8(std::u16string(reinterpret_cast<char16_t const *>(text), len));
}

String8 fromWin(wchar_t const * text) { return fromWin(text, std::wcslen(text)); }

String8 withFinalBackslash(String8 text)
{
    if (!text.empty() && (text.m_str.back() != '\\'))
        text += '\\';
    return text;
}

// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}, defined here so that no GUID library is needed.
KNOWNFOLDERID const localAppDataFolderId = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

}
}

std::filesystem::path toFsPath(String8 const & path) { return std::filesystem::path{toWin(path)}; }

bool createDirectory(String8 const & path)
{
    // The new directory takes its attributes from its parent, or from the current
    // directory when the path names fewer than two directories.
    Path const parsed{asDirPath(path)};
    String8 const templateDir = parsed.dirs.size() < 2 ? getCurrentDirectory() : parsed.dir(parsed.dirs.size() - 1);
    if (CreateDirectoryExW(toWin(templateDir).c_str(), toWin(path).c_str(), nullptr))
        return true;
    DWORD const code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS)
        return false;
    throwWindowsError(code, "Unable to create directory", path);
}

void deleteFile(String8 const & path)
{
    std::wstring const wide = toWin(path);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD const code = GetLastError();
        throwWindowsError(code, "Unable to read attributes of file", path);
    }
    // A read-only file cannot be deleted until its attributes are cleared.
    if (!SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        DWORD const code = GetLastError();
        throwWindowsError(code, "Unable to modify attributes of file to allow delete", path);
    }
    std::filesystem::remove(std::filesystem::path{wide});
}

void replaceFile(String8 const & from, String8 const & to)
{
    if (MoveFileExW(toWin(from).c_str(), toWin(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    DWORD const code = GetLastError();
    throwWindowsError(code, "Unable to replace file", to);
}

void flushFileToDisk(String8 const & path)
{
    // Flushing needs write access; the file's cached data is flushed whichever handle asks.
    HANDLE const handle =
        CreateFileW(toWin(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD const code = GetLastError();
        throwWindowsError(code, "Unable to flush file to disk", path);
    }
    BOOL const ok = FlushFileBuffers(handle);
    DWORD const code = GetLastError();
    CloseHandle(handle);
    if (!ok)
        throwWindowsError(code, "Unable to flush file to disk", path);
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
void flushDirToDisk(String8 const &) {}

bool getCreationTime(String8 const & path, uint64_t & fileTime)
{
    // Backup semantics let directories open too.
    HANDLE handle = CreateFileW(toWin(path).c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILETIME created{};
    BOOL const ok = GetFileTime(handle, &created, nullptr, nullptr);
    DWORD const code = GetLastError();
    CloseHandle(handle);
    if (!ok) {
        SetLastError(code);
        failAssertionWin(__FILE__, __LINE__);
    }
    fileTime = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    return true;
}

String8 getCurrentDirectory()
{
    // The size asked for includes the terminating zero; the directory may change
    // between the two calls, hence the loop.
    std::wstring buffer;
    for (;;) {
        DWORD const needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) {
            DWORD const code = GetLastError();
            throwWindowsError(code, "Unable to get current directory", String8{});
        }
        buffer.assign(needed, L'\0');
        DWORD const got = GetCurrentDirectoryW(needed, buffer.data());
        if (got == 0) {
            DWORD const code = GetLastError();
            throwWindowsError(code, "Unable to get current directory", String8{});
        }
        if (got < needed)
            return VY_LOCAL::withFinalBackslash(VY_LOCAL::fromWin(buffer.data(), got));
    }
}

DirContents listDirectory(String8 const & dirPath, bool includeDotNames)
{
    String8 const pattern = Path{asDirPath(dirPath)}.dir() + "*";
    WIN32_FIND_DATAW found{};
    struct FindCloser
    {
        void operator()(HANDLE handle) const noexcept { FindClose(handle); }
    };
    HANDLE const first = FindFirstFileW(toWin(pattern).c_str(), &found);
    DirContents ret;
    if (first == INVALID_HANDLE_VALUE) {
        // An existing directory without any entry (a drive root) is empty, not an error.
        if ((GetLastError() == ERROR_FILE_NOT_FOUND) && isDirectory(dirPath))
            return ret;
        throw VyException("Unable to open directory", dirPath);
    }
    // Closed when the listing ends, also when a name fails to convert.
    std::unique_ptr<void, FindCloser> const handle{first};
    do {
        if (!includeDotNames && (found.cFileName[0] == L'.'))
            continue;
        String8 name = VY_LOCAL::fromWin(found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ret.dirnames.push_back(std::move(name));
        else
            ret.filenames.push_back(std::move(name));
    } while (FindNextFileW(handle.get(), &found));
    return ret;
}

String8 getLocalAppDataDir()
{
    // The known-folder call allocates the text itself, so no path length is cut.
    PWSTR folder = nullptr;
    HRESULT const hr = SHGetKnownFolderPath(VY_LOCAL::localAppDataFolderId, 0, nullptr, &folder);
    if (FAILED(hr) || (folder == nullptr)) {
        CoTaskMemFree(folder);
        throwWindowsError(static_cast<uint32_t>(hr), "Unable to retrieve user's local application data directory",
                          String8{});
    }
    String8 ret;
    try {
        ret = VY_LOCAL::fromWin(folder);
    }
    catch (...) {
        CoTaskMemFree(folder);
        throw;
    }
    CoTaskMemFree(folder);
    return VY_LOCAL::withFinalBackslash(ret);
}

String8 getExecutablePath()
{
    // A result that fills the whole buffer may have been cut: grow and ask again.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD const got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) {
            DWORD const code = GetLastError();
            throwWindowsError(code, "Unable to get executable path", String8{});
        }
        if (got < buffer.size())
            return VY_LOCAL::fromWin(buffer.data(), got);
        VY_ASSERT(buffer.size() < (size_t{1} << 20));
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

bool isDirectory(String8 const & path)
{
    DWORD const attributes = GetFileAttributesW(toWin(path).c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FilePtr tryOpenFile(String8 const & path, bool forWriting)
{
    return FilePtr{_wfopen(toWin(path).c_str(), forWriting ? L"wb" : L"rb")};
}

FilePtr openFile(String8 const & path, bool forWriting)
{
    FilePtr file = tryOpenFile(path, forWriting);
    if (file != nullptr)
        return file;
    DWORD const code = GetLastError();
    VY_ASSERT_M(code != 0, "openFile failed without an error code");
    char const * msg = forWriting ? "Unable to write file (openFile)" : "Unable to read file (openFile)";
    if (forWriting && (code == ERROR_ACCESS_DENIED)) {
        VyException exc{msg, path};
        if (probeJpgWriteBlock(path, exc))
            throw exc;
    }
    throwWindowsError(code, msg, path);
}

// The standard file buffer of this library opens wide paths with _wfopen, which shares
// the file with other readers and writers (deny none).

VyExceptionContext systemErrorContext(uint32_t code)
{
    String8 const english = windowsErrorMessageEnglish(code);
    String8 local = windowsErrorMessageLocal(code);
    if (local == english)
        local.clear();
    return {english, local, "win32 code 0x" + toHex32(code)};
}

bool isAccessDenied(uint32_t code) { return code == ERROR_ACCESS_DENIED; }

}
