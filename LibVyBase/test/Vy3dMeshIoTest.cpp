/*
 * Checks the table of mesh formats and the functions that choose a loader or saver from a file
 * name. Extensions are looked up without regard to case, a base name without extension is tried
 * against several formats in a fixed order, and saving several meshes merges them where the format
 * holds one. The file tests write small triangles to a scratch directory and read them back,
 * telling the files apart by the triangle's x position.
 */
#include "mesh/Vy3dMeshIo.hpp"

#include "VyMeshFileTestUtil.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

#include <gtest/gtest.h>

using namespace Vy;
using namespace VyTest;

namespace {
namespace VY_LOCAL {

// x shifts the whole triangle, so the loaded vertices show which file they came from. Small whole
// numbers are exact in float, which lets the tests compare with EXPECT_EQ.
Mesh triangle(float x)
{
    Mesh m;
    m.verts = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    m.surfaces.push_back(triSurf({{0, 1, 2}}));
    return m;
}

}
}

TEST(Vy3dMeshIo, formatTable)
{
    std::vector<MeshFormatInfo> const & formats = meshFormats();
    ASSERT_EQ(formats.size(), 13u);
    // An id is not an index into the table: the first two entries have ids 1 and 0.
    uint32_t const ids[] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(formats[i].id, ids[i]);
    EXPECT_EQ(formats[2].extensions, (std::vector<String8>{"obj", "wobj"}));
    EXPECT_EQ(formats[9].description, String8("3D Systems STL binary"));
    struct Case
    {
        char const * ext;
        uint32_t id;
    };
    for (Case c : {Case{"OBJ", 2}, {"obj", 2}, {"wobj", 2}, {"FBX", 4}, {"vymesh", 1}, {"Tri", 0}, {"ply", 12}})
        EXPECT_EQ(meshFormatFromExt(c.ext), c.id) << c.ext;
    // "obj2" shows that the whole extension has to match, not just its start. The exception
    // carries the lower-cased text, so "PNG" is reported as "png".
    for (char const * bad : {"obj2", "", "PNG"}) {
        EXPECT_EQ(thrownMessage([&] { meshFormatFromExt(bad); }), "No 3D mesh file format known for extension");
        EXPECT_EQ(thrownData([&] { meshFormatFromExt(bad); }), toLowerAscii(bad).m_str);
    }
}

TEST(Vy3dMeshIo, unitTexts)
{
    EXPECT_EQ(meshUnitScales(0), String8("0.001"));
    EXPECT_EQ(meshUnitScales(1), String8("0.01"));
    EXPECT_EQ(meshUnitScales(2), String8("1.0"));
    EXPECT_EQ(meshUnitNames(0), String8("millimetre"));
    EXPECT_EQ(meshUnitNames(1), String8("centimetre"));
    EXPECT_EQ(meshUnitNames(2), String8("metre"));
    // Three units exist, so 3 is the first index out of range.
    EXPECT_INTERNAL_CHECK_IN(meshUnitScales(3), "Vy3dMeshIo.cpp");
    EXPECT_INTERNAL_CHECK_IN(meshUnitNames(3), "Vy3dMeshIo.cpp");
}

TEST(Vy3dMeshIo, loadByExtension)
{
    String8 const dir = testScratchDir("LibVyBase");
    saveTri(dir + "a.TrI", VY_LOCAL::triangle(0));
    EXPECT_EQ(loadMesh(dir + "a.TrI").verts, VY_LOCAL::triangle(0).verts);
    saveVymesh(dir + "b.VYMESH", VY_LOCAL::triangle(1));
    EXPECT_EQ(loadMesh(dir + "b.VYMESH").verts, VY_LOCAL::triangle(1).verts);
    saveWObj(dir + "c.Wobj", {VY_LOCAL::triangle(2)}, "png");
    EXPECT_EQ(loadMesh(dir + "c.Wobj").verts, VY_LOCAL::triangle(2).verts);
    // No such file was written, so the refusal comes from the extension. The message differs from
    // the one for an unknown extension, and the data is the full path.
    EXPECT_EQ(thrownMessage([&] { loadMesh(dir + "d.dae"); }), "Not a loadable 3D mesh format");
    EXPECT_EQ(thrownData([&] { loadMesh(dir + "d.dae"); }), (dir + "d.dae").m_str);
}

