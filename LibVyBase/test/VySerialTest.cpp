/*
 * Checks the binary encoding of values, both as bare bytes and as messages that start with an
 * 8-byte type signature. The tests compare hand-worked bytes and lengths, send values through
 * encoding and back, then feed in truncated, altered or oversized input and inspect the exception
 * raised. Counts take 8 bytes, or 4 while a ScopedSizeSerial32 lives on the thread, so encoding
 * and decoding have to run under the same width. The last tests store messages in files inside a
 * scratch folder that is removed after each test.
 */
#include "io/VySerial.hpp"
#include "math/VyMatrixSerial.hpp"

#include "VyTestRecords.hpp"
#include "VyTestSupport.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <thread>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// Passes when the first context, the one recorded at the point of failure, is the end-of-data
// error and names the type being read. Which type is named matters: it shows how far decoding got
// and which check stopped it.
void expectUnderflow(VyException const & exc, String8 const & typeText)
{
    ASSERT_FALSE(exc.contexts.empty());
    EXPECT_EQ(exc.contexts[0].msg, "deserialze past end of data for type");
    EXPECT_EQ(exc.contexts[0].data, typeText);
}

// Expects a failed internal check, meaning misuse by the caller, as opposed to bad input data. The
// context data only has to contain "VySerial" somewhere, so the check does not depend on the rest
// of the text.
void expectSerialInternalError(VyException const & exc)
{
    ASSERT_FALSE(exc.contexts.empty());
    EXPECT_EQ(exc.contexts[0].msg, "Internal program error");
    EXPECT_NE(exc.contexts[0].data.m_str.find("VySerial"), std::string::npos) << exc.contexts[0].data;
}

// Gives the bare encoding without a signature, using the count width in force on the calling
// thread at that moment.
template<class T>
Bytes encoded(T const & val)
{
    Bytes out;
    serialize(val, out);
    return out;
}

// Encodes and decodes with the current width, then as a message; checks every byte is used.
template<class T>
void expectSerialRoundTrip(T const & val)
{
    Bytes const bytes = encoded(val);
    T back{};
    // Decoding starts at pos and advances it past what it read, so comparing pos with the size
    // afterwards catches a decoder that stops short even when the value looks right.
    uint64_t pos = 0;
    deserialize(bytes, pos, back);
    EXPECT_EQ(pos, bytes.size());
    EXPECT_TRUE(back == val) << typeNameOf<T>();
    if constexpr (!std::signed_integral<T>) { // signed integers have no type signature
        EXPECT_TRUE(fromMessage<T>(toMessage(val)) == val) << typeNameOf<T>();
    }
}

// Its message is 560 bytes: 8 of signature, four 8-byte counts of 50, 30, 50 and 0, and 130 floats
// of 4 bytes. The count of 0 puts an empty list into each test that uses it.
Sam3CoordLike const coordA = makeCoord(0.25f);

UndoRedoLike makeHistory()
{
    UndoRedoLike ret;
    for (size_t i = 0; i < 3; ++i) {
        ret.history[i].coord = makeCoord(float(i));
        // The details are 0, 7 and 14 bytes long, filled with 1, 2 and 3, so the entries differ
        // and the first has an empty list.
        ret.history[i].detail = Bytes(7 * i, uint8_t(i + 1));
    }
    ret.first = 0;
    ret.next = 3;
    ret.validEub = 3;
    return ret;
}

