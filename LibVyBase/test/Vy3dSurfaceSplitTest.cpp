#include "mesh/Vy3dSurfaceSplit.hpp"

#include "VyMeshTestUtil.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Vy;
using VyTest::LogCapture;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

std::vector<std::vector<Vec3UI>> pieceTris(std::vector<Surf> const & pieces)
{
    std::vector<std::vector<Vec3UI>> ret;
    for (Surf const & p : pieces)
        ret.push_back(p.tris.vertInds);
    return ret;
}

TEST(Vy3dSurfaceSplit, connectedBySharedVertex)
{
    EXPECT_EQ(triSurf({Vec3UI(0, 1, 2), Vec3UI(2, 3, 4)}).splitConnected().size(), 1u);
    std::vector<Surf> const two =
        triSurf({Vec3UI(3, 4, 5), Vec3UI(7, 8, 9), Vec3UI(0, 1, 2), Vec3UI(9, 10, 5)}).splitConnected();
    EXPECT_EQ(pieceTris(two), (std::vector<std::vector<Vec3UI>>{{Vec3UI(3, 4, 5), Vec3UI(7, 8, 9), Vec3UI(9, 10, 5)},
                                                                {Vec3UI(0, 1, 2)}}));
}

// The pieces come in the order of the labels that relabelling passes leave: a later facet
// that joins two groups passes its own label on, which can put a piece behind one whose
// facets all come later.
TEST(Vy3dSurfaceSplit, pieceOrderFollowsFinalLabels)
{
    // Facets 0, 2 and 3 form one piece whose final label is 2 (facet 2 joins the class of 0
    // and 3 into its own); facet 1 alone keeps label 1 and comes first.
    Surf const s = triSurf({Vec3UI(0, 1, 2), Vec3UI(10, 11, 12), Vec3UI(5, 6, 7), Vec3UI(2, 5, 8)});
    EXPECT_EQ(
        pieceTris(s.splitConnected()),
        (std::vector<std::vector<Vec3UI>>{{Vec3UI(10, 11, 12)}, {Vec3UI(0, 1, 2), Vec3UI(5, 6, 7), Vec3UI(2, 5, 8)}}));
}

TEST(Vy3dSurfaceSplit, quadStaysWholeAndPointsFollow)
{
    Surf s;
    s.name = "named";
    s.material.albedoMap = std::make_shared<ImgRgba8>();
    s.tris = {{Vec3UI(10, 11, 12)}, {Vec3UI(0, 1, 2)}};
    s.quads = {{Vec4UI(0, 1, 2, 3)}, {Vec4UI(3, 4, 5, 6)}};
    s.surfPoints = {{2, Vec3F(0.2f, 0.3f, 0.5f), "onSecondHalf"}, {0, Vec3F(1, 0, 0), "onTri"}};
    std::vector<Surf> const pieces = s.splitConnected();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], Surf("", {{Vec3UI(10, 11, 12)}, {Vec3UI(0, 1, 2)}}, {}, {{0, Vec3F(1, 0, 0), "onTri"}}, {}));
    EXPECT_EQ(pieces[1], Surf("", {}, {{Vec4UI(0, 1, 2, 3)}, {Vec4UI(3, 4, 5, 6)}},
                              {{1, Vec3F(0.2f, 0.3f, 0.5f), "onSecondHalf"}}, {}));
    EXPECT_EQ(VyTest::thrownMessage([] { Surf().splitConnected(); }), VyTest::internalError);
}

TEST(Vy3dSurfaceSplit, uvCells)
{
    EXPECT_EQ(uvCell(Vec2F(0.5f, -0.25f)), Vec2I(0, -1));
    EXPECT_EQ(uvCell(Vec2F(1.0f, 2.999f)), Vec2I(1, 2));
    int const lowest = std::numeric_limits<int>::min();
    EXPECT_EQ(uvCell(Vec2F(std::nanf(""), 3e9f)), Vec2I(lowest, lowest));
}

TEST(Vy3dSurfaceSplit, singleDomainComesBackUnchanged)
{
    // The quad covers the whole tile: corners at exactly 1.0 belong to it.
    std::vector<Vec2F> uvs{Vec2F(0.1f, 0.2f), Vec2F(0.9f, 0.9f), Vec2F(0.5f, 0.0f), Vec2F(0, 0),
                           Vec2F(1, 0),       Vec2F(1, 1),       Vec2F(0, 1)};
    std::vector<Vec2F> const before = uvs;
    Surf s("Face", {{Vec3UI(0, 1, 2)}, {Vec3UI(0, 1, 2)}}, {{Vec4UI(0, 1, 2, 3)}, {Vec4UI(5, 6, 3, 4)}},
           {{0, Vec3F(), "p"}}, {});
    LogCapture log;
    EXPECT_EQ(splitUvDomains(s, uvs), std::vector<Surf>{s});
    EXPECT_EQ(uvs, before);
    s.tris.uvInds.clear(); // no texture coordinates at all
    s.quads.uvInds.clear();
    EXPECT_EQ(splitUvDomains(s, uvs), std::vector<Surf>{s});
    EXPECT_EQ(log.text(), "");
}

