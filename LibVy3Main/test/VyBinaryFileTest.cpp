/*
 * Checks BinaryFile against small files that the tests write themselves: eight magic bytes
 * followed by a body. A typical case builds the bytes, saves them in the scratch directory, opens
 * them with openRead and reads the body back. Refusals are compared as one string made of message
 * and path, and the object is then expected to be closed. Several cases go on with the same
 * object, so a failure must leave it ready for another openRead.
 */
#include "legacy/VyBinaryFile.hpp"

#include "VyTestSupport.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// The array bound admits only literals of eight characters plus the terminator, and the terminator
// is not copied. The body thus starts at byte 8.
Bytes withMagic(char const (&magic)[9], Bytes const & body = {})
{
    Bytes ret(8 + body.size());
    std::copy(magic, magic + 8, ret.begin());
    std::copy(body.begin(), body.end(), ret.begin() + 8);
    return ret;
}

// dir must end in a separator, since the name is simply appended. Writing the same name again has
// to replace the earlier content, which the loops below rely on.
String8 writeFile(String8 const & dir, char const * name, Bytes const & bytes)
{
    String8 const path = dir + name;
    saveRaw(bytes, path, false);
    return path;
}

// "message | data" of the first context, or "no exception".
String8 failure(auto && call)
{
    // Text is returned even when nothing is thrown, so a missing exception shows up as a failed
    // comparison and the test goes on. Other exception types pass through.
    try {
        call();
    }
    catch (VyException const & exc) {
        return exc.contexts.at(0).msg + " | " + exc.contexts.at(0).data;
    }
    return "no exception";
}

}
}

TEST(VyBinaryFile, versionCharacterOfTheMagic)
{
    String8 const dir = testScratchDir("LibVy3Main");
    struct Case
    {
        uint8_t sixth;
        bool opens;
    };
    // Any byte up to '0' or from 0x80 passes and becomes the magic's sixth character.
    Case const cases[] = {
        {'0', true},  {0x00, true}, {' ', true},  {0x2F, true}, {0x80, true},  {0xFF, true},
        {'1', false}, {'9', false}, {'A', false}, {'z', false}, {0x7F, false},
    };
    // As signed characters 0x80 and 0xFF are -128 and -1, so they lie below '0' (48) like the
    // control characters; 0x7F is 127 and lies above.
    for (Case const & cc : cases) {
        VY_LOCAL::Bytes bytes = VY_LOCAL::withMagic("VRTRI003", {1, 2, 3, 4});
        bytes[5] = cc.sixth;
        String8 const path = VY_LOCAL::writeFile(dir, "v.tri", bytes);
        BinaryFile file{"VRTRI003"};
        if (cc.opens) {
            EXPECT_TRUE(file.openRead(path)) << int(cc.sixth);
            EXPECT_EQ(static_cast<uint8_t>(file.magic()[5]), cc.sixth);
            EXPECT_EQ(file.path(), path);
            // The body bytes 1, 2, 3, 4 give 0x04030201: values are little-endian and reading
            // begins right after the magic.
            EXPECT_EQ(file.readValue<uint32_t>(), 0x04030201u);
            EXPECT_TRUE(file.atEof());
        } else {
            EXPECT_EQ(VY_LOCAL::failure([&] { file.openRead(path); }), "Incorrect file type | " + path)
                << int(cc.sixth);
            EXPECT_FALSE(file.isOpen());
            EXPECT_TRUE(file.path().empty());
        }
    }
}

TEST(VyBinaryFile, magicMismatch)
{
    String8 const dir = testScratchDir("LibVy3Main");
    // The given magic's own sixth character is stored as '0', whatever it was.
    BinaryFile file{"VRTRI993"};
    EXPECT_EQ(file.magic(), String8{"VRTRI093"});
    for (char const * stored : {"VRTRX003", "vRTRI003", "VRTRI004", "VR\0RI003"}) {
        // Copies a fixed eight bytes, since the last entry holds a zero byte and a string copy
        // would stop after its first two characters.
        VY_LOCAL::Bytes const bytes(stored, stored + 8);
        String8 const path = VY_LOCAL::writeFile(dir, "m.bin", bytes);
        BinaryFile tri{"VRTRI003"};
        EXPECT_EQ(VY_LOCAL::failure([&] { tri.openRead(path); }), "Incorrect file type | " + path) << stored;
        EXPECT_FALSE(tri.isOpen());
    }
}

TEST(VyBinaryFile, truncatedFiles)
{
    String8 const dir = testScratchDir("LibVy3Main");
    BinaryFile file{"VRTRI003"};

    String8 const five = VY_LOCAL::writeFile(dir, "five.bin", {'V', 'R', 'T', 'R', 'I'});
    EXPECT_EQ(VY_LOCAL::failure([&] { file.openRead(five); }), "Unable to read header data from file | " + five);
    EXPECT_FALSE(file.isOpen());

    String8 const empty = VY_LOCAL::writeFile(dir, "empty.bin", {});
    EXPECT_EQ(VY_LOCAL::failure([&] { file.openRead(empty); }), "Unable to read header data from file | " + empty);

    // A block that the file holds only in part closes the file.
    String8 const cut = VY_LOCAL::writeFile(dir, "cut.bin", VY_LOCAL::withMagic("VRTRI003", {1, 2, 3}));
    // The magic is complete, so opening succeeds; the failure comes from asking for 4 bytes when 3
    // remain.
    file.openRead(cut);
    EXPECT_EQ(VY_LOCAL::failure([&] { file.readValue<uint32_t>(); }), "Unable to read header data from file | " + cut);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.path().empty());

    String8 const missing = dir + "missing.bin";
    try {
        file.openRead(missing);
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & exc) {
        ASSERT_EQ(exc.contexts.size(), 2u);
        EXPECT_EQ(exc.contexts[1].msg, String8{"Unable to read file (openFile)"});
        EXPECT_EQ(exc.contexts[1].data, missing);
    }
}

