// A set of files written as one: the folder states that a save cut off at each of its
// steps leaves, restored; folders changed behind the set's back; folders without a set.
#include "io/VyFileSet.hpp"

#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

std::vector<String8> const setNames{"Coord.txt", "Texture.bin", "Undo.bin"};
char const manifestName[] = "Set.txt";

std::vector<FileSetFile> setOf(std::vector<std::string> const & contents)
{
    std::vector<FileSetFile> files;
    for (size_t ii = 0; ii < setNames.size(); ++ii)
        files.push_back(FileSetFile{setNames[ii], std::vector<uint8_t>(contents[ii].begin(), contents[ii].end())});
    return files;
}

std::vector<std::string> contentsIn(String8 const & dir)
{
    std::vector<std::string> ret;
    for (String8 const & name : setNames)
        ret.push_back(pathExists(dir + name) ? loadRawString(dir + name).m_str : std::string("<missing>"));
    return ret;
}

std::vector<String8> namesIn(String8 const & dir)
{
    std::vector<String8> names = listDirectory(dir, true).filenames;
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> const oldSet{"coord 1", "texture 1", "undo 1"};
std::vector<std::string> const newSet{"coord 2", "texture 2", "undo 1"}; // the history unchanged

// The folder as a save of newSet over oldSet leaves it when it stops: before its manifest
// (its ".next" files written), or after it with the first 'renamed' ".next" files renamed.
String8 cutOffSave(String8 const & dir, bool committed, size_t renamed)
{
    saveFileSet(dir, manifestName, setOf(oldSet));
    for (size_t ii = 0; ii < 2; ++ii)
        saveRawString(String8(newSet[ii]), dir + setNames[ii] + ".next", false);
    if (committed) {
        String8 const other = dir + "other/";
        createDirectory(other);
        saveFileSet(other, manifestName, setOf(newSet));
        saveRaw(loadRaw(other + manifestName), dir + manifestName, false);
        for (size_t ii = 0; ii < renamed; ++ii)
            replaceFile(dir + setNames[ii] + ".next", dir + setNames[ii]);
    }
    return dir;
}

}
}

TEST(VyFileSet, aSaveCutOffAtAnyStepRestoresOneWholeSet)
{
    String8 const root = testScratchDir("LibVyBase");
    struct Case
    {
        char const * what;
        bool committed;
        size_t renamed;
        FileSetRestore state;
        std::vector<std::string> contents;
    };
    for (Case const & cc : {
             Case{"before the manifest", false, 0, FileSetRestore::whole, VY_LOCAL::oldSet},
             Case{"after the manifest, nothing renamed", true, 0, FileSetRestore::completed, VY_LOCAL::newSet},
             Case{"after the manifest, one file renamed", true, 1, FileSetRestore::completed, VY_LOCAL::newSet},
             Case{"after the manifest, every file renamed", true, 2, FileSetRestore::whole, VY_LOCAL::newSet},
         }) {
        String8 const dir = root + toStr(int(cc.committed)) + toStr(cc.renamed) + "/";
        createDirectory(dir);
        VY_LOCAL::cutOffSave(dir, cc.committed, cc.renamed);
        VyTest::LogCapture const log;
        EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), cc.state) << cc.what;
        EXPECT_EQ(VY_LOCAL::contentsIn(dir), cc.contents) << cc.what;
        // No ".next" file is left; the manifest names what the files hold.
        EXPECT_EQ(VY_LOCAL::namesIn(dir), (std::vector<String8>{"Coord.txt", "Set.txt", "Texture.bin", "Undo.bin"}))
            << cc.what;
        EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), FileSetRestore::whole) << cc.what;
        EXPECT_EQ(log.text().find("WARNING"), std::string::npos) << cc.what << log.text();
    }
}

TEST(VyFileSet, savesOnlyWhatChangedAndSaysWhenNothingDid)
{
    String8 const dir = testScratchDir("LibVyBase");
    EXPECT_TRUE(saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::oldSet)));
    EXPECT_EQ(VY_LOCAL::contentsIn(dir), VY_LOCAL::oldSet);
    EXPECT_FALSE(saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::oldSet)));
    // A file that did not change is not written again.
    std::filesystem::file_time_type const undoTime = std::filesystem::last_write_time(toFsPath(dir + "Undo.bin"));
    EXPECT_TRUE(saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::newSet)));
    EXPECT_EQ(VY_LOCAL::contentsIn(dir), VY_LOCAL::newSet);
    EXPECT_EQ(std::filesystem::last_write_time(toFsPath(dir + "Undo.bin")), undoTime);
    EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), FileSetRestore::whole);
}

