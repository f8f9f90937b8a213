// Whole-file saves reach the disk in order (native build): the new content is flushed
// before the rename that puts it in place, and the folder after the rename; a flush that
// fails fails the save. The system calls are seen through this program's own fsync and
// rename, which take the place of the C library's for the whole test program and pass
// every call on to the system.
#include "io/VyFile.hpp"

#include "VyTestSupport.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct SyscallLog
{
    bool recording = false;
    int fsyncError = 0; // when not 0, fsync fails with this error while recording
    std::vector<std::string> calls;
};

SyscallLog & syscallLog()
{
    static SyscallLog log;
    return log;
}

std::string pathOfFd(int fd)
{
    char buf[PATH_MAX] = {};
    ssize_t const len = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof(buf) - 1);
    return len > 0 ? std::string(buf, size_t(len)) : std::string("?");
}

std::string canonical(std::string const & path) { return std::filesystem::weakly_canonical(path).string(); }

}

extern "C" int fsync(int fd)
{
    SyscallLog & log = syscallLog();
    if (log.recording) {
        log.calls.push_back("fsync " + pathOfFd(fd));
        if (log.fsyncError != 0) {
            errno = log.fsyncError;
            return -1;
        }
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int rename(char const * from, char const * to)
{
    SyscallLog & log = syscallLog();
    if (log.recording)
        log.calls.push_back("rename " + canonical(from) + " " + canonical(to));
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

using namespace Vy;

namespace {

// Saves "new" over the file while the system calls are recorded, fsync failing with
// 'fsyncError' unless it is 0: the calls.
std::vector<std::string> recordedSave(String8 const & path, int fsyncError)
{
    SyscallLog & log = syscallLog();
    log.calls.clear();
    log.fsyncError = fsyncError;
    log.recording = true;
    try {
        saveRawString("new", path, false);
    }
    catch (...) {
        log = SyscallLog();
        throw;
    }
    std::vector<std::string> const calls = log.calls;
    log = SyscallLog();
    return calls;
}

}

TEST(VyFileDurable, contentIsFlushedBeforeTheRenameAndTheFolderAfter)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "settings.txt";
    saveRawString("old", path, false);
    std::vector<std::string> const calls = recordedSave(path, 0);
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    std::string const temp = calls[0].substr(6);
    EXPECT_EQ(calls[0].rfind("fsync ", 0), 0u) << calls[0];
    EXPECT_NE(temp.find("settings.vytmp"), std::string::npos) << temp;
    EXPECT_EQ(calls[1], "rename " + temp + " " + canonical(path.m_str));
    EXPECT_EQ(calls[2], "fsync " + canonical(dir.m_str.substr(0, dir.size() - 1)));
    EXPECT_EQ(loadRawString(path), String8("new"));
}

TEST(VyFileDurable, aFlushThatFailsFailsTheSaveAndKeepsTheOldFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "settings.txt";
    saveRawString("old", path, false);
    VyException const exc = caught([&] { recordedSave(path, EIO); });
    EXPECT_TRUE(mentions(exc, "Unable to flush file to disk")) << exc.englishMessage();
    EXPECT_TRUE(mentions(exc, path)) << exc.englishMessage();
    EXPECT_EQ(loadRawString(path), String8("old"));
    EXPECT_EQ(listDirectory(dir, true).filenames, std::vector<String8>{"settings.txt"}); // no temporary file left
}
