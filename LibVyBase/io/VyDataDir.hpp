// The directories the program finds at run time: the executable's directory, the data
// directory found by walking up from it, and the per-user application-data folders.

#ifndef VY_DATA_DIR_HPP
#define VY_DATA_DIR_HPP

#include "core/VyString.hpp"

#include <vector>

namespace Vy {

// The directory of the running executable, ending with '\'.
String8 exeDir();

// The data directory of the program, ending in "data/": the first folder "data" holding
// the flag file "_veyrane_data_dir.flag", searched beside the executable and then in
// each parent directory up to the root. The first successful search is kept for the
// rest of the process. When nothing is found: with throwIfMissing raises the message
// that tells the user to copy the data directory; otherwise returns empty text and a
// later call searches again.
String8 dataDir(bool throwIfMissing = true);

// dataDir searching upward from the directory part of startPath (a file path, or a
// directory path ending with a separator) instead of the executable's. It shares the
// cache of dataDir: once a search has succeeded, startPath is not looked at.
String8 dataDirFrom(String8 const & startPath, bool throwIfMissing = true);

// The search alone, without the cache: the data directory or empty text.
String8 findDataDir(String8 const & startPath);

// Forgets the cached data directory, so that the next call searches again.
void clearDataDirCache();

// The local application-data folder followed by each name and '\', each level made
// when missing; ends with '\'.
String8 localAppDataSubdir(std::vector<String8> const & names);

// localAppDataSubdir of "Veyrane" followed by the names: the product's own folders.
String8 appDataDir(std::vector<String8> const & names = {});

}

#endif
