/*
 * Checks the legacy TRI reader against files written by saveTri. Each test starts from sampleMesh,
 * saves it, in some cases overwrites or cuts off bytes in the file, and loads it with
 * loadTriLegacy. The byte positions used for the damage are sums of the section sizes of that one
 * mesh, so a change to the mesh or to its labels means working them out again. Failures are judged
 * by the exception's contexts: the first holds the actual error, the last the path of the file.
 */
#include "legacy/Vy3dMeshTriLegacy.hpp"

#include "VyTestSupport.hpp"
#include "io/VyFile.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// Gives every section at least one entry, with an empty target morph in front of a filled one.
// Five vertices and the two moved positions of "lift" make seven stored positions, a difference
// the index checks below rely on.
Mesh sampleMesh()
{
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Surf s;
    s.tris.vertInds = {{1, 4, 2}};
    s.tris.uvInds = {{1, 0, 2}};
    s.quads.vertInds = {{0, 1, 2, 3}};
    s.quads.uvInds = {{0, 1, 2, 3}};
    s.surfPoints = {{2, {0.25f, 0.25f, 0.5f}, "mid"}};
    m.surfaces = {s};
    m.markedVerts = {{3, "corner"}};
    m.deltaMorphs = {{"push", {{0, 0, 1}, {0, 0, 0}, {0, 0, -0.5f}, {0, 0, 0}, {0.25f, 0, 0}}}};
    m.targetMorphs = {{"none", {}}, {"lift", {{2, {1, 1, 3}}, {4, {2, 0, 3}}}}};
    return m;
}

struct LegacyFailure
{
    std::string firstMsg;
    std::string lastData;
};

// Loads into data that already holds a marker value and checks that a failed load leaves it
// untouched. A load that succeeds returns empty strings, which is how the damage test tells the
// two apart.
LegacyFailure loadFailure(String8 const & path)
{
    TriLegacyData data;
    data.uvs = {{7, 7}};
    try {
        loadTriLegacy(path, data);
    }
    catch (VyException const & e) {
        EXPECT_EQ(data.uvs, (std::vector<Vec2F>{{7, 7}})); // left as it was
        return {e.contexts.front().msg.m_str, e.contexts.back().data.m_str};
    }
    return {};
}

// Copies the bytes because a position in the file need not be aligned for a 32-bit access. The
// caller must keep pos + 4 within the buffer.
void putLegacyU32(Bytes & bytes, size_t pos, uint32_t value) { std::memcpy(bytes.data() + pos, &value, 4); }

size_t const headerEnd = 8 + 56;
// In the file of sampleMesh: positions 84, facets 28, labelled vertex 15, surface point 24,
// UVs 60, delta morph 43, empty target morph 13, then the label of "lift" (9) and its count.
size_t const liftCountPos = headerEnd + 84 + 28 + 15 + 24 + 60 + 43 + 13 + 9;

}
}

