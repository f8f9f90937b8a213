/*
 * Checks the .vymesh format through real files in the scratch directory. A file starts with a
 * length-prefixed version tag, followed by counted lists of vertices, UVs, surfaces and the rest,
 * with the joints last. Tests save a known mesh, cut or patch its bytes at computed positions, and
 * load the result. A failed load has to give the cause in the first context of the exception and
 * the path in the last. After many of the calls, failing ones included, sizeSerial64() is checked
 * to be true, so no save or load may leave it changed.
 */
#include "mesh/Vy3dMeshVymesh.hpp"

#include "VyMeshFileTestUtil.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// The tag length 8, the eight characters of the tag, and seven 32-bit counts of zero: 4 + 8 + 28 =
// 40 bytes. The header tests alter single bytes of this.
Bytes const emptyFile{8, 0, 0, 0, 'V', 'y', 'M', 'e', 's', 'h', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0};

// The mesh as a .vymesh file keeps it: no name, no joint DOFs, default materials.
Mesh asStored(Mesh m)
{
    // Must be kept in step with the format: a field that is stored later has to leave this
    // function, or the round trips will fail.
    m.name.clear();
    m.jointDofs.clear();
    for (Surf & s : m.surfaces)
        s.material = Material{};
    return m;
}

// The first context's message and the last context's data of the raised exception.
std::pair<std::string, std::string> vymeshFailure(String8 const & path)
{
    try {
        loadVymesh(path);
    }
    catch (VyException const & e) {
        return {e.contexts.front().msg.m_str, e.contexts.back().data.m_str};
    }
    // Reached only if the load succeeds. The two empty strings then match none of the expected
    // messages or paths.
    return {};
}

}
}

TEST(Vy3dMeshVymesh, emptyMeshIsFortyBytes)
{
    String8 const path = testScratchDir("LibVyBase") + "empty.vymesh";
    saveVymesh(path, Mesh{});
    EXPECT_EQ(loadRaw(path), VY_LOCAL::emptyFile);
    EXPECT_EQ(loadVymesh(path), Mesh{});
    EXPECT_TRUE(sizeSerial64());
}

TEST(Vy3dMeshVymesh, roundTripKeepsAllButNameDofsAndMaterials)
{
    String8 const path = testScratchDir("LibVyBase") + "rich.vymesh";
    Mesh m = richMesh();
    m.jointDofs = {{"nod", 0, {1, 0, 0}, {-1, 1}}};
    // Together with the joint DOF above, this sets data the format leaves out, so the comparison
    // proves that it is dropped without disturbing the rest.
    m.surfaces[0].material.albedoMap = std::make_shared<ImgRgba8>();
    saveVymesh(path, m);
    EXPECT_EQ(loadVymesh(path), VY_LOCAL::asStored(m));
}

TEST(Vy3dMeshVymesh, jointsAreOptional)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m = richMesh();
    // Without joints the file ends in a joint count of zero, so cutting the last 4 bytes removes
    // just that count.
    m.joints.clear();
    saveVymesh(dir + "j.vymesh", m);
    Bytes bytes = loadRaw(dir + "j.vymesh");
    bytes.resize(bytes.size() - 4); // drop the joint count
    writeBytes(dir + "nojoints.vymesh", bytes);
    // A file that ends where the joint count would begin is complete and has no joints. Adding
    // four zero bytes must give the same mesh.
    EXPECT_EQ(loadVymesh(dir + "nojoints.vymesh"), VY_LOCAL::asStored(m));
    Bytes withZeros = bytes;
    withZeros.insert(withZeros.end(), 4, 0);
    writeBytes(dir + "zeros.vymesh", withZeros);
    EXPECT_EQ(loadVymesh(dir + "zeros.vymesh"), VY_LOCAL::asStored(m));
    // The same rule at the smallest size: 12 header bytes and six counts make 36.
    Bytes empty36(VY_LOCAL::emptyFile.begin(), VY_LOCAL::emptyFile.end() - 4);
    writeBytes(dir + "empty36.vymesh", empty36);
    EXPECT_EQ(loadVymesh(dir + "empty36.vymesh"), Mesh{});
}