TEST(VyBinaryFile, statedSizesAreCheckedBeforeAllocating)
{
    String8 const dir = testScratchDir("LibVy3Main");
    // A count of 3 floats and the floats, then a hostile count.
    float const floatsIn[3] = {1.5f, -2.0f, 0.25f};
    // 4 bytes of count, 12 of floats and 4 of count make 20. Bytes 16 to 19 become FF FF FF 7F,
    // that is 2147483647; as doubles that is about 16 GiB, asked for with no bytes left.
    VY_LOCAL::Bytes body(4 + sizeof(floatsIn) + 4);
    body[0] = 3;
    std::memcpy(body.data() + 4, floatsIn, sizeof(floatsIn));
    for (size_t ii : {0, 1, 2})
        body[16 + ii] = 0xFF;
    body[19] = 0x7F;
    String8 const path = VY_LOCAL::writeFile(dir, "list.bin", VY_LOCAL::withMagic("VYLIS001", body));

    BinaryFile file{"VYLIS001"};
    file.openRead(path);
    EXPECT_EQ(file.bytesLeft(), body.size());
    std::vector<float> const floats = file.readList<float>(file.readValue<uint32_t>());
    EXPECT_EQ(floats, (std::vector<float>{1.5f, -2.0f, 0.25f}));
    uint32_t const hostile = file.readValue<uint32_t>();
    EXPECT_EQ(file.bytesLeft(), 0u);
    EXPECT_EQ(VY_LOCAL::failure([&] { file.readList<double>(hostile); }), "Stated size exceeds file size | " + path);
    EXPECT_FALSE(file.isOpen());

    // Counts whose byte size does not even fit in 64 bits.
    file.openRead(path);
    // 2^62 x 8 is 2^65, which wraps to 0 in 64 bits; a check on the plain product would let it
    // pass.
    EXPECT_EQ(VY_LOCAL::failure([&] { file.readList<double>(uint64_t{1} << 62); }),
              "Stated size exceeds file size | " + path);
    file.openRead(path);
    // 2^40 x 2^40 wraps to 0 as well. The null target means that the request has to be refused
    // before a byte is stored.
    EXPECT_EQ(VY_LOCAL::failure([&] { file.read(nullptr, size_t{1} << 40, size_t{1} << 40); }),
              "Unable to read header data from file | " + path);
}

TEST(VyBinaryFile, readAndEndOfFile)
{
    String8 const dir = testScratchDir("LibVy3Main");
    String8 const path = VY_LOCAL::writeFile(dir, "r.bin", VY_LOCAL::withMagic("VRTRI003", {7, 8}));
    BinaryFile file{"VRTRI003"};
    uint8_t byte = 0;
    EXPECT_FALSE(file.read(&byte, 1, 1));                                  // nothing open
    EXPECT_THROW_MSG(file.atEof(), VyException, "Internal program error"); // nothing open

    file.openRead(path);
    EXPECT_TRUE(file.read(&byte, 1, 0)); // no items: nothing read
    EXPECT_FALSE(file.atEof());
    EXPECT_TRUE(file.read(&byte, 1, 1));
    EXPECT_EQ(byte, 7);
    EXPECT_FALSE(file.atEof());
    EXPECT_FALSE(file.atEof()); // asking does not move the position
    EXPECT_TRUE(file.read(&byte, 1, 1));
    EXPECT_EQ(byte, 8);
    EXPECT_TRUE(file.atEof());
    EXPECT_TRUE(file.atEof());

    // A second file replaces the first.
    String8 const other = VY_LOCAL::writeFile(dir, "o.bin", VY_LOCAL::withMagic("VRTRI003", {9}));
    // There is no close() before this openRead; the object has to let go of the finished file
    // itself.
    file.openRead(other);
    EXPECT_EQ(file.path(), other);
    EXPECT_EQ(file.readValue<uint8_t>(), 9);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.path().empty());
    file.close();
}

TEST(VyBinaryFile, magicMustBeEightCharacters)
{
    EXPECT_THROW_MSG(BinaryFile{"SHORT"}, VyException, "Internal program error");
    String8 const dir = testScratchDir("LibVy3Main");
    String8 const path = VY_LOCAL::writeFile(dir, "r.bin", VY_LOCAL::withMagic("VRTRI003"));
    BinaryFile file{"VRTRI003"};
    EXPECT_THROW_MSG(file.setMagic("TOOLONGMAGIC"), VyException, "Internal program error");
    file.openRead(path);
    EXPECT_THROW_MSG(file.setMagic("VRTRI003"), VyException, "Internal program error"); // not while open
    file.close();
    // The sixth character is replaced even when it is a letter: the E of VYOTHER1 becomes 0.
    file.setMagic("VYOTHER1");
    EXPECT_EQ(file.magic(), String8{"VYOTH0R1"});
}
