// Content-library discovery through the Windows registry (values put into the test
// prefix by scripts/wine-test-prefix.sh with `reg add`): forward slashes, a value of the
// wrong type, an overlong path, a gap, a count above the limit and a count of the wrong
// size are each skipped without stopping the rest.

#include "VyTestSupport.hpp"

#include "daz/VyDazContentDirs.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(DazRegistryWin, ReadsTheRecordedFoldersAndSkipsOddValues)
{
    String8 const key = "Software\\VeyraneTavrinTest\\Daz\\";
    EXPECT_EQ(readDazContentDirs(key + "Lib"), (std::vector<String8>{"C:\\Daz Lib\\", "D:\\Other\\\\"}));
    EXPECT_TRUE(readDazContentDirs(key + "Many").empty());
    EXPECT_TRUE(readDazContentDirs(key + "Wide").empty());
    EXPECT_TRUE(readDazContentDirs(key + "Missing").empty());
}
