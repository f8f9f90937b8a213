#include "mesh/Vy3dMeshObj.hpp"

#include "VyMeshFileTestUtil.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "core/VyParse.hpp"
#include "io/VyFileOps.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

struct Loaded
{
    Mesh mesh;
    std::string log;
};

Loaded loadObjText(std::string const & text, char const * name = "t.obj")
{
    String8 const path = testScratchDir("LibVyBase") + name;
    saveRawString(String8(text), path, false);
    LogCapture capture;
    Mesh mesh = loadWObj(path);
    return {std::move(mesh), capture.text()};
}

bool contains(std::string const & text, std::string const & part) { return text.find(part) != std::string::npos; }

size_t countOf(std::string const & text, std::string const & part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

std::string const fiveVerts = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 0.5 0\n";

Mesh withAlbedo(Mesh m)
{
    auto img = std::make_shared<ImgRgba8>(2u, 2u, Rgba8(10, 20, 30, 255));
    for (Surf & s : m.surfaces)
        s.material.albedoMap = img;
    return m;
}

}
}

TEST(Vy3dMeshObj, ngonIsFannedWithOneWarning)
{
    VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + "f 1 2 3 4 5\n");
    ASSERT_EQ(r.mesh.surfaces.size(), 1u);
    EXPECT_EQ(r.mesh.surfaces[0].tris.vertInds, (std::vector<Vec3UI>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "WARNING: OBJ 1 N-gons broken into tris in ")) << r.log;
    EXPECT_EQ(r.mesh.name, String8("t"));
}

TEST(Vy3dMeshObj, facetIndicesAndFailures)
{
    TriFacets tris;
    QuadFacets quads;
    std::vector<Vec3F> const three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_FALSE(objParseFacet("-3 -2 -1", three, 0, tris, quads));
    EXPECT_EQ(tris.vertInds, (std::vector<Vec3UI>{{0, 1, 2}}));
    EXPECT_FALSE(objParseFacet("1/3/9 2/2/9 \t+3/1/9 ", three, 3, tris, quads));
    EXPECT_EQ(tris.uvInds, (std::vector<Vec3UI>{{2, 1, 0}})); // partial, as the surface's facets are
    EXPECT_FALSE(objParseFacet("1//1\t2//2 3//3 1//4", three, 0, tris, quads));
    EXPECT_EQ(quads.vertInds, (std::vector<Vec4UI>{{0, 1, 2, 0}}));
    EXPECT_EQ(thrownMessage([&] { objParseFacet("1 2 4", three, 0, tris, quads); }), "index out of bounds");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("1/1 2/2 3/4", three, 3, tris, quads); }), "index out of bounds");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("0 1 2", three, 0, tris, quads); }), "index out of bounds");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("-4 1 2", three, 0, tris, quads); }), "index out of bounds");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("1/1 2/2 3", three, 3, tris, quads); }),
              "Facet corners differ in their number of indices");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("1 2/2 3/3", three, 3, tris, quads); }),
              "Facet corners differ in their number of indices");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("1 2", three, 0, tris, quads); }),
              "facet definition must contain at least 3 vertices");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("x 2 3", three, 0, tris, quads); }), "Not a valid integer");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("99999999999 2 3", three, 0, tris, quads); }), "Not a valid integer");
    EXPECT_EQ(thrownMessage([&] { objParseFacet("/1 /2 /3", three, 3, tris, quads); }),
              "Facet corner without a vertex index");
    EXPECT_EQ(tris.size(), 2u);
    EXPECT_EQ(quads.size(), 1u);
}

// Every triangle of a cut polygon lies inside it: the triangles' areas add up to the
// polygon's, and each triangle turns the polygon's way.
TEST(Vy3dMeshObj, concavePolygonsAreCutInsideTheirOutline)
{
    auto area2 = [](Vec3F const & a, Vec3F const & b, Vec3F const & c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    struct Case
    {
        char const * name;
        std::vector<Vec3F> outline; // in the z = 0 plane unless rotated below
        float area2Sum;
    };
    std::vector<Case> const cases{
        // An arrow head: the fan from corner 0 would cover the notch.
        {"arrow", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}}, 20.0f},
        // An L shape with six corners, starting at the reflex corner's neighbour.
        {"L", {{1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}, {3, 0, 0}, {3, 1, 0}}, 2 * 5.0f},
        // A clockwise outline (seen from +z) is cut turning the same way.
        {"clockwise arrow", {{0, 4, 0}, {2, 1, 0}, {4, 4, 0}, {4, 0, 0}, {0, 0, 0}}, -20.0f},
    };
    for (Case const & c : cases) {
        TriFacets tris;
        QuadFacets quads;
        std::string text;
        for (size_t i = 0; i < c.outline.size(); ++i)
            text += toStr(i + 1).m_str + " ";
        EXPECT_TRUE(objParseFacet(text, c.outline, 0, tris, quads)) << c.name;
        ASSERT_EQ(tris.size(), c.outline.size() - 2) << c.name;
        float sum = 0;
        for (Vec3UI const & t : tris.vertInds) {
            float const a = area2(c.outline[t[0]], c.outline[t[1]], c.outline[t[2]]);
            EXPECT_GT(a * c.area2Sum, 0.0f) << c.name;
            sum += a;
        }
        EXPECT_FLOAT_EQ(sum, c.area2Sum) << c.name;
    }
    // The same arrow standing in the x = 0 plane, read from a file with UVs: the UV
    // triangles follow the vertex triangles corner for corner.
    VY_LOCAL::Loaded const r =
        VY_LOCAL::loadObjText("v 0 0 0\nv 0 4 0\nv 0 4 4\nv 0 2 1\nv 0 0 4\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.25\nvt 0 1\nf 1/1 2/2 3/3 4/4 5/5\n");
    Surf const & s = r.mesh.surfaces.at(0);
    ASSERT_EQ(s.tris.size(), 3u);
    EXPECT_EQ(s.tris.uvInds, s.tris.vertInds);
    for (Vec3UI const & t : s.tris.vertInds)
        EXPECT_FALSE(t[0] == 0 && t[1] == 2 && t[2] == 3) << "the fan's triangle across the notch";
    // Convex polygons keep the fan from corner 0.
    TriFacets tris;
    QuadFacets quads;
    std::vector<Vec3F> const hexagon{{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}};
    EXPECT_TRUE(objParseFacet("1 2 3 4 5 6", hexagon, 0, tris, quads));
    EXPECT_EQ(tris.vertInds, (std::vector<Vec3UI>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}));
}

