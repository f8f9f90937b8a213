/*
 * Pins down the text report of a mesh: counts, bounds, surfaces and a topology summary. Most cases
 * print into a string and compare either the whole text or selected pieces, so wording, spacing
 * and line order are part of what is tested. Searched pieces that begin with a line break fix the
 * start of a line. The last case calls the bounds printer directly to check that it leaves the
 * stream's number format as it was.
 */
#include "mesh/Vy3dMeshPrint.hpp"

#include "VyMeshTestUtil.hpp"
#include "image/VyImageText.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace Vy;
using VyTest::LogCapture;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

std::string printed(Mesh const & m)
{
    std::ostringstream os;
    meshPrint(os, m);
    return os.str();
}

TEST(Vy3dMeshPrint, singleTriangleSummaryGoesOnlyToItsStream)
{
    Mesh m({Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0)}, triSurf({Vec3UI(0, 1, 2)}));
    m.name = "tri";
    // Both marked vertices are counted, but the one with an empty name gets no row. Indices are
    // padded to two digits, and longer ones such as 123 are printed in full.
    m.markedVerts = {{2, "tip"}, {0, ""}};
    LogCapture log;
    EXPECT_EQ(printed(m), "\nName: tri"
                          "\nVerts: 3 with bounds: "
                          "\n|   [ +0.000000  +1.000000  ]"
                          "\n|   [ +0.000000  +1.000000  ]"
                          "\n|   [ +0.000000  +0.000000  ]"
                          "\nUVs: 0"
                          "\nDelta Morphs: 0"
                          "\nTarget Morphs: 0"
                          "\nMarked Verts: 2"
                          "\n|   02: tip"
                          "\nSurfaces: 1"
                          "\n|   00"
                          "\n|   |   Name: "
                          "\n|   |   Tris: vertInds: 1 uvInds: 0"
                          "\n|   |   Quads: vertInds: 0 uvInds: 0"
                          "\n|   |   Surf Points: 0"
                          "\nWatertight: NO (3 boundary edges)"
                          "\nManifold: YES"
                          "\nBoundaries: 1"
                          "\nUnused verts: 0");
    EXPECT_EQ(log.text(), "");
}

TEST(Vy3dMeshPrint, emptyMesh)
{
    std::string const text = printed(Mesh());
    // A result of 0 from rfind with start 0 means "begins with". With no points the lower bound
    // stays at the largest float, of which only the leading digits are compared.
    EXPECT_EQ(text.rfind("\nName: \nVerts: 0 with bounds: \n|   [ +3402823", 0), 0u);
    EXPECT_NE(text.find("\nUVs: 0\nDelta Morphs: 0\nTarget Morphs: 0\nMarked Verts: 0\nSurfaces: 0"
                        "\nWatertight: YES\nManifold: YES\nBoundaries: 0\nUnused verts: 1"),
              std::string::npos);
}

TEST(Vy3dMeshPrint, duplicatesMorphTargetsUvsAndImages)
{
    Mesh m;
    for (int i = 0; i < 7; ++i)
        m.verts.emplace_back(float(i), 0.0f, 0.0f);
    // Repeats vertex 3, giving 8 vertices of which 7 are unique.
    m.verts.push_back(m.verts[3]);
    m.uvs = {Vec2F(0, 0), Vec2F(0.5f, 1), Vec2F(0, 0)};
    m.targetMorphs = {{"t", {{0, Vec3F(0, -2, 0)}}}};
    m.markedVerts = {{123, "far"}};
    Surf s = triSurf({Vec3UI(0, 1, 2)});
    s.material.albedoMap = std::make_shared<ImgRgba8>(1, 1, Rgba8(9, 8, 7, 255));
    m.surfaces = {s};
    std::string const text = printed(m);
    // The 8 vertices plus one morph target make 9, and the target's y of -2 widens only these
    // bounds.
    EXPECT_NE(text.find("\nAllVerts: 9 with bounds: \n|   [ +0.000000  +6.000000  ]\n|   [ -2.000000  +0.000000  ]"),
              std::string::npos);
    EXPECT_NE(text.find("\nVerts: 8 unique: 7 with bounds: "), std::string::npos);
    EXPECT_NE(
        text.find("\nUVs: 3 unique: 2 with bounds: \n|   [ +0.000000  +0.500000  ]\n|   [ +0.000000  +1.000000  ]\n"),
        std::string::npos);
    EXPECT_NE(text.find("\n|   123: far"), std::string::npos);
    std::ostringstream image;
    image << *s.material.albedoMap;
    // Only the first ten characters of the image's own output are compared.
    EXPECT_NE(text.find("\n|   |   Albedo: " + image.str().substr(0, 10)), std::string::npos);
    // The triangle uses 3 of the 8 vertices, leaving 5.
    EXPECT_NE(text.find("\nUnused verts: 5"), std::string::npos);
}

TEST(Vy3dMeshPrint, topologyReport)
{
    // All four positions are equal, which does not matter because this part of the report depends
    // on indices alone. Each of the six edges is used by two faces in opposite directions.
    Mesh tetra(std::vector<Vec3F>(4), triSurf({Vec3UI(0, 2, 1), Vec3UI(0, 1, 3), Vec3UI(1, 2, 3), Vec3UI(0, 3, 2)}));
    EXPECT_NE(printed(tetra).find("\nWatertight: YES\nManifold: YES\nBoundaries: 0\nUnused verts: 0"),
              std::string::npos);
    // The turned face now runs 0-2, 2-3 and 3-0, the same directions as its neighbours, giving
    // three reversed edges. Every edge still has two faces, so none is a boundary.
    tetra.surfaces[0].tris.vertInds[3] = Vec3UI(0, 2, 3); // one face turned over
    EXPECT_NE(printed(tetra).find(
                  "\nWatertight: NO (0 boundary edges)\nManifold: NO (0 intersection edges, 3 reversed edges)"),
              std::string::npos);
}

TEST(Vy3dMeshPrint, boundsRowsRestoreTheStream)
{
    std::ostringstream os;
    os.precision(3);
    // The values are row by row, a minimum and maximum for each axis.
    boundsPrint(os, Mat<float, 3, 2>(-1.25f, 3, 0, 0, 1, 2));
    // Shows that the format was restored: a leftover sign flag would give +1.5, and leftover fixed
    // notation would add trailing zeros.
    os << 1.5f;
    EXPECT_EQ(os.str(),
              "\n|   [ -1.250000  +3.000000  ]\n|   [ +0.000000  +0.000000  ]\n|   [ +1.000000  +2.000000  ]1.5");
}

}
}
