/*
 * Pins down how a surface numbers its facets and keeps its points on the right ones while it is
 * appended, merged, trimmed, validated, copied and printed. Tris take the first indices, then each
 * quad [a, b, c, d] takes two, for [a, b, c] and [c, d, a]; a surface point names its facet by
 * this tri-equivalent index. Any change in the number of tris or quads therefore shifts the points
 * behind it. The tests build surfaces with surfWith, change them and read the point indices back
 * with pointFacets.
 */
#include "mesh/Vy3dSurface.hpp"

#include "VyMeshTestUtil.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace Vy;
using VyTest::internalError;
using VyTest::thrownData;
using VyTest::thrownMessage;

namespace {
namespace VY_LOCAL {

// Tri t gets vertices t to t + 2 and quad q gets 10q to 10q + 3, so a facet can still be
// recognised by its vertices after renumbering. Each point is named after its starting facet
// index, and no UV indices are set.
Surf surfWith(size_t numTris, size_t numQuads, std::vector<uint32_t> pointFacets)
{
    Surf s;
    for (uint32_t t = 0; t < numTris; ++t)
        s.tris.vertInds.emplace_back(t, t + 1, t + 2);
    for (uint32_t q = 0; q < numQuads; ++q)
        s.quads.vertInds.emplace_back(10 * q, 10 * q + 1, 10 * q + 2, 10 * q + 3);
    for (uint32_t f : pointFacets)
        s.surfPoints.push_back({f, Vec3F(1, 0, 0), "p" + toStr(f)});
    return s;
}

std::vector<uint32_t> pointFacets(Surf const & s)
{
    std::vector<uint32_t> ret;
    for (SurfPoint const & p : s.surfPoints)
        ret.push_back(p.triEquivIdx);
    return ret;
}

TEST(Vy3dSurface, triEquivalentNumbering)
{
    // 2 tris and 3 quads give 2 + 2 * 3 = 8 indices, 0 to 7. Index 5 is 3 past the tris: 3 / 2 = 1
    // remainder 1, the second half of quad 1.
    Surf const s = surfWith(2, 3, {});
    EXPECT_EQ(s.numTriEquivs(), 8u);
    EXPECT_EQ(s.triEquivVertInds(1), Vec3UI(1, 2, 3));
    EXPECT_EQ(s.triEquivVertInds(5), Vec3UI(12, 13, 10)); // [c, d, a] of quad 1
    EXPECT_EQ(s.triEquivVertInds(6), Vec3UI(20, 21, 22)); // [a, b, c] of quad 2
    EXPECT_EQ(thrownMessage([&] { s.triEquivVertInds(8); }), internalError);
    EXPECT_EQ(s.asTris().vertInds[5], s.triEquivVertInds(5));
}

TEST(Vy3dSurface, surfacePointPositionUsesStoredWeights)
{
    Surf s;
    s.quads.vertInds.emplace_back(0, 1, 2, 3);
    s.surfPoints.push_back({1, Vec3F(0.5f, 0.5f, 1.0f), "tip"}); // on [2, 3, 0]; weights not normalised
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(1, 1, 0), Vec3F(0, 1, 0)};
    // 0.5 * (1, 1, 0) + 0.5 * (0, 1, 0) + 1 * (0, 0, 0) gives (0.5, 1, 0). Dividing by the weight
    // sum of 2 first would give (0.25, 0.5, 0) instead.
    EXPECT_EQ(s.surfPointPos(verts, size_t(0)), Vec3F(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(thrownMessage([&] { s.surfPointPos(verts, size_t(1)); }), internalError);
    // The facet uses vertex 3, which a list of three vertices does not have.
    EXPECT_EQ(thrownMessage([&] { s.surfPointPos(std::vector<Vec3F>(3), size_t(0)); }), internalError);
}

TEST(Vy3dSurface, appendingKeepsUvsOnlyWhenBothSidesHaveThem)
{
    TriFacets withUvs{{Vec3UI(0, 1, 2)}, {Vec3UI(3, 4, 5)}};
    TriFacets withoutUvs{{Vec3UI(0, 1, 2)}, {}};
    // UV indices run parallel to vertex indices, so keeping them for one side only would leave
    // lists of different lengths. They are dropped whichever side lacks them.
    EXPECT_TRUE(appendTris(withoutUvs, withUvs).uvInds.empty());
    EXPECT_TRUE(appendTris(withUvs, withoutUvs).uvInds.empty());
    // An empty side does not count as lacking UVs; otherwise appending to a fresh list would lose
    // them.
    EXPECT_EQ(appendTris(TriFacets{}, withUvs), withUvs);
    EXPECT_EQ(appendTris(withUvs, withUvs).uvInds.size(), 2u);
    QuadFacets const quads{{Vec4UI(0, 1, 2, 3)}, {}};
    EXPECT_EQ(appendQuads(quads, quads).vertInds.size(), 2u);
    EXPECT_EQ(quadsAsTriFacets(QuadFacets{{Vec4UI(0, 1, 2, 3)}, {Vec4UI(4, 5, 6, 7)}}),
              (TriFacets{{Vec3UI(0, 1, 2), Vec3UI(2, 3, 0)}, {Vec3UI(4, 5, 6), Vec3UI(6, 7, 4)}}));
}

TEST(Vy3dSurface, appendRebasesPoints)
{
    Surf a = surfWith(4, 3, {0});
    a.name = "A";
    Surf const b = surfWith(2, 1, {1, 3});
    a.append(b);
    EXPECT_EQ(a.name, String8("A"));
    EXPECT_EQ(a.numTris(), 6u);
    EXPECT_EQ(a.numQuads(), 4u);
    // A tri point moves past A's tris; a quad point past A's tris and quads: 3 + 4 + 6 = 13.
    EXPECT_EQ(pointFacets(a), (std::vector<uint32_t>{0, 5, 13}));
    // Equal vertex indices on both sides show that append copies them without an offset: both
    // surfaces must index the same vertex list.
    EXPECT_EQ(a.triEquivVertInds(13), b.triEquivVertInds(3));
    EXPECT_EQ(a.triEquivVertInds(5), b.triEquivVertInds(1));
}

TEST(Vy3dSurface, merge)
{
    Surf s = surfWith(1, 1, {2});
    s.name = "one";
    s.material.albedoMap = std::make_shared<ImgRgba8>();
    EXPECT_EQ(Surf::merge({s}), s);
    EXPECT_EQ(Surf::merge({}), Surf());
    // The merged order is both tris, then both quads. The first point goes from 2 to 2 + 1 = 3;
    // the second passes one more tri and one more quad, 2 + 1 + 2 = 5.
    Surf const merged = Surf::merge({s, s});
    EXPECT_EQ(merged.name, String8("one"));
    EXPECT_EQ(merged.material, s.material);
    // Both points stay on the second half of their quads: the first moves past the added tri.
    EXPECT_EQ(pointFacets(merged), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(merged.triEquivVertInds(3), s.triEquivVertInds(2));
    EXPECT_EQ(merged.triEquivVertInds(5), s.triEquivVertInds(2));
}

TEST(Vy3dSurface, removeTriRenumbersPoints)
{
    // The point on the removed tri 1 goes with it; those behind move down by one, 2 to 1 and 7 to
    // 6, while 0 stays.
    Surf s = surfWith(4, 2, {0, 1, 2, 7});
    s.removeTri(1);
    EXPECT_EQ(pointFacets(s), (std::vector<uint32_t>{0, 1, 6}));
    EXPECT_EQ(s.tris.vertInds, (std::vector<Vec3UI>{Vec3UI(0, 1, 2), Vec3UI(2, 3, 4), Vec3UI(3, 4, 5)}));
}

TEST(Vy3dSurface, removeQuadRenumbersPoints)
{
    // Quad 2 holds indices 3 + 2 * 2 = 7 and 8, so both of those points are dropped. The point at
    // 9 moves down by two to 7, and the one on tri 1 is not touched.
    Surf s = surfWith(3, 4, {1, 7, 8, 9});
    s.quads.uvInds = s.quads.vertInds;
    s.removeQuad(2);
    EXPECT_EQ(pointFacets(s), (std::vector<uint32_t>{1, 7}));
    EXPECT_EQ(s.numQuads(), 3u);
    EXPECT_EQ(s.quads.uvInds.size(), 3u);
    EXPECT_EQ(s.quads.vertInds[2], Vec4UI(30, 31, 32, 33));
}

TEST(Vy3dSurface, failedRemovalLeavesSurfaceUnchanged)
{
    // A removal has to check everything before it changes anything, so that a throw leaves tris,
    // quads and points as they were.
    Surf const original = surfWith(3, 2, {0, 2, 4, 6});
    Surf s = original;
    // Index 3 is a valid tri-equivalent index here (the first half of quad 0), but removeTri takes
    // tri indices, which end at 2.
    EXPECT_EQ(thrownMessage([&] { s.removeTri(3); }), internalError);
    EXPECT_EQ(s, original);
    EXPECT_EQ(thrownMessage([&] { s.removeQuad(2); }), internalError);
    EXPECT_EQ(s, original);
    s.tris.uvInds.resize(2); // UV indices that disagree with the tris
    Surf const mismatched = s;
    EXPECT_EQ(thrownMessage([&] { s.removeTri(0); }), internalError);
    EXPECT_EQ(s, mismatched);
}

TEST(Vy3dSurface, validate)
{
    struct Case
    {
        Surf surf;
        std::string msg, data;
    };
    auto tris = [](std::vector<Vec3UI> v, std::vector<Vec3UI> uv) { return Surf("", {v, uv}, {}, {}, {}); };
    auto quads = [](std::vector<Vec4UI> v, std::vector<Vec4UI> uv) { return Surf("", {}, {v, uv}, {}, {}); };
    // The limits are 10 vertices and 5 UVs, and the data text gives the offending index and the
    // count it reached. An empty UV list is accepted as having no UVs, not as a size mismatch. The
    // last case uses the highest valid indices, 9 and 4, and expects no exception.
    Case const cases[] = {
        {tris({Vec3UI(0, 1, 2), Vec3UI(1, 2, 3)}, {Vec3UI(0, 0, 0)}),
         "UV indices list has a different size than vertex indices list", "1!=2"},
        {quads({Vec4UI(0, 1, 12, 3)}, {}), "vertex index exceeds vertex count", "12>=10"},
        {tris({Vec3UI(0, 1, 2)}, {Vec3UI(0, 5, 1)}), "UV index exceeds UV count", "5>=5"},
        // The tris are checked before the quads.
        {Surf("", {{Vec3UI(0, 1, 2)}, {Vec3UI(9, 0, 0)}}, {{Vec4UI(0, 1, 2, 99)}, {}}, {}, {}),
         "UV index exceeds UV count", "9>=5"},
        {Surf("", {{Vec3UI(0, 1, 2)}, {}}, {}, {{1, Vec3F(), "x"}}, {}),
         "surface point facet index exceeds facet count", "1>=1"},
        {tris({Vec3UI(9, 1, 2)}, {Vec3UI(4, 4, 4)}), "", ""},
    };
    for (Case const & c : cases) {
        EXPECT_EQ(thrownMessage([&] { c.surf.validate(10, 5); }), c.msg);
        EXPECT_EQ(thrownData([&] { c.surf.validate(10, 5); }), c.data);
    }
}

TEST(Vy3dSurface, compactAndReverse)
{
    std::vector<Vec3F> verts;
    for (int i = 0; i < 5; ++i)
        verts.emplace_back(float(i), 0.0f, 0.0f);
    // Only used vertices are kept, in their old order rather than in order of use: 1, 3, 4 become
    // 0, 1, 2, so the tri (4, 1, 3) becomes (2, 0, 1).
    TriSurf const c = compactTriSurf(verts, {Vec3UI(4, 1, 3)});
    EXPECT_EQ(c.verts, (std::vector<Vec3F>{verts[1], verts[3], verts[4]}));
    EXPECT_EQ(c.tris, std::vector<Vec3UI>{Vec3UI(2, 0, 1)});
    EXPECT_THROW_MSG(compactTriSurf(verts, {Vec3UI(5, 1, 3)}), std::out_of_range, "_M_range_check");
    // The last two corners swap, so the first corner stays first.
    EXPECT_EQ(reverseWinding({Vec3UI(1, 2, 3)}), std::vector<Vec3UI>{Vec3UI(1, 3, 2)});
}

TEST(Vy3dSurface, findSurfPoint)
{
    // With the name "a" used twice the first match wins. A missing name gives the list size, 3, or
    // throws when the flag is true.
    std::vector<SurfPoint> const points{{0, Vec3F(), "a"}, {1, Vec3F(), "b"}, {2, Vec3F(), "a"}};
    EXPECT_EQ(findSurfPoint(points, "a", true), 0u);
    EXPECT_EQ(findSurfPoint(points, "c", false), 3u);
    EXPECT_EQ(thrownMessage([&] { findSurfPoint(points, "c", true); }), internalError);
}

TEST(Vy3dSurface, summaryText)
{
    Surf s = surfWith(5, 1, {0, 3});
    s.name = "Skin";
    // 4 UV entries against 5 tris bring up the mismatch note; the quads have none at all, which is
    // not a mismatch.
    s.tris.uvInds.resize(4);
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), "\nName: Skin"
                        "\nTris: vertInds: 5 uvInds: 4 (MISMATCH)"
                        "\nQuads: vertInds: 1 uvInds: 0"
                        "\nSurf Points: 2"
                        "\n|   00: p0"
                        "\n|   01: p3");
}

TEST(Vy3dSurface, copySharesImagesAndMoveEmpties)
{
    Surf s = surfWith(1, 0, {0});
    s.material.albedoMap = std::make_shared<ImgRgba8>(2, 2, Rgba8(7));
    Surf const copy = s;
    // The same pointer on both sides: a copy shares the image, so changing its pixels through one
    // surface would show in the other.
    EXPECT_EQ(copy.material.albedoMap.get(), s.material.albedoMap.get());
    Surf moved = std::move(s);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(s, Surf()); // NOLINT(bugprone-use-after-move): moving leaves the source empty
}

}
}