// The reader takes a large file in pieces of 256 KiB: a CR LF split between two pieces
// is one line break, a line longer than a piece is read whole, and line numbers run on.
TEST(Vy3dMeshObj, linesAcrossReadPiecesKeepTheirEndsAndNumbers)
{
    size_t const piece = size_t(1) << 18;
    for (size_t const shift : {0, 1, 2}) {
        std::string text;
        size_t lines = 0;
        // Vertex lines up to just before the first piece's end, then a line whose CR is the
        // piece's last byte (shift 0), its LF's (1), or the byte after it (2).
        while (text.size() + 40 < piece) {
            text += "v 1 2 3\r\n";
            ++lines;
        }
        std::string const last = "v 4 5 6";
        text += std::string(piece - 1 - shift - text.size() - last.size(), ' ') + last + "\r\n";
        ++lines;
        // A line longer than two pieces (a comment), then a bad line and a facet.
        text += "# " + std::string(3 * piece, 'x') + "\n";
        text += "v 1 x 3\r\nf 1 2 -2\n";
        VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(text, "pieces.obj");
        ASSERT_EQ(r.mesh.verts.size(), lines + 1) << shift;
        EXPECT_EQ(r.mesh.verts[lines - 1], Vec3F(4, 5, 6)) << shift;
        EXPECT_EQ(r.mesh.surfaces.at(0).tris.vertInds, (std::vector<Vec3UI>{{0, 1, uint32_t(lines - 1)}})) << shift;
        std::string const want = "WARNING: Error in line " + std::to_string(lines + 2) + " of ";
        EXPECT_TRUE(VY_LOCAL::contains(r.log, want)) << shift << " " << want << r.log.substr(0, 300);
        EXPECT_EQ(VY_LOCAL::countOf(r.log, "WARNING: Error in line"), 1u) << shift;
    }
}

TEST(Vy3dMeshObj, badLinesAreSkippedWithWarnings)
{
    VY_LOCAL::Loaded const r =
        VY_LOCAL::loadObjText("v 0 0 0\nv 1 0 0\n\n\r\nv 0 1 0\nf 1 2 4\r\nf 0 1 2\rf 1 2 3\nv 1 2 3 4 5\n");
    // The bad vertex line keeps its place as zeros.
    EXPECT_EQ(r.mesh.verts, (std::vector<Vec3F>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(r.mesh.surfaces.at(0).tris.vertInds, (std::vector<Vec3UI>{{0, 1, 2}}));
    // Real line numbers: blank lines count, and "\r\n" is one line break.
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "WARNING: Error in line 6 of ")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "WARNING: Error in line 7 of ")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "WARNING: Error in line 9 of ")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, ": index out of bounds : 4\n")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, ": index out of bounds : 0\n")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "Invalid number of arguments for vertex")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "|   f 0 1 2")) << r.log;
    EXPECT_TRUE(
        VY_LOCAL::contains(r.log, "WARNING: OBJ 1 unreadable vertex or texture coordinate lines kept as zeros in "))
        << r.log;
}

