/*
 * Checks saving and loading of TRI files in both directions. Round trips write a mesh to the
 * scratch directory and load it again, while TriBytes assembles files by hand for layouts and
 * damage that saveTri would not produce. Several tests read or patch single fields at computed
 * byte positions, so they depend on the block order: header, base and target morph vertices,
 * triangles, quads, marked vertices, and further blocks after them. Load failures are checked by
 * message and, where a path is involved, by the file name added to the exception.
 */
#include "mesh/Vy3dMeshTri.hpp"

#include "VyMeshFileTestUtil.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "io/VyFileOps.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// Builds TRI file bytes field by field.
struct TriBytes
{
    static Bytes magic()
    {
        std::string const text = "VRTRI003";
        return Bytes(text.begin(), text.end());
    }

    // Starts with the 8 magic bytes, so header() can follow directly. A test that needs a bare
    // label has to clear it first.
    Bytes b = magic();

    // Appends the value's bytes as they lie in memory, so T must be a plain number type. The
    // expected files are little-endian, which makes these helpers right on little-endian machines
    // only.
    template<class T>
    TriBytes & put(T v)
    {
        uint8_t const * p = reinterpret_cast<uint8_t const *>(&v);
        b.insert(b.end(), p, p + sizeof(T));
        return *this;
    }
    TriBytes & i32(int32_t v) { return put(v); }
    TriBytes & f32(float v) { return put(v); }
    // V T Q LV LS X E Md Ms K and the four reserved zeros.
    TriBytes & header(std::array<int32_t, 10> const & h)
    {
        // Ten counts and four zeros of 4 bytes each make the 56 bytes that headerEnd adds to the
        // magic.
        for (int32_t v : h)
            i32(v);
        for (int k = 0; k < 4; ++k)
            i32(0);
        return *this;
    }
    TriBytes & label(std::string const & s)
    {
        // The stored length includes the closing zero: "abc" is written as 4, then 61 62 63 00.
        i32(static_cast<int32_t>(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    TriBytes & wideLabel(std::u16string const & s)
    {
        // The length counts 16-bit units, not bytes or characters, and includes the closing zero.
        // A character stored as a surrogate pair counts as two.
        i32(static_cast<int32_t>(s.size() + 1));
        for (char16_t u : s)
            put(u);
        return put(char16_t{0});
    }
};

// Loads from memory, so no path is involved: exceptions raised here carry no file name.
Mesh loadBytes(Bytes const & bytes)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    return loadTri(in);
}

// Reads one label by itself. In a whole file the choice between 8-bit and UTF-16 comes from the
// flags field; here the caller makes it.
String8 loadLabel(Bytes const & bytes, bool wide)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    return readTriLabel(in, wide);
}

// One triangle over three vertices, with what the test adds.
Mesh triangleMesh()
{
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.surfaces.push_back(triSurf({{0, 1, 2}}));
    return m;
}

// Goes through a real file because saveTri takes a path. Each call overwrites the same m.tri,
// which is harmless as the returned bytes are a copy in memory.
Bytes savedBytes(Mesh const & m)
{
    String8 const path = testScratchDir("LibVyBase") + "m.tri";
    saveTri(path, m);
    return loadRaw(path);
}

// 8 magic bytes plus 14 fields of 4 bytes: the vertex data starts at 64.
size_t const headerEnd = 8 + 56;
// The flags are the seventh header field, at byte 32. The tests below show bit value 1 for UVs and
// 2 for UTF-16 labels.
size_t const flagsPos = 8 + 6 * 4;

}
}

TEST(Vy3dMeshTri, labelBytes)
{
    Mesh m;
    m.verts = {{1, 2, 3}};
    m.markedVerts = {{0, "abc"}};
    Bytes const bytes = VY_LOCAL::savedBytes(m);
    // Skips the single vertex (12 bytes) and the vertex index of the marked vertex (4 bytes); what
    // is left is the label itself.
    Bytes const label(bytes.begin() + VY_LOCAL::headerEnd + 12 + 4, bytes.end());
    EXPECT_EQ(label, (Bytes{4, 0, 0, 0, 0x61, 0x62, 0x63, 0}));
    EXPECT_EQ(getU32(bytes, VY_LOCAL::flagsPos), 0u);
    // A length of 0, without even a closing zero, is accepted as an empty label in both encodings.
    EXPECT_EQ(VY_LOCAL::loadLabel({0, 0, 0, 0}, false), String8());
    EXPECT_EQ(VY_LOCAL::loadLabel({0, 0, 0, 0}, true), String8());
    EXPECT_EQ(VY_LOCAL::loadLabel(label, false), String8("abc"));
}

