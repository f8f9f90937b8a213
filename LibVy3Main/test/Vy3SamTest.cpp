// The shape model, the model similarity and the face model.
#include "face/Vy3Sam.hpp"

#include "VyFaceTestUtil.hpp"
#include "image/VyImageIoStb.hpp"
#include "mesh/Vy3dMeshTri.hpp"

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Points lie in rows of seven with z cycling through 0, 0.5 and 1: index 10 gives (3, 1, 0.5).
// Every coordinate is a small multiple of one half, which float holds exactly, so a test may add
// whole offsets and compare for equality.
std::vector<Vec3F> gridPoints(size_t n)
{
    std::vector<Vec3F> ret(n);
    for (size_t i = 0; i < n; ++i)
        ret[i] = Vec3F(float(i % 7), float(i / 7), float(i % 3) * 0.5f);
    return ret;
}

// The seed only shifts the phase of the sine and cosine. Symmetric and asymmetric sets made with
// different seeds therefore hold different offsets, and mixing up the two would show in the
// result.
std::vector<SsmMode> makeModes(size_t numModes, size_t numPoints, float seed)
{
    std::vector<SsmMode> ret(numModes, SsmMode(numPoints));
    for (size_t k = 0; k < numModes; ++k)
        for (size_t j = 0; j < numPoints; ++j)
            ret[k][j] = Vec3F(std::sin(seed + float(k * 13 + j)), std::cos(seed * 2.0f + float(k + j * 3)),
                              0.01f * float((k * 7 + j) % 17));
    return ret;
}

// A unit square cut along the diagonal from vertex 0 to vertex 2. Further surfaces repeat the same
// two triangles over the same four vertices.
Mesh twoTriangleMesh(size_t numSurfaces)
{
    Mesh mesh;
    mesh.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(1, 1, 0), Vec3F(0, 1, 0)};
    mesh.uvs = {Vec2F(0.1f, 0.1f), Vec2F(0.9f, 0.1f), Vec2F(0.9f, 0.9f), Vec2F(0.1f, 0.9f)};
    for (size_t s = 0; s < numSurfaces; ++s) {
        Surf surf;
        surf.tris.vertInds = {Mat<uint32_t, 3, 1>(0u, 1u, 2u), Mat<uint32_t, 3, 1>(0u, 2u, 3u)};
        // Vertices and UVs are listed in the same corner order, so one index list serves both.
        surf.tris.uvInds = surf.tris.vertInds;
        mesh.surfaces.push_back(surf);
    }
    return mesh;
}

}
}

TEST(ModelXform, mapsTheModelFrameToTheDisplay)
{
    Similarity const sim = modelXform();
    EXPECT_DOUBLE_EQ(sim.scale, 0.04131);
    EXPECT_NEAR(sim.rot.real, 0.699167, 1e-6);
    EXPECT_NEAR(sim.rot.imag[0], 0.105669, 1e-6);
    EXPECT_NEAR(sim.rot.imag[1], 0.105669, 1e-6);
    EXPECT_NEAR(sim.rot.imag[2], -0.699167, 1e-6);
    EXPECT_NEAR(sim.trans[0], -5.273547, 1e-6);
    EXPECT_NEAR(sim.trans[1], 7.513464, 1e-6);
    EXPECT_NEAR(sim.trans[2], -5.644566, 1e-6);
    Vec3D const origin = sim * Vec3D(133.376968, 127.657875, 184.28566);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(origin[i], 0.0, 1e-12);
    // The point tested before lands on the origin, so the image of a point one unit further along
    // an axis is directly a column of scale times rotation. Model x goes to (0, -0.04131 cos 0.3,
    // -0.04131 sin 0.3), model y to display x.
    Vec3D const stepX = sim * Vec3D(134.376968, 127.657875, 184.28566);
    EXPECT_NEAR(stepX[0], 0.0, 1e-9);
    EXPECT_NEAR(stepX[1], -0.0394650, 1e-7);
    EXPECT_NEAR(stepX[2], -0.0122079, 1e-7);
    Vec3D const stepY = sim * Vec3D(133.376968, 128.657875, 184.28566);
    EXPECT_NEAR(stepY[0], 0.04131, 1e-9);
    Vec3D const stepZ = sim * Vec3D(133.376968, 127.657875, 185.28566);
    EXPECT_NEAR(stepZ[1], -0.04131 * std::sin(0.3), 1e-9);
    EXPECT_NEAR(stepZ[2], 0.04131 * std::cos(0.3), 1e-9);
}