// What other tools write: tabs, leading blanks, byte-order marks, UTF-16, short "vt" lines.
TEST(Vy3dMeshObj, filesFromOtherTools)
{
    std::vector<Vec3F> const verts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Vec3UI> const tri{{0, 1, 2}};
    std::string const plain = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct Case
    {
        char const * name;
        std::string text;
    };
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    for (char c : plain) {
        utf16le += std::string{c, '\0'};
        utf16be += std::string{'\0', c};
    }
    std::vector<Case> const cases{
        {"tabs", "v\t0\t0\t0\nv\t1\t0 0\nv 0\t\t1\t0\t\nf\t1\t2\t3\n"},
        {"leading blanks", "  v 0 0 0\n\tv 1 0 0\n \t v 0 1 0\n   f 1 2 3\n"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain},
        {"UTF-16 little-endian", utf16le},
        {"UTF-16 big-endian", utf16be},
    };
    for (Case const & c : cases) {
        VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(c.text);
        EXPECT_EQ(r.mesh.verts, verts) << c.name;
        ASSERT_EQ(r.mesh.surfaces.size(), 1u) << c.name;
        EXPECT_EQ(r.mesh.surfaces[0].tris.vertInds, tri) << c.name;
        EXPECT_FALSE(VY_LOCAL::contains(r.log, "WARNING")) << c.name << r.log;
    }
    EXPECT_THROW_MSG(VY_LOCAL::loadObjText(std::string("\xFF\xFE\x00\xD8v\x00", 6)), VyException,
                     "OBJ file is UTF-16 text with invalid characters");
    // "vt" with one, two or three values; a bad one keeps its place.
    VY_LOCAL::Loaded const uv =
        VY_LOCAL::loadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25\nvt\t0.5 0.75\nvt 0.1 0.2 0.3\nvt x y\nvt 1 1\n"
                              "f 1/5 2/5 3/5\n");
    EXPECT_EQ(uv.mesh.uvs, (std::vector<Vec2F>{{0.25f, 0}, {0.5f, 0.75f}, {0.1f, 0.2f}, {0, 0}, {1, 1}}));
    EXPECT_EQ(uv.mesh.surfaces.at(0).tris.uvInds, (std::vector<Vec3UI>{{4, 4, 4}}));
    EXPECT_TRUE(VY_LOCAL::contains(uv.log, "WARNING: Error in line 7 of ")) << uv.log;
    // No geometry: a warning, not a silent empty mesh.
    VY_LOCAL::Loaded const empty = VY_LOCAL::loadObjText("# nothing here\nmtllib x.mtl\n");
    EXPECT_TRUE(empty.mesh.verts.empty());
    EXPECT_TRUE(VY_LOCAL::contains(empty.log, "WARNING: OBJ file has no vertices: ")) << empty.log;
    VY_LOCAL::Loaded const points = VY_LOCAL::loadObjText("v 1 2 3\n");
    EXPECT_TRUE(VY_LOCAL::contains(points.log, "WARNING: OBJ file has no facets: ")) << points.log;
}

TEST(Vy3dMeshObj, vertexFormsAndEndWarnings)
{
    VY_LOCAL::Loaded const r =
        VY_LOCAL::loadObjText("v 1 2 3 4\nv 1 2 3 0.5 0.5 0.5\nv +1 -2 3e1\nl 1 2\nv 1 2\nv 1 x 3\n");
    // The two unreadable vertices keep their places as zeros.
    EXPECT_EQ(r.mesh.verts, (std::vector<Vec3F>{{1, 2, 3}, {1, 2, 3}, {1, -2, 30}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(VY_LOCAL::countOf(r.log, "WARNING: OBJ vertex homogeneous coordinates ignored."), 1u);
    EXPECT_EQ(VY_LOCAL::countOf(r.log, "WARNING: OBJ vertex color values ignored."), 1u);
    EXPECT_EQ(VY_LOCAL::countOf(r.log, "WARNING: OBJ line elements ignored."), 1u);
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "Too few values specifying vertex")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "Not a valid floating point number : x")) << r.log;
    EXPECT_EQ(objParseFloat(" +1.5x"), 1.5f);
    EXPECT_EQ(thrownMessage([] { objParseFloat("inf"); }), "Not a valid floating point number");
    EXPECT_EQ(thrownMessage([] { objParseFloat("1e99"); }), "Not a valid floating point number");
    EXPECT_EQ(objParseUv("0.25 0.5 0"), Vec2F(0.25f, 0.5f));
    EXPECT_EQ(objParseUv("0.25"), Vec2F(0.25f, 0.0f));
    EXPECT_EQ(thrownMessage([] { objParseUv(""); }), "Invalid number of values for texture coordinate");
    EXPECT_EQ(thrownMessage([] { objParseUv("1 2 3 4"); }), "Invalid number of values for texture coordinate");
}

// A vertex or texture coordinate that is not finite refuses the whole file, naming the
// file and the first such line (blank lines counted); a value too small for a float, or
// one the mesh does not use (a homogeneous weight), is no reason to.
TEST(Vy3dMeshObj, nonFiniteCoordinatesRefuseTheFile)
{
    String8 const path = testScratchDir("LibVyBase") + "nonfinite.obj";
    std::string const good = "v 0 0 0\n\nvt 0 0\n";
    for (char const * bad : {"v nan 0 0", "v 0 -inf 0", "v 0 0 Infinity", "v 0 0 +INF", "v 1e39 0 0", "v 0 -1e400 0",
                             "v 0 0 NaN(1)", "vt nan 0", "vt 0 -1e39", "\tv 0 0 nan"}) {
        saveRawString(String8(good + bad + "\nv 1 1 1\nv 0 0 nan\nf 1 2 3\n"), path, false);
        VyException const exc = caught([&] { loadWObj(path); });
        ASSERT_FALSE(exc.contexts.empty()) << bad;
        EXPECT_EQ(exc.contexts.front().msg, String8("OBJ coordinate is not a finite number")) << bad;
        EXPECT_EQ(exc.contexts.front().data, String8("line 4")) << bad;
        EXPECT_TRUE(mentions(exc, path)) << bad;
    }
    VY_LOCAL::Loaded const r =
        VY_LOCAL::loadObjText(good + "v 1e-50 0 0\nv 1 2 3 nan\nv 1 2 3 inf 0 0\nvt 0.5 0.5 inf\n");
    EXPECT_EQ(r.mesh.verts, (std::vector<Vec3F>{{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {1, 2, 3}}));
    EXPECT_EQ(r.mesh.uvs, (std::vector<Vec2F>{{0, 0}, {0.5f, 0.5f}}));
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "Not a valid floating point number : 1e-50")) << r.log;
}