TEST(Vy3dMeshTri, labelsAlwaysBecomeValidUtf8)
{
    // UTF-16: e acute, a surrogate pair, an unpaired surrogate.
    VY_LOCAL::TriBytes wide;
    // readTriLabel expects the length first, so the magic put there by the member initialiser has
    // to go.
    wide.b.clear();
    wide.wideLabel(u"\u00e9\U0001F600\xD800x");
    // The surrogate pair becomes one 4-byte UTF-8 sequence, and the unpaired surrogate becomes
    // U+FFFD, the bytes EF BF BD. The x after it survives.
    EXPECT_EQ(VY_LOCAL::loadLabel(wide.b, true), String8("\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx"));
    // 8-bit: valid UTF-8 is kept, anything else is taken as Latin-1.
    EXPECT_EQ(VY_LOCAL::loadLabel({3, 0, 0, 0, 0xC3, 0xA9, 0}, false), String8("\xC3\xA9"));
    // E9 followed by x is not valid UTF-8, so the label is read as Latin-1, where E9 is e acute,
    // and comes out as C3 A9.
    EXPECT_EQ(VY_LOCAL::loadLabel({3, 0, 0, 0, 0xE9, 'x', 0}, false), String8("\xC3\xA9x"));
    EXPECT_EQ(thrownMessage([] {
                  VY_LOCAL::loadLabel({0xFF, 0xFF, 0xFF, 0xFF}, false);
              }),
              "Negative count in TRI file");
    EXPECT_EQ(thrownMessage([] { VY_LOCAL::loadLabel({9, 0, 0, 0, 'a'}, false); }), "TRI file ends before its data");
    // The largest length with 2 bytes per unit does not fit a signed 32-bit size, so this also
    // covers the multiplication. The answer must still be that the data is missing.
    EXPECT_EQ(thrownMessage([] {
                  VY_LOCAL::loadLabel({0xFF, 0xFF, 0xFF, 0x7F}, true);
              }),
              "TRI file ends before its data");
}

TEST(Vy3dMeshTri, nonAsciiNamesRoundTripAsUtf16)
{
    Mesh m = VY_LOCAL::triangleMesh();
    m.markedVerts = {{1, "Zo\xC3\xAB"}};
    m.surfaces[0].surfPoints = {{0, {1, 0, 0}, "\xF0\x9F\x98\x80"}};
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the c of "cheln" would become part of \xA4.
    m.deltaMorphs = {{"l\xC3\xA4"
                      "cheln",
                      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}}}};
    m.targetMorphs = {{"\xE2\x82\xAC", {{2, {0, 2, 0}}}}};
    String8 const path = testScratchDir("LibVyBase") + "wide.tri";
    saveTri(path, m);
    // Only the UTF-16 bit is set, since the mesh has no UVs. One flag covers the labels of the
    // whole file.
    EXPECT_EQ(getU32(loadRaw(path), VY_LOCAL::flagsPos), 2u);
    Mesh const back = loadTri(path);
    EXPECT_EQ(back.markedVerts, m.markedVerts);
    EXPECT_EQ(back.surfaces.at(0).surfPoints, m.surfaces[0].surfPoints);
    EXPECT_EQ(back.deltaMorphs.at(0).name, m.deltaMorphs[0].name);
    EXPECT_EQ(back.targetMorphs.at(0).name, m.targetMorphs[0].name);
}

