/*
 * Exercises the platform layer on the real file system: making, listing and deleting entries,
 * opening files, creation times, and the process's own paths. Tests set up a scratch folder and
 * compare results with what they put there, or with std::filesystem where the answer comes from
 * outside. Expected failures follow one pattern: the call is made in a try block, ADD_FAILURE
 * reports a call that returned, and the handler looks at the contexts of the VyException.
 */
#include "platform/VyFileSys.hpp"

#include "VyTestSupport.hpp"
#include "core/VyPath.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace Vy;

namespace fs = std::filesystem;

namespace {
namespace VY_LOCAL {

using Strs = std::vector<String8>;

Strs sortedSys(Strs list)
{
    // Listing order is up to the file system, so both sides are compared in sorted order.
    std::sort(list.begin(), list.end());
    return list;
}

bool hasContextMsg(VyException const & exc, String8 const & msg)
{
    // Looks through the whole chain of contexts, so a test using it does not depend on the
    // position of the message.
    return std::any_of(exc.contexts.begin(), exc.contexts.end(),
                       [&](VyExceptionContext const & ctx) { return ctx.msg == msg; });
}

bool endsWithSeparator(String8 const & path)
{
    // The test for empty must come first, since back() on an empty string is undefined.
    return !path.empty() && ((path.m_str.back() == '/') || (path.m_str.back() == '\\'));
}

}
}

TEST(VyFileSys, createDirectory)
{
    String8 const dir = testScratchDir("LibVyBase");
    EXPECT_TRUE(createDirectory(dir + "new")); // without a final separator
    EXPECT_TRUE(isDirectory(dir + "new"));
    // A folder that is already there gives false, not an exception.
    EXPECT_FALSE(createDirectory(dir + "new/"));
    EXPECT_TRUE(createDirectory(dir + "new\\inner\\")); // '\' separators, as Path prints them
    EXPECT_TRUE(isDirectory(dir + "new/inner"));
    try {
        // Only the last level is made, so a missing parent is an error; createPath is the call
        // that makes the levels in between.
        createDirectory(dir + "absent/child/");
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(VY_LOCAL::hasContextMsg(exc, "Unable to create directory")) << exc.englishMessage();
    }
}

TEST(VyFileSys, deleteReadOnlyFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "locked.txt";
    saveRawString("read only", path, false);
    fs::permissions(toFsPath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Makes sure the write permission is really gone; otherwise the delete below would prove
    // nothing about read-only files.
    ASSERT_EQ(fs::status(toFsPath(path)).permissions() & fs::perms::owner_write, fs::perms::none);
    deleteFile(path);
    EXPECT_FALSE(pathExists(path));

    try {
        // With the file gone, the failure is reported from the reading of its attributes, not from
        // the delete itself.
        deleteFile(path);
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(VY_LOCAL::hasContextMsg(exc, "Unable to read attributes of file")) << exc.englishMessage();
    }
}

TEST(VyFileSys, listDirectoryWithAndWithoutDotNames)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("", dir + ".hidden", false);
    saveRawString("a", dir + "a.txt", false);
    createDirectory(dir + "b");
    saveRawString("c", dir + "b/c.txt", false);

    struct Case
    {
        bool includeDotNames;
        VY_LOCAL::Strs filenames;
        VY_LOCAL::Strs dirnames;
    };
    // The expected names stand in sorted order, where '.' comes before letters. "c.txt" is in
    // neither list, as the listing does not go down into "b".
    Case const cases[] = {
        {false, {"a.txt"}, {"b"}},
        {true, {".hidden", "a.txt"}, {".", "..", "b"}},
    };
    for (String8 const & dirText : {dir, Path{dir}.dir()}) { // '/' and '\' forms
        for (Case const & cc : cases) {
            DirContents const contents = listDirectory(dirText, cc.includeDotNames);
            EXPECT_EQ(VY_LOCAL::sortedSys(contents.filenames), cc.filenames) << dirText << " " << cc.includeDotNames;
            EXPECT_EQ(VY_LOCAL::sortedSys(contents.dirnames), cc.dirnames) << dirText << " " << cc.includeDotNames;
        }
    }
    try {
        listDirectory(dir + "absent");
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        // Stops the test here if there is no context, as the next lines index the first one.
        ASSERT_FALSE(exc.contexts.empty());
        EXPECT_EQ(exc.contexts[0].msg, String8{"Unable to open directory"});
        EXPECT_EQ(exc.contexts[0].data, dir + "absent");
    }
}

TEST(VyFileSys, isDirectory)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("x", dir + "file.txt", false);
    EXPECT_TRUE(isDirectory(dir));
    EXPECT_TRUE(isDirectory(Path{dir}.dir()));
    EXPECT_FALSE(isDirectory(dir + "file.txt"));
    EXPECT_FALSE(isDirectory(dir + "absent"));
}

