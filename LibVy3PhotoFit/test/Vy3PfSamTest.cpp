// The photo fit's appearance model: its files (synthetic and the generated data folder),
// every damaged file refused with its name, and the fixed-point colour arithmetic.
#include "model/Vy3PfSam.hpp"
#include "Vy3PfTestFiles.hpp"
#include "VyTestSupport.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Egt.hpp"
#include "face/Vy3Sam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Checks a face model that is read from seven files and then evaluated with coefficient vectors.
// The helpers write a small file set with few, known values, so that expected numbers can be
// worked out by hand; load tests read it back or spoil one file at a time. Colour modes are bytes
// summed in fixed point at 2^18 units per colour step, then mirrored, added to a mean and passed
// through a response curve. The arithmetic tests fill members directly and need no files, while
// the last test needs the data folder to have been generated.
struct ModelFiles
{
    String8 dir;
    std::array<String8, 7> paths; // mesh, mean, modes, colour, common, frontal, profile

    // The order of paths is the argument order of Vy3PfSam::load, and the damaged-file cases pick
    // their file by the same index.
    bool load(Vy3PfSam & sam) const
    {
        return sam.load(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], paths[6]);
    }
};

ScmMode scmMode(float scale, std::function<Vec3SC(int, int)> const & px, unsigned side = 256)
{
    ScmMode m;
    m.scale = scale;
    m.image = Img<Vec3SC>(side, side, Vec3SC());
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
            m.image.xy(x, y) = px(int(x), int(y));
    return m;
}

// A 4-vertex model: two shape modes of each kind, colour modes with one marked texel,
// detail bases of 1 + 2, 2 + 0 and 0 + 1 modes.
ModelFiles writeModel(String8 const & dir)
{
    ModelFiles f;
    f.dir = dir;
    char const * names[7] = {"ko.tri", "ko.bmp", "ko.egm", "ko.egt", "koH.egt", "koF.egt", "koP.egt"};
    // Names are joined to dir as they are, so dir must end in a slash.
    for (size_t i = 0; i < 7; ++i)
        f.paths[i] = dir + names[i];
    TestTri m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(10, 0, 0), Vec3F(0, 10, 0), Vec3F(10, 10, 5)};
    m.tris = {Vec3UI(0, 1, 2), Vec3UI(1, 3, 2)};
    m.points = {{0, Vec3F(0.5f, 0.25f, 0.25f), "NOSE_TIP"}};
    m.uvs = {Vec2F(0, 0), Vec2F(1, 0), Vec2F(0, 1), Vec2F(1, 1)};
    m.uvTris = m.tris;
    saveBytes(triBytes(m), f.paths[0]);
    // Red and green hold the texel's own coordinates, so a transposed or flipped read gives wrong
    // values.
    saveBytes(bmpBytes(256, 256, [](int x, int y) { return Vec3UI(x, y, 100); }), f.paths[1]);
    SsmMode const up(4, Vec3F(0, 1, 0));
    SsmMode const side(4, Vec3F(1, 0, 0));
    // The two lists hold the same modes in opposite order, so confusing symmetric with asymmetric
    // modes changes the result.
    saveEgm({up, side}, {side, up}, f.paths[2]);
    // One texel carries +v in red and -v in green, with the rest zero. Its mirror column is 255 -
    // 40 = 215. Each mode gets its own v, so a sum tells which file and mode it came from.
    auto marked = [](int8_t v) {
        return [v](int x, int y) { return (x == 40 && y == 100) ? Vec3SC(v, int8_t(-v), 0) : Vec3SC(); };
    };
    EgtModes colour{
        Vec2UI(256, 256), {scmMode(1.0f, marked(10)), scmMode(0.5f, marked(4))}, {scmMode(1.0f, marked(9))}};
    saveEgt(colour, f.paths[3]);
    saveEgt(
        EgtModes{Vec2UI(256, 256), {scmMode(1.0f, marked(1))}, {scmMode(1.0f, marked(2)), scmMode(1.0f, marked(3))}},
        f.paths[4]);
    saveEgt(EgtModes{Vec2UI(256, 256), {scmMode(1.0f, marked(5)), scmMode(1.0f, marked(6))}, {}}, f.paths[5]);
    saveEgt(EgtModes{Vec2UI(256, 256), {}, {scmMode(1.0f, marked(7))}}, f.paths[6]);
    return f;
}