TEST(Vy3dMeshTri, roundTripMergesSurfacesAndNamesTheMesh)
{
    Mesh m = richMesh();
    m.surfaces[1].tris.uvInds = {{1, 4, 2}}; // every facet with UVs, so they are kept
    String8 const path = testScratchDir("LibVyBase") + "model head.tri";
    saveTri(path, m);
    Mesh const back = loadTri(path);
    // The name comes from the file name without its extension; a space in it is kept.
    EXPECT_EQ(back.name, String8("model head"));
    EXPECT_EQ(back.verts, m.verts);
    EXPECT_EQ(back.uvs, m.uvs);
    ASSERT_EQ(back.surfaces.size(), 1u);
    // The format holds one list of facets, so the surfaces come back as one. Surface name and
    // material are not stored, and the expected value is cleared to match.
    Surf merged = Surf::merge(m.surfaces);
    merged.name.clear();
    merged.material = Material{};
    EXPECT_EQ(back.surfaces[0], merged);
    EXPECT_EQ(back.markedVerts, m.markedVerts);
    EXPECT_EQ(back.targetMorphs, m.targetMorphs);
    EXPECT_TRUE(back.joints.empty());
    ASSERT_EQ(back.deltaMorphs.size(), 1u);
    EXPECT_EQ(back.deltaMorphs[0].name, String8("smile"));
    // Delta morph offsets are stored as 16-bit integers times one scale per morph, so they come
    // back only to within about one step. Everything compared with EXPECT_EQ above must be exact.
    float const step = 1.0f / 32766.0f; // the largest component magnitude is 1
    for (size_t i = 0; i < m.verts.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(back.deltaMorphs[0].verts[i][k], m.deltaMorphs[0].verts[i][k], step);
}

TEST(Vy3dMeshTri, uvIndicesWithoutUvsAreNotWritten)
{
    Mesh m = VY_LOCAL::triangleMesh();
    m.surfaces[0].tris.uvInds = {{0, 1, 2}};
    // Not a valid mesh (indices beyond an empty UV list), so it is refused...
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::savedBytes(m); }), "UV index exceeds UV count");
    // ...while a quad without UV indices beside UV'd triangles gets the UV (0,0), and the
    // triangles keep theirs.
    m.uvs = {{0, 0.5f}, {1, 0}, {0, 1}};
    m.verts.push_back({1, 1, 0});
    m.surfaces[0].quads.vertInds = {{0, 1, 3, 2}};
    // Captures the warning about the quad without UVs.
    LogCapture quiet;
    Bytes const bytes = VY_LOCAL::savedBytes(m);
    EXPECT_EQ(getU32(bytes, VY_LOCAL::flagsPos), 1u);
    // The field before the flags is the UV count: the three UVs of the mesh plus the added (0,0).
    EXPECT_EQ(getU32(bytes, VY_LOCAL::flagsPos - 4), 4u);
    Mesh const back = VY_LOCAL::loadBytes(bytes);
    EXPECT_EQ(back.uvs, (std::vector<Vec2F>{{0, 0.5f}, {1, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(back.surfaces.at(0).tris.uvInds, (std::vector<Vec3UI>{{0, 1, 2}}));
    // All four corners of the quad use index 3, the UV added at the end.
    EXPECT_EQ(back.surfaces.at(0).quads.uvInds, (std::vector<Vec4UI>{Vec4UI(3u)}));
}

TEST(Vy3dMeshTri, perVertexUvs)
{
    VY_LOCAL::TriBytes f;
    // One triangle over three vertices, with the UV flag set but a UV count of 0. That combination
    // means one UV per vertex: three UVs follow the triangle, and no UV indices are stored.
    f.header({3, 1, 0, 0, 0, 0, 1, 0, 0, 0});
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        f.f32(v);
    f.i32(0).i32(1).i32(2);
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f})
        f.f32(v);
    Mesh const m = VY_LOCAL::loadBytes(f.b);
    EXPECT_EQ(m.uvs, (std::vector<Vec2F>{{0, 0}, {1, 0}, {0, 1}}));
    // With one UV per vertex the vertex indices serve as UV indices too.
    EXPECT_EQ(m.surfaces.at(0).tris.uvInds, m.surfaces[0].tris.vertInds);
}

TEST(Vy3dMeshTri, emptyTargetMorphIsDroppedAndZeroDeltasStayZero)
{
    Mesh m = VY_LOCAL::triangleMesh();
    // The largest offset of this morph is 0, so a scale derived from it is 0 as well. Loading must
    // give exact zeros back and not the NaN of a division by zero.
    m.deltaMorphs = {{"none", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    m.targetMorphs = {{"empty", {}}, {"one", {{1, {5, 5, 5}}}}};
    Bytes const bytes = VY_LOCAL::savedBytes(m);
    Mesh const back = VY_LOCAL::loadBytes(bytes);
    EXPECT_EQ(back.targetMorphs, (std::vector<TargetMorph>{m.targetMorphs[1]}));
    EXPECT_EQ(back.deltaMorphs, m.deltaMorphs);
    // The scale of the zero morph: after its label "none".
    size_t const scalePos = VY_LOCAL::headerEnd + 4 * 12 + 12 + 4 + 5;
    EXPECT_EQ(getU32(bytes, scalePos), 0u);
}

TEST(Vy3dMeshTri, headerFailures)
{
    VY_LOCAL::TriBytes noVerts;
    noVerts.header({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // This file has a wrong magic and no vertices; the expected message shows that the magic is
    // checked first.
    Bytes wrongMagic = noVerts.b;
    wrongMagic[7] = '4';
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(wrongMagic); }), "File not in TRI format");
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(Bytes{'V', 'R'}); }), "File not in TRI format");
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(noVerts.b); }), "TRI file has no vertices");
    struct Case
    {
        std::array<int32_t, 10> header;
        char const * msg;
    };
    // The huge counts are 2^31 - 1, whose size in bytes overflows 32 bits. They have to be held
    // against the bytes that remain before anything is allocated or read, and each must end in an
    // ordinary reading error.
    Case const cases[] = {
        {{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Negative count in TRI file"},
        {{1, -5, 0, 0, 0, 0, 0, 0, 0, 0}, "Negative count in TRI file"},
        {{0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "TRI file ends before its data"},
        {{1, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0}, "TRI file ends before its data"},
        {{1, 0, 0, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0}, "TRI file ends before its data"},
        {{1, 0, 0, 0, 0, 0x7FFFFFFF, 1, 0, 0, 0}, "TRI file ends before its data"},
        {{1, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0, 0}, "TRI file ends before its data"},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0}, "TRI file ends before its data"},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF}, "TRI file ends before its data"},
    };
    for (Case const & c : cases) {
        VY_LOCAL::TriBytes f;
        // One vertex is supplied, so the rows with a vertex count of 1 get past the vertices and
        // fail on the count under test.
        f.header(c.header).f32(0).f32(0).f32(0);
        EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(f.b); }), c.msg);
    }
}

