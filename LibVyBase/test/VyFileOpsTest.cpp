/*
 * Runs the path and file helpers on small files in a scratch folder and checks both their results
 * and what is left on disk. Files are made with saveRawString and read back with loadRawString, so
 * the content shows which file was written last. Failures are checked through the first context of
 * the VyException: its message and the path it blames. The cases for tempPathBeside work on path
 * text alone and touch no file.
 */
#include "io/VyFileOps.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Strs = std::vector<String8>;

Strs sortedOps(Strs list)
{
    std::sort(list.begin(), list.end());
    return list;
}

}
}

TEST(VyFileOps, pathExists)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("x", dir + "file.txt", false);
    struct Case
    {
        String8 path;
        bool exists;
    };
    // A path that cannot name a file gives false rather than an exception, be it empty, badly
    // encoded or below a plain file.
    Case const cases[] = {
        {dir + "file.txt", true},         {dir, true}, {dir + "absent.txt", false}, {"", false},
        {dir + "bad\xff\xfe.txt", false}, // not UTF-8
        {dir + "file.txt/inner", false},  // below a file
    };
    for (Case const & cc : cases)
        EXPECT_EQ(pathExists(cc.path), cc.exists) << cc.path;
}

TEST(VyFileOps, copyFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("source", dir + "a.txt", false);
    copyFile(dir + "a.txt", dir + "b.txt");
    EXPECT_EQ(loadRawString(dir + "b.txt"), String8{"source"});

    saveRawString("other", dir + "c.txt", false);
    // Without leave to overwrite, the copy must fail, blame the target rather than the source, and
    // leave both contents as they were.
    try {
        copyFile(dir + "a.txt", dir + "c.txt", false);
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts[0].msg, String8{"Attempt to copy over existing file"});
        EXPECT_EQ(exc.contexts[0].data, dir + "c.txt");
    }
    EXPECT_EQ(loadRawString(dir + "a.txt"), String8{"source"});
    EXPECT_EQ(loadRawString(dir + "c.txt"), String8{"other"});

    copyFile(dir + "a.txt", dir + "c.txt", true);
    EXPECT_EQ(loadRawString(dir + "c.txt"), String8{"source"});
    // Sorted first, because a directory listing comes in no fixed order.
    EXPECT_EQ(VY_LOCAL::sortedOps(listDirectory(dir).filenames), (VY_LOCAL::Strs{"a.txt", "b.txt", "c.txt"}));
    // A missing source surfaces as the standard library's own exception, not as a VyException.
    EXPECT_THROW_MSG(copyFile(dir + "absent.txt", dir + "d.txt"), std::filesystem::filesystem_error, "absent.txt");
}

TEST(VyFileOps, tempPathBeside)
{
    struct Case
    {
        char const * path;
        char const * head;
        char const * tail;
    };
    // The split is at the last dot of the last name: the dot in the folder "a.b" does not count,
    // and ".config" is all extension.
    Case const cases[] = {
        {"C:\\dir\\photo.jpg", "C:\\dir\\photo.vytmp", ".jpg"},
        {"/a.b/file", "/a.b/file.vytmp", ""},
        {"dir/.config", "dir/.vytmp", ".config"},
        {"x.tar.gz", "x.tar.vytmp", ".gz"},
    };
    for (Case const & cc : cases) {
        String8 const temp = tempPathBeside(cc.path);
        std::string const head = cc.head;
        std::string const tail = cc.tail;
        // 16 characters stand between head and tail, so "x.tar.gz" gives 11 + 16 + 3 = 30. The
        // extension stays last.
        ASSERT_EQ(temp.size(), head.size() + 16 + tail.size()) << temp;
        EXPECT_EQ(temp.m_str.substr(0, head.size()), head);
        EXPECT_EQ(temp.m_str.substr(head.size() + 16), tail);
    }
    // The same path gives a new name on each of these two calls, so two temporary files for one
    // target do not collide.
    EXPECT_NE(tempPathBeside("a.txt"), tempPathBeside("a.txt"));
}

TEST(VyFileOps, createPath)
{
    String8 const dir = testScratchDir("LibVyBase");
    // Both separators are taken in one path, and the final one marks "c" as a folder to be made
    // too.
    createPath(dir + "a/b\\c/");
    EXPECT_TRUE(isDirectory(dir + "a/b/c"));

    createPath(dir + "x/y/file.txt"); // the last name is a file: not made
    EXPECT_TRUE(isDirectory(dir + "x/y"));
    EXPECT_FALSE(pathExists(dir + "x/y/file.txt"));

    createPath(dir + "a/b/c/"); // all there: nothing changes
    EXPECT_TRUE(isDirectory(dir + "a/b/c"));

    saveRawString("x", dir + "plain", false);
    try {
        createPath(dir + "plain/sub/");
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts[0].msg, String8{"Not a directory (unable to create)"});
        // The path blamed is the file standing in the way, "plain", not the "plain/sub" asked for.
        // It is compared in the form that Path prints.
        EXPECT_EQ(exc.contexts[0].data, Path{dir + "plain/"}.dir());
    }
}

TEST(VyFileOps, deleteDirFilesKeepsDotFilesAndFolders)
{
    String8 const dir = testScratchDir("LibVyBase");
    for (char const * name : {"a.txt", "b.bin", ".keep"})
        saveRawString(name, dir + name, false);
    createDirectory(dir + "sub");
    saveRawString("inner", dir + "sub/inner.txt", false);

    deleteDirFiles(dir);
    DirContents const left = listDirectory(dir, true);
    EXPECT_EQ(left.filenames, VY_LOCAL::Strs{".keep"});
    EXPECT_EQ(VY_LOCAL::sortedOps(left.dirnames), (VY_LOCAL::Strs{".", "..", "sub"}));
    EXPECT_TRUE(pathExists(dir + "sub/inner.txt"));
}

TEST(VyFileOps, findFileExts)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveRawString("", dir + "base.png", false);
    saveRawString("", dir + "base.tga", false);
    createDirectory(dir + "base.jpg");
    // The result keeps the order of the extensions asked for, so it needs no sorting. "jpg" drops
    // out because base.jpg is a folder, "bmp" because there is no such file.
    EXPECT_EQ(findFileExts(dir + "base", {"jpg", "tga", "bmp", "png"}), (VY_LOCAL::Strs{"tga", "png"}));
    EXPECT_TRUE(findFileExts(dir + "other", {"png"}).empty());
}