TEST(VySerial, workedBytes)
{
    // The count comes first with its low byte leading, then the text with no terminator.
    EXPECT_EQ(encoded(String8("abc")), (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63}));
    {
        ScopedSizeSerial32 const narrow;
        EXPECT_EQ(encoded(String8("abc")), (Bytes{3, 0, 0, 0, 0x61, 0x62, 0x63}));
    }
    // The first eight bytes are the signature 0x1ea46fc74fa11cda, low byte first. The doubles
    // follow without a count: 0.5 is 0x3fe0000000000000 and 1.0 is 0x3ff0000000000000.
    EXPECT_EQ(toMessage(Vec2D(0.5, 1.0)), (Bytes{0xda, 0x1c, 0xa1, 0x4f, 0xc7, 0x6f, 0xa4, 0x1e, 0, 0, 0,    0,
                                                 0,    0,    0xe0, 0x3f, 0,    0,    0,    0,    0, 0, 0xf0, 0x3f}));
    EXPECT_EQ(encoded(true), Bytes{1});
    EXPECT_EQ(encoded(false), Bytes{0});
    // A stored 2 reads as false, so decoding is not the usual "non-zero is true". Each call
    // consumes one byte, whatever its value.
    Bytes const stored = {2, 1, 0};
    uint64_t pos = 0;
    EXPECT_FALSE(deserializeBool(stored, pos));
    EXPECT_TRUE(deserializeBool(stored, pos));
    EXPECT_FALSE(deserializeBool(stored, pos));
    EXPECT_EQ(pos, 3u);
}

TEST(VySerial, messageLengths)
{
    struct Case
    {
        char const * what;
        size_t length;
        size_t expected;
    };
    // The leading 8 in each sum is the signature. Lists and texts add an 8-byte count, while
    // vectors of fixed size add none. The 3x2 image, for example, has 8 + 4 + 4 for signature and
    // dimensions, 8 for the pixel count and 4 * 6 for the pixels, 48 in all.
    Case const cases[] = {
        {"String8 of 5 bytes", toMessage(String8("hello")).size(), 8 + 8 + 5},
        {"u64", toMessage(uint64_t(7)).size(), 8 + 8},
        {"bool", toMessage(true).size(), 8 + 1},
        {"f64", toMessage(2.5).size(), 8 + 8},
        {"byte list of 10", toMessage(Bytes(10, 9)).size(), 8 + 8 + 10},
        {"ImgRgba8 3x2", toMessage(makeImage(3, 2)).size(), 8 + 4 + 4 + 8 + 4 * 6},
        {"Vec2UI", toMessage(Vec2UI(1, 2)).size(), 8 + 8},
        {"Vec2F", toMessage(Vec2F(1, 2)).size(), 8 + 8},
        {"Vec3F", toMessage(Vec3F(1, 2, 3)).size(), 8 + 12},
        {"Vec2D", toMessage(Vec2D(1, 2)).size(), 8 + 16},
        {"Quaternion<double>", toMessage(QuaternionLike{}).size(), 8 + 32},
        {"Sam3Coord 50/30/50/0", toMessage(coordA).size(), 8 + 4 * 8 + 4 * (50 + 30 + 50)},
        {"Face3", toMessage(Face3Like{coordA, Bytes(100, 1)}).size(), 8 + 4 * 8 + 4 * 130 + 8 + 100},
    };
    for (Case const & cc : cases)
        EXPECT_EQ(cc.length, cc.expected) << cc.what;
}

TEST(VySerial, byteListMessageCountIsAlways8Bytes)
{
    Bytes const msg = toMessage(Bytes{5, 6});
    // Declared after msg is built, so the same value is encoded once under each width. The two
    // results have to match, and the decoding below also runs under the narrow width.
    ScopedSizeSerial32 const narrow;
    EXPECT_EQ(toMessage(Bytes{5, 6}), msg);
    EXPECT_EQ(msg.size(), 8u + 8 + 2);
    EXPECT_EQ(fromMessage<Bytes>(msg), (Bytes{5, 6}));
}

TEST(VySerial, sizeWidths)
{
    EXPECT_EQ(encoded(String8()), Bytes(8, 0));
    EXPECT_EQ(encoded(std::vector<float>()), Bytes(8, 0));
    ScopedSizeSerial32 const narrow;
    EXPECT_EQ(encoded(String8()), Bytes(4, 0));
    EXPECT_EQ(encoded(std::vector<Vec3F>()), Bytes(4, 0));
    Bytes out;
    // 4294967295 is 2^32 - 1, the largest count four bytes can hold. One more has to fail instead
    // of wrapping to 0.
    serializeSize(4294967295ULL, out);
    EXPECT_EQ(out, (Bytes{0xff, 0xff, 0xff, 0xff}));
    expectSerialInternalError(caught([&] { serializeSize(4294967296ULL, out); }));
    // The refused count left nothing behind: out still holds just the four bytes of the earlier
    // call, which are then read back.
    EXPECT_EQ(out.size(), 4u);
    uint64_t pos = 0;
    EXPECT_EQ(deserializeSize(out, pos), 4294967295ULL);
}