TEST(VyFileSet, aSaveThatFailsBeforeItsManifestLeavesTheLastSet)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::oldSet));
    // The texture's ".next" file cannot be written: a folder has its name.
    createDirectory(dir + "Texture.bin.next");
    VyException const exc =
        caught([&] { saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::newSet)); });
    EXPECT_TRUE(mentions(exc, "Texture.bin.next")) << exc.englishMessage();
    EXPECT_EQ(VY_LOCAL::contentsIn(dir), VY_LOCAL::oldSet);
    EXPECT_FALSE(pathExists(dir + "Coord.txt.next")); // what the save wrote is gone
    EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), FileSetRestore::whole);
    EXPECT_EQ(VY_LOCAL::contentsIn(dir), VY_LOCAL::oldSet);
}

TEST(VyFileSet, filesThatAreNotTheSetAreTakenAsTheyAreWithOneWarning)
{
    String8 const root = testScratchDir("LibVyBase");
    struct Case
    {
        char const * what;
        std::function<void(String8 const &)> change;
        FileSetRestore state;
    };
    size_t index = 0;
    for (Case const & cc : {
             // Another program (an earlier release) wrote a file of the set.
             Case{"file changed", [](String8 const & dir) { saveRawString("coord 9", dir + "Coord.txt", false); },
                  FileSetRestore::mixed},
             Case{"file missing", [](String8 const & dir) { deleteFile(dir + "Undo.bin"); }, FileSetRestore::mixed},
             Case{
                 "manifest damaged",
                 [](String8 const & dir) { saveRawString("vy-file-set 1\n12 zz Coord.txt\n", dir + "Set.txt", false); },
                 FileSetRestore::mixed},
             // Bytes that are not text where a number or a name should stand.
             Case{"manifest not text",
                  [](String8 const & dir) {
                      saveRawString(String8("vy-file-set 1\n\xad\xad"
                                            "5 B1CA59A69BB304C5 Coord.txt\n"),
                                    dir + "Set.txt", false);
                      saveRawString("texture 7", dir + "Texture.bin.next", false);
                  },
                  FileSetRestore::mixed},
             Case{"manifest of other files",
                  [](String8 const & dir) {
                      saveFileSet(dir + "o/", VY_LOCAL::manifestName, {FileSetFile{"a.txt", {}}});
                      saveRaw(loadRaw(dir + "o/Set.txt"), dir + "Set.txt", false);
                  },
                  FileSetRestore::mixed},
             // A folder of an earlier release, with a ".next" file of a save cut off.
             Case{"no manifest",
                  [](String8 const & dir) {
                      deleteFile(dir + "Set.txt");
                      saveRawString("texture 7", dir + "Texture.bin.next", false);
                  },
                  FileSetRestore::noManifest},
         }) {
        String8 const dir = root + toStr(index++) + "/";
        createDirectory(dir);
        createDirectory(dir + "o/");
        saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::oldSet));
        cc.change(dir);
        std::vector<std::string> const asChanged = VY_LOCAL::contentsIn(dir);
        VyTest::LogCapture const log;
        EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), cc.state) << cc.what;
        EXPECT_EQ(VY_LOCAL::contentsIn(dir), asChanged) << cc.what;
        EXPECT_FALSE(pathExists(dir + "Set.txt")) << cc.what; // a folder without a set now
        EXPECT_FALSE(pathExists(dir + "Texture.bin.next")) << cc.what;
        size_t const warnings = cc.state == FileSetRestore::mixed ? 1 : 0;
        std::string const text = log.text();
        EXPECT_EQ(text.find("WARNING") != std::string::npos, warnings == 1) << cc.what << text;
        if (warnings == 1) {
            EXPECT_NE(text.find("Set.txt"), std::string::npos) << text;
        }
        // The next save makes it a set again.
        EXPECT_TRUE(saveFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setOf(VY_LOCAL::newSet))) << cc.what;
        EXPECT_EQ(restoreFileSet(dir, VY_LOCAL::manifestName, VY_LOCAL::setNames), FileSetRestore::whole) << cc.what;
    }
}