TEST(Ssm3, synthesisOfMeanAndModes)
{
    Ssm3 model;
    model.meanVerts = VY_LOCAL::gridPoints(40);
    model.symmModes = VY_LOCAL::makeModes(50, 40, 0.3f);
    model.asymModes = VY_LOCAL::makeModes(30, 40, 1.7f);
    Sam3Coord coord;
    for (size_t i = 0; i < 50; ++i)
        coord.crd[0][i] = 0.1f * float(i % 9) - 0.4f;
    for (size_t i = 0; i < 30; ++i)
        coord.crd[1][i] = 0.05f * float(i % 5);
    coord.crd[2].assign(50, 100.0f); // colour plays no role
    // A stale point is left in the output on purpose: the size check below fails if synthVerts
    // appends instead of replacing.
    std::vector<Vec3F> out = {Vec3F(9, 9, 9)};
    model.synthVerts(coord, out);
    ASSERT_EQ(out.size(), 40u);
    // Mode by mode, in order, in float.
    std::vector<Vec3F> want = model.meanVerts;
    // Float sums depend on their order, and the comparison is exact. These loops must add the
    // symmetric modes first and then the asymmetric ones, one whole mode after another, as
    // synthVerts does.
    for (size_t k = 0; k < 50; ++k)
        for (size_t j = 0; j < 40; ++j)
            for (size_t c = 0; c < 3; ++c)
                want[j][c] += coord.crd[0][k] * model.symmModes[k][j][c];
    for (size_t k = 0; k < 30; ++k)
        for (size_t j = 0; j < 40; ++j)
            for (size_t c = 0; c < 3; ++c)
                want[j][c] += coord.crd[1][k] * model.asymModes[k][j][c];
    EXPECT_EQ(out, want);
    // An empty part 1 skips the asymmetric modes; a model without modes gives the mean.
    Sam3Coord noAsym = coord;
    // The model still has its 30 asymmetric modes here, so an empty part is accepted where a wrong
    // non-empty count is not.
    noAsym.crd[1].clear();
    model.synthVerts(noAsym, out);
    // The reverse case: the coordinate keeps its 30 asymmetric coefficients and the model has no
    // modes for them. Both ways must give the same points.
    Ssm3 symmOnly = model;
    symmOnly.asymModes.clear();
    std::vector<Vec3F> out2;
    symmOnly.synthVerts(coord, out2);
    EXPECT_EQ(out, out2);
    Ssm3 const bare(model.meanVerts, String8());
    bare.synthVerts(coord, out);
    EXPECT_EQ(out, model.meanVerts);
    // 50 coefficients against 40 modes.
    Ssm3 forty = model;
    // Dropping the last ten modes leaves a count that is neither zero nor equal to the
    // coordinate's, which is the case that raises. The data text gives the coordinate's count
    // first.
    forty.symmModes.resize(40);
    Failure const f = failureOf([&] { forty.synthVerts(coord, out); });
    EXPECT_EQ(f.msg, String8("Face shape coordinate component dimension doesn't match SSM"));
    EXPECT_EQ(f.data, String8("50 vs. 40"));
    // Without a mean there are no points to move, so the points of earlier calls must be gone from
    // the output.
    Ssm3 empty;
    empty.synthVerts(coord, out);
    EXPECT_TRUE(out.empty());
}