TEST(Vy3dMeshObj, surfaceNaming)
{
    std::string const tri = "f 1 2 3\n";
    EXPECT_EQ(VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + tri).mesh.surfaces.at(0).name, String8());
    Mesh const head = VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + "g  head\n" + tri + "g \n" + "f 1 3 4\n").mesh;
    ASSERT_EQ(head.surfaces.size(), 1u);
    EXPECT_EQ(head.surfaces[0].name, String8("head"));
    EXPECT_EQ(head.surfaces[0].tris.size(), 2u);
    Mesh const unnamed = VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + tri + "usemtl skin\n" + "f 1 3 4\n").mesh;
    ASSERT_EQ(unnamed.surfaces.size(), 1u);
    EXPECT_EQ(unnamed.surfaces[0].name, String8("Unnamed0"));
    EXPECT_EQ(unnamed.surfaces[0].tris.size(), 2u);
    Mesh const two = VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + "o b\n" + tri + "g a\n" + "f 1 3 4\n").mesh;
    ASSERT_EQ(two.surfaces.size(), 2u);
    EXPECT_EQ(two.surfaces[0].name, String8("a")); // in name order
    EXPECT_EQ(two.surfaces[1].name, String8("b"));
}

// The reader allocates the first surface's facet list for every facet line of the file:
// facets of the other kind, later surfaces and a return to the first surface still land
// where they belong.
TEST(Vy3dMeshObj, facetsOfEveryKindAndSurfaceAfterTheFirst)
{
    std::string const uvs = "vt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\nvt 0.1 0.2\n";
    Mesh const m =
        VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + uvs + "g b\nf 1/1 2/2 3/3\nf 1/1 2/2 3/3 4/4\nf 2/2 3/3 4/4\n" +
                              "g a\nf 1 2 3 4\nf 1 3 4\ng b\nf 3/3 4/4 1/1\n")
            .mesh;
    ASSERT_EQ(m.surfaces.size(), 2u);
    Surf const & a = m.surfaces[0];
    Surf const & b = m.surfaces[1];
    EXPECT_EQ(a.name, String8("a"));
    EXPECT_EQ(a.tris.vertInds, (std::vector<Vec3UI>{{0, 2, 3}}));
    EXPECT_EQ(a.quads.vertInds, (std::vector<Vec4UI>{{0, 1, 2, 3}}));
    EXPECT_TRUE(a.tris.uvInds.empty() && a.quads.uvInds.empty());
    EXPECT_EQ(b.tris.vertInds, (std::vector<Vec3UI>{{0, 1, 2}, {1, 2, 3}, {2, 3, 0}}));
    EXPECT_EQ(b.tris.uvInds, b.tris.vertInds);
    EXPECT_EQ(b.quads.vertInds, (std::vector<Vec4UI>{{0, 1, 2, 3}}));
    EXPECT_EQ(b.quads.uvInds, b.quads.vertInds);
    EXPECT_EQ(m.uvs.size(), 4u);
}

TEST(Vy3dMeshObj, partialUvsAreDroppedWithWarning)
{
    VY_LOCAL::Loaded const r =
        VY_LOCAL::loadObjText(VY_LOCAL::fiveVerts + "vt 0 0\nvt 1 0\nvt 1 1\ng s\nf 1/1 2/2 3/3\nf 1 3 4\n");
    Surf const & s = r.mesh.surfaces.at(0);
    EXPECT_EQ(s.tris.size(), 2u);
    EXPECT_FALSE(s.tris.hasUvs());
    EXPECT_TRUE(VY_LOCAL::contains(r.log, "WARNING: Partial UV indices ignored in ")) << r.log;
    EXPECT_TRUE(VY_LOCAL::contains(r.log, " surface s")) << r.log;
}

TEST(Vy3dMeshObj, uvDomainsSplitSurfaces)
{
    VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(
        VY_LOCAL::fiveVerts + "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.5 0.9\nvt 1.1 0.1\nvt 1.9 0.1\nvt 1.5 0.9\n"
                              "g skin\nf 1/1 2/2 3/3\nf 1/4 3/5 4/6\n");
    ASSERT_EQ(r.mesh.surfaces.size(), 2u);
    for (Surf const & s : r.mesh.surfaces) {
        EXPECT_EQ(s.tris.size(), 1u);
        for (uint32_t t : s.tris.uvInds.at(0).m) {
            EXPECT_GE(r.mesh.uvs.at(t)[0], 0.0f);
            EXPECT_LE(r.mesh.uvs.at(t)[0], 1.0f);
        }
    }
    EXPECT_EQ(r.mesh.surfaces[0].name, String8("skin-00"));
    EXPECT_EQ(r.mesh.surfaces[1].name, String8("skin-01"));
    r.mesh.validate();
}

