// The folder lock: one holder at a time, its process id readable by others, released when
// the holder goes; a folder that cannot hold a lock file raises.
#include "platform/VyFolderLock.hpp"

#include "VyTestSupport.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(VyFolderLock, OneHolderAtATimeWhoseProcessOthersCanRead)
{
    String8 const dir = testScratchDir("LibVyBase");
    EXPECT_FALSE(folderLockHolder(dir)); // no lock file yet
    std::unique_ptr<FolderLock> first = FolderLock::tryTake(dir);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FolderLock::tryTake(dir)); // a second holder, even of this process
    EXPECT_EQ(folderLockHolder(dir), currentProcessId());
    // The lock file is left out of a folder's listing and of deleteDirFiles.
    deleteDirFiles(dir);
    EXPECT_TRUE(listDirectory(dir).filenames.empty());
    EXPECT_EQ(folderLockHolder(dir), currentProcessId());
    first.reset();
    EXPECT_FALSE(folderLockHolder(dir)); // the file stays, but nobody holds it
    std::unique_ptr<FolderLock> const again = FolderLock::tryTake(dir);
    EXPECT_TRUE(again);
    // A lock of another folder is another lock.
    createDirectory(dir + "other/");
    EXPECT_TRUE(FolderLock::tryTake(dir + "other/"));
}

TEST(VyFolderLock, AFolderThatCannotHoldTheFileRaises)
{
    String8 const dir = testScratchDir("LibVyBase") + "missing/";
    VyException const exc = caught([&] { FolderLock::tryTake(dir); });
    EXPECT_TRUE(mentions(exc, "Unable to lock folder")) << exc.englishMessage();
    EXPECT_TRUE(mentions(exc, dir)) << exc.englishMessage();
    EXPECT_FALSE(folderLockHolder(dir));
}

TEST(VyFolderLock, ProcessIdText)
{
    EXPECT_EQ(detail::folderLockProcessId("1234\n"), uint64_t(1234));
    for (char const * bad : {"", "\n", "12", "12x\n", "-3\n", "1 2\n", "99999999999999999999999\n"})
        EXPECT_FALSE(detail::folderLockProcessId(bad)) << bad;
}