TEST(Vy3dMeshVymesh, headerFailures)
{
    String8 const dir = testScratchDir("LibVyBase");
    struct Case
    {
        Bytes bytes;
        char const * msg;
    };
    Bytes v02 = VY_LOCAL::emptyFile;
    // Bytes 4 to 11 hold the tag, so index 11 is the last digit of the version.
    v02[11] = '2';
    Bytes longer = VY_LOCAL::emptyFile;
    // Length and content are changed together, giving the well-formed tag "VyMesh01x". It still
    // begins like a .vymesh tag, so it is reported as an unknown version and not as an invalid
    // header.
    longer[0] = 9;
    longer.insert(longer.begin() + 12, 'x');
    Bytes other = VY_LOCAL::emptyFile;
    other[4] = 'W';
    Bytes shortHeader = VY_LOCAL::emptyFile;
    // Cuts the tag to "VyMes", too short to be recognised as this format at all.
    shortHeader[0] = 5;
    Bytes hugeHeader = VY_LOCAL::emptyFile;
    // Sets the top byte of the length, which becomes 0x7F000008, far more than the file holds. It
    // has to be refused before that many bytes are read.
    hugeHeader[3] = 0x7F;
    Case const cases[] = {
        {Bytes(VY_LOCAL::emptyFile.begin(), VY_LOCAL::emptyFile.begin() + 15), "Too short to be a valid .vymesh file"},
        {v02, "Unrecognized version of .vymesh file, update to the latest version of this software"},
        {longer, "Unrecognized version of .vymesh file, update to the latest version of this software"},
        {other, "Invalid header for .vymesh file"},
        {shortHeader, "Invalid header for .vymesh file"},
        {hugeHeader, "Invalid header for .vymesh file"},
    };
    for (Case const & c : cases) {
        String8 const path = dir + "bad.vymesh";
        writeBytes(path, c.bytes);
        auto const [msg, data] = VY_LOCAL::vymeshFailure(path);
        EXPECT_EQ(msg, c.msg);
        EXPECT_EQ(data, path.m_str);
        EXPECT_TRUE(sizeSerial64());
    }
}

TEST(Vy3dMeshVymesh, cutInsideSurfacesIsUnderflowNamingTheFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveVymesh(dir + "rich.vymesh", richMesh());
    Bytes bytes = loadRaw(dir + "rich.vymesh");
    // Header 12, verts 4 + 72, uvs 4 + 40, surface count 4, then into the first surface.
    bytes.resize(12 + 76 + 44 + 4 + 20);
    writeBytes(dir + "cut.vymesh", bytes);
    try {
        loadVymesh(dir + "cut.vymesh");
        FAIL() << "no exception";
    }
    catch (VyException const & e) {
        EXPECT_EQ(e.contexts.front().msg, String8("deserialze past end of data for type"));
        // The outer context is added while the exception passes through, naming format version and
        // file; the underflow stays in front as the cause.
        EXPECT_EQ(e.contexts.back().msg, String8("invalid .vymesh V01 file"));
        EXPECT_EQ(e.contexts.back().data, dir + "cut.vymesh");
    }
    EXPECT_TRUE(sizeSerial64());
}

TEST(Vy3dMeshVymesh, hugeCountsAndBadIndicesRaise)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveVymesh(dir + "rich.vymesh", richMesh());
    Bytes const good = loadRaw(dir + "rich.vymesh");
    // The vertex count, the UV count and the surface count, each set to huge values.
    for (size_t pos : {12u, 88u, 132u})
        for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u}) {
            Bytes bad = good;
            putU32(bad, pos, count);
            writeBytes(dir + "bad.vymesh", bad);
            EXPECT_EQ(VY_LOCAL::vymeshFailure(dir + "bad.vymesh").second, (dir + "bad.vymesh").m_str)
                << pos << " " << count;
        }
    // The first triangle's first corner: 0x1000 is beyond the 6 vertices.
    Bytes bad = good;
    size_t const firstTri = 136 + 4 + 4 + 4; // surface count, name length, "face", tri count
    // Confirms the computed position before it is patched: if the layout or richMesh changes, the
    // test stops here instead of damaging some other field.
    ASSERT_EQ(getU32(bad, firstTri - 4), 2u);
    putU32(bad, firstTri, 0x1000);
    writeBytes(dir + "bad.vymesh", bad);
    EXPECT_EQ(VY_LOCAL::vymeshFailure(dir + "bad.vymesh"),
              std::make_pair(std::string("vertex index exceeds vertex count"), (dir + "bad.vymesh").m_str));
}