TEST(Vy3dMeshObj, writtenTextWithoutMaterials)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh a;
    a.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.surfaces.push_back(triSurf({{0, 1, 2}}));
    Mesh b = a;
    b.name = "second one";
    saveWObj(dir + "two meshes.obj", {a, b}, "png");
    std::string const text = loadRawString(dir + "two meshes.obj").m_str;
    EXPECT_EQ(text.rfind("# Wavefront OBJ format.\n# Generated by Veyrane\no two_meshes\n", 0), 0u) << text;
    EXPECT_TRUE(VY_LOCAL::contains(text, "o two_meshes\ns 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n")) << text;
    EXPECT_TRUE(VY_LOCAL::contains(text, "g Surf0\nf 1//1 2//2 3//3 \n")) << text;
    EXPECT_TRUE(VY_LOCAL::contains(text, "o second_one\n")) << text;
    EXPECT_TRUE(VY_LOCAL::contains(text, "g Surf0\nf 4//4 5//5 6//6 \n")) << text;
    EXPECT_FALSE(VY_LOCAL::contains(text, "mtllib"));
    EXPECT_FALSE(VY_LOCAL::contains(text, "usemtl"));
    EXPECT_FALSE(pathExists(dir + "two_meshes.mtl"));
}

TEST(Vy3dMeshObj, writtenMaterialsAndMaps)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh a = richMesh();
    a.surfaces[1].tris.uvInds = {{1, 4, 2}};
    LogCapture quiet;
    saveWObj(dir + "my head.obj", {VY_LOCAL::withAlbedo(a), VY_LOCAL::withAlbedo(a)}, "png");
    std::string const text = loadRawString(dir + "my head.obj").m_str;
    EXPECT_TRUE(VY_LOCAL::contains(text, "mtllib my_head.mtl\n"));
    EXPECT_TRUE(VY_LOCAL::contains(text, "g face\nusemtl Texture1\nf 1/1/1 2/2/2 5/5/5 \n")) << text;
    EXPECT_TRUE(VY_LOCAL::contains(text, "g ear\nusemtl Texture4\nf 8/7/8 12/10/12 9/8/9 \n")) << text;
    for (String8 const & line : splitLines(String8(text))) {
        if (line.beginsWith("f ")) {
            EXPECT_EQ(line.m_str.back(), ' ');
        }
    }
    std::string const mtl = loadRawString(dir + "my_head.mtl").m_str;
    EXPECT_EQ(
        mtl.rfind("newmtl Texture0\n    illum 0\n    Kd 0.7 0.7 0.7\n    Ks 0 0 0\n    Ka 0 0 0\nnewmtl Texture1\n", 0),
        0u)
        << mtl;
    EXPECT_TRUE(VY_LOCAL::contains(
        mtl,
        "newmtl Texture4\n    illum 0\n    Kd 0.7 0.7 0.7\n    Ks 0 0 0\n    Ka 0 0 0\n    map_Kd my_head4.png\n"));
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(pathExists(dir + "my_head" + toStr(n) + ".png")) << n;
}

// Once one surface is textured every surface names a material: the material file must
// define each of them, plain when the surface has no map.
TEST(Vy3dMeshObj, everyUsedMaterialIsDefined)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh a = richMesh();
    a.surfaces[1].tris.uvInds = {{1, 4, 2}};
    Mesh b = a;
    a.surfaces[1].material.albedoMap = std::make_shared<ImgRgba8>(2u, 2u, Rgba8(10, 20, 30, 255));
    LogCapture quiet;
    saveWObj(dir + "mixed.obj", {a, b}, "png");
    std::string const text = loadRawString(dir + "mixed.obj").m_str;
    std::string const mtl = loadRawString(dir + "mixed.mtl").m_str;
    std::vector<std::string> used, defined;
    for (String8 const & line : splitLines(String8(text)))
        if (line.beginsWith("usemtl "))
            used.push_back(line.m_str.substr(7));
    for (String8 const & line : splitLines(String8(mtl)))
        if (line.beginsWith("newmtl "))
            defined.push_back(line.m_str.substr(7));
    EXPECT_EQ(used, (std::vector<std::string>{"Texture1", "Texture2", "Texture3", "Texture4"})) << text;
    EXPECT_EQ(defined, (std::vector<std::string>{"Texture0", "Texture1", "Texture2", "Texture3", "Texture4"})) << mtl;
    // Only the textured surface has a map and an image file.
    EXPECT_EQ(VY_LOCAL::countOf(mtl, "map_Kd"), 1u) << mtl;
    EXPECT_TRUE(VY_LOCAL::contains(mtl, "newmtl Texture2\n    illum 0\n    Kd 0.7 0.7 0.7\n    Ks 0 0 0\n    Ka 0 0 0\n"
                                        "    map_Kd mixed2.png\nnewmtl Texture3\n"))
        << mtl;
    EXPECT_TRUE(pathExists(dir + "mixed2.png"));
    EXPECT_FALSE(pathExists(dir + "mixed1.png"));
    EXPECT_FALSE(pathExists(dir + "mixed3.png"));
}

// Delta and target morphs alike are dropped with one warning line, ended.
TEST(Vy3dMeshObj, morphsOfEitherKindWarn)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh deltas = richMesh(), targets = richMesh(), none = richMesh();
    deltas.targetMorphs.clear();
    targets.deltaMorphs.clear();
    none.deltaMorphs.clear();
    none.targetMorphs.clear();
    for (Mesh const * m : {&deltas, &targets, &none}) {
        LogCapture capture;
        saveWObj(dir + "morphs.obj", {*m}, "png");
        EXPECT_EQ(capture.text(), m == &none ? "" : "\nWARNING: OBJ format does not support morphs\n");
    }
}