TEST(Vy3dMeshTri, targetMorphTotalsMustMatch)
{
    // K is the total the header declares for all target morphs, and n is the count stored with the
    // single morph. The two have to agree.
    auto file = [](int32_t K, int32_t n) {
        VY_LOCAL::TriBytes f;
        f.header({1, 0, 0, 0, 0, 0, 0, 0, 1, K});
        // The target positions follow the base vertices in one block, so there are 1 + K points of
        // three floats.
        for (int k = 0; k < 3 * (1 + K); ++k)
            f.f32(1);
        f.label("t").i32(n);
        for (int k = 0; k < n; ++k)
            f.i32(0);
        return f.b;
    };
    // Both entries name vertex 0; repeated vertices within one morph are accepted.
    EXPECT_EQ(VY_LOCAL::loadBytes(file(2, 2)).targetMorphs.at(0).targetVerts.size(), 2u);
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(file(2, 3)); }),
              "TRI target morph vertex counts exceed their total");
    EXPECT_EQ(thrownMessage([&] { VY_LOCAL::loadBytes(file(2, 1)); }),
              "TRI target morph vertex counts fall short of their total");
}

TEST(Vy3dMeshTri, indicesAreCheckedAndFailuresNameTheFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    Bytes good = VY_LOCAL::savedBytes(richMesh());
    struct Case
    {
        size_t pos;
        char const * msg;
    };
    Case const cases[] = {
        {VY_LOCAL::headerEnd + 12 * (6 + 3), "vertex index exceeds vertex count"}, // first triangle
        {VY_LOCAL::headerEnd + 12 * (6 + 3) + 3 * 12 + 16, "marked vertex index exceeds vertex count"},
    };
    for (Case const & c : cases) {
        Bytes bad = good;
        putU32(bad, c.pos, 1000);
        writeBytes(dir + "bad.tri", bad);
        try {
            loadTri(dir + "bad.tri");
            ADD_FAILURE() << c.msg;
        }
        catch (VyException const & e) {
            // The first context is the original cause, and the last one is added on the way out by
            // the function that knows the path.
            EXPECT_EQ(e.contexts.front().msg, String8(c.msg));
            EXPECT_EQ(e.contexts.back().data, dir + "bad.tri");
        }
    }
}

