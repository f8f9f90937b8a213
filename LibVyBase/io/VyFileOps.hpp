// File-system helpers whose logic does not depend on the platform: existence, copying,
// making directory paths, deleting a directory's files and finding extensions.

#ifndef VY_FILE_OPS_HPP
#define VY_FILE_OPS_HPP

#include "core/VyString.hpp"

#include <vector>

namespace Vy {

// True when a file or directory of that name exists (links followed); false when it
// does not or cannot be examined (an empty or malformed path included). Never raises.
bool pathExists(String8 const & path);

// Copies a file. An existing destination raises "Attempt to copy over existing file"
// unless overwrite is set; then the copy is made beside it and renamed over it, so the
// destination is never left half-written. A failed copy raises
// std::filesystem::filesystem_error.
void copyFile(String8 const & src, String8 const & dst, bool overwrite = false);

// A name for a temporary file in the same directory as 'path', unique within the
// process and very unlikely to exist: the path's name with ".vytmp" and 16 hexadecimal
// digits put before its extension, so that the extension stays the same.
String8 tempPathBeside(String8 const & path);

// Makes every missing directory of the path. Only directories are made: the last name
// is taken for a file unless the path ends with a separator. A prefix that exists as
// a file raises "Not a directory (unable to create)".
void createPath(String8 const & path);

// Deletes the files of the directory, not those whose names begin with '.'; its
// sub-directories stay.
void deleteDirFiles(String8 const & dirPath);

// The extensions, in the given order, for which base + "." + ext is an existing file.
std::vector<String8> findFileExts(String8 const & basePath, std::vector<String8> const & exts);

}

#endif