TEST(Vy3dSurfaceSplit, twoDomains)
{
    // Domain [0,0] uses a coordinate at exactly 1.0 on its right edge, shared with domain [1,0].
    std::vector<Vec2F> uvs{Vec2F(0.2f, 0.5f), Vec2F(1.0f, 0.5f), Vec2F(0.5f, 0.8f), Vec2F(1.5f, 0.5f),
                           Vec2F(1.9f, 0.9f)};
    Surf s;
    s.name = "Body";
    s.material.albedoMap = std::make_shared<ImgRgba8>();
    s.tris = {{Vec3UI(0, 1, 2), Vec3UI(3, 4, 5), Vec3UI(6, 7, 8)}, {Vec3UI(0, 1, 2), Vec3UI(3, 1, 4), Vec3UI(4, 3, 1)}};
    s.surfPoints = {{1, Vec3F(1, 0, 0), "inTile1"}, {2, Vec3F(0, 1, 0), "alsoTile1"}, {0, Vec3F(0, 0, 1), "inTile0"}};
    LogCapture log;
    std::vector<Surf> const out = splitUvDomains(s, uvs);
    EXPECT_EQ(log.text(), "\nWARNING: OBJ UV domains detected and converted to 2 surfaces: [+0,+0] [+1,+0] ");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, String8("Body-00"));
    EXPECT_EQ(out[1].name, String8("Body-01"));
    EXPECT_EQ(out[0].material, s.material);
    EXPECT_EQ(out[1].material, s.material);
    EXPECT_EQ(out[0].tris.vertInds, std::vector<Vec3UI>{Vec3UI(0, 1, 2)});
    EXPECT_EQ(out[0].tris.uvInds, std::vector<Vec3UI>{Vec3UI(0, 1, 2)}); // cell [0,0]: untouched
    EXPECT_EQ(out[1].tris.vertInds, (std::vector<Vec3UI>{Vec3UI(3, 4, 5), Vec3UI(6, 7, 8)}));
    EXPECT_EQ(out[0].surfPoints, (std::vector<SurfPoint>{{0, Vec3F(0, 0, 1), "inTile0"}}));
    EXPECT_EQ(out[1].surfPoints,
              (std::vector<SurfPoint>{{0, Vec3F(1, 0, 0), "inTile1"}, {1, Vec3F(0, 1, 0), "alsoTile1"}}));
    // Every coordinate of a domain is shifted by that domain's cell: 1.0 stays 1.0 in tile 0
    // and becomes 0.0 in tile 1, through a new entry; the originals are left alone.
    auto uvsOf = [&](Vec3UI inds) { return std::vector<Vec2F>{uvs[inds[0]], uvs[inds[1]], uvs[inds[2]]}; };
    EXPECT_EQ(uvsOf(out[0].tris.uvInds[0]),
              (std::vector<Vec2F>{Vec2F(0.2f, 0.5f), Vec2F(1.0f, 0.5f), Vec2F(0.5f, 0.8f)}));
    EXPECT_EQ(uvsOf(out[1].tris.uvInds[0]),
              (std::vector<Vec2F>{Vec2F(0.5f, 0.5f), Vec2F(0.0f, 0.5f), Vec2F(0.9f, 0.9f)}));
    EXPECT_EQ(uvsOf(out[1].tris.uvInds[1]),
              (std::vector<Vec2F>{Vec2F(0.9f, 0.9f), Vec2F(0.5f, 0.5f), Vec2F(0.0f, 0.5f)}));
    EXPECT_EQ(uvs.size(), 8u);                                     // one moved copy per coordinate used in tile 1
    EXPECT_EQ(out[1].tris.uvInds[0][0], out[1].tris.uvInds[1][1]); // shared within the domain
}

TEST(Vy3dSurfaceSplit, facetsWithoutUvsStayWithTheFirstDomain)
{
    std::vector<Vec2F> uvs{Vec2F(0.5f, 0.5f), Vec2F(-0.5f, 0.5f), Vec2F(-0.25f, 0.25f)};
    Surf s;
    s.tris = {{Vec3UI(0, 1, 2), Vec3UI(2, 3, 4)}, {}};
    // The second quad lies mostly in cell [-1,0] and reaches into [0,0].
    s.quads = {{Vec4UI(5, 6, 7, 8), Vec4UI(9, 10, 11, 12)}, {Vec4UI(0, 0, 0, 0), Vec4UI(1, 0, 2, 2)}};
    s.surfPoints = {{1, Vec3F(), "tri"}, {2, Vec3F(), "quad0"}, {5, Vec3F(), "quad1"}};
    LogCapture log;
    std::vector<Surf> const out = splitUvDomains(s, uvs);
    EXPECT_NE(log.text().find("WARNING: some facet(s) span multiple UV domains"), std::string::npos);
    EXPECT_NE(log.text().find("[-1,+0] [+0,+0] "), std::string::npos);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, String8("00"));
    // Cell [-1,0] comes first and takes the tris, which have no texture coordinates.
    EXPECT_EQ(out[0].tris, s.tris);
    EXPECT_EQ(out[0].quads.vertInds, std::vector<Vec4UI>{Vec4UI(9, 10, 11, 12)});
    EXPECT_EQ(out[1].tris, TriFacets{});
    EXPECT_EQ(out[1].quads.vertInds, std::vector<Vec4UI>{Vec4UI(5, 6, 7, 8)});
    EXPECT_EQ(out[0].surfPoints, (std::vector<SurfPoint>{{1, Vec3F(), "tri"}, {3, Vec3F(), "quad1"}}));
    EXPECT_EQ(out[1].surfPoints, (std::vector<SurfPoint>{{0, Vec3F(), "quad0"}}));
    // The spanning quad keeps its corners continuous: 0.5 becomes 1.5 next to -0.5 -> 0.5.
    EXPECT_EQ(uvs[out[0].quads.uvInds[0][0]], Vec2F(0.5f, 0.5f));
    EXPECT_EQ(uvs[out[0].quads.uvInds[0][1]], Vec2F(1.5f, 0.5f));
    EXPECT_EQ(out[1].quads.uvInds[0], Vec4UI(0, 0, 0, 0));
}

}
}