// Lines in every form the readers of other tools' files meet (tabs, signs, trailing text,
// missing or surplus fields, indices out of range, mixed corners), drawn at random: the
// file reader must give exactly what the line parsers give for each line alone.
TEST(Vy3dMeshObj, fileReaderAgreesWithLineParsers)
{
    std::mt19937 rng(20261214);
    auto pick = [&](std::vector<std::string> const & from) { return from[rng() % from.size()]; };
    std::vector<std::string> const numbers{"0.5",   "-1.25", ".5", "-.5", "3",     "1e-3", "2.5E2",
                                           "+0.25", "0.5x",  "-",  "x",   "1e-99", "7."};
    // Texture coordinates stay in the unit square, so the surface is not split by UV domain.
    std::vector<std::string> const uvNumbers{"0.5", ".5", "+0.25", "0.5x", "-", "x", "1e-3", "1e-99", "0.", "-0"};
    std::vector<std::string> const blanks{" ", " ", " ", "\t", "  ", " \t"};
    std::vector<std::string> const indices{"1", "2", "3", "-1", "-2", "+2", "0", "99", "2x", "-9", "a"};
    for (int file = 0; file < 40; ++file) {
        std::string text;
        std::vector<std::string> lines;
        for (int line = 0; line < 60; ++line) {
            std::string l = rng() % 5 == 0 ? pick(blanks) : "";
            uint32_t const kind = rng() % 3;
            size_t const fields = kind == 2 ? 2 + rng() % 5 : 1 + rng() % 6;
            l += kind == 0 ? "v" : kind == 1 ? "vt" : "f";
            for (size_t k = 0; k < fields; ++k) {
                l += pick(blanks);
                if (kind < 2)
                    l += rng() % 4 != 0 ? ("0." + toStr(rng() % 90)).m_str
                         : kind == 0    ? pick(numbers)
                                        : pick(uvNumbers);
                else {
                    uint32_t const form = rng() % 4;
                    l += pick(indices);
                    if (form == 1)
                        l += "/" + pick(indices);
                    else if (form == 2)
                        l += "//" + pick(indices);
                    else if (form == 3)
                        l += "/" + pick(indices) + "/" + pick(indices);
                }
            }
            if (rng() % 6 == 0)
                l += pick(blanks);
            lines.push_back(l);
            text += l + (rng() % 3 == 0 ? "\r\n" : "\n");
        }
        // The reference: each line through the line parsers, as the reader documents them.
        std::vector<Vec3F> verts;
        std::vector<Vec2F> uvs;
        TriFacets tris;
        QuadFacets quads;
        bool homogeneous = false, colours = false;
        for (std::string const & full : lines) {
            std::string_view line = full;
            while (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
                line.remove_prefix(1);
            size_t const kwEnd = line.find_first_of(" \t");
            std::string_view const kw = line.substr(0, kwEnd), args = line.substr(kwEnd + 1);
            try {
                if (kw == "v") {
                    verts.push_back({});
                    verts.back() = objParseVert(args, homogeneous, colours);
                } else if (kw == "vt") {
                    uvs.push_back({});
                    uvs.back() = objParseUv(args);
                } else
                    objParseFacet(args, verts, uvs.size(), tris, quads);
            }
            catch (VyException const &) {
            }
        }
        VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(text);
        EXPECT_EQ(r.mesh.verts, verts) << text;
        std::vector<Vec3UI> gotTris, gotTriUvs;
        std::vector<Vec4UI> gotQuads, gotQuadUvs;
        for (Surf const & surf : r.mesh.surfaces) {
            gotTris.insert(gotTris.end(), surf.tris.vertInds.begin(), surf.tris.vertInds.end());
            gotQuads.insert(gotQuads.end(), surf.quads.vertInds.begin(), surf.quads.vertInds.end());
            gotTriUvs.insert(gotTriUvs.end(), surf.tris.uvInds.begin(), surf.tris.uvInds.end());
            gotQuadUvs.insert(gotQuadUvs.end(), surf.quads.uvInds.begin(), surf.quads.uvInds.end());
        }
        EXPECT_EQ(gotTris, tris.vertInds) << text;
        EXPECT_EQ(gotQuads, quads.vertInds) << text;
        // The reader keeps UV indices only when every facet of a kind has them (and may
        // move the coordinates into the unit square), so those are compared where kept.
        if (!gotTriUvs.empty() || !gotQuadUvs.empty()) {
            EXPECT_EQ(gotTriUvs.size(), tris.uvInds.size());
            EXPECT_EQ(gotQuadUvs.size(), quads.uvInds.size());
            if (r.mesh.uvs.size() == uvs.size()) {
                EXPECT_EQ(r.mesh.uvs, uvs) << text;
                EXPECT_EQ(gotTriUvs, tris.uvInds) << text;
                EXPECT_EQ(gotQuadUvs, quads.uvInds) << text;
            }
        }
    }
}

TEST(Vy3dMeshObj, roundTrip)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m = richMesh();
    m.surfaces[1].tris.uvInds = {{1, 4, 2}};
    m.verts[4] = {0.1234567f, -1234567.f, 1e-5f};
    m.uvs = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}, {0.5f, 0.5f}}; // one UV domain
    LogCapture capture;
    saveWObj(dir + "rt.obj", {m}, "png");
    EXPECT_TRUE(VY_LOCAL::contains(capture.text(), "WARNING: OBJ format does not support morphs"));
    Mesh const back = loadWObj(dir + "rt.obj");
    EXPECT_EQ(back.name, String8("rt"));
    ASSERT_EQ(back.verts.size(), m.verts.size());
    EXPECT_EQ(back.verts, m.verts); // exactly: 9 significant digits
    EXPECT_EQ(back.uvs, m.uvs);
    ASSERT_EQ(back.surfaces.size(), 2u);
    EXPECT_EQ(back.surfaces[0].name, String8("ear"));
    EXPECT_EQ(back.surfaces[0].tris, m.surfaces[1].tris);
    EXPECT_EQ(back.surfaces[1].name, String8("face"));
    EXPECT_EQ(back.surfaces[1].tris, m.surfaces[0].tris);
    EXPECT_EQ(back.surfaces[1].quads, m.surfaces[0].quads);
}