String8 repoDataDir() { return String8(VY_TEST_SOURCE_DIR) + "/../../data/photofit/"; }

// All bytes are zero except the listed ones. Indices must be below pfCompactBytes, and a repeated
// index keeps its last value.
CompactColourMode compactWith(float scale, std::vector<std::pair<size_t, int8_t>> const & bytes)
{
    CompactColourMode m;
    m.scale = scale;
    m.bytes.assign(pfCompactBytes, 0);
    for (auto const & [i, v] : bytes)
        m.bytes[i] = v;
    return m;
}

}
}

TEST(Vy3PfSam, ResponseTableAndCurve)
{
    // The response table is filled by the constructor, so no files are needed.
    Vy3PfSam const sam;
    EXPECT_EQ(sam.responseTable[0], 0.0f);
    EXPECT_FLOAT_EQ(sam.responseTable[255], 255.0f);
    // A power curve that keeps both ends: 128 maps to about 92.6 while 0 and 255 stay in place.
    EXPECT_FLOAT_EQ(sam.responseTable[128], float(255.0 * std::pow(128.0 / 255.0, 1.4696143214411443)));
    // Inputs are limited to 0 .. 254.999 before interpolating. The upper limit stays just short of
    // 255 so that the lower table index is 254 and its neighbour still exists.
    EXPECT_FLOAT_EQ(sam.response(300.0f), 0.001f * sam.responseTable[254] + 0.999f * sam.responseTable[255]);
    EXPECT_EQ(sam.response(-5.0f), sam.responseTable[0]);
    EXPECT_FLOAT_EQ(sam.response(10.25f), 0.75f * sam.responseTable[10] + 0.25f * sam.responseTable[11]);
}