TEST(VySerial, roundTripsOfEveryKind)
{
    expectSerialRoundTrip(true);
    expectSerialRoundTrip(uint8_t(200));
    expectSerialRoundTrip(int32_t(-123456));
    expectSerialRoundTrip(uint32_t(4000000000u));
    expectSerialRoundTrip(uint64_t(0xfedcba9876543210ULL));
    expectSerialRoundTrip(-1.5f);
    expectSerialRoundTrip(3.141592653589793);
    expectSerialRoundTrip(String8());
    expectSerialRoundTrip(String8("grüße \"quoted\"\n"));
    expectSerialRoundTrip(std::vector<double>{1, -2, 1e300});
    expectSerialRoundTrip(std::vector<std::vector<String8>>{{"a", ""}, {}, {"b"}});
    expectSerialRoundTrip(std::array<uint32_t, 3>{7, 8, 9});
    expectSerialRoundTrip(Bytes{0, 1, 255});
    expectSerialRoundTrip(Vec2UI(640, 480));
    expectSerialRoundTrip(Vec3F(1, 2, 3));
    expectSerialRoundTrip(Mat33D::identity());
    expectSerialRoundTrip(std::vector<Vec3UI>{{0, 1, 2}, {2, 3, 0}});
    expectSerialRoundTrip(makeImage(3, 2));
    expectSerialRoundTrip(ImgRgba8Like{});
    expectSerialRoundTrip(QuaternionLike{0.5, Vec3D(0.5, -0.5, 0.5)});
    expectSerialRoundTrip(std::vector<NameVal>{{"smile", 0.25}, {"", -1}});
    expectSerialRoundTrip(coordA);
    expectSerialRoundTrip(Face3Like{coordA, Bytes{1, 2, 3}});
    expectSerialRoundTrip(makeHistory());
    {
        // Encoding and decoding both happen inside the helper, so both see the narrow width,
        // including for the counts nested within the outer value.
        ScopedSizeSerial32 const narrow;
        expectSerialRoundTrip(std::vector<std::vector<String8>>{{"a", ""}, {}, {"b"}});
        expectSerialRoundTrip(makeHistory());
    }
}

struct WithCArray
{
    float values[3] = {};
    String8 names[2];
};
VY_RECORD(WithCArray, values, names)

TEST(VySerial, builtInArrays)
{
    WithCArray val;
    val.values[1] = 2.5f;
    val.names[1] = "x";
    Bytes const msg = toMessage(val);
    // Built-in arrays have a fixed length and store no count: 12 bytes for three floats, then an
    // 8-byte count for each of the two texts, plus one byte for "x".
    EXPECT_EQ(msg.size(), 8u + 12 + 8 + 8 + 1);
    WithCArray const back = fromMessage<WithCArray>(msg);
    EXPECT_EQ(back.values[1], 2.5f);
    EXPECT_EQ(back.names[1], "x");
}

TEST(VySerial, shortMessageIsUnderflowNotMismatch)
{
    // Seven bytes are one short of the signature, so there is nothing complete to compare. The
    // error names uint64_t, the type of the signature, and not Vec2D.
    Bytes const msg = toMessage(Vec2D(1, 2));
    expectUnderflow(caught([&] { fromMessage<Vec2D>(Bytes(msg.begin(), msg.begin() + 7)); }), typeNameOf<uint64_t>());
    expectUnderflow(caught([&] { fromMessage<Vec2D>(Bytes()); }), typeNameOf<uint64_t>());
}