// Numbers that are not finite refuse the file, naming the first one's place: stored
// ones, and a morph offset whose scale makes one.
TEST(Vy3dMeshTri, nonFiniteNumbersAreRefused)
{
    String8 const path = testScratchDir("LibVyBase") + "nonfinite.tri";
    Mesh m = VY_LOCAL::triangleMesh();
    m.verts[1][2] = std::numeric_limits<float>::quiet_NaN();
    // saveTri accepts a vertex that is not finite; the refusal asserted below comes from loading.
    saveTri(path, m);
    VyException const stored = caught([&] { loadTri(path); });
    ASSERT_FALSE(stored.contexts.empty());
    EXPECT_EQ(stored.contexts.front().msg, String8("Mesh holds a number that is not finite"));
    EXPECT_EQ(stored.contexts.front().data, String8("vertex 1"));
    EXPECT_EQ(stored.contexts.back().data, path);

    VY_LOCAL::TriBytes t;
    t.header({3, 1, 0, 0, 0, 0, 0, 1, 0, 0});
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        t.f32(v);
    t.i32(0).i32(1).i32(2);
    t.label("big").f32(3e38f);
    // The fifth value is the y offset of vertex 1: 32767 * 3e38 is far above the float maximum of
    // about 3.4e38 and becomes infinite, although every stored number is finite. The loop variable
    // is int16_t so that put writes 2 bytes per value.
    for (int16_t v : {0, 0, 0, 0, 32767, 0, 0, 0, 0})
        t.put(v);
    VyException const scaled = caught([&] { VY_LOCAL::loadBytes(t.b); });
    ASSERT_FALSE(scaled.contexts.empty());
    EXPECT_EQ(scaled.contexts.front().data, String8("delta morph big, vertex 1"));
}

// Offsets near the largest float stay finite through a save and a load (the scale times
// the largest quantised value rounded up to infinity; found by fuzzing).
TEST(Vy3dMeshTri, offsetsNearTheLargestFloatRoundTrip)
{
    String8 const path = testScratchDir("LibVyBase") + "largest.tri";
    float const big = std::numeric_limits<float>::max();
    Mesh m = VY_LOCAL::triangleMesh();
    m.deltaMorphs = {{"far", {{big, 0, 0}, {0, -big, 0}, {0, 0, big * 0.999999f}}}};
    saveTri(path, m);
    Mesh const back = loadTri(path);
    ASSERT_EQ(back.deltaMorphs.size(), 1u);
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(back.deltaMorphs[0].verts[i][k])) << i << " " << k;
            // Dividing by the largest float turns the error into a fraction of the range. One
            // quantisation step is about 3e-5 of it, so 1e-4 allows roughly three steps.
            EXPECT_NEAR(back.deltaMorphs[0].verts[i][k] / big, m.deltaMorphs[0].verts[i][k] / big, 1e-4) << i << k;
        }
}

TEST(Vy3dMeshTri, damagedFilesRaiseOrLoadValidMeshes)
{
    Mesh m = richMesh();
    m.surfaces[1].tris.uvInds = {{1, 4, 2}};
    m.markedVerts[1].label = "\xC3\xA9"; // UTF-16 labels
    // Two starting files: one with 8-bit labels and a facet without UVs, the other with UTF-16
    // labels and UVs on all facets. Damage to either must end in a VyException or in a mesh that
    // passes the checks below.
    for (Bytes const & good : {VY_LOCAL::savedBytes(richMesh()), VY_LOCAL::savedBytes(m)}) {
        std::vector<Bytes> const copies = damagedCopies(good);
        size_t failures = 0;
        for (Bytes const & bad : copies) {
            try {
                Mesh const back = VY_LOCAL::loadBytes(bad);
                back.validate();
                // A std::range_error is not a VyException, so it would leave the loop and fail the
                // test.
                for (MarkedVert const & mv : back.markedVerts)
                    utf8ToUtf32(mv.label); // raises std::range_error on invalid UTF-8
            }
            catch (VyException const & e) {
                ++failures;
                // A reading error, not a failed internal check.
                EXPECT_EQ(e.englishMessage().m_str.find("Internal program error"), std::string::npos)
                    << e.englishMessage();
            }
        }
        // Guards the test itself: a loader that accepted nearly everything would otherwise pass
        // unnoticed.
        EXPECT_GT(failures, copies.size() / 2);
    }
}

