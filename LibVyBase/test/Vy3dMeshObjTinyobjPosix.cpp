// An independent reader (tinyobjloader) must read what saveWObj writes, with the same
// counts of vertices, texture coordinates, normals, facets, corners and materials.
#include "mesh/Vy3dMeshObj.hpp"

#include "VyMeshFileTestUtil.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

using namespace Vy;
using namespace VyTest;

// The expected totals are summed from the meshes in memory and compared with what the reader
// found. Three meshes in one file also test the offsets that OBJ needs, because its indices run on
// across objects.
TEST(Vy3dMeshObjTinyobj, readsWhatSaveWObjWrites)
{
    String8 const dir = testScratchDir("LibVyBase");
    Mesh a = richMesh();
    a.surfaces[1].tris.uvInds = {{1, 4, 2}};
    auto img = std::make_shared<ImgRgba8>(2u, 2u, Rgba8(10, 20, 30, 255));
    a.surfaces[0].material.albedoMap = img;
    Mesh b = richMesh(); // second surface without UV indices
    b.name = "other mesh";
    std::vector<Vec3F> gridVerts;
    std::vector<Vec3UI> gridTris;
    appendGrid(20, Vec3F(0, 0, 5), gridVerts, gridTris);
    Mesh c(gridVerts, triSurf(gridTris));
    std::vector<Mesh> const meshes{a, b, c};
    {
        // The inner block limits the capture to the save.
        LogCapture quiet;
        saveWObj(dir + "checked.obj", meshes, "png");
    }

    tinyobj::ObjReaderConfig config;
    // With triangulation on, the reader would split each quad into two triangles, so one facet
    // with 4 corners would count as two with 6.
    config.triangulate = false;
    config.mtl_search_path = dir.m_str;
    tinyobj::ObjReader reader;
    ASSERT_TRUE(reader.ParseFromFile((dir + "checked.obj").m_str, config)) << reader.Error();
    tinyobj::attrib_t const & attrib = reader.GetAttrib();

    size_t numVerts = 0, numUvs = 0, numFacets = 0, numCorners = 0, numUvCorners = 0;
    for (Mesh const & m : meshes) {
        numVerts += m.verts.size();
        numUvs += m.uvs.size();
        for (Surf const & s : m.surfaces) {
            numFacets += s.tris.size() + s.quads.size();
            numCorners += 3 * s.tris.size() + 4 * s.quads.size();
            // A surface without UV indices adds nothing here, although its corners still count in
            // numCorners.
            numUvCorners += 3 * s.tris.uvInds.size() + 4 * s.quads.uvInds.size();
        }
    }
    // The reader keeps flat float arrays: three floats per position or normal, two per texture
    // coordinate.
    EXPECT_EQ(attrib.vertices.size(), 3 * numVerts);
    EXPECT_EQ(attrib.texcoords.size(), 2 * numUvs);
    // One normal is expected per vertex, not per facet or corner.
    EXPECT_EQ(attrib.normals.size(), 3 * numVerts);

    size_t facets = 0, corners = 0, uvCorners = 0, normalCorners = 0;
    std::vector<int> vertIndices;
    for (tinyobj::shape_t const & shape : reader.GetShapes()) {
        facets += shape.mesh.num_face_vertices.size();
        for (tinyobj::index_t const & idx : shape.mesh.indices) {
            ++corners;
            // The reader sets the index to -1 for a corner written without a texture coordinate.
            uvCorners += idx.texcoord_index >= 0 ? 1 : 0;
            // Normals run parallel to vertices, so each corner must name the same index for both.
            normalCorners += idx.normal_index == idx.vertex_index ? 1 : 0;
            vertIndices.push_back(idx.vertex_index);
        }
    }
    EXPECT_EQ(facets, numFacets);
    EXPECT_EQ(corners, numCorners);
    EXPECT_EQ(uvCorners, numUvCorners);
    EXPECT_EQ(normalCorners, numCorners);
    // The first facet of the last mesh is its first grid triangle, offset by the others.
    size_t const lastBase = a.verts.size() + b.verts.size();
    // Guards the unsigned subtraction below, which would wrap round if too few corners were read.
    ASSERT_GE(vertIndices.size(), 3 * gridTris.size());
    // The last mesh has only triangles, so its corners are the final 3 * gridTris.size() entries.
    size_t const firstOfLast = vertIndices.size() - 3 * gridTris.size();
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(size_t(vertIndices[firstOfLast + k]), lastBase + gridTris[0][k]);

    // Texture0 and one block per surface (five), only the textured first surface with a map;
    // every facet names a material the MTL file defines.
    size_t numSurfaces = 0;
    for (Mesh const & m : meshes)
        numSurfaces += m.surfaces.size();
    std::vector<tinyobj::material_t> const & mats = reader.GetMaterials();
    // Stops here on a mismatch, since the names below are checked by position.
    ASSERT_EQ(mats.size(), 1 + numSurfaces);
    for (size_t i = 0; i < mats.size(); ++i) {
        EXPECT_EQ(mats[i].name, "Texture" + std::to_string(i));
        // Index 0 is Texture0, so the first surface of the first mesh is material 1 and its image
        // is checked1.png.
        EXPECT_EQ(mats[i].diffuse_texname, i == 1 ? "checked1.png" : "") << mats[i].name;
    }
    // The reader gives -1 to a facet whose material it cannot find; requiring at least 1 also
    // rules out Texture0.
    for (tinyobj::shape_t const & shape : reader.GetShapes())
        for (int id : shape.mesh.material_ids)
            EXPECT_GE(id, 1) << shape.name << " names a material the MTL file does not define";
}
