/*
 * Runs the whole-file loaders, the savers and the stream wrappers on real files in a scratch
 * directory. Expected bytes come from patternBytes and pass through writeStd or readStd, which use
 * the standard streams, so a mistake shared by the library's loader and saver cannot cancel itself
 * out. Paths are built by plain concatenation, so the name from testScratchDir must end in a
 * separator. Some tests list the directory at the end and expect exactly what they made, so it
 * must start out empty.
 */
#include "io/VyFile.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Vy;

namespace fs = std::filesystem;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// Bytes that text-mode I/O would alter: CR, LF, Ctrl-Z and NUL all occur.
Bytes patternBytes(size_t size, uint8_t seed = 0)
{
    // 7 is odd, so any 256 bytes in a row take each value once. A short run depends on the seed:
    // with seed 3 the bytes start 3, 10, 17, which puts an LF at index 1.
    Bytes ret(size);
    for (size_t ii = 0; ii < size; ++ii)
        ret[ii] = static_cast<uint8_t>(ii * 7 + seed);
    return ret;
}

// Reads and writes with the standard streams, as an independent check of our own.
void writeStd(String8 const & path, Bytes const & bytes)
{
    std::ofstream out{toFsPath(path), std::ios::binary};
    out.write(reinterpret_cast<char const *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion may stand only in a function returning void. It leaves this helper, not
    // the calling test, which carries on.
    ASSERT_TRUE(out.good());
}

Bytes readStd(String8 const & path)
{
    std::ifstream in{toFsPath(path), std::ios::binary};
    // The default-built iterator marks the end of the stream. A file that cannot be opened gives
    // an empty result, just as an empty file does.
    return Bytes(std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{});
}

// The names in a directory, dot names included, sorted.
std::vector<String8> allNames(String8 const & dir)
{
    DirContents contents = listDirectory(dir, true);
    std::vector<String8> names = contents.filenames;
    for (String8 const & name : contents.dirnames)
        if ((name != String8{"."}) && (name != String8{".."}))
            names.push_back(name);
    // Directory order is unspecified and files and subdirectories arrive in separate lists, so
    // only a sorted result can be compared with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// Both texts must match exactly within the same context, but its position is free, so callers do
// not depend on how many contexts were added on the way up.
bool hasContext(VyException const & exc, String8 const & msg, String8 const & data)
{
    for (VyExceptionContext const & ctx : exc.contexts)
        if ((ctx.msg == msg) && (ctx.data == data))
            return true;
    return false;
}

}
}

TEST(VyFile, wholeFileReadsAtChunkBoundaries)
{
    String8 const dir = testScratchDir("LibVyBase");
    // The sizes sit around 4096: empty, one byte, one short, exact, one over, and three full
    // multiples. A chunked read is most likely to lose its tail or stop early at these.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{3 * 4096}}) {
        String8 const path = dir + "f" + toStr(size) + ".bin";
        VY_LOCAL::Bytes const bytes = VY_LOCAL::patternBytes(size);
        VY_LOCAL::writeStd(path, bytes);
        EXPECT_EQ(loadRaw(path), bytes) << size;
        // The expected string is built from a range because the pattern's first byte is 0; taken
        // as a C string it would be empty.
        EXPECT_EQ(loadRawString(path).m_str, std::string(bytes.begin(), bytes.end())) << size;
    }
}

TEST(VyFile, saveRawWritesExactBytes)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "out.bin";
    // All sizes go to the same path, large to empty to small, so bytes left over from the longer
    // earlier content would show up.
    for (size_t size : {size_t{4097}, size_t{0}, size_t{10}}) {
        VY_LOCAL::Bytes const bytes = VY_LOCAL::patternBytes(size, 3);
        EXPECT_TRUE(saveRaw(bytes, path, false));
        EXPECT_EQ(VY_LOCAL::readStd(path), bytes) << size;
    }
    EXPECT_TRUE(saveRawString("line\r\nnext\n", path, false));
    EXPECT_EQ(loadRawString(path), String8{"line\r\nnext\n"});
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(VY_LOCAL::allNames(dir), std::vector<String8>{"out.bin"});
}