// Facets without UVs beside facets with them get the UV (0,0) and a warning; the UVs of
// the others are kept.
TEST(Vy3dMeshTri, facetsWithoutUvsKeepTheOthersUvs)
{
    Mesh m = richMesh(); // the second surface has no UVs
    ASSERT_FALSE(m.surfaces[1].tris.hasUvs());
    ASSERT_TRUE(m.surfaces[0].tris.hasUvs() || m.surfaces[0].quads.hasUvs());
    String8 const path = testScratchDir("LibVyBase") + "partial uvs.tri";
    LogCapture capture;
    saveTri(path, m);
    EXPECT_NE(capture.text().find("WARNING: 1 facets without UVs saved with the UV (0,0) in TRI file "),
              std::string::npos)
        << capture.text();
    Mesh const back = loadTri(path);
    std::vector<Vec2F> uvs = m.uvs;
    // The shared (0,0) goes to the end of the list, so existing UV indices keep their meaning.
    uvs.emplace_back(0.0f, 0.0f);
    EXPECT_EQ(back.uvs, uvs);
    Surf const & s = back.surfaces.at(0);
    Surf const merged = Surf::merge({m.surfaces[0]});
    // The triangles of the first surface come first in the merged list, so that many leading
    // entries must equal its own UV indices.
    EXPECT_EQ(std::vector<Vec3UI>(s.tris.uvInds.begin(), s.tris.uvInds.begin() + ptrdiff_t(merged.tris.size())),
              merged.tris.uvInds);
    // The triangle of the second surface is last, and its three corners all point to the added UV,
    // whose index is the old UV count.
    EXPECT_EQ(s.tris.uvInds.back(), Vec3UI(uint32_t(m.uvs.size())));
    EXPECT_EQ(s.quads.uvInds, merged.quads.uvInds);
}

TEST(Vy3dMeshTri, saveChecksBeforeTouchingTheFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "keep.tri";
    saveTri(path, VY_LOCAL::triangleMesh());
    Bytes const before = loadRaw(path);
    Mesh bad = VY_LOCAL::triangleMesh();
    // Index 3 is one past the last of the three vertices.
    bad.surfaces[0].tris.vertInds[0][2] = 3;
    EXPECT_EQ(thrownMessage([&] { saveTri(path, bad); }), "vertex index exceeds vertex count");
    Mesh nan = VY_LOCAL::triangleMesh();
    nan.deltaMorphs = {{"nan", {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 0}}}};
    EXPECT_EQ(thrownMessage([&] { saveTri(path, nan); }),
              "Delta morph offsets must be finite to be stored in a TRI file");
    // loadTri refuses a file without vertices, so saveTri does not write one.
    Mesh emptyMorph;
    // A morph with no offsets matches a mesh with no vertices, so its size is consistent and the
    // missing vertices are what gets refused.
    emptyMorph.deltaMorphs = {{"empty", {}}};
    EXPECT_EQ(thrownMessage([&] { saveTri(path, emptyMorph); }), "TRI file has no vertices");
    EXPECT_EQ(thrownMessage([&] { saveTri(path, Mesh{}); }), "TRI file has no vertices");
    // Four saves to this path have been refused, and the file still holds the first save byte for
    // byte. The checks must therefore run before the file is opened for writing.
    EXPECT_EQ(loadRaw(path), before);
    EXPECT_FALSE(pathExists(dir + "never.tri"));
    EXPECT_THROW_MSG(saveTri(dir + "no/such/dir/x.tri", VY_LOCAL::triangleMesh()), VyException, "Unable to write file");
}