TEST(Vy3PfSam, AccumulatesModesInFixedPointWithoutWrapping)
{
    // Coefficient 1 on scale 0.01: k = floor(2621.44 + 0.5) = 2621 per byte unit.
    std::vector<int32_t> acc = accumulateModes({VY_LOCAL::compactWith(0.01f, {{0, 1}, {5, -3}})}, {1.0f});
    ASSERT_EQ(acc.size(), size_t(pfCompactBytes));
    EXPECT_EQ(acc[0], 2621);
    // The factor is rounded once per mode and then multiplied by the byte. That gives -7863,
    // whereas rounding the finished product -7864.32 would give -7864.
    EXPECT_EQ(acc[5], -3 * 2621);
    EXPECT_EQ(acc[1], 0);
    // A zero coefficient skips its mode.
    acc = accumulateModes({VY_LOCAL::compactWith(0.01f, {{0, 1}}), VY_LOCAL::compactWith(1.0f, {{0, 100}})},
                          {1.0f, 0.0f});
    EXPECT_EQ(acc[0], 2621);
    // Two modes of 60 x 2^18 x 127 each pass the 32-bit range together: the sum is made in
    // 64 bits and limited, never wrapped round to a negative value.
    acc = accumulateModes(
        {VY_LOCAL::compactWith(1.0f, {{0, 127}, {1, -128}}), VY_LOCAL::compactWith(1.0f, {{0, 127}, {1, -128}})},
        {60.0f, 60.0f});
    // One mode gives 15728640 x 127 = 1997537280, which still fits; two give 3995074560, beyond
    // 2147483647. The negative side reaches -4026531840.
    EXPECT_EQ(acc[0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(acc[1], std::numeric_limits<int32_t>::min());
    // Without modes the result is empty, not a block of zeros, so a caller has to check before
    // indexing.
    EXPECT_TRUE(accumulateModes({}, {}).empty());
    // Modes and coefficients must match in number.
    expectInternalError([] { accumulateModes({VY_LOCAL::compactWith(1.0f, {})}, {}); }, "Vy3PfSam");
}

// The sums are made in blocks of 32-bit partial sums: whatever the mix of small, large and
// huge coefficients, every element equals the plain 64-bit sum limited to 32 bits.
TEST(Vy3PfSam, AccumulatedModesEqualThePlainSum)
{
    std::mt19937 rng(7);
    // Drawn as int and narrowed later, because the standard distribution does not support 8-bit
    // types.
    std::uniform_int_distribution<int> byte(-128, 127);
    struct Case
    {
        char const * name;
        // One coefficient per mode. At scale 1 the block limit is 2^31 / (128 x 2^18) = 64 in
        // units of |coefficient|: the small case totals 6.6 and fits one block, 40 and 55 together
        // pass the limit, and 70, 300 and 90 each exceed it alone.
        std::vector<float> coeffs;
    };
    // Scale 1: k = c x 2^18, one block holds modes while the sum of |k| x 128 < 2^31.
    std::vector<Case> const cases = {
        {"small", {0.3f, -1.2f, 2.5f, 0.0f, -0.7f, 1.9f}},
        {"block flushes", {40.0f, -55.0f, 30.0f, 62.0f, -12.0f, 0.5f}},
        {"above any block", {70.0f, -0.2f, 300.0f, 1.0f, -90.0f, 0.0f}},
        {"limited", {8000.0f, 8000.0f, -8000.0f, 8000.0f, 8000.0f, 8000.0f}},
    };
    std::vector<CompactColourMode> modes(6);
    for (CompactColourMode & m : modes) {
        m.scale = 1.0f;
        m.bytes.resize(pfCompactBytes);
        for (int8_t & b : m.bytes)
            b = int8_t(byte(rng));
    }
    for (Case const & c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> const acc = accumulateModes(modes, c.coeffs);
        ASSERT_EQ(acc.size(), size_t(pfCompactBytes));
        size_t mismatches = 0;
        for (size_t j = 0; j < acc.size(); ++j) {
            int64_t sum = 0;
            for (size_t i = 0; i < modes.size(); ++i) {
                // The rounding is done in float on purpose, in line with the expected results. For
                // 300 x 262144 = 78643200 a float can no longer hold the added 0.5, so a reference
                // in double could differ by one for some coefficients.
                int64_t const k = int64_t(std::floor(c.coeffs[i] * modes[i].scale * 262144.0f + 0.5f));
                sum += k * modes[i].bytes[j];
            }
            // Limiting comes after the whole sum. With coefficients of both signs, limiting after
            // each mode would lose the excess that a later mode takes away again.
            int64_t const limited =
                std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            // Counted rather than checked one by one, so a fault gives one failure and not one per
            // element.
            mismatches += acc[j] != limited;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(Vy3PfSam, LoadsSyntheticModelAndSynthesisesMirroredColour)
{
    VY_LOCAL::ModelFiles const f = VY_LOCAL::writeModel(testScratchDir("LibVy3PhotoFit"));
    Vy3PfSam sam;
    ASSERT_TRUE(f.load(sam));
    EXPECT_EQ(sam.mesh.verts.size(), 4u);
    EXPECT_EQ(sam.modeCount(0, 0), 2u);
    EXPECT_EQ(sam.modeCount(0, 1), 2u);
    EXPECT_EQ(sam.modeCount(1, 0), 2u); // asymmetric colour modes are not kept
    EXPECT_EQ(sam.modeCount(1, 1), 0u); // so the asymmetric colour part has no coefficients
    // Both indices accept only 0 and 1; anything else is an internal error.
    expectInternalError([&] { sam.modeCount(2, 0); }, "Vy3PfSam");
    expectInternalError([&] { sam.modeCount(0, 2); }, "Vy3PfSam");
    // The detail bases do keep their asymmetric modes: 1 + 2, 2 + 0 and 0 + 1.
    EXPECT_EQ(sam.colourBases[0].size(), 3u);
    EXPECT_EQ(sam.colourBases[1].size(), 2u);
    EXPECT_EQ(sam.colourBases[2].size(), 1u);
    // Mean: red = x, green = y, blue 100.
    EXPECT_EQ(sam.meanPlanes[0].xy(17, 3), 17.0f);
    EXPECT_EQ(sam.meanPlanes[1].xy(17, 3), 3.0f);
    EXPECT_EQ(sam.meanPlanes[2].xy(17, 3), 100.0f);
    // Shape modes are in the display frame: the file's (0, 1, 0) turned by the model pose.
    Similarity const xf = modelXform();
    // Rotation and scale apply but no translation, since a mode is a displacement and not a
    // position.
    Vec3F const upDisplay = (xf.rot.asMatrix() * xf.scale).cast<float>() * Vec3F(0, 1, 0);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(sam.shapeModes[0][0][2][k], upDisplay[k], 1e-5f);

    // Colour: mode 0 has +10 red at (40, 100); coefficient 0.5 adds 5 there and at its
    // mirror (215, 100), and takes 5 from green.
    FloatPlanes const planes = sam.synthColour({0.5f, 0.0f});
    EXPECT_FLOAT_EQ(planes[0].xy(40, 100), 40.0f + 5.0f);
    EXPECT_FLOAT_EQ(planes[0].xy(215, 100), 215.0f + 5.0f);
    EXPECT_FLOAT_EQ(planes[1].xy(215, 100), 100.0f - 5.0f);
    // The neighbouring texel keeps its mean value, so the change is confined to the marked texel
    // and its mirror.
    EXPECT_EQ(planes[0].xy(41, 100), 41.0f);
    // Detail bases: basis 0 lists symmetric (1) then asymmetric (2, 3) modes; all mirror.
    FixedPlanes const d = sam.synthBasisDelta(0, {0.0f, 0.0f, 1.0f});
    // The third coefficient selects the mode marked with 3 at scale 1. The delta stays in fixed
    // point and has no mean added, so one colour step is 262144.
    EXPECT_EQ(d[0].xy(40, 100), 3 * 262144);
    EXPECT_EQ(d[0].xy(215, 100), 3 * 262144);
    EXPECT_EQ(d[1].xy(215, 100), -3 * 262144);
    EXPECT_EQ(d[0].xy(40, 101), 0);
    // Basis 0 has three modes, so a single coefficient is refused.
    expectInternalError([&] { sam.synthBasisDelta(0, {1.0f}); }, "Vy3PfSam");
}

TEST(Vy3PfSam, ModelColourConfidenceAndResidual)
{
    Vy3PfSam const sam;
    FloatPlanes planes;
    FixedPlanes G, P;
    for (size_t c = 0; c < 3; ++c) {
        planes[c].resize(256, 256, 100.0f);
        G[c].resize(256, 256, 0);
        P[c].resize(256, 256, 0);
    }
    G[0].xy(3, 4) = 20 * 262144;
    // The two deltas add to the mean of 100: 100 + 20 - 10 = 110 with both, and 100 - 10 = 90 when
    // the global one is left out.
    P[0].xy(3, 4) = -10 * 262144;
    G[1].xy(5, 5) = 40 * 262144;
    // The opposite signs must not cancel: 40 and -45 count as 85, and 255 - 3 x 85 is exactly 0.
    G[2].xy(5, 5) = -45 * 262144; // 85 colour steps: confidence 0
    vimImg<Vec4F> const col = sam.modelColour(planes, G, P);
    EXPECT_FLOAT_EQ(col.xy(3, 4)[0], sam.response(110.0f));
    EXPECT_FLOAT_EQ(col.xy(3, 4)[1], sam.response(100.0f));
    EXPECT_EQ(col.xy(3, 4)[3], 255.0f);
    EXPECT_FLOAT_EQ(sam.modelColourNoGlobal(planes, P).xy(3, 4)[0], sam.response(90.0f));

    vimImg<unsigned char> const conf = confidenceMap(planes, G);
    EXPECT_EQ(conf.xy(5, 5), 0);
    EXPECT_EQ(conf.xy(3, 4), 195); // 255 - 3 x 20
    EXPECT_EQ(conf.xy(0, 0), 255);
    // Empty planes stand for no global delta, which gives full confidence everywhere.
    EXPECT_EQ(confidenceMap(planes, FixedPlanes{}).xy(5, 5), 255);

    // Texture twice the model's size; C model colour 8-bit.
    vimImg<Rgba8> C;
    C.resize(256, 256, Rgba8(50, 60, 70, 255));
    vimImg<Rgba8> T;
    T.resize(512, 512, Rgba8(100, 100, 100, 255));
    T.xy(0, 0) = Rgba8(80, 90, 100, 0);
    vimImg<Vec4F> const r = photoResidual(planes, FixedPlanes{}, C, T, false);
    // The result takes the texture's size, not the model's. ASSERT stops here on a mismatch,
    // before texels are read at positions that may not exist.
    ASSERT_EQ(r.width, 512);
    // Alpha 0: u = 0 and the weight t = 1.8 (full confidence without G); colour T x t.
    EXPECT_FLOAT_EQ(r.xy(0, 0)[0], 80.0f * 1.8f);
    EXPECT_EQ(r.xy(0, 0)[3], 0.0f);
    // Opaque: t = 1.8 is limited to 1 / u = 1.
    EXPECT_FLOAT_EQ(r.xy(100, 100)[0], 100.0f - 50.0f);
    EXPECT_FLOAT_EQ(r.xy(100, 100)[3], 255.0f);
}

TEST(Vy3PfSam, ShapeSynthesisAndNormals)
{
    Vy3PfSam sam;
    sam.mesh.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0), Vec3F(5, 5, 5)};
    sam.mesh.tris = {Vec3UI(0, 1, 2)};
    // The symmetric mode lifts all four vertices along z; the asymmetric one moves only vertex 0
    // along x. Each part can therefore be read off a separate coordinate.
    sam.shapeModes[0] = {SsmMode(4, Vec3F(0, 0, 1))};
    sam.shapeModes[1] = {SsmMode{Vec3F(1, 0, 0), Vec3F(), Vec3F(), Vec3F()}};
    std::vector<Vec3F> v, n;
    sam.synthShape({2.0f}, {0.5f}, v, n);
    EXPECT_EQ(v[0], Vec3F(0.5f, 0, 2));
    EXPECT_EQ(v[1], Vec3F(1, 0, 2));
    EXPECT_EQ(v[3], Vec3F(5, 5, 7));
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(n[1][k], Vec3F(0, 0, 1)[k], 1e-6f);
    // A vertex without triangles has nothing to normalise; dividing by its zero length would give
    // NaN, so the normal stays zero.
    EXPECT_EQ(n[3], Vec3F()); // on no triangle
    expectInternalError([&] { sam.synthShape({}, {0.5f}, v, n); }, "Vy3PfSam");

    // Only the listed vertices: exactly synthShape's there, the mesh's elsewhere.
    std::vector<Vec3F> some;
    // The index list need not be sorted. The output still has one entry per mesh vertex, so
    // indices keep their meaning.
    sam.synthVerts({2.0f}, {0.5f}, {3, 0}, some);
    ASSERT_EQ(some.size(), v.size());
    EXPECT_EQ(some[0], v[0]);
    EXPECT_EQ(some[3], v[3]);
    EXPECT_EQ(some[1], sam.mesh.verts[1]);
    EXPECT_EQ(some[2], sam.mesh.verts[2]);
    // Index 4 is the first one past the four vertices.
    expectInternalError([&] { sam.synthVerts({2.0f}, {0.5f}, {4}, some); }, "Vy3PfSam");
    expectInternalError([&] { sam.synthVerts({}, {0.5f}, {0}, some); }, "Vy3PfSam");
}

TEST(Vy3PfSam, EveryDamagedModelFileIsRefusedWithItsNameAndNothingLoaded)
{
    String8 const dir = testScratchDir("LibVy3PhotoFit");
    struct Case
    {
        // Index into ModelFiles::paths.
        size_t file;
        std::function<void(String8 const &)> spoil;
        char const * message;
    };
    auto cut = [](size_t keep) {
        // Reads the whole file before writing its first bytes back to the same path.
        return [keep](String8 const & p) { saveBytes(loadRawString(p).m_str.substr(0, keep), p); };
    };
    auto remove = [](String8 const & p) { std::filesystem::remove(toFsPath(p)); };
    // One vertex fewer than the mesh, so the EGM file is well formed by itself and fails only when
    // compared with the mesh.
    SsmMode const three(3, Vec3F(1, 0, 0));
    std::vector<Case> const cases = {
        {0, remove, "Unable to read file"},
        {0, cut(70), "Unable to read file"},
        {1, remove, "Unable to read file"},
        {1, cut(100), "BMP"},
        {1, [](String8 const & p) { saveBytes(bmpBytes(100, 128, [](int, int) { return Vec3UI(); }), p); },
         "SAM Mean BMP file must be power of 2 dimensions, not"},
        {1, [](String8 const & p) { saveBytes(bmpBytes(128, 128, [](int, int) { return Vec3UI(); }), p); },
         "SAM Mean BMP file must be 256 x 256 pixels, not"},
        {2, remove, "Unable to read file"},
        {2, cut(100), "EGM file"},
        {2, [&](String8 const & p) { saveEgm({three}, {}, p); }, "EGM vertex count doesn't match"},
        {2, [](String8 const & p) { saveEgm({}, {}, p); }, "EGM file holds no shape modes"},
        {3, remove, "Unable to read file"},
        {3, cut(1000), "EGT file"},
        {3,
         [](String8 const & p) {
             // The header and the image agree on 128, so the file is consistent and only the
             // model's required size refuses it.
             saveEgt(EgtModes{Vec2UI(128, 128),
                              {VY_LOCAL::scmMode(
                                  1.0f, [](int, int) { return Vec3SC(); }, 128)},
                              {}},
                     p);
         },
         "EGT file must hold 256 x 256 colour modes, not"},
        {4, cut(64 + 100), "EGT file"},
        {5, remove, "Unable to read file"},
        {6, cut(10), "EGT"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case const & c = cases[i];
        // Each case gets its own folder with a full set of files, so damage from one cannot reach
        // the next. The closing slash is needed because writeModel joins names directly.
        String8 const sub = dir + toStrUnsigned(i) + "/";
        std::filesystem::create_directories(toFsPath(sub));
        VY_LOCAL::ModelFiles const f = VY_LOCAL::writeModel(sub);
        c.spoil(f.paths[c.file]);
        // A fresh model for each case, so any member found filled below was set by the failed
        // load.
        Vy3PfSam sam;
        VyException const exc = caught([&] { f.load(sam); });
        EXPECT_TRUE(mentions(exc, c.message)) << "case " << i << ": " << exc.englishMessage();
        EXPECT_TRUE(mentions(exc, f.paths[c.file])) << "case " << i << ": " << exc.englishMessage();
        // This covers the late files too: when the seventh is damaged, the six before it were
        // good, yet nothing of them may remain. A load must therefore gather its parts and store
        // them only once all files have passed.
        EXPECT_TRUE(sam.mesh.verts.empty() && sam.meanPlanes[0].empty() && sam.shapeModes[0].empty() &&
                    sam.colourModes.empty() && sam.colourBases[0].empty())
            << "case " << i;
    }
}

TEST(Vy3PfSam, FadeAndMaskImagesAreCheckedAndNamed)
{
    String8 const dir = testScratchDir("LibVy3PhotoFit");
    String8 const fade = dir + "koFade.bmp";
    String8 const mask = dir + "koMask.bmp";
    auto square = [](int side) { return bmpBytes(side, side, [](int x, int) { return Vec3UI(x, 0, 0); }); };
    // The fade may be smaller than the mask: 64 is a power of 2 that divides 256.
    saveBytes(square(64), fade);
    saveBytes(square(256), mask);
    PfFadeMask const fm = loadFadeMask(fade, mask);
    EXPECT_EQ(fm.fade.width, 64);
    // The images have red = x and nothing in the other channels, so the value 9 at column 9 comes
    // from red.
    EXPECT_EQ(fm.mask.xy(9, 3), 9);

    VyException exc = caught([&] { loadFadeMask(fade, dir + "none.bmp"); });
    EXPECT_EQ(exc.contexts.at(0).msg, "Unable to read file");
    EXPECT_TRUE(mentions(exc, "none.bmp"));
    saveBytes(bmpBytes(256, 128, [](int, int) { return Vec3UI(); }), mask);
    exc = caught([&] { loadFadeMask(fade, mask); });
    EXPECT_TRUE(mentions(exc, "must be square with a power of 2 side dividing 256"));
    EXPECT_TRUE(mentions(exc, "koMask.bmp"));
    // 512 is a power of 2 but does not divide 256. The mask on disk is still the 256 x 128 one, so
    // the fade's name in the error also shows that the fade is reported first.
    saveBytes(square(512), fade);
    exc = caught([&] { loadFadeMask(fade, mask); });
    EXPECT_TRUE(mentions(exc, "koFade.bmp"));
    // A size that would be accepted, cut to 300 bytes, so the pixel data is incomplete.
    saveBytes(square(256).substr(0, 300), fade);
    exc = caught([&] { loadFadeMask(fade, mask); });
    EXPECT_TRUE(mentions(exc, "koFade.bmp"));
}

TEST(Vy3PfSam, LoadsTheGeneratedDataFolder)
{
    String8 const d = VY_LOCAL::repoDataDir();
    Vy3PfSam sam;
    ASSERT_TRUE(
        sam.load(d + "ko.tri", d + "ko.bmp", d + "ko.egm", d + "ko.egt", d + "koH.egt", d + "koF.egt", d + "koP.egt"))
        << "run scripts/gen-data.sh first";
    EXPECT_EQ(sam.modeCount(0, 0), 50u);
    EXPECT_EQ(sam.modeCount(0, 1), 30u);
    EXPECT_EQ(sam.modeCount(1, 0), 50u);
    EXPECT_EQ(sam.modeCount(1, 1), 0u);
    EXPECT_EQ(sam.meanPlanes[0].width, 256);
    EXPECT_FALSE(sam.mesh.uvTris.empty());
    for (size_t b = 0; b < 3; ++b)
        EXPECT_FALSE(sam.colourBases[b].empty()) << b;
    // Every fit-mesh landmark lies on the mesh, and the labels the fit needs are there.
    std::vector<Vec3F> normals, verts;
    // The vectors match the mode counts checked above. With all coefficients zero the shape must
    // equal the mesh exactly, with no rounding from the synthesis.
    sam.synthShape(std::vector<float>(50, 0.0f), std::vector<float>(30, 0.0f), verts, normals);
    EXPECT_EQ(verts, sam.mesh.verts);
    for (size_t i = 0; i < sam.mesh.points.size(); ++i)
        EXPECT_TRUE(std::isfinite(sam.mesh.surfacePointPos(i, verts)[0]));
    sam.mesh.requireLabels({"EYE_LEFT_CENTRE", "EYE_RIGHT_CENTRE", "NOSE_TIP", "CHIN", "THROAT_TOP", "SELLION"},
                           d + "ko.tri");
    PfFadeMask const fm = loadFadeMask(d + "koFade.bmp", d + "koMask.bmp");
    EXPECT_EQ(fm.mask.width, 256);
}

}