TEST(Vy3dMeshTriLegacy, readsTheSectionsAsStored)
{
    String8 const path = testScratchDir("LibVy3Main") + "m.tri";
    Mesh const m = VY_LOCAL::sampleMesh();
    saveTri(path, m);
    TriLegacyData d;
    loadTriLegacy(path, d);
    // The reader keeps one list: the five vertices of the mesh first, then the moved positions of
    // the target morphs.
    EXPECT_EQ(d.positions,
              (std::vector<Vec3F>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {1, 1, 3}, {2, 0, 3}}));
    EXPECT_EQ(d.tris, m.surfaces[0].tris.vertInds);
    EXPECT_EQ(d.quads, m.surfaces[0].quads.vertInds);
    EXPECT_EQ(d.uvs, m.uvs);
    EXPECT_EQ(d.triUvInds, m.surfaces[0].tris.uvInds);
    EXPECT_EQ(d.quadUvInds, m.surfaces[0].quads.uvInds);
    ASSERT_EQ(d.labelledVerts.size(), 1u);
    EXPECT_EQ(d.labelledVerts[0], (TriLegacyLabelledVert{3, "corner", u"", false}));
    ASSERT_EQ(d.labelledSurfPoints.size(), 1u);
    EXPECT_EQ(d.labelledSurfPoints[0], (TriLegacySurfPoint{2, {0.25f, 0.25f, 0.5f}, "mid", u"", false}));
    ASSERT_EQ(d.deltaMorphs.size(), 1u);
    EXPECT_EQ(d.deltaMorphs[0].label8, String8("push"));
    // Deltas are stored as 16-bit steps of a scale, so they come back rounded. The largest delta
    // here is 1, which makes a step about 1/32767.
    for (size_t i = 0; i < 5; ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(d.deltaMorphs[0].deltas[i][k], m.deltaMorphs[0].verts[i][k], 1.0f / 32766);
    ASSERT_EQ(d.targetMorphs.size(), 2u); // the empty one is kept
    EXPECT_EQ(d.targetMorphs[0].firstPosition, 5u);
    EXPECT_TRUE(d.targetMorphs[0].vertInds.empty());
    // The empty morph before it uses up no positions, so "lift" starts at 5 as well.
    EXPECT_EQ(d.targetMorphs[1].firstPosition, 5u);
    EXPECT_EQ(d.targetMorphs[1].vertInds, (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(d.targetMorphs[1].label8, String8("lift"));
}

TEST(Vy3dMeshTriLegacy, wideLabelsAreKeptAsUtf16)
{
    String8 const path = testScratchDir("LibVy3Main") + "w.tri";
    Mesh m = VY_LOCAL::sampleMesh();
    // UTF-8 for U+00E9 and U+1F600. The second lies beyond the 16-bit range and needs a surrogate
    // pair in UTF-16.
    m.markedVerts[0].label = "\xC3\xA9\xF0\x9F\x98\x80";
    saveTri(path, m);
    TriLegacyData d;
    loadTriLegacy(path, d);
    EXPECT_EQ(d.labelledVerts.at(0), (TriLegacyLabelledVert{3, "", u"\u00e9\U0001F600", true}));
    // The plain label "lift" comes back wide too, although only the marked vertex has a label that
    // needs it.
    EXPECT_EQ(d.targetMorphs.at(1).label16, std::u16string(u"lift"));
    EXPECT_TRUE(d.targetMorphs.at(1).wide);
}

TEST(Vy3dMeshTriLegacy, uvsOnlyWithTheirFlag)
{
    String8 const path = testScratchDir("LibVy3Main") + "x.tri";
    Mesh m = VY_LOCAL::sampleMesh();
    m.deltaMorphs.clear();
    m.targetMorphs.clear();
    saveTri(path, m);
    VY_LOCAL::Bytes bytes = loadRaw(path);
    VY_LOCAL::putLegacyU32(bytes, 8 + 6 * 4, 0); // X stays 4, E bit 0 cleared
    saveRaw(bytes, path, false);
    TriLegacyData d;
    loadTriLegacy(path, d);
    EXPECT_TRUE(d.uvs.empty());
    EXPECT_TRUE(d.triUvInds.empty());
    // loadTri still finds the UVs in the same bytes, so the cleared flag matters to the legacy
    // reader alone.
    EXPECT_EQ(loadTri(path).uvs, m.uvs);
}

TEST(Vy3dMeshTriLegacy, failuresNameTheFile)
{
    String8 const dir = testScratchDir("LibVy3Main");
    saveTri(dir + "good.tri", VY_LOCAL::sampleMesh());
    VY_LOCAL::Bytes const good = loadRaw(dir + "good.tri");
    // Pins the hand-made sum: the count of "lift" sits at byte 340, and 4 bytes of count plus two
    // 4-byte indices end the file at 352. If the layout shifts, the test stops here instead of
    // damaging the wrong fields.
    ASSERT_EQ(good.size(), VY_LOCAL::liftCountPos + 12);
    String8 const path = dir + "bad.tri";
    struct Case
    {
        size_t pos;
        uint32_t value;
        char const * msg;
    };
    // 0xFFFFFFFF is -1 as a signed count; 0x7FFFFFFF is positive but far beyond the file, and
    // times an element size it no longer fits 32 bits. The header's total for "lift" is 2, so 3 is
    // too many and 1 too few. Index 5 lies within the seven stored positions yet is no vertex of
    // the mesh, so it must be refused.
    Case const cases[] = {
        {8, 0xFFFFFFFF, "Negative count in TRI file"},
        {8, 0x7FFFFFFF, "Stated size exceeds file size"},
        {8 + 4, 0x7FFFFFFF, "Stated size exceeds file size"},
        {8 + 12, 0x7FFFFFFF, "Stated size exceeds file size"},
        {8 + 28, 0x7FFFFFFF, "Stated size exceeds file size"},
        {VY_LOCAL::liftCountPos, 3, "TRI target morph vertex counts exceed their total"},
        {VY_LOCAL::liftCountPos, 1, "TRI target morph vertex counts fall short of their total"},
        {VY_LOCAL::headerEnd + 7 * 12, 5, "triangle vertex index exceeds its list"},
        {VY_LOCAL::headerEnd + 7 * 12 + 12 + 16, 5, "labelled vertex index exceeds its list"},
    };
    for (Case const & c : cases) {
        // Each case starts from the intact bytes, so only one field is wrong at a time.
        VY_LOCAL::Bytes bad = good;
        VY_LOCAL::putLegacyU32(bad, c.pos, c.value);
        saveRaw(bad, path, false);
        VY_LOCAL::LegacyFailure const f = VY_LOCAL::loadFailure(path);
        EXPECT_EQ(f.firstMsg, c.msg) << c.pos;
        EXPECT_EQ(f.lastData, path.m_str) << c.pos;
    }
    VY_LOCAL::Bytes wrongMagic = good;
    wrongMagic[2] = 'X';
    saveRaw(wrongMagic, path, false);
    EXPECT_EQ(VY_LOCAL::loadFailure(path).firstMsg, "Incorrect file type");
    // Five bytes end inside the 8-byte file type, before any count can be read.
    saveRaw(VY_LOCAL::Bytes(good.begin(), good.begin() + 5), path, false);
    EXPECT_EQ(VY_LOCAL::loadFailure(path).firstMsg, "Unable to read header data from file");
}

// Numbers that are not finite refuse the file, the first named by its place: stored
// positions and coordinates, and a morph offset that its scale makes infinite.
TEST(Vy3dMeshTriLegacy, nonFiniteNumbersAreRefused)
{
    String8 const path = testScratchDir("LibVy3Main") + "nonfinite.tri";
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Mesh m = VY_LOCAL::sampleMesh();
    m.verts[4][0] = nan;
    saveTri(path, m);
    EXPECT_EQ(VY_LOCAL::loadFailure(path).firstMsg, "Mesh holds a number that is not finite");
    EXPECT_EQ(VY_LOCAL::loadFailure(path).lastData, path.m_str);
    // Starts from a fresh mesh so that the bad position of the first case cannot cause this
    // failure.
    m = VY_LOCAL::sampleMesh();
    m.uvs[2][1] = nan;
    saveTri(path, m);
    EXPECT_EQ(VY_LOCAL::loadFailure(path).firstMsg, "Mesh holds a number that is not finite");

    saveTri(path, VY_LOCAL::sampleMesh());
    Bytes bytes = loadRaw(path);
    size_t const scalePos = VY_LOCAL::headerEnd + 84 + 28 + 15 + 24 + 60 + 9; // after the label "push"
    // Finite in itself, so the stored number alone gives no reason to refuse. Multiplied by the
    // 16-bit step of the first delta, (0, 0, 1), it goes beyond the float range, which is why
    // vertex 0 is the one named.
    float const huge = 3e38f;
    std::memcpy(bytes.data() + scalePos, &huge, 4);
    saveRaw(bytes, path, false);
    TriLegacyData data;
    VyException const exc = caught([&] { loadTriLegacy(path, data); });
    ASSERT_FALSE(exc.contexts.empty());
    EXPECT_EQ(exc.contexts.front().data, String8("delta morph 0, vertex 0"));
}

TEST(Vy3dMeshTriLegacy, damagedFilesRaiseOrReadInRange)
{
    String8 const dir = testScratchDir("LibVy3Main");
    saveTri(dir + "good.tri", VY_LOCAL::sampleMesh());
    VY_LOCAL::Bytes const good = loadRaw(dir + "good.tri");
    String8 const path = dir + "bad.tri";
    size_t failures = 0, copies = 0;
    // Tries every cut from an empty file to one byte short. An internal check failing would mean
    // that the reader ran on with bad sizes, so that message is not accepted.
    for (size_t len = 0; len < good.size(); ++len) {
        saveRaw(VY_LOCAL::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)), path, false);
        ++copies;
        VY_LOCAL::LegacyFailure const f = VY_LOCAL::loadFailure(path);
        if (!f.firstMsg.empty()) {
            ++failures;
            EXPECT_EQ(f.lastData, path.m_str) << len << " bytes: " << f.firstMsg;
            EXPECT_NE(f.firstMsg, "Internal program error") << len << " bytes";
        }
    }
    for (size_t pos = 0; pos < good.size(); ++pos)
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
            // Where the byte already had the value the copy is still intact, and other changes
            // only alter a coordinate or a letter. Loading without an exception is therefore a
            // valid outcome.
            VY_LOCAL::Bytes bad = good;
            bad[pos] = v;
            saveRaw(bad, path, false);
            ++copies;
            TriLegacyData d;
            try {
                loadTriLegacy(path, d);
                // A load that succeeds must give indices that can be used without a further check.
                for (Vec3UI const & t : d.tris)
                    for (uint32_t i : t.m)
                        EXPECT_LT(i, d.positions.size());
                for (TriLegacyLabelledVert const & lv : d.labelledVerts)
                    utf8ToUtf32(lv.label8);
            }
            catch (VyException const & e) {
                ++failures;
                // A reading error naming the file, not a failed internal check.
                EXPECT_EQ(e.contexts.back().data, path) << e.englishMessage();
                EXPECT_EQ(e.englishMessage().m_str.find("Internal program error"), std::string::npos)
                    << e.englishMessage();
            }
        }
    // The 352 shortened files and 1056 altered ones make 1408 copies. A third is 469, more than
    // the shortened files alone can supply, so altered bytes must be refused as well.
    EXPECT_GT(failures, copies / 3);
}