TEST(Vy3dMeshIo, loadByBaseName)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh mesh = VY_LOCAL::triangle(9);
    // The scratch directory must hold no file named m with a mesh extension here. With a mesh to
    // fill, a miss answers false and leaves it alone; the form that returns the mesh throws
    // instead.
    EXPECT_FALSE(loadMeshAnyFormat(dir + "m", mesh));
    EXPECT_EQ(mesh, VY_LOCAL::triangle(9));
    EXPECT_EQ(thrownMessage([&] { loadMeshAnyFormat(dir + "m"); }), "No mesh format found for base name");
    // The files are added from least to most preferred and none is removed, so each new result
    // shows precedence: wobj (3) beats obj (4), then tri (2) beats both, then vymesh (1) beats
    // all.
    saveWObj(dir + "m.obj", {VY_LOCAL::triangle(4)}, "png");
    saveWObj(dir + "m.wobj", {VY_LOCAL::triangle(3)}, "png");
    EXPECT_TRUE(loadMeshAnyFormat(dir + "m", mesh));
    EXPECT_EQ(mesh.verts, VY_LOCAL::triangle(3).verts);
    saveTri(dir + "m.tri", VY_LOCAL::triangle(2));
    EXPECT_EQ(loadMeshAnyFormat(dir + "m").verts, VY_LOCAL::triangle(2).verts);
    // A mesh from the tri file is named after the base name, while the one from the vymesh file
    // below has an empty name.
    EXPECT_EQ(loadMeshAnyFormat(dir + "m").name, String8("m"));
    saveVymesh(dir + "m.vymesh", VY_LOCAL::triangle(1));
    EXPECT_EQ(loadMeshAnyFormat(dir + "m").verts, VY_LOCAL::triangle(1).verts);
    EXPECT_EQ(loadMeshAnyFormat(dir + "m").name, String8());
    // A name with an extension is refused rather than answered true with nothing loaded.
    Mesh untouched = VY_LOCAL::triangle(9);
    // m.tri does exist, so the refusal is about the form of the name and not a missing file.
    EXPECT_EQ(thrownMessage([&] { loadMeshAnyFormat(dir + "m.tri", untouched); }),
              "Mesh base name already has an extension");
    EXPECT_EQ(untouched, VY_LOCAL::triangle(9));
}

TEST(Vy3dMeshIo, saveMergesForSingleMeshFormats)
{
    String8 const dir = testScratchDir("LibVyBase");
    std::vector<Mesh> const two{VY_LOCAL::triangle(0), VY_LOCAL::triangle(5)};
    for (char const * name : {"two.tri", "two.vymesh"}) {
        saveMergeMesh(two, dir + name, "png");
        Mesh const back = loadMesh(dir + name);
        // The merged mesh holds the vertices in input order: the three of the first triangle, then
        // the three of the second.
        std::vector<Vec3F> verts = two[0].verts;
        verts.insert(verts.end(), two[1].verts.begin(), two[1].verts.end());
        EXPECT_EQ(back.verts, verts) << name;
        EXPECT_EQ(back.numTris(), 2u) << name;
    }
    saveMergeMesh(two, dir + "two.obj", "png");
    // Only the total is compared for this format: 3 + 3 vertices.
    EXPECT_EQ(loadMesh(dir + "two.obj").verts.size(), 6u);
    EXPECT_EQ(thrownMessage([&] { saveMergeMesh(two, dir + "two.xyz", "png"); }),
              "No 3D mesh file format known for extension");
}

TEST(Vy3dMeshIo, meshPtrsInOrder)
{
    std::vector<Mesh> const meshes{VY_LOCAL::triangle(0), VY_LOCAL::triangle(1)};
    // Compares addresses, so pointers to copies would fail. They stay valid only while the vector
    // lives and does not reallocate.
    EXPECT_EQ(meshPtrs(meshes), (std::vector<Mesh const *>{&meshes[0], &meshes[1]}));
}
