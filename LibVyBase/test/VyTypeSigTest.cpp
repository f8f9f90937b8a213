#include "io/VyTypeSig.hpp"

#include "VyTestRecords.hpp"
#include "image/VyImage.hpp"
#include "math/VyQuaternion.hpp"

#include <gtest/gtest.h>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

uint64_t H(std::vector<uint64_t> const & ids) { return typeSigOfIds(ids); }

TEST(VyTypeSig, publishedValues)
{
    EXPECT_EQ((typeSig<std::array<float, 3>>()), 0xa040db4a2adf808eULL);
    EXPECT_EQ(typeSig<float[3]>(), 0xa040db4a2adf808eULL);
    EXPECT_EQ(typeSig<Vec3F>(), 0x05bd91b5ce9f0dd5ULL);
    EXPECT_EQ(typeSig<ImgRgba8Like>(), 0x5b6af1cacfb11431ULL);
    // Vec2D: the first 8 bytes of its message are da 1c a1 4f c7 6f a4 1e.
    EXPECT_EQ(typeSig<Vec2D>(), 0x1ea46fc74fa11cdaULL);
}

TEST(VyTypeSig, baseLibraryTypes)
{
    EXPECT_EQ(typeSig<ImgRgba8>(), 0x5b6af1cacfb11431ULL);
    EXPECT_EQ(typeSig<Rgba8>(), typeSig<Rgba8Like>());
    EXPECT_EQ(typeSig<Quaternion<double>>(), typeSig<QuaternionLike>());
}

TEST(VyTypeSig, primitivesAreTheirKindIds)
{
    EXPECT_EQ(typeSig<bool>(), 0xcf7ece5faea76f77ULL);
    EXPECT_EQ(typeSig<uint8_t>(), 0x5e92c9783665a77aULL);
    EXPECT_EQ(typeSig<uint32_t>(), 0x10609b64ee938647ULL);
    EXPECT_EQ(typeSig<uint64_t>(), 0x502b9eb2981463c0ULL);
    EXPECT_EQ(typeSig<unsigned long long>(), 0x502b9eb2981463c0ULL);
    EXPECT_EQ(typeSig<float>(), 0x2692a71030495b97ULL);
    EXPECT_EQ(typeSig<double>(), 0x75629296874859d5ULL);
    EXPECT_EQ(typeSig<String8>(), 0x8ef74e84679ad006ULL);
}

TEST(VyTypeSig, composition)
{
    // Each expected value was worked out apart from this code, by hashing the listed ids
    // as 8 little-endian bytes each with MurmurHash64A and the signature seed.
    uint64_t const sigVec2UI = 0x248ba404e8cc38efULL; // H(H(u32, 2, array))
    uint64_t const sigRgba8 = 0x84d9e3d34572dba6ULL;  // H(H(u8, 4, array))
    EXPECT_EQ(typeSig<Vec2UI>(), sigVec2UI);
    EXPECT_EQ(typeSig<Rgba8Like>(), sigRgba8);
    EXPECT_EQ(typeSig<ImgRgba8Like>(), 0x5b6af1cacfb11431ULL);         // H(Vec2UI, H(Rgba8, list))
    EXPECT_EQ(typeSig<Vec3D>(), 0xdf021d311a3a43b0ULL);                // H(H(f64, 3, array))
    EXPECT_EQ(typeSig<QuaternionLike>(), 0x4d21390543747952ULL);       // H(f64, Vec3D)
    EXPECT_EQ(typeSig<std::vector<String8>>(), 0x6b9b1de8f960b35aULL); // H(String8, list)
    EXPECT_EQ(typeSig<NameVal>(), 0xa08a5f2398deea41ULL);              // H(String8, f64)
    // The composition rule itself: a record's signature is the hash of its members'.
    EXPECT_EQ(typeSig<NameVal>(), typeSigOfIds({typeSigString8, typeSigF64}));
}

TEST(VyTypeSig, faceRecords)
{
    uint64_t const sigCoord = H({H({H({H({typeSigF32, typeSigListKind}), 4, typeSigArrayKind})})});
    uint64_t const sigBytes = H({typeSigU8, typeSigListKind});
    uint64_t const sigFace = H({sigCoord, sigBytes});
    EXPECT_EQ(typeSig<Sam3CoordLike>(), sigCoord);
    EXPECT_EQ(typeSig<std::vector<uint8_t>>(), sigBytes);
    EXPECT_EQ(typeSig<Face3Like>(), sigFace);
    EXPECT_EQ(typeSig<UndoRedoLike>(), H({H({sigFace, 32, typeSigArrayKind}), typeSigU64, typeSigU64, typeSigU64}));
    // Stored face files and undo histories carry these; they must never drift.
    EXPECT_EQ(typeSig<Sam3CoordLike>(), 0x9b00829a89b77794ULL);
    EXPECT_EQ(typeSig<Face3Like>(), 0xe5efdfb06a275eabULL);
    EXPECT_EQ(typeSig<UndoRedoLike>(), 0x59aa12c9f4263cf8ULL);
}

TEST(VyTypeSig, structureNotNames)
{
    EXPECT_EQ((typeSig<Mat<float, 1, 3>>()), typeSig<Vec3F>());
    EXPECT_NE(typeSig<Vec2F>(), typeSig<Vec3F>());
    EXPECT_EQ((typeSig<std::array<float, 3>>()), typeSig<float[3]>());
    EXPECT_NE(typeSig<std::vector<float>>(), (typeSig<std::array<float, 1>>()));
    EXPECT_NE(typeSig<Vec2D>(), typeSig<Vec2F>());
}