TEST(VyFile, onlyIfChangedKeepsTheFileAndItsTime)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "settings.txt";
    VY_LOCAL::Bytes const bytes = VY_LOCAL::patternBytes(100);
    EXPECT_TRUE(saveRaw(bytes, path)); // a missing file is created

    // Two hours back is far enough that a rewrite shows even with coarse file times. Starting from
    // the file's own time, not the clock, gives a value the file system can store, so the exact
    // comparisons below hold.
    fs::file_time_type const oldTime = fs::last_write_time(toFsPath(path)) - std::chrono::hours(2);
    fs::last_write_time(toFsPath(path), oldTime);
    EXPECT_FALSE(saveRaw(bytes, path, true));
    EXPECT_EQ(fs::last_write_time(toFsPath(path)), oldTime);
    EXPECT_FALSE(saveRawString(String8{std::string(bytes.begin(), bytes.end())}, path, true));
    EXPECT_EQ(fs::last_write_time(toFsPath(path)), oldTime);

    VY_LOCAL::Bytes oneDiff = bytes;
    // One flipped bit (94 becomes 95) at an unchanged length can be found only by comparing
    // content, not size.
    oneDiff[50] ^= 1;
    VY_LOCAL::Bytes const longer = VY_LOCAL::patternBytes(101);
    // Each save is compared with what the previous one left, not with the first bytes. The empty
    // case comes last, so the file is empty after the loop.
    for (VY_LOCAL::Bytes const & changed : {oneDiff, longer, VY_LOCAL::Bytes{}}) {
        EXPECT_TRUE(saveRaw(changed, path, true));
        EXPECT_EQ(VY_LOCAL::readStd(path), changed);
    }
    // Without the rule the same bytes are written again.
    fs::last_write_time(toFsPath(path), oldTime);
    // The file is already empty here, so this is a save of identical content, and the newer time
    // shows that it was really written.
    EXPECT_TRUE(saveRaw(VY_LOCAL::Bytes{}, path, false));
    EXPECT_GT(fs::last_write_time(toFsPath(path)), oldTime);
    EXPECT_TRUE(saveRawString("x", path, true));
    EXPECT_FALSE(saveRawString("x", path, true));
}

TEST(VyFile, failedWriteKeepsOldContent)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "keep.txt";
    saveRawString("old content", path, false);

    // The stream failing while the bytes are written.
    try {
        // Setting the bad bit imitates a device failing midway. The save must check the stream's
        // state and raise, or the cut-short text would replace the old content.
        saveFileAtomic(path, [](std::ostream & out) {
            out << "new content, cut short";
            out.setstate(std::ios_base::badbit);
        });
        // Not fatal, so the check that the old content survived still runs.
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(VY_LOCAL::hasContext(exc, "Error writing file", path)) << exc.englishMessage();
    }
    EXPECT_EQ(loadRawString(path), String8{"old content"});

    // The writer itself failing.
    EXPECT_THROW_MSG(saveFileAtomic(path,
                                    [](std::ostream & out) {
                                        // Here the writer's own exception must come through with
                                        // its message, again with the target untouched and no
                                        // temporary file left over.
                                        out << "half";
                                        throw VyException("writer failed");
                                    }),
                     VyException, "writer failed");
    EXPECT_EQ(loadRawString(path), String8{"old content"});
    EXPECT_EQ(VY_LOCAL::allNames(dir), std::vector<String8>{"keep.txt"});
}

TEST(VyFile, saveThatCannotReplaceTheTargetRaises)
{
    String8 const dir = testScratchDir("LibVyBase");
    // A directory where the file should go: neither the rename nor the comparison
    // read can succeed, on any platform and for any user.
    String8 const target = dir + "target.txt";
    createDirectory(target);
    // The inner file is a witness: it would be gone if a save removed the directory to make room.
    saveRawString("inside", target + "/inner.txt", false);
    // With false the save goes straight to writing; with true it first has to read the target for
    // comparison. Both routes must name the target in the error.
    for (bool onlyIfChanged : {false, true}) {
        EXPECT_THROW_MSG(saveRaw(VY_LOCAL::patternBytes(10), target, onlyIfChanged), VyException, target.m_str);
        EXPECT_THROW_MSG(saveRawString("text", target, onlyIfChanged), VyException, target.m_str);
    }
    EXPECT_TRUE(isDirectory(target));
    EXPECT_EQ(loadRawString(target + "/inner.txt"), String8{"inside"});
    EXPECT_EQ(VY_LOCAL::allNames(dir), std::vector<String8>{"target.txt"});

    // A missing directory: nothing can be made, and the failure names the target.
    String8 const lost = dir + "missing/file.txt";
    try {
        saveRawString("text", lost, true);
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(VY_LOCAL::hasContext(exc, "Unable to save file", lost)) << exc.englishMessage();
    }
    // Saving does not create missing parent directories.
    EXPECT_FALSE(pathExists(dir + "missing"));
}

