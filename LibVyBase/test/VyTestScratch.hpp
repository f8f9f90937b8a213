// A fresh, empty scratch directory per test under the build tree.
#ifndef VY_TEST_SCRATCH_HPP
#define VY_TEST_SCRATCH_HPP

#include "core/VyString.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace Vy {

// VY_BUILD_DIR/test-scratch/<library>/<suite>.<test>/ with '/' separators, emptied first.
// Under Wine the build directory's Linux path is a valid path on drive Z.
inline String8 testScratchDir(char const * library)
{
    ::testing::TestInfo const * info = ::testing::UnitTest::GetInstance()->current_test_info();
    String8 const dir =
        String8{VY_BUILD_DIR} + "/test-scratch/" + library + "/" + info->test_suite_name() + "." + info->name() + "/";
    std::filesystem::path const fsDir = toFsPath(dir);
    std::error_code ec;
    // Files left read-only by an earlier failed run must become writable to go.
    if (std::filesystem::exists(fsDir, ec))
        for (auto const & entry : std::filesystem::recursive_directory_iterator(fsDir, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(fsDir, ec);
    std::filesystem::create_directories(fsDir);
    return dir;
}

}

#endif
