#include "io/VyTypeSig.hpp"

#include "VyTestRecords.hpp"
#include "image/VyImage.hpp"
#include "math/VyQuaternion.hpp"

#include <gtest/gtest.h>

using namespace Vy;
using namespace VyTest;

namespace {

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

TEST(VyTypeSig, murmurHash64A)
{
    // The published verification of MurmurHash64A (SMHasher): hash the keys {},
    // {0}, {0, 1}, ... {0, ..., 254} with seeds 256, 255, ... 1, hash the 256 results
    // (8 little-endian bytes each) with seed 0; the low 32 bits are 0x1F0D3804. Every
    // length from 0 to 255 passes, so every tail length is covered.
    std::vector<unsigned char> key;
    std::vector<unsigned char> hashes;
    for (int len = 0; len < 256; ++len) {
        uint64_t const h = murmurHash64A(key.data(), len, uint64_t(256 - len));
        for (int b = 0; b < 8; ++b)
            hashes.push_back(static_cast<unsigned char>(h >> (8 * b)));
        key.push_back(static_cast<unsigned char>(len));
    }
    EXPECT_EQ(murmurHash64A(hashes.data(), int32_t(hashes.size()), 0) & 0xffffffffu, 0x1F0D3804u);
    // Values worked out apart from this code: the empty input is the final mix of
    // seed ^ 0, and a 9-byte key runs one block and a 1-byte tail.
    EXPECT_EQ(murmurHash64A(nullptr, 0, 0), 0u);
    EXPECT_EQ(murmurHash64A(nullptr, 0, typeSigSeed), 0xe32cd38eab35d27fULL);
    unsigned char const bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(murmurHash64A(bytes, 9, typeSigSeed), 0xbc772fa388ab8663ULL);
    EXPECT_EQ(murmurHash64A(bytes, 8, typeSigSeed), 0x8d2950d559149d5dULL);
    EXPECT_EQ(typeSigOfIds({}), 0xe32cd38eab35d27fULL);
}

}