struct OtherVec3F
{
    std::array<float, 3> anyName;
};
VY_RECORD(OtherVec3F, anyName)

struct NamedDifferently
{
    String8 label;
    double value;
};
VY_RECORD(NamedDifferently, label, value)

TEST(VyTypeSig, recordsOfEqualShapeAgree)
{
    EXPECT_EQ(typeSig<OtherVec3F>(), typeSig<Vec3F>());
    EXPECT_EQ(typeSig<NamedDifferently>(), typeSig<NameVal>());
}

// A second MurmurHash64A, written here from the algorithm's description and kept apart
// from the library's: the key is read as one little-endian number per 8-byte block and
// the tail (1 to 7 bytes) as one little-endian number, which is what XOR-ing its bytes
// shifted by 0, 8, ... 48 folds in.
uint64_t referenceMurmur64A(std::vector<unsigned char> const & key, uint64_t seed)
{
    uint64_t const m = 0xc6a4a7935bd1e995ULL;
    auto littleEndian = [&](size_t from, size_t count) {
        uint64_t v = 0;
        for (size_t i = 0; i < count; ++i)
            v |= uint64_t(key[from + i]) << (8 * i);
        return v;
    };
    uint64_t h = seed ^ (uint64_t(key.size()) * m);
    size_t pos = 0;
    for (; pos + 8 <= key.size(); pos += 8) {
        uint64_t k = littleEndian(pos, 8) * m;
        k = (k ^ (k >> 47)) * m;
        h = (h ^ k) * m;
    }
    if (pos < key.size())
        h = (h ^ littleEndian(pos, key.size() - pos)) * m;
    h = (h ^ (h >> 47)) * m;
    return h ^ (h >> 47);
}

// SMHasher's published verification of MurmurHash64A: hash the keys {}, {0}, {0, 1},
// ... {0, ..., 254} with seeds 256, 255, ... 1, hash the 256 results (8 little-endian
// bytes each) with seed 0; the low 32 bits are 0x1F0D3804. Every length from 0 to 255
// takes part, so every tail length is covered.
template<class Hash>
uint32_t smhasherVerification(Hash && hash)
{
    std::vector<unsigned char> key;
    std::vector<unsigned char> hashes;
    for (int len = 0; len < 256; ++len) {
        uint64_t const h = hash(key, uint64_t(256 - len));
        for (int b = 0; b < 8; ++b)
            hashes.push_back(static_cast<unsigned char>(h >> (8 * b)));
        key.push_back(static_cast<unsigned char>(len));
    }
    return static_cast<uint32_t>(hash(hashes, 0) & 0xffffffffu);
}

uint64_t libraryMurmur(std::vector<unsigned char> const & key, uint64_t seed)
{
    return murmurHash64A(key.data(), int32_t(key.size()), seed);
}

TEST(VyTypeSig, murmurHash64APublishedVerification)
{
    EXPECT_EQ(smhasherVerification(referenceMurmur64A), 0x1F0D3804u); // the reference is sound
    EXPECT_EQ(smhasherVerification(libraryMurmur), 0x1F0D3804u);
}

TEST(VyTypeSig, murmurHash64AKnownAnswers)
{
    // Keys 1, 2, ... len with the signature seed; the values come from the reference
    // above (and, apart from it, from a script written from the same description).
    struct Case
    {
        int32_t len;
        uint64_t hash;
    };
    Case const cases[] = {
        {0, 0xe32cd38eab35d27fULL},                              // the final mix of the seed alone
        {1, 0x68189fa51364674aULL},                              // tail only
        {3, 0xdc2bfbcb31798636ULL},  {7, 0x9fcfc6e1cad696b4ULL}, // longest tail
        {8, 0x8d2950d559149d5dULL},                              // one block, no tail
        {9, 0xbc772fa388ab8663ULL},                              // one block and a 1-byte tail
        {15, 0xc09291bb76325fe3ULL},                             // one block and a 7-byte tail
    };
    for (Case const & c : cases) {
        std::vector<unsigned char> key;
        for (int32_t i = 1; i <= c.len; ++i)
            key.push_back(static_cast<unsigned char>(i));
        EXPECT_EQ(referenceMurmur64A(key, typeSigSeed), c.hash) << c.len << " bytes";
        EXPECT_EQ(murmurHash64A(key.data(), c.len, typeSigSeed), c.hash) << c.len << " bytes";
    }
    // The empty input with seed 0: 0 ^ (0 * m) mixes to 0.
    EXPECT_EQ(murmurHash64A(nullptr, 0, 0), 0u);
    EXPECT_EQ(typeSigOfIds({}), 0xe32cd38eab35d27fULL);
    // Every length up to three blocks and tail, with seeds of high and low bits set.
    std::vector<unsigned char> key;
    for (int len = 0; len <= 31; ++len) {
        for (uint64_t const seed : {uint64_t(0), typeSigSeed, ~uint64_t(0)})
            EXPECT_EQ(libraryMurmur(key, seed), referenceMurmur64A(key, seed)) << len << " bytes";
        key.push_back(static_cast<unsigned char>(0xA5 ^ (len * 37)));
    }
}

}
}