TEST(VySerial, signatureMismatchReportsStoredFirst)
{
    // Built by hand with the right body for a Vec2D, two doubles, so that the signature 5 is the
    // one thing wrong with it.
    Bytes msg;
    serializeU64(5, msg);
    serializeF64(1, msg);
    serializeF64(2, msg);
    VyException const exc = caught([&] { fromMessage<Vec2D>(msg); });
    EXPECT_EQ(exc.contexts[0].msg, "message deserialization non-matching type signature");
    EXPECT_EQ(exc.contexts[0].data, "5!=2208012619143519450"); // the signature of Vec2D, 0x1ea46fc74fa11cda
    EXPECT_EQ(caught([] { fromMessage<Vec3F>(toMessage(Vec2D())); }).contexts[0].msg,
              "message deserialization non-matching type signature");
}

TEST(VySerial, truncatedFixedWidthNamesTheType)
{
    Bytes const img = toMessage(makeImage(2, 1));
    // Ten bytes hold the signature and two of the four bytes of the first dimension.
    expectUnderflow(caught([&] { fromMessage<ImgRgba8Like>(Bytes(img.begin(), img.begin() + 10)); }),
                    typeNameOf<unsigned>());
    // A pixel count beyond the bytes left is refused before the pixels are read.
    expectUnderflow(caught([&] { fromMessage<ImgRgba8Like>(Bytes(img.begin(), img.end() - 1)); }),
                    typeNameOf<Rgba8Like>());
    Bytes const pixel = toMessage(Rgba8Like{{1, 2, 3, 4}});
    // A single pixel is read channel by channel, so its missing last byte is reported as uint8_t.
    // In the image above, two pixels need 8 bytes and 7 are left; there the list's own check fails
    // first and names the pixel type.
    expectUnderflow(caught([&] { fromMessage<Rgba8Like>(Bytes(pixel.begin(), pixel.end() - 1)); }),
                    typeNameOf<uint8_t>());
    Bytes const vec = toMessage(Vec2D(1, 2));
    expectUnderflow(caught([&] { fromMessage<Vec2D>(Bytes(vec.begin(), vec.end() - 1)); }), typeNameOf<double>());
    Bytes const boolMsg = toMessage(true);
    expectUnderflow(caught([&] { fromMessage<bool>(Bytes(boolMsg.begin(), boolMsg.end() - 1)); }),
                    typeNameOf<uint8_t>());
}

TEST(VySerial, stringLongerThanDataIsUnderflow)
{
    // A text whose stored length runs past the data is data ending early, a failure of
    // the input (found by fuzzing: it was an internal error).
    Bytes bytes;
    // Promises four characters, of which one follows.
    serializeSize(4, bytes);
    bytes.push_back('a');
    uint64_t pos = 0;
    expectUnderflow(caught([&] { deserializeString(bytes, pos); }), typeNameOf<String8>());
    Bytes huge;
    serializeSize(uint64_t(1) << 62, huge);
    pos = 0;
    expectUnderflow(caught([&] { deserializeString(huge, pos); }), typeNameOf<String8>());
}

TEST(VySerial, hugeCountsRaiseBeforeAllocating)
{
    // Counts that would need exabytes: each must be refused by looking at the data left.
    Bytes bytes;
    // This count is 2^62. Multiplied by the 8 bytes of a double it gives 2^65, which is 0 in
    // 64-bit arithmetic, so a check that compares count times size with the bytes left would let
    // it through.
    serializeSize(0x4000000000000000ULL, bytes);
    bytes.resize(bytes.size() + 64, 0);
    // The argument only selects the type to decode. Each call starts again at position 0 of the
    // same bytes.
    auto decode = [&](auto val) {
        uint64_t pos = 0;
        deserialize(bytes, pos, val);
    };
    expectUnderflow(caught([&] { decode(std::vector<double>()); }), typeNameOf<double>());
    expectUnderflow(caught([&] { decode(std::vector<String8>()); }), typeNameOf<String8>());
    expectUnderflow(caught([&] { decode(std::vector<std::vector<uint8_t>>()); }), typeNameOf<std::vector<uint8_t>>());
    expectUnderflow(caught([&] { decode(std::vector<Face3Like>()); }), typeNameOf<Face3Like>());
    // Just one element more than the remaining bytes can hold.
    Bytes exact;
    // Three floats need 12 bytes and 8 follow, enough for two.
    serializeSize(3, exact);
    exact.resize(exact.size() + 8, 0);
    uint64_t pos = 0;
    std::vector<float> floats;
    expectUnderflow(caught([&] { deserialize(exact, pos, floats); }), typeNameOf<float>());
    Bytes huge = toMessage(Bytes{});
    // Bytes 8 to 15 of the message are the list's count, low byte first, so these two writes turn
    // 0 into 0x7f000000000000ff.
    huge[8] = 0xff;
    huge[15] = 0x7f;
    expectUnderflow(caught([&] { fromMessage<Bytes>(huge); }), typeNameOf<uint8_t>());
}