TEST(Ssm3, transformMovesMeanAndTurnsModes)
{
    Ssm3 model;
    model.meanVerts = VY_LOCAL::gridPoints(5);
    model.symmModes = VY_LOCAL::makeModes(2, 5, 0.1f);
    model.asymModes = VY_LOCAL::makeModes(1, 5, 0.2f);
    Ssm3 moved = model;
    // A pure translation: modes are offsets from the mean and must come back bit for bit, while
    // each mean point moves.
    moved.transform(Similarity(1.0, Quaternion<double>(), Vec3D(1.0, -2.0, 3.0)));
    EXPECT_EQ(moved.symmModes, model.symmModes);
    EXPECT_EQ(moved.asymModes, model.asymModes);
    for (size_t j = 0; j < 5; ++j)
        EXPECT_EQ(moved.meanVerts[j], model.meanVerts[j] + Vec3F(1.0f, -2.0f, 3.0f));
    Ssm3 turned = model;
    turned.transform(modelXform());
    // The expected matrix is formed in double and rounded to float once; rounding rotation and
    // scale separately could break the exact comparison. The translation is absent because a mode
    // is a direction, not a position.
    Mat33F const lin = (modelXform().rot.asMatrix() * 0.04131).cast<float>();
    EXPECT_EQ(turned.symmModes[1][3], lin * model.symmModes[1][3]);
}

TEST(Ssm3, egmVertexCountMustMatch)
{
    String8 const dir = faceScratchDir();
    // The file is one vertex short of the 1000-point mean. The failure text names the mean's count
    // first, then the file's.
    saveEgm(VY_LOCAL::makeModes(2, 999, 0.5f), {}, dir + "a.egm");
    Failure const f = failureOf([&] { Ssm3(VY_LOCAL::gridPoints(1000), dir + "a.egm"); });
    EXPECT_EQ(f.msg, String8("Vertex counts between mean and EGM do not agree"));
    EXPECT_EQ(f.data, dir + "a.egm (1000!=999)");
    Ssm3 const ok(VY_LOCAL::gridPoints(999), dir + "a.egm");
    EXPECT_EQ(ok.symmModes.size(), 2u);
}

TEST(Sam3, loadAndSynthesiseAFace)
{
    String8 const dir = faceScratchDir();
    String8 const base = dir + "ko";
    Mesh const mesh = VY_LOCAL::twoTriangleMesh(1);
    saveTri(base + ".tri", mesh);
    // No EGM: loadSam3 needs it, loadSsm3 does without.
    Failure const noEgm = failureOf([&] { loadSam3(base); });
    EXPECT_TRUE(noEgm.raised);
    EXPECT_NE(noEgm.all.m_str.find(base.m_str + ".egm"), std::string::npos) << noEgm.all;
    EXPECT_TRUE(loadSsm3(base).symmModes.empty());
    // Four points per mode match the four vertices of the square. The counts 50 and 30 fit the
    // coordinate parts that synthesis pairs with them, as the 50 colour modes below fit part 2.
    saveEgm(VY_LOCAL::makeModes(50, 4, 0.2f), VY_LOCAL::makeModes(30, 4, 0.9f), base + ".egm");
    saveImage(ImgRgba8(8, 8, Rgba8(120, 90, 80, 255)), base + ".png");
    std::vector<ScmMode> colour(50);
    for (ScmMode & m : colour) {
        m.scale = 1.0f;
        m.image = Img<Vec3SC>(4, 4, Vec3SC(10, -10, 0));
    }
    saveEgt(EgtModes{Vec2UI(4, 4), colour, {}}, base + ".egt");
    Sam3 model = loadSam3(base);
    EXPECT_EQ(loadSsm3(base), model.ssm);
    ASSERT_EQ(model.scms.size(), 1u);
    // Two surfaces (a TRI file holds one), one colour model.
    ASSERT_EQ(model.base.surfaces.size(), 1u);
    model.base.surfaces.push_back(model.base.surfaces[0]);
    Face3 face;
    face.coord.crd[0][0] = 1.0f;
    face.coord.crd[2][0] = 2.0f;
    std::vector<Vec3F> points;
    // The expected points are taken before synthFace runs, since that call writes the new
    // positions into the mesh of the model itself.
    model.ssm.synthVerts(face.coord, points);
    model.synthFace(face);
    EXPECT_EQ(model.base.allVerts(), points);
    // This has to stop the test on failure, because the map is dereferenced further down.
    ASSERT_TRUE(model.base.surfaces[0].material.albedoMap);
    EXPECT_FALSE(model.base.surfaces[1].material.albedoMap); // no colour model for surface 1
    EXPECT_EQ(*model.base.surfaces[0].material.albedoMap,
              scmColorMap(model.scms[0].base, scmMac(model.scms[0].modes, face.coord.crd[2]), 2.2f));
}
