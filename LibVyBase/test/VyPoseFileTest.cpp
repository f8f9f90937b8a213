/*
 * Checks that expression values survive saving and loading, and that damaged files are refused
 * with a message fit for the user. Reading has two steps: loadPoseFile turns a file into a list of
 * named values, and applyPoseEntries copies them into an existing map, whose keys decide what is
 * taken over.
 */
#include "view3d/VyPoseFile.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"

#include "io/VyFile.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(VyPoseFile, SaveLoadRoundTripAndApplyByName)
{
    String8 const dir = testScratchDir("LibVyBase");
    // A third has no finite decimal form, so the exact comparison below holds only if enough
    // digits are written to get the same float back.
    std::map<String8, float> const saved = {{"AU01", 0.25f}, {"Blink", 1.0f / 3.0f}, {"Smile", -0.7f}};
    savePoseFile(saved, dir + "pose.txt");
    std::vector<PoseFileEntry> const entries = loadPoseFile(dir + "pose.txt");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, String8("AU01"));
    // The names must be present beforehand, as applying adds no keys.
    std::map<String8, float> back = {{"AU01", 0}, {"Blink", 0}, {"Smile", 0}};
    applyPoseEntries(entries, back);
    EXPECT_EQ(back, saved);
    // Unknown names are ignored and keys not named keep their values.
    saveRawString("[\n  {\n    name: \"Smile\"\n    val: 0.5\n  }\n  {\n    name: \"Frown\"\n    val: 1.0\n  }\n]",
                  dir + "two.txt");
    std::map<String8, float> pose = {{"Blink", 0.75f}, {"Smile", 0.0f}};
    applyPoseEntries(loadPoseFile(dir + "two.txt"), pose);
    EXPECT_EQ(pose, (std::map<String8, float>{{"Blink", 0.75f}, {"Smile", 0.5f}}));
}

TEST(VyPoseFile, BadFilesRaiseNamingTheFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    struct Case
    {
        char const * name;
        char const * text;
    };
    // Besides broken text, well-formed input of the wrong shape must fail: a number or a single
    // struct in place of the list, a missing val, or val before name.
    for (Case const & c :
         {Case{"empty.txt", ""}, Case{"blank.txt", " \n\t"}, Case{"unclosed.txt", " \"Sm"}, Case{"number.txt", "42"},
          Case{"struct.txt", "{ name: \"Smile\" val: 0.5 }"}, Case{"short.txt", "[ { name: \"Smile\" } ]"},
          Case{"swapped.txt", "[ { val: 0.5 name: \"Smile\" } ]"}, Case{"cut.txt", "[ { name: \"A\" val:"},
          Case{"nan.txt", "[ { name: \"A\" val: nan } ]"}}) {
        saveRawString(c.text, dir + c.name);
        try {
            loadPoseFile(dir + c.name);
            ADD_FAILURE() << c.name << " was read";
        }
        catch (VyException const & e) {
            // The fault lies in the user's file, so the message has to name it and must not read
            // as a program error.
            EXPECT_NE(e.englishMessage().m_str.find(c.name), std::string::npos) << e.englishMessage();
            EXPECT_EQ(e.englishMessage().m_str.find("Internal program error"), std::string::npos) << c.name;
        }
    }
    EXPECT_THROW_MSG(loadPoseFile(dir + "missing.txt"), VyException, "Unable to read file");
    EXPECT_THROW_MSG(loadPoseFile(dir + "missing.txt"), VyException, (dir + "missing.txt").m_str);
}