// Nine significant digits bring every float back exactly (seven changed about half of them).
TEST(Vy3dMeshObj, coordinatesSurviveARoundTripExactly)
{
    std::mt19937 engine{7};
    std::uniform_real_distribution<float> mantissa{-1.0f, 1.0f};
    std::uniform_int_distribution<int> exponent{-20, 20};
    Mesh m;
    for (int i = 0; i < 3000; ++i)
        m.verts.emplace_back(std::ldexp(mantissa(engine), exponent(engine)), mantissa(engine) * 1000.0f,
                             mantissa(engine));
    m.surfaces.push_back(triSurf({{0, 1, 2}}));
    String8 const path = testScratchDir("LibVyBase") + "exact.obj";
    saveWObj(path, {m}, "png");
    LogCapture quiet;
    EXPECT_EQ(loadWObj(path).verts, m.verts);
}

TEST(Vy3dMeshObj, failedSaveLeavesNoPartialFile)
{
    String8 const dir = testScratchDir("LibVyBase");
    String8 const path = dir + "keep.obj";
    saveRawString("old", path, false);
    LogCapture quiet;
    Mesh bad = richMesh();
    bad.surfaces[0].quads.vertInds[0][1] = 50;
    EXPECT_EQ(thrownMessage([&] { saveWObj(path, {richMesh(), bad}, "png"); }), "vertex index exceeds vertex count");
    // A map that cannot be saved (unknown image format) fails while the OBJ is written.
    EXPECT_THROW_MSG(saveWObj(path, {VY_LOCAL::withAlbedo(richMesh())}, "nosuchformat"), VyException,
                     "File extension is not a supported image output format");
    EXPECT_EQ(loadRawString(path), String8("old"));
    EXPECT_FALSE(pathExists(dir + "keep.mtl"));
    EXPECT_THROW_MSG(saveWObj(dir + "no/dir/x.obj", {richMesh()}, "png"), VyException, "Unable to write file");
}

TEST(Vy3dMeshObj, damagedFilesLoadValidMeshes)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m = richMesh();
    m.surfaces[1].tris.uvInds = {{1, 4, 2}};
    saveWObj(dir + "good.obj", {m}, "png");
    String8 const goodText = loadRawString(dir + "good.obj");
    Bytes const good(goodText.m_str.begin(), goodText.m_str.end());
    LogCapture capture;
    Mesh const whole = loadWObj(dir + "good.obj");
    ASSERT_EQ(whole.verts.size(), m.verts.size());
    // The vertex lines complete in a text, and the facet lines.
    auto countLines = [](std::string const & text, char const * keyword) {
        size_t n = 0;
        for (size_t pos = 0; (pos = text.find(keyword, pos)) != std::string::npos; ++pos)
            n += (pos == 0 || text[pos - 1] == '\n') && text.find('\n', pos) != std::string::npos;
        return n;
    };
    for (Bytes const & bad : damagedCopies(good)) {
        std::string const text(bad.begin(), bad.end());
        saveRawString(String8(text), dir + "bad.obj", false);
        Mesh const loaded = loadWObj(dir + "bad.obj");
        loaded.validate();
        if (bad.size() < good.size()) {
            // Cut short: every vertex and facet whose line is complete survives, unchanged.
            size_t const complete = countLines(text, "v ");
            ASSERT_GE(loaded.verts.size(), complete) << bad.size() << " bytes";
            for (size_t i = 0; i < complete; ++i)
                ASSERT_EQ(loaded.verts[i], whole.verts[i]) << bad.size() << " bytes, vertex " << i;
            size_t facets = 0;
            for (Surf const & s : loaded.surfaces)
                facets += s.numTris() + s.numQuads();
            ASSERT_GE(facets, countLines(text, "f ")) << bad.size() << " bytes";
        } else {
            // One byte damaged: at most the one line it lies in is lost.
            ASSERT_GE(loaded.verts.size() + 1, whole.verts.size());
            ASSERT_LE(loaded.verts.size(), whole.verts.size());
        }
    }
    // Hostile lines: enormous indices, fans of many corners, garbage.
    std::string hostile =
        "v 1 1 1\nv 2 2 2\nv 3 3 3\nvt 0 0\nf 2147483647 1 2\nf -2147483648 1 2\nf 1/2147483647 2/1 3/1\n";
    hostile += "f" + std::string(20000, ' ') + "\nf";
    for (int k = 0; k < 1000; ++k)
        hostile += " 1/1/1 2/1/2 3/1/3";
    hostile += "\nf 1/1/1 2/1/2 3/1/3" + std::string("\0\xff/", 3) + "\n";
    Mesh const h = VY_LOCAL::loadObjText(hostile).mesh;
    h.validate();
    // What survives: the three vertices and the texture coordinate; no facet refers past them.
    EXPECT_EQ(h.verts, (std::vector<Vec3F>{Vec3F(1, 1, 1), Vec3F(2, 2, 2), Vec3F(3, 3, 3)}));
    EXPECT_EQ(h.uvs, std::vector<Vec2F>{Vec2F(0, 0)});
    // The facets with indices past their lists and the line of blanks are dropped; the
    // fan of 3000 corners gives 2998 triangles (0, k+1, k+2) of the corners 1 2 3 1 2 3
    // ..., and the last line's corner "3/1/3" followed by stray bytes still reads.
    ASSERT_EQ(h.surfaces.size(), 1u);
    TriFacets const & tris = h.surfaces[0].tris;
    ASSERT_EQ(tris.size(), 2999u);
    EXPECT_EQ(tris.vertInds[0], Vec3UI(0, 1, 2));
    EXPECT_EQ(tris.vertInds[1], Vec3UI(0, 2, 0));
    EXPECT_EQ(tris.vertInds[2], Vec3UI(0, 0, 1));
    EXPECT_EQ(tris.vertInds[2997], Vec3UI(0, 1, 2));
    EXPECT_EQ(tris.vertInds[2998], Vec3UI(0, 1, 2));
    EXPECT_EQ(tris.uvInds, std::vector<Vec3UI>(2999, Vec3UI(0, 0, 0)));
    EXPECT_TRUE(h.surfaces[0].quads.empty());
}