TEST(VyFileSys, executableAndCurrentDirectory)
{
    String8 const exe = getExecutablePath();
    EXPECT_EQ(Path{exe}.base, String8{"LibVyBaseTests"});
    EXPECT_TRUE(pathExists(exe));
    EXPECT_FALSE(isDirectory(exe));

    String8 const cwd = getCurrentDirectory();
    EXPECT_TRUE(VY_LOCAL::endsWithSeparator(cwd));
    EXPECT_TRUE(isDirectory(cwd));
    // Appending "" gives the expected path a final separator. lexically_normal keeps that
    // separator, so without it the two paths would differ.
    EXPECT_EQ(toFsPath(cwd).lexically_normal(), (fs::current_path() / "").lexically_normal());
}

TEST(VyFileSys, creationTime)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("x", dir + "file.txt", false);
    uint64_t fileTime = 0;
    EXPECT_TRUE(getCreationTime(dir + "file.txt", fileTime));
    // After 2020-01-01 (13222310400 s after 1601-01-01), in 100 ns units.
    EXPECT_GT(fileTime, 132223104000000000ULL);
    // Folders have a creation time too, while a missing path gives false rather than an exception.
    EXPECT_TRUE(getCreationTime(dir, fileTime));
    EXPECT_FALSE(getCreationTime(dir + "absent.txt", fileTime));
}

TEST(VyFileSys, openFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    FilePtr out = openFile(dir + "c.bin", true);
    ASSERT_NE(out, nullptr);
    // These bytes show up text mode: on Windows it would write "\n" as "\r\n" and take 0x1A as the
    // end of the file when reading.
    EXPECT_EQ(std::fwrite("\r\n\x1A", 1, 3, out.get()), 3u);
    // The bytes may still sit in the stream's buffer until it is closed, so this must come before
    // the file is read back.
    out.reset(); // closes
    EXPECT_EQ(loadRawString(dir + "c.bin"), String8{"\r\n\x1A"});

    struct Case
    {
        String8 path;
        bool forWriting;
        char const * msg;
    };
    Case const cases[] = {
        {dir + "absent.bin", false, "Unable to read file (openFile)"},
        {dir + "absent/c.bin", true, "Unable to write file (openFile)"},
    };
    for (Case const & cc : cases) {
        // The same path fails in both forms: tryOpenFile gives null, openFile throws.
        EXPECT_EQ(tryOpenFile(cc.path, cc.forWriting), nullptr);
        try {
            openFile(cc.path, cc.forWriting);
            ADD_FAILURE() << "no exception";
        }
        catch (VyException const & exc) {
            // The message that names openFile is the second context, so the count is asserted
            // before it is indexed.
            ASSERT_EQ(exc.contexts.size(), 2u);
            EXPECT_EQ(exc.contexts[1].msg, String8{cc.msg});
            EXPECT_EQ(exc.contexts[1].data, cc.path);
        }
    }
}

TEST(VyFileSys, jpgWriteProbe)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("jpeg", dir + "old.jpg", false);
    struct Case
    {
        String8 path;
        bool applies;
    };
    // Here JPEG files are not blocked, so the probe succeeds wherever it is tried.
    Case const cases[] = {
        {dir + "photo.png", false},        // not a JPEG name
        {dir + "old.jpg", false},          // an existing file
        {dir + "absent/photo.jpg", false}, // the probe file cannot be made either
        {dir + "photo.jpg", true},         {dir + "photo.JPEG", true},
    };
    for (Case const & cc : cases) {
        // The exception starts with one context, as from a failed write. The probe adds its
        // explanation as a second one only when it applies, hence 2 or 1 below.
        VyException exc{"Unable to write file (ofstream::open)", cc.path};
        EXPECT_EQ(probeJpgWriteBlock(cc.path, exc), cc.applies) << cc.path;
        EXPECT_EQ(exc.contexts.size(), cc.applies ? 2u : 1u) << cc.path;
        if (cc.applies) {
            EXPECT_TRUE(exc.contexts[1].msg.beginsWith("Your antivirus software prevented JPG file creation."))
                << cc.path;
        }
    }
    // Every probe file is gone again.
    EXPECT_EQ(listDirectory(dir).filenames, VY_LOCAL::Strs{"old.jpg"});
}

TEST(VyFileSys, localAppDataDir)
{
#ifndef _WIN32
    String8 const dir = testScratchDir("LibVyBase");
    char const * saved = std::getenv("XDG_DATA_HOME");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    std::string const savedText = saved ? saved : "";
    // Nothing in this test makes this folder, yet the check at the end needs it to exist.
    String8 const xdg = dir + "xdg/data";
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    String8 const local = getLocalAppDataDir();
    // The environment belongs to the whole process, so it is put back before the checks. A
    // variable that was not set is removed again, since an empty value is not the same as none.
    if (saved)
        ::setenv("XDG_DATA_HOME", savedText.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(local, xdg + "/");
#else
    String8 const local = getLocalAppDataDir();
    EXPECT_EQ(Path{local}.dirs.back(), String8{"Local"});
#endif
    EXPECT_TRUE(VY_LOCAL::endsWithSeparator(local));
    EXPECT_TRUE(isDirectory(local));
}