TEST(VySerial, imagePixelCountMustMatchDimensions)
{
    ImgRgba8Like img = makeImage(3, 2);
    // Leaves five pixels under dimensions of 3 x 2. The message gives the stored count first and
    // the product of the dimensions second, hence "5 != 6".
    img.m_data.pop_back();
    VyException const fewer = caught([&] { fromMessage<ImgRgba8Like>(toMessage(img)); });
    EXPECT_EQ(fewer.contexts[0].msg, "deserialize count mismatch");
    EXPECT_NE(fewer.contexts[0].data.m_str.find("5 != 6"), std::string::npos) << fewer.contexts[0].data;
    img = makeImage(3, 2);
    // The opposite case: six pixels where the dimensions call for four.
    img.m_dims = Vec2UI(2, 2);
    EXPECT_EQ(caught([&] { fromMessage<ImgRgba8Like>(toMessage(img)); }).contexts[0].msg, "deserialize count mismatch");
    // Width x height wrapping around 32 bits is no excuse for an empty pixel list.
    img = ImgRgba8Like{Vec2UI(65536, 65536), {}};
    EXPECT_EQ(caught([&] { fromMessage<ImgRgba8Like>(toMessage(img)); }).contexts[0].msg, "deserialize count mismatch");
}

// Every proper prefix of a message is refused with a VyException.
template<class T>
void expectEveryPrefixRefused(T const & val)
{
    Bytes const msg = toMessage(val);
    // Starts with the empty message and stops one byte before the whole one, which would decode.
    // The signature bytes that are present are always right, so each failure has to be the end of
    // the data, never a mismatch.
    for (size_t len = 0; len < msg.size(); ++len) {
        Bytes const prefix(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_THROW_MSG(fromMessage<T>(prefix), VyException, "deserialze past end of data");
    }
}

TEST(VySerial, truncatedMessages)
{
    expectEveryPrefixRefused(String8("abc"));
    expectEveryPrefixRefused(makeImage(2, 2));
    expectEveryPrefixRefused(QuaternionLike{});
    expectEveryPrefixRefused(Face3Like{coordA, Bytes{1, 2, 3}});
    expectEveryPrefixRefused(std::vector<NameVal>{{"a", 1}, {"bc", 2}});
    // The last value is both encoded and cut with 4-byte counts, which moves the places where a
    // prefix can end.
    ScopedSizeSerial32 const narrow;
    expectEveryPrefixRefused(std::vector<std::vector<String8>>{{"a", ""}, {"b"}});
}

// Random byte changes either decode to some value or raise a VyException; nothing
// else may happen (the sanitizers watch for reads out of bounds).
template<class T>
void corruptAndDecode(T const & val, std::mt19937_64 & rng, int rounds)
{
    Bytes const msg = toMessage(val);
    // Also used as the new length when a message is cut, so a cut message keeps its whole
    // signature and loses at least one byte.
    std::uniform_int_distribution<size_t> pick(8, msg.size() - 1); // keep the signature
    std::uniform_int_distribution<int> byte(0, 255), flips(1, 4), cut(0, 3);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        Bytes bad = msg;
        for (int f = flips(rng); f > 0; --f)
            bad[pick(rng)] = static_cast<uint8_t>(byte(rng));
        // Cuts about one message in four. This has to come after the byte changes, since their
        // positions are drawn from the full length and could lie beyond a shortened message.
        if (cut(rng) == 0)
            bad.resize(pick(rng));
        try {
            (void)fromMessage<T>(bad);
        }
        catch (VyException const & e) {
            ++refused;
            // A deserialisation error, not a failed internal check.
            EXPECT_NE(e.contexts.at(0).msg, "Internal program error") << e.englishMessage();
        }
    }
    // Without this the test would also pass if decoding accepted whatever it was given.
    EXPECT_GT(refused, 0) << typeNameOf<T>();
}

