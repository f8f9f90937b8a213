/*
 * Checks loadFileBytes against real files in a scratch folder. A helper writes a computed byte
 * pattern and returns it, so that what is read back can be compared with memory rather than with a
 * second read. One FileBytes is then passed through a large load, a small one and a failing one,
 * so the order of those calls matters.
 */
#include "io/VyFileBytes.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

std::vector<uint8_t> writeBytesFile(String8 const & path, size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The cast wraps at 256: byte 0 is 5, byte 1 is 18, byte 20 is 265 - 256 = 9.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    std::ofstream out{toFsPath(path), std::ios::binary};
    out.write(reinterpret_cast<char const *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good());
    return bytes;
}

bool holds(FileBytes const & read, std::vector<uint8_t> const & bytes, size_t count)
{
    // A count of 0 skips memcmp, as the pointers of an empty buffer may be null.
    return read.size == count && read.room >= count &&
           (count == 0 || std::memcmp(read.data.get(), bytes.data(), count) == 0);
}

}
}

// Whole files of sizes around the read chunk; a smaller file reuses the room of a larger
// one; a limit stops the read one byte past it; a missing file raises naming it.
TEST(VyFileBytes, ReadsWholeFilesIntoReusedRoom)
{
    String8 const dir = testScratchDir("LibVyBase");
    for (size_t const size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(300001)}) {
        String8 const path = dir + "bytes" + toStr(size) + ".bin";
        std::vector<uint8_t> const bytes = VY_LOCAL::writeBytesFile(path, size);
        FileBytes read;
        loadFileBytes(path, read);
        EXPECT_TRUE(VY_LOCAL::holds(read, bytes, size)) << size;
    }
    FileBytes read;
    loadFileBytes(dir + "bytes300001.bin", read);
    uint8_t const * const room = read.data.get();
    std::vector<uint8_t> const small = VY_LOCAL::writeBytesFile(dir + "bytesSmall.bin", 1000);
    loadFileBytes(dir + "bytesSmall.bin", read);
    EXPECT_EQ(read.data.get(), room);
    EXPECT_TRUE(VY_LOCAL::holds(read, small, 1000));
    std::vector<uint8_t> const large = VY_LOCAL::writeBytesFile(dir + "bytes300001.bin", 300001);
    FileBytes limited;
    // The file is longer than the limit, so 70001 bytes are held: a size above the limit shows
    // that the file was too long.
    loadFileBytes(dir + "bytes300001.bin", limited, 70000);
    EXPECT_TRUE(VY_LOCAL::holds(limited, large, 70001));
    String8 const missing = dir + "bytesMissing.bin";
    EXPECT_THROW_MSG(loadFileBytes(missing, read), VyException, missing.m_str);
    // The failed load also drops the 1000 bytes held from before.
    EXPECT_EQ(read.size, 0u);
}