TEST(VyFile, ifstreamOpenFailure)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const missing = dir + "missing.txt";
    // With false as second argument a failed open raises nothing, and the caller has to look at
    // the stream's state.
    Ifstream quiet{missing, false};
    EXPECT_FALSE(quiet.is_open());
    EXPECT_TRUE(quiet.fail());
    EXPECT_FALSE(fileReadable(missing));

    try {
        Ifstream loud{missing, true};
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        // Fatal because both entries are indexed below: first the operation with its path, then
        // the system's reason.
        ASSERT_EQ(exc.contexts.size(), 2u);
        EXPECT_EQ(exc.contexts[0].msg, String8{"Unable to read file (ifstream::open)"});
        EXPECT_EQ(exc.contexts[0].data, missing);
        // The reason's wording varies with system and language, so only its presence is checked;
        // the code beside it is fixed.
        EXPECT_FALSE(exc.contexts[1].msg.empty());
#ifdef _WIN32
        // Windows reports 2 for a missing file but 3 for a missing directory, so the scratch
        // directory itself must exist.
        EXPECT_EQ(exc.contexts[1].data, String8{"win32 code 0x00000002"});
#else
        EXPECT_EQ(exc.contexts[1].data, String8{"errno 2"});
#endif
    }
    EXPECT_THROW_MSG(loadRaw(missing), VyException, missing.m_str);
    EXPECT_THROW_MSG(loadRawString(missing), VyException, missing.m_str);
}

TEST(VyFile, ofstreamTruncatesOrAppends)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "log.txt";
    {
        // The inner blocks matter: the stream's destructor flushes and closes the file before it
        // is read back.
        Ofstream out{path};
        out << "first\n";
    }
    {
        Ofstream out{path, true};
        out << "second\n";
    }
    EXPECT_EQ(loadRawString(path), String8{"first\nsecond\n"});
    {
        // "third" is shorter than the 13 characters already there, so leftover text would show if
        // the file were not truncated.
        Ofstream out{path, false};
        out << "third";
    }
    EXPECT_EQ(loadRawString(path), String8{"third"});

    String8 const badPath = dir + "missing/x.txt";
    // The third argument turns off raising here, as the second is the append choice; left at its
    // default, a failed open raises.
    Ofstream quiet{badPath, false, false};
    EXPECT_FALSE(quiet.is_open());
    try {
        Ofstream loud{badPath};
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        EXPECT_TRUE(VY_LOCAL::hasContext(exc, "Unable to write file (ofstream::open)", badPath))
            << exc.englishMessage();
    }
}

TEST(VyFile, streamsShareTheFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "shared.txt";
    saveRawString("abc", path, false);
    Ifstream reader{path};
    // Append mode is needed: truncating would empty the file before the reader has fetched "abc".
    // On Windows these opens succeed together only if each handle allows sharing.
    Ofstream writer{path, true};
    Ifstream secondReader{path};
    EXPECT_TRUE(reader.is_open());
    EXPECT_TRUE(writer.is_open());
    EXPECT_TRUE(secondReader.is_open());
    std::string got;
    reader >> got;
    EXPECT_EQ(got, "abc");
}

TEST(VyFile, nonAsciiFileNames)
{
    String8 const dir = testScratchDir("LibVyBase");
    // These literals are compared with u8string() output below, so the compiler must store them as
    // UTF-8.
    String8 const subName = "Ünïcødé_目录";
    String8 const fileName = "Zoë_файл_日本.bin";
    String8 const sub = dir + subName + "/";
    EXPECT_TRUE(createDirectory(sub));
    EXPECT_TRUE(isDirectory(sub));
    String8 const path = sub + fileName;
    VY_LOCAL::Bytes const bytes = VY_LOCAL::patternBytes(5000);
    EXPECT_TRUE(saveRaw(bytes, path));
    EXPECT_TRUE(pathExists(path));
    EXPECT_TRUE(fileReadable(path));
    EXPECT_EQ(loadRaw(path), bytes);

    DirContents const top = listDirectory(dir);
    // Names come back without their path, and by default "." and ".." are left out.
    EXPECT_EQ(top.dirnames, std::vector<String8>{subName});
    DirContents const inner = listDirectory(sub);
    EXPECT_EQ(inner.filenames, std::vector<String8>{fileName});

    // The standard library sees the same names, so they crossed to the system as text
    // (UTF-16 on Windows) and not as bytes in some code page.
    std::vector<std::string> stdNames;
    for (fs::directory_entry const & entry : fs::directory_iterator(toFsPath(sub))) {
        std::u8string const name = entry.path().filename().u8string();
        // u8string() holds char8_t, which does not convert to std::string, so the characters are
        // copied one by one.
        stdNames.emplace_back(name.begin(), name.end());
    }
    EXPECT_EQ(stdNames, std::vector<std::string>{fileName.m_str});

    FilePtr file = openFile(path, false);
    ASSERT_NE(file, nullptr);
    uint8_t first[3] = {};
    EXPECT_EQ(std::fread(first, 1, 3, file.get()), 3u);
    // Closed before the delete below, since Windows may refuse to delete an open file or keep its
    // name until the last handle closes.
    file.reset();
    // The pattern with seed 0 starts 0, 7, 14.
    EXPECT_EQ(VY_LOCAL::Bytes(first, first + 3), VY_LOCAL::Bytes(bytes.begin(), bytes.begin() + 3));

    deleteFile(path);
    EXPECT_FALSE(pathExists(path));
}