// A number that is not finite anywhere in the mesh refuses the file, naming the first
// one's place and the file.
TEST(Vy3dMeshVymesh, nonFiniteNumbersAreRefused)
{
    String8 const path = testScratchDir("LibVyBase") + "nonfinite.vymesh";
    float const nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const * place;
        // A std::function is needed because these lambdas capture nan and inf.
        std::function<void(Mesh &)> spoil;
    };
    Case const cases[] = {
        {"vertex 3", [&](Mesh & m) { m.verts[3][1] = nan; }},
        {"texture coordinate 2", [&](Mesh & m) { m.uvs[2][0] = inf; }},
        {"surface 0, point 1", [&](Mesh & m) { m.surfaces[0].surfPoints[1].weights[2] = nan; }},
        {"delta morph smile, vertex 5", [&](Mesh & m) { m.deltaMorphs[0].verts[5][0] = -inf; }},
        {"target morph shift, entry 0", [&](Mesh & m) { m.targetMorphs[1].targetVerts[0].vec[2] = nan; }},
        {"joint neck, centre", [&](Mesh & m) { m.joints[0].centre[0] = inf; }},
        {"joint neck, weight 1", [&](Mesh & m) { m.joints[0].vertWeights[1].weight = nan; }},
    };
    for (Case const & c : cases) {
        Mesh m = richMesh();
        c.spoil(m);
        // Only the "vertex 3" case gets a second NaN, in vertex 5; the others assign the value to
        // itself. The report must still name vertex 3.
        m.verts[5][2] = c.place == std::string("vertex 3") ? nan : m.verts[5][2]; // the first is named
        // Saving does not refuse these numbers; the check under test belongs to loading.
        saveVymesh(path, m);
        VyException const exc = caught([&] { loadVymesh(path); });
        ASSERT_FALSE(exc.contexts.empty()) << c.place;
        EXPECT_EQ(exc.contexts.front().msg, String8("Mesh holds a number that is not finite")) << c.place;
        EXPECT_EQ(exc.contexts.front().data, String8(c.place));
        EXPECT_EQ(exc.contexts.back().data, path) << c.place;
    }
}

TEST(Vy3dMeshVymesh, damagedFilesRaiseOrLoadValidMeshes)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveVymesh(dir + "rich.vymesh", richMesh());
    Bytes const good = loadRaw(dir + "rich.vymesh");
    std::vector<Bytes> const copies = damagedCopies(good);
    size_t failures = 0;
    for (Bytes const & bad : copies) {
        writeBytes(dir + "bad.vymesh", bad);
        try {
            // A damaged file may still load, for instance if only a coordinate changed, but the
            // mesh must then be valid.
            loadVymesh(dir + "bad.vymesh").validate();
        }
        catch (VyException const & e) {
            ++failures;
            // Only the beginning is compared, so the context may carry more text after the path.
            EXPECT_EQ(e.contexts.back().data.m_str.substr(0, (dir + "bad.vymesh").size()), (dir + "bad.vymesh").m_str);
        }
        EXPECT_TRUE(sizeSerial64());
    }
    // More than half of the copies must be refused, which shows that the damage really reaches the
    // checks.
    EXPECT_GT(failures, copies.size() / 2);
}

TEST(Vy3dMeshVymesh, invalidMeshIsNotSavedAndFailedSaveKeepsOldFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "keep.vymesh";
    saveVymesh(path, Mesh{});
    Mesh bad = richMesh();
    bad.markedVerts.push_back({99, "far"});
    EXPECT_EQ(thrownMessage([&] { saveVymesh(path, bad); }), "marked vertex index exceeds vertex count");
    // The refused save has left the earlier empty file byte for byte as it was, so validation
    // comes before the file is touched.
    EXPECT_EQ(loadRaw(path), VY_LOCAL::emptyFile);
    EXPECT_THROW_MSG(saveVymesh(dir + "missing/dir/x.vymesh", richMesh()), VyException, "Unable to write file");
    EXPECT_TRUE(sizeSerial64());
}
