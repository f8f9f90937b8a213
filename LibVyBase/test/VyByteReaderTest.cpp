/*
 * Runs the same 12 bytes through a ByteReader built over memory, over a string stream and over a
 * file, and checks that values, positions and failures agree. The readers get a handler that
 * throws the failure as Seen; failureOf catches it and hands it back, so a test can compare its
 * kind, count, item size and bytes left. A refused request must leave the position where it was.
 * The last two tests cover a stream holding fewer bytes than stated and a handler that returns
 * instead of throwing.
 */
#include "io/VyByteReader.hpp"

#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The failure a handler saw, raised as this so a test can look at it.
struct Seen
{
    ByteReader::Failure failure;
    std::string what;
};

ByteReader::FailFn recorder()
{
    return [](ByteReader::Failure const & f) { throw Seen{f, f.what}; };
}

// Only Seen is caught, so another exception passes on to the test framework. If nothing is thrown,
// a test failure is recorded and an empty Seen returned, so the caller's comparisons still run.
template<class Fn>
Seen failureOf(Fn && fn)
{
    try {
        fn();
    }
    catch (Seen const & seen) {
        return seen;
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// 12 bytes: the int32 values 1, 2 and 3.
std::vector<uint8_t> const twelve = [] {
    std::vector<uint8_t> b(12);
    for (int32_t k = 0; k < 3; ++k) {
        int32_t const v = k + 1;
        std::memcpy(b.data() + 4 * k, &v, 4);
    }
    return b;
}();

// The same bytes through each kind of source.
struct Sources
{
    std::istringstream stream{std::string(twelve.begin(), twelve.end())};
    FilePtr file;

    Sources()
    {
        String8 const path = testScratchDir("LibVyBase") + "twelve.bin";
        saveRaw(twelve, path, false);
        file = openFile(path, false);
    }

    // The reader gets the stream itself or the raw file pointer, not ownership, so this object
    // must outlive it; the tests declare the sources before the reader.
    ByteReader make(int kind)
    {
        if (kind == 0)
            return ByteReader(twelve.data(), twelve.size(), recorder());
        if (kind == 1)
            return ByteReader(stream, twelve.size(), recorder());
        return ByteReader(file.get(), twelve.size(), recorder());
    }
};

}
}

TEST(VyByteReader, readsValuesAndListsFromEverySource)
{
    for (int kind = 0; kind < 3; ++kind) {
        VY_LOCAL::Sources sources;
        ByteReader in = sources.make(kind);
        EXPECT_EQ(in.value<int32_t>("first"), 1) << kind;
        EXPECT_EQ(in.position(), 4u);
        EXPECT_EQ(in.list<int32_t>(2, "rest"), (std::vector<int32_t>{2, 3})) << kind;
        EXPECT_EQ(in.bytesLeft(), 0u);
        // All 12 bytes are used up here; a request for no items needs none and must not fail.
        EXPECT_TRUE(in.list<int32_t>(0, "none").empty());
    }
}

TEST(VyByteReader, failuresNameTheRequestAndReadNothing)
{
    struct Case
    {
        char const * name;
        std::function<void(ByteReader &)> request;
        ByteReader::Shortfall kind;
        uint64_t count, itemSize, left;
    };
    // The count 2^63 - 1 fits 64 bits, but its size in bytes, at 8 or 16 bytes an item, does not.
    uint64_t const huge = std::numeric_limits<uint64_t>::max() / 2;
    Case const cases[] = {
        {"list longer than the data", [](ByteReader & in) { in.list<int32_t>(3, "verts"); },
         ByteReader::Shortfall::statedTooLarge, 3, 4, 8},
        // A count whose byte size overflows 64 bits must not wrap around into a small one.
        {"overflowing count", [&](ByteReader & in) { in.list<uint64_t>(huge, "verts"); },
         ByteReader::Shortfall::statedTooLarge, huge, 8, 8},
        {"read past the end", [](ByteReader & in) { in.value<std::array<int32_t, 3>>("verts"); },
         ByteReader::Shortfall::cutShort, 1, 12, 8},
        {"overflowing read", [&](ByteReader & in) { in.read(nullptr, 16, huge, "verts"); },
         ByteReader::Shortfall::cutShort, huge, 16, 8},
        {"skip past the end", [](ByteReader & in) { in.skip(9, "verts"); }, ByteReader::Shortfall::cutShort, 9, 1, 8},
        {"require", [](ByteReader & in) { in.require(5, 2, "verts"); }, ByteReader::Shortfall::statedTooLarge, 5, 2, 8},
    };
    for (int kind = 0; kind < 3; ++kind)
        for (Case const & c : cases) {
            VY_LOCAL::Sources sources;
            ByteReader in = sources.make(kind);
            // Skipping 4 of 12 bytes leaves the 8 that the rows expect, and makes an untouched
            // position differ from one set back to 0.
            in.skip(4, "first");
            VY_LOCAL::Seen const seen = VY_LOCAL::failureOf([&] { c.request(in); });
            EXPECT_EQ(seen.failure.kind, c.kind) << c.name << " " << kind;
            EXPECT_EQ(seen.what, "verts") << c.name;
            EXPECT_EQ(seen.failure.count, c.count) << c.name;
            EXPECT_EQ(seen.failure.itemSize, c.itemSize) << c.name;
            EXPECT_EQ(seen.failure.left, c.left) << c.name;
            EXPECT_EQ(in.position(), 4u) << c.name;
        }
}

// A source shorter than the size it was given (a file cut while being read) fails the
// read that finds the bytes missing.
TEST(VyByteReader, sourceShorterThanStated)
{
    std::istringstream stream(std::string(6, 'x'));
    ByteReader in(stream, 12, VY_LOCAL::recorder());
    // The 8 bytes asked for fit the stated 12, but the stream holds only 6, so the shortage shows
    // only during the read itself.
    VY_LOCAL::Seen const seen = VY_LOCAL::failureOf([&] { in.value<uint64_t>("tail"); });
    EXPECT_EQ(seen.failure.kind, ByteReader::Shortfall::cutShort);
    EXPECT_EQ(seen.what, "tail");
}

// A handler that does not raise still ends the read with an error naming the data.
TEST(VyByteReader, handlerThatReturnsStillRaises)
{
    ByteReader in(VY_LOCAL::twelve.data(), VY_LOCAL::twelve.size(), [](ByteReader::Failure const &) {});
    try {
        // Four int32 values need 16 bytes and there are 12.
        in.list<int32_t>(4, "tris");
        FAIL() << "no exception";
    }
    catch (VyException const & exc) {
        ASSERT_EQ(exc.contexts.size(), 1u);
        EXPECT_EQ(exc.contexts[0].msg, String8("Binary data ends before the data asked for"));
        EXPECT_EQ(exc.contexts[0].data, String8("tris"));
    }
}