TEST(VySerial, randomlyCorruptedMessages)
{
    // The seed is fixed so that a failure can be repeated. All calls below draw from the one
    // generator, so changing the order or the number of rounds changes the input of the later
    // ones.
    std::mt19937_64 rng(20240611);
    UndoRedoLike history;
    history.history[0] = Face3Like{coordA, Bytes(5, 1)};
    history.next = 1;
    corruptAndDecode(makeImage(4, 3), rng, 2000);
    corruptAndDecode(Face3Like{coordA, Bytes(20, 7)}, rng, 2000);
    corruptAndDecode(history, rng, 300);
    corruptAndDecode(std::vector<NameVal>{{"brow", 0.5}, {"jaw", -0.25}, {"", 0}}, rng, 2000);
    corruptAndDecode(std::vector<std::vector<String8>>{{"a", "bcd"}, {}, {"e"}}, rng, 2000);
}

TEST(VySerial, widthSwitchRestoredOnEveryPath)
{
    EXPECT_TRUE(sizeSerial64());
    {
        ScopedSizeSerial32 const outer;
        EXPECT_FALSE(sizeSerial64());
        {
            ScopedSizeSerial32 const inner;
            EXPECT_FALSE(sizeSerial64());
        }
        // The end of the inner scope brings back the width it found, which is narrow, and not the
        // 8-byte default.
        EXPECT_FALSE(sizeSerial64());
    }
    EXPECT_TRUE(sizeSerial64());
    EXPECT_THROW_MSG(
        {
            ScopedSizeSerial32 const narrow;
            Bytes out;
            serializeSize(uint64_t(1) << 40, out);
        },
        VyException, "Internal program error");
    // The scope was left by an exception here, so the width is restored by the destructor during
    // unwinding.
    EXPECT_TRUE(sizeSerial64());
    EXPECT_THROW_MSG(
        {
            ScopedSizeSerial32 const narrow;
            fromMessage<String8>(Bytes(3, 0));
        },
        VyException, "deserialze past end of data");
    EXPECT_TRUE(sizeSerial64());
}

TEST(VySerial, widthSwitchIsPerThread)
{
    ScopedSizeSerial32 const narrow;
    // Starts as false so that the check below also proves the thread ran. A new thread begins with
    // wide counts although its creator is narrow, and join() makes reading the flag afterwards
    // free of a data race.
    bool otherThreadWide = false;
    std::thread([&] { otherThreadWide = sizeSerial64(); }).join();
    EXPECT_TRUE(otherThreadWide);
    EXPECT_FALSE(sizeSerial64());
}

TEST(VySerial, primitivesUnderTheirOwnNames)
{
    Bytes out;
    serializeByte(7, out);
    serializeU64(0x0102030405060708ULL, out);
    serializeF64(1.0, out);
    serializeVec2F(Vec2F(1, 2), out);
    serializeVec3F(Vec3F(1, 2, 3), out);
    EXPECT_EQ(out.size(), 1u + 8 + 8 + 8 + 12);
    // The byte 7 sits at index 0 and the integer at 1 to 8, low byte first: 0x08 at index 1 and
    // 0x01 at index 8.
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[8], 1);
    // Skips the single byte. The reads then move pos from 1 to 9, 17, 25 and 37, the full size.
    uint64_t pos = 1;
    uint64_t u = 0;
    deserialize(out, pos, u);
    EXPECT_EQ(u, 0x0102030405060708ULL);
    double d = 0;
    deserialize(out, pos, d);
    EXPECT_EQ(d, 1.0);
    Vec2F v2;
    Vec3F v3;
    deserialize(out, pos, v2);
    deserialize(out, pos, v3);
    EXPECT_EQ(v2, Vec2F(1, 2));
    EXPECT_EQ(v3, Vec3F(1, 2, 3));
    EXPECT_EQ(pos, out.size());
}

