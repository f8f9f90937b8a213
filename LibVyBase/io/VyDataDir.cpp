/*
 * Locates the data folder by walking up from a path, and builds per-user folders one level at a
 * time. One process-wide cache, guarded by its mutex, holds the data folder found. dataDir tries
 * that cache before it asks for the executable's path; on a miss dataDirFrom locks and checks
 * again, since another thread may have filled it in between.
 */
#include "io/VyDataDir.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const dataFolder[] = "data/";
char const dataFlagFile[] = "_veyrane_data_dir.flag";

struct DataDirCache
{
    std::mutex mutex;
    String8 dir;
};

// A local static is built on first use, under the language's own locking, so callers running
// during static initialisation find it ready.
DataDirCache & dataDirCache()
{
    static DataDirCache cache;
    return cache;
}

}
}

String8 exeDir() { return Path{getExecutablePath()}.dir(); }

String8 findDataDir(String8 const & startPath)
{
    // From the start directory up to the root, each candidate in the mixed form
    // "<dir with '\'>data/" that callers append forward-slash paths to.
    Path const start{startPath};
    // The decrement sits in the condition so that the unsigned counter also reaches 0: with two
    // directories the body sees 2, 1 and 0.
    for (size_t numDirs = start.dirs.size() + 1; numDirs-- > 0;) {
        String8 const candidate = start.dir(numDirs) + VY_LOCAL::dataFolder;
        // Testing for the flag file passes over an unrelated folder that happens to be called
        // "data".
        if (pathExists(candidate + VY_LOCAL::dataFlagFile))
            return candidate;
    }
    return String8{};
}

String8 dataDirFrom(String8 const & startPath, bool throwIfMissing)
{
    VY_LOCAL::DataDirCache & cache = VY_LOCAL::dataDirCache();
    std::lock_guard<std::mutex> lock{cache.mutex};
    // The search runs under the lock, so simultaneous first callers search once if it succeeds.
    if (cache.dir.empty())
        cache.dir = findDataDir(startPath);
    if (cache.dir.empty() && throwIfMissing)
        throw VyException("Unable to find Veyrane data directory.\n"
                          "If you moved this executable from its original path (see below),\n"
                          "You must also copy the 'data' directory (including contents)\n"
                          "to the same location or one of its parent directories",
                          startPath);
    return cache.dir;
}

String8 dataDir(bool throwIfMissing)
{
    {
        // This block ends before dataDirFrom is called, because that locks the same non-recursive
        // mutex.
        VY_LOCAL::DataDirCache & cache = VY_LOCAL::dataDirCache();
        std::lock_guard<std::mutex> lock{cache.mutex};
        if (!cache.dir.empty())
            return cache.dir;
    }
    return dataDirFrom(getExecutablePath(), throwIfMissing);
}

void clearDataDirCache()
{
    VY_LOCAL::DataDirCache & cache = VY_LOCAL::dataDirCache();
    std::lock_guard<std::mutex> lock{cache.mutex};
    cache.dir.clear();
}

String8 localAppDataSubdir(std::vector<String8> const & names)
{
    String8 dir = getLocalAppDataDir();
    for (String8 const & name : names) {
        dir += name + "\\";
        createDirectory(dir);
    }
    return dir;
}

String8 appDataDir(std::vector<String8> const & names)
{
    std::vector<String8> all{"Veyrane"};
    all.insert(all.end(), names.begin(), names.end());
    return localAppDataSubdir(all);
}

}
