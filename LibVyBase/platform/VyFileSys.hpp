// The platform file-system layer: creating, listing and deleting, the special folders,
// C file handles and the path conversion that every file operation goes through.
// Paths are UTF-8 and may mix '/' and '\' separators (Path prints '\'). Windows
// (VyFileSysWin.cpp) passes them to the wide-character calls; the POSIX twin
// (VyFileSysPosix.cpp) turns every '\' into '/' first, so a file name there cannot
// contain a backslash.

#ifndef VY_FILE_SYS_HPP
#define VY_FILE_SYS_HPP

#include "core/VyException.hpp"
#include "core/VyString.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace Vy {

// The entries of one directory, names without the directory, in the platform's order.
struct DirContents
{
    std::vector<String8> filenames;
    std::vector<String8> dirnames;
};

// The path as the standard file-system library takes it (UTF-16 on Windows; '/'
// separators elsewhere). Invalid UTF-8 raises std::range_error on Windows.
std::filesystem::path toFsPath(String8 const & path);

// Makes one directory (the path is taken as a directory with or without a final
// separator). True when made, false when something of that name already exists;
// any other failure raises "Unable to create directory" with the system error.
bool createDirectory(String8 const & path);

// Deletes a file, read-only ones included.
void deleteFile(String8 const & path);

// Renames 'from' over 'to', replacing an existing file 'to' in one step; both must
// be on one volume. Failure raises "Unable to replace file" with 'to' and the system error.
void replaceFile(String8 const & from, String8 const & to);

// Writes what the system still caches of the file's content to the disk before it
// returns (fsync; FlushFileBuffers on Windows), so that a power cut after a rename
// cannot leave the new name on an empty or short file. A file system that cannot flush
// (it says so) is left as it is. Failure raises "Unable to flush file to disk" with the
// path and the system error (a disk that is full or failing may only tell here).
void flushFileToDisk(String8 const & path);

// Writes the directory's own entries (names just made, renamed or removed in it) to the
// disk: fsync of the directory on POSIX. Nothing on Windows, where replaceFile writes
// its rename through. Failure raises "Unable to flush directory to disk".
void flushDirToDisk(String8 const & dirPath);

// The creation time of a file or directory in 100-nanosecond units since 1601 (the
// Windows file time); false when it cannot be read. On POSIX the birth time where
// the file system records one, otherwise the time of the last modification.
bool getCreationTime(String8 const & path, uint64_t & fileTime);

// The process's current directory, ending with a separator.
String8 getCurrentDirectory();

// Names beginning with '.' (among them "." and "..") are left out unless includeDotNames.
// A directory that cannot be opened raises "Unable to open directory".
DirContents listDirectory(String8 const & dirPath, bool includeDotNames = false);

// The user's local application-data folder, ending with a separator. On POSIX it is
// $XDG_DATA_HOME when that is an absolute path, otherwise $HOME/.local/share, made
// when missing.
String8 getLocalAppDataDir();

// The full path of the running program's executable file (never cut, however long).
String8 getExecutablePath();

// True when the path exists and is a directory.
bool isDirectory(String8 const & path);

// Owns an open C file and closes it when it goes, also when an exception passes.
struct FileCloser
{
    void operator()(std::FILE * file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a C file in binary mode ("wb" or "rb"). Failure raises "Unable to write file
// (openFile)" or "Unable to read file (openFile)" with the path.
FilePtr openFile(String8 const & path, bool forWriting);

// As openFile, but gives null on failure and leaves the system error code to be read.
FilePtr tryOpenFile(String8 const & path, bool forWriting);

// Called when writing 'path' was refused: for a .jpg/.jpeg path that is not an existing
// file, tries to write an empty probe file with the extension "vytest" instead. When
// that works (so only JPEG files are blocked, typically by antivirus software) it
// deletes the probe, adds a context telling the user so to 'exc' and returns true.
bool probeJpgWriteBlock(String8 const & path, VyException & exc);

// The context a failed file operation adds for a system error code: the system's
// text (in English and, on Windows, in the user's language) and the code.
VyExceptionContext systemErrorContext(uint32_t code);

// True when the system error code means the access was refused.
bool isAccessDenied(uint32_t code);

}

#endif
