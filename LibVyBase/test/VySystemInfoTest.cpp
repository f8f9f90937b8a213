// The system description, and the registry reads against values the test set-up put
// into the Wine prefix with "wine reg add" (scripts/wine-reg-test-values.sh).
#include "platform/VySystemInfo.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(SystemInfo, DescribesTheSystem)
{
    String8 const text = describeWindowsVersion();
    EXPECT_TRUE(endsWith(text, " 64bit ")) << text;
#ifdef _WIN32
    EXPECT_TRUE(text.beginsWith("Windows ")) << text;
    // The system's own version, not the at-most-8 that an undeclared manifest gets.
    EXPECT_TRUE(text.beginsWith("Windows 10") || text.beginsWith("Windows 8.1") || text.beginsWith("Windows 7"))
        << text;
#endif
}

#ifdef _WIN32

TEST(SystemInfo, RegistryReads)
{
    String8 const key = "Software\\VeyraneTavrinTest";
    EXPECT_EQ(readRegistryString(key, "Str"), String8("hello world"));
    EXPECT_EQ(readRegistryString(key, "Expand"), String8("%TEMP%\\dir"));
    EXPECT_EQ(readRegistryString(key, "Empty"), String8(""));
    EXPECT_EQ(readRegistryString(key + "\\Sub", "Deep"), String8("inner"));
    EXPECT_EQ(readRegistryDword(key, "Num"), 305419896u);
    // Longer than a first 4096-byte buffer: read whole.
    std::optional<String8> const longText = readRegistryString(key, "Long");
    ASSERT_TRUE(longText);
    EXPECT_EQ(longText->size(), 5000u);
    EXPECT_TRUE(longText->beginsWith("abcdefghijabcdefghij"));
    // Values of the wrong type are skipped, missing keys and values are empty.
    EXPECT_FALSE(readRegistryString(key, "Num"));
    EXPECT_FALSE(readRegistryDword(key, "Str"));
    EXPECT_FALSE(readRegistryDword(key, "Long"));
    EXPECT_FALSE(readRegistryString(key, "Missing"));
    EXPECT_FALSE(readRegistryDword(key, "Missing"));
    EXPECT_FALSE(readRegistryString("Software\\VeyraneTavrinTestMissing", "Str"));
}

#else

TEST(SystemInfo, NoRegistryOnPosix)
{
    EXPECT_FALSE(readRegistryString("Software\\Anything", "Str"));
    EXPECT_FALSE(readRegistryDword("Software\\Anything", "Num"));
}

#endif
