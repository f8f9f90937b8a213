// The landmark term against values worked by hand: targets 3 pixels from their projected
// fit-mesh landmark (or polyline) contribute 0.5 each.
#include "model/VmoLandmarkTerm.hpp"
#include "VyTestSupport.hpp"
#include "model/VmoSynthParams.hpp"
#include "model/VutGeom.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Three landmarks: "A" at vertex 1, "B" a polyline from vertex 1 to vertex 2, "C" absent.
VanSurface landmarkMesh()
{
    VanSurface mesh;
    mesh.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0)};
    mesh.tris = {Vec3UI(0, 1, 2)};
    mesh.points = {
        {0, Vec3F(0, 1, 0), "A"}, {0, Vec3F(0, 1, 0), "B"}, {0, Vec3F(0, 0, 1), "B"}, {0, Vec3F(1, 0, 0), "C"}};
    return mesh;
}

// The stored photo point whose target is the clip point c on a 512-pixel photo.
Vec2F photoPoint(double cx, double cy) { return Vec2F(float((cx + 1.0) * 256.0), float((1.0 - cy) * 256.0)); }

}
}

TEST(VmoLandmarkTerm, ThreePixelsFromTheProjectedLandmarkCostsOneHalf)
{
    EXPECT_NEAR(landmarkWeight, 65536.0 / 18.0, 1e-9); // 1 / (2 (3/256)^2)
    VanSurface const mesh = VY_LOCAL::landmarkMesh();
    CamExtParams const ext; // model origin 60 units in front of the camera
    CamIntParams const in;
    Mat44F const clip = mul4x4(toFloat(in.projection(ext)), toFloat(modelViewMatrix(ext.pose())));
    // By hand: (1, 0, 0) at depth 60 lands at clip ((2 / F) / 60, 0), F = exp(-1.6).
    double const a = 2.0 / std::exp(-1.6) / 60.0;
    double const d = 3.0 / 256.0;
    LandmarkPhotoInput lm;
    lm.meshMatches = matchMeshLandmarks(mesh, {"A", "B", "C"});
    ASSERT_EQ(lm.meshMatches, (std::vector<std::vector<uint32_t>>{{0}, {1, 2}, {3}}));
    lm.present = {true, true, false};
    // A: 3 pixels to the right. B: 3 pixels off the middle of the segment (a, 0)-(0, a),
    // along its normal.
    lm.points = {VY_LOCAL::photoPoint(a + d, 0.0),
                 VY_LOCAL::photoPoint(a / 2 + d / std::sqrt(2.0), a / 2 + d / std::sqrt(2.0)),
                 VY_LOCAL::photoPoint(0.5, 0.5)};
    std::vector<Vec2F> proj{Vec2F(9, 9)};
    double const E = landmarkErrorPhoto(mesh, mesh.verts, clip, lm, proj);
    EXPECT_NEAR(E, 1.0, 2e-4);
    ASSERT_EQ(proj.size(), 2u);
    EXPECT_NEAR(proj[0][0], a, 1e-5);
    EXPECT_NEAR(proj[1][0], a / 2, 1e-5);
    EXPECT_NEAR(proj[1][1], a / 2, 1e-5);

    // On the landmark: nothing; no landmark present: nothing and no projections.
    lm.points[0] = VY_LOCAL::photoPoint(a, 0.0);
    lm.present = {true, false, false};
    EXPECT_NEAR(landmarkErrorPhoto(mesh, mesh.verts, clip, lm, proj), 0.0, 1e-6);
    lm.present = {false, false, false};
    EXPECT_EQ(landmarkErrorPhoto(mesh, mesh.verts, clip, lm, proj), 0.0);
    EXPECT_TRUE(proj.empty());

    // A present landmark that the mesh lacks is refused by the polyline's check.
    lm.present = {false, false, true};
    lm.meshMatches[2].clear();
    expectInternalError([&] { landmarkErrorPhoto(mesh, mesh.verts, clip, lm, proj); }, "VutGeom");
}

}
