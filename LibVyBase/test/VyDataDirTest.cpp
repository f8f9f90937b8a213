#include "io/VyDataDir.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <filesystem>

using namespace Vy;

namespace {
namespace VY_LOCAL {

char const flagName[] = "_veyrane_data_dir.flag";

// Makes <dir>/data/ with the flag file in it.
void makeDataDir(String8 const & dir)
{
    createPath(dir + "data/");
    saveRawString("", dir + "data/" + flagName, false);
}

// The data directory as the search names it: the directory in '\' form, then "data/".
String8 expectedDataDir(String8 const & dir) { return Path{dir}.dir() + "data/"; }

// A scratch folder for the search tests outside the build and source trees: a walk up
// from inside the repository would meet the data folder that scripts/gen-data.sh makes
// at its root. The name holds the build tree's hash, so that test runs of two trees on
// one machine never share (and empty) one folder.
String8 searchScratchDir()
{
    ::testing::TestInfo const * info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path const dir =
        std::filesystem::temp_directory_path() / (std::string("vy-datadir-test.") + info->name() + "." +
                                                  std::to_string(std::hash<std::string>{}(std::string(VY_BUILD_DIR))));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    std::u8string const text = dir.generic_u8string();
    return String8{std::string(text.begin(), text.end()) + "/"};
}

// Restores the data-directory cache however a test ends.
struct CacheReset
{
    CacheReset() { clearDataDirCache(); }
    ~CacheReset() { clearDataDirCache(); }
};

}
}

TEST(VyDataDir, searchWalksUpToTheFlag)
{
    String8 const root = VY_LOCAL::searchScratchDir();
    createPath(root + "app/bin/deep/");
    EXPECT_EQ(findDataDir(root + "app/bin/deep/tool.exe"), String8{});

    VY_LOCAL::makeDataDir(root + "app/");
    String8 const found = findDataDir(root + "app/bin/deep/tool.exe");
    EXPECT_EQ(found, VY_LOCAL::expectedDataDir(root + "app/"));
    EXPECT_TRUE(pathExists(found + VY_LOCAL::flagName));

    // A data folder without the flag does not count; one beside the start wins.
    createPath(root + "app/bin/data/");
    EXPECT_EQ(findDataDir(root + "app/bin/tool.exe"), VY_LOCAL::expectedDataDir(root + "app/"));
    VY_LOCAL::makeDataDir(root + "app/bin/");
    EXPECT_EQ(findDataDir(root + "app/bin/tool.exe"), VY_LOCAL::expectedDataDir(root + "app/bin/"));
    EXPECT_EQ(findDataDir(root + "app/bin/deep/"), VY_LOCAL::expectedDataDir(root + "app/bin/"));
}

TEST(VyDataDir, firstSuccessIsCached)
{
    VY_LOCAL::CacheReset const reset;
    String8 const root = VY_LOCAL::searchScratchDir();
    createPath(root + "app/bin/");
    String8 const start = root + "app/bin/tool.exe";

    // Not found, not raising: empty, and nothing cached.
    EXPECT_EQ(dataDirFrom(start, false), String8{});
    try {
        dataDirFrom(start, true);
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(exc.contexts[0].msg.beginsWith("Unable to find Veyrane data directory.\n"));
        EXPECT_EQ(exc.contexts[0].data, start);
    }

    VY_LOCAL::makeDataDir(root + "app/");
    String8 const found = dataDirFrom(start, true);
    EXPECT_EQ(found, VY_LOCAL::expectedDataDir(root + "app/"));

    // The flag gone, or another start: the cached answer stays.
    deleteFile(root + "app/data/" + VY_LOCAL::flagName);
    EXPECT_EQ(dataDirFrom(start, true), found);
    EXPECT_EQ(dataDirFrom(root + "elsewhere/x.exe", true), found);
    EXPECT_EQ(dataDir(true), found);

    clearDataDirCache();
    EXPECT_EQ(dataDirFrom(start, false), String8{});
}

TEST(VyDataDir, exeDir)
{
    String8 const dir = exeDir();
    EXPECT_EQ(dir, Path{getExecutablePath()}.dir());
    EXPECT_EQ(dir.m_str.back(), '\\');
    EXPECT_TRUE(isDirectory(dir));
}

TEST(VyDataDir, appDataDirsAreMade)
{
#ifndef _WIN32
    // Keep the test's folders out of the user's home.
    String8 const scratch = testScratchDir("LibVyBase");
    char const * saved = std::getenv("XDG_DATA_HOME");
    std::string const savedText = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (scratch + "xdg").c_str(), 1);
#endif
    String8 const local = getLocalAppDataDir();
    String8 const sub = localAppDataSubdir({"VyTestAppData", "Edition", "1.0"});
    EXPECT_EQ(sub, local + "VyTestAppData\\Edition\\1.0\\");
    EXPECT_TRUE(isDirectory(sub));
    EXPECT_EQ(localAppDataSubdir({"VyTestAppData", "Edition", "1.0"}), sub);

    String8 const product = appDataDir();
    EXPECT_EQ(product, local + "Veyrane\\");
    EXPECT_TRUE(isDirectory(product));
    EXPECT_EQ(appDataDir({"Viewer"}), local + "Veyrane\\Viewer\\");
    EXPECT_TRUE(isDirectory(product + "Viewer"));

    std::error_code ec;
    std::filesystem::remove_all(toFsPath(local + "VyTestAppData"), ec);
    std::filesystem::remove(toFsPath(product + "Viewer"), ec);
#ifndef _WIN32
    if (saved)
        ::setenv("XDG_DATA_HOME", savedText.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
#endif
}