TEST(VySerial, stringBytesConversions)
{
    // The length 4 is given explicitly because a string built from the literal alone would end at
    // the zero byte. Neither that zero nor 0xff, which is not valid UTF-8, may be changed on the
    // way.
    EXPECT_EQ(stringToBytes(String8(std::string("a\0b\xff", 4))), (Bytes{'a', 0, 'b', 0xff}));
    EXPECT_EQ(bytesToString(Bytes{'a', 0, 'b', 0xff}).m_str, std::string("a\0b\xff", 4));
}

class VySerialStoreFile : public ::testing::Test
{
protected:
    std::filesystem::path m_dir;

    void SetUp() override
    {
        // The build tree's own scratch folder: a fixed name in the system's temporary
        // folder was shared, and emptied, by test runs of other trees on the machine.
        m_dir = toFsPath(testScratchDir("LibVyBase"));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    String8 path(char const * name) const
    {
        // u8string() gives UTF-8 whatever the platform's own path encoding. Its character type
        // does not convert to that of std::string, so the bytes are copied one by one.
        std::u8string const text = (m_dir / name).u8string();
        return String8(std::string(text.begin(), text.end()));
    }
};

TEST_F(VySerialStoreFile, saveAndLoad)
{
    String8 const file = path("img.bin");
    ImgRgba8Like const img = makeImage(5, 4);
    EXPECT_TRUE(saveMessage(img, file));
    // Saving the same image to the same file a second time reports false.
    EXPECT_FALSE(saveMessage(img, file));
    ImgRgba8Like back;
    loadMessage(file, back);
    EXPECT_EQ(back, img);
    // The file holds the message bytes exactly, with nothing added around them.
    EXPECT_EQ(loadRaw(file), toMessage(img));
    QuaternionLike quat{0, Vec3D(1, 0, 0)};
    EXPECT_TRUE(saveMessage(quat, path("quat.bin")));
    QuaternionLike quatBack;
    loadMessage(path("quat.bin"), quatBack);
    EXPECT_EQ(quatBack, quat);
}

TEST_F(VySerialStoreFile, bytesAfterTheValueAreIgnored)
{
    String8 const file = path("vec.bin");
    Bytes bytes = toMessage(Vec2UI(3, 4));
    // One byte more than the value needs. loadMessage accepts it, so reaching the end of the file
    // is not a condition for success.
    bytes.push_back(99);
    saveRaw(bytes, file, false);
    Vec2UI back;
    loadMessage(file, back);
    EXPECT_EQ(back, Vec2UI(3, 4));
}

TEST_F(VySerialStoreFile, failuresNameTheFileAndKeepTheValue)
{
    String8 const file = path("short.bin");
    Bytes bytes = toMessage(Vec3F(1, 2, 3));
    bytes.pop_back();
    saveRaw(bytes, file, false);
    // Differs from the stored 1, 2, 3 in each component. The file still holds the first two floats
    // whole, so decoding straight into val would show up as 1 and 2 in the last comparison.
    Vec3F val(7, 8, 9);
    VyException const exc = caught([&] { loadMessage(file, val); });
    // Contexts run from the cause to the outermost step: the first tells what went wrong in the
    // bytes, the last which file was being loaded.
    EXPECT_EQ(exc.contexts.front().msg, "deserialze past end of data for type");
    EXPECT_EQ(exc.contexts.back().msg, "Unable to load binary store file");
    EXPECT_EQ(exc.contexts.back().data, file);
    EXPECT_EQ(val, Vec3F(7, 8, 9));
    VyException const missing = caught([&] { loadMessage(path("missing.bin"), val); });
    EXPECT_EQ(missing.contexts.back().data, path("missing.bin"));
    // Read as a Vec2F, the 11 bytes after the signature would be enough for the 8 it needs, so the
    // error can come only from the signature.
    VyException const wrongType = caught([&] {
        Vec2F other;
        loadMessage(file, other);
    });
    EXPECT_EQ(wrongType.contexts.front().msg, "message deserialization non-matching type signature");
}

}
}
