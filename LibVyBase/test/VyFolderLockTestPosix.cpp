// The folder lock across processes (native build): a child process finds the folder held
// by its parent and reads the parent's process id; once the parent lets go, the child takes it.
#include "platform/VyFolderLock.hpp"

#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The child's side: ends with 0 when the folder is held by 'parent' and cannot be taken.
[[noreturn]] void expectHeldBy(String8 const & dir, uint64_t parent)
{
    bool const ok = !FolderLock::tryTake(dir) && folderLockHolder(dir) == parent;
    _exit(ok ? 0 : 1);
}

[[noreturn]] void expectFree(String8 const & dir) { _exit(FolderLock::tryTake(dir) ? 0 : 1); }

}
}

TEST(VyFolderLockProcesses, AnotherProcessFindsTheHolder)
{
    String8 const dir = testScratchDir("LibVyBase");
    uint64_t const parent = currentProcessId();
    {
        std::unique_ptr<FolderLock> const lock = FolderLock::tryTake(dir);
        ASSERT_TRUE(lock);
        EXPECT_EXIT(VY_LOCAL::expectHeldBy(dir, parent), ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EXIT(VY_LOCAL::expectFree(dir), ::testing::ExitedWithCode(0), "");
}