TEST(Vy3dMeshObj, damagedLinesLeaveTheGoodOnes)
{
    // Good lines between damaged ones: an unreadable vertex or texture coordinate keeps its
    // place as zeros, a facet that cannot be read is dropped, and each damaged line is
    // reported with its number (the blank line 5 counted).
    std::string const text = "v 0 0 0\n"           // 1
                             "v 1 0 0\n"           // 2
                             "v 1 x 0\n"           // 3: unreadable, kept as (0, 0, 0)
                             "v 0 1 0.5\n"         // 4
                             "\n"                  // 5
                             "vt 0.5 0.25\n"       // 6
                             "vt oops\n"           // 7: unreadable, kept as (0, 0)
                             "vt 0.75 0.5\n"       // 8
                             "f 1/1 2/3 4/3\n"     // 9
                             "f 1/1 2/1\n"         // 10: two corners
                             "f 1/1 2/1 9/1\n"     // 11: no vertex 9
                             "f 1/1 2 4/1\n"       // 12: a corner without its UV
                             "f 2/1 3/2 4/3\n"     // 13
                             "f 1/1 2/1 3/3 4/3\n" // 14
                             "f 1/1 2/1 -1/4\n";   // 15: no UV 4
    VY_LOCAL::Loaded const r = VY_LOCAL::loadObjText(text, "damaged.obj");
    EXPECT_EQ(r.mesh.verts, (std::vector<Vec3F>{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0.5f}}));
    EXPECT_EQ(r.mesh.uvs, (std::vector<Vec2F>{{0.5f, 0.25f}, {0, 0}, {0.75f, 0.5f}}));
    ASSERT_EQ(r.mesh.surfaces.size(), 1u);
    Surf const & s = r.mesh.surfaces[0];
    EXPECT_EQ(s.tris.vertInds, (std::vector<Vec3UI>{{0, 1, 3}, {1, 2, 3}}));
    EXPECT_EQ(s.tris.uvInds, (std::vector<Vec3UI>{{0, 2, 2}, {0, 1, 2}}));
    EXPECT_EQ(s.quads.vertInds, (std::vector<Vec4UI>{{0, 1, 2, 3}}));
    EXPECT_EQ(s.quads.uvInds, (std::vector<Vec4UI>{{0, 0, 2, 2}}));
    for (char const * line : {"line 3 ", "line 7 ", "line 10 ", "line 11 ", "line 12 ", "line 15 "})
        EXPECT_EQ(VY_LOCAL::countOf(r.log, std::string("WARNING: Error in ") + line), 1u) << line << "\n" << r.log;
    EXPECT_EQ(VY_LOCAL::countOf(r.log, "WARNING: Error in line"), 6u) << r.log;
    EXPECT_TRUE(
        VY_LOCAL::contains(r.log, "WARNING: OBJ 2 unreadable vertex or texture coordinate lines kept as zeros in "))
        << r.log;
}

TEST(Vy3dMeshObj, namesWithLineBreaksStayOnTheirLine)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh m;
    m.name = "a b\nc";
    m.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Surf s;
    s.name = "s\r\nt";
    s.tris.vertInds = {{0, 1, 2}};
    m.surfaces = {s};
    saveWObj(dir + "n.obj", {m}, "png");
    std::string const text = loadRawString(dir + "n.obj").m_str;
    EXPECT_NE(text.find("\no a_b_c\n"), std::string::npos);
    EXPECT_NE(text.find("\ng s__t\n"), std::string::npos);
}
