/*
 * Checks how a mesh lists its pose controls and how named control values turn a list of positions
 * into posed vertices. Most joint cases share one small mesh with a single joint and three
 * rotation axes, while the morph cases build their own. Positions come from the caller's list,
 * usually allVerts, which holds the mesh vertices first and the target morph positions after them.
 * Lists that are too short and joint indices out of range must end in an internal error.
 */
#include "mesh/Vy3dMeshPose.hpp"

#include "VyMeshTestUtil.hpp"
#include "math/VyQuaternion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The size check must come first, as the loop indexes both lists. A failed ASSERT leaves only this
// helper, so the calling test carries on.
void expectNearPosed(std::vector<Vec3F> const & actual, std::vector<Vec3F> const & expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(actual[i][k], expected[i][k], 1e-5f) << "vertex " << i << " component " << k;
}

// Vertex 1 lies on the joint centre (1, 0, 0), so no rotation may move it; the other two show the
// turn.
Mesh jointMesh()
{
    Mesh m;
    m.verts = {Vec3F(2, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 0, 3)};
    m.joints = {{"hinge", 0, Vec3F(1, 0, 0), {}}};
    m.jointDofs = {{"twist", 0, Vec3F(0, 0, 1), Vec2F(-0.5f, 0.5f)},
                   {"tiltX", 0, Vec3F(1, 0, 0), Vec2F(-1, 1)},
                   {"tiltY", 0, Vec3F(0, 1, 0), Vec2F(-1, 1)}};
    return m;
}

TEST(Vy3dMeshPose, poseDefsOfOneMesh)
{
    Mesh m = jointMesh();
    m.deltaMorphs = {{"smile", std::vector<Vec3F>(3)}};
    m.targetMorphs = {{"blink", {}}};
    std::vector<PoseDef> const defs = cPoseDefs(m);
    // One delta morph, one target morph and three joint axes, in that order. Morphs get the range
    // 0 to 1, axes keep their own.
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[0], (PoseDef{"smile", Vec2F(0, 1), 0.0f}));
    EXPECT_EQ(defs[1], (PoseDef{"blink", Vec2F(0, 1), 0.0f}));
    EXPECT_EQ(defs[2], (PoseDef{"twist", Vec2F(-0.5f, 0.5f), 0.0f}));
}

TEST(Vy3dMeshPose, poseDefsOfMeshesAreSortedAndUnique)
{
    Mesh a, b;
    a.deltaMorphs = {{"smile", {}}, {"alpha", {}}};
    b.deltaMorphs = {{"smile", {}}};
    b.targetMorphs = {{"Zed", {}}};
    std::vector<String8> names;
    for (PoseDef const & d : cPoseDefs(std::vector<Mesh>{a, b}))
        names.push_back(d.name);
    // The shared "smile" appears once, and the order is case-sensitive, with capitals before small
    // letters.
    EXPECT_EQ(names, (std::vector<String8>{"Zed", "alpha", "smile"}));
}

TEST(Vy3dMeshPose, noValuesGivesTheBaseVertices)
{
    Mesh const m = jointMesh();
    std::vector<Vec3F> all = m.allVerts();
    all.push_back(Vec3F(7, 7, 7)); // entries past the vertices are not part of the output
    EXPECT_EQ(m.poseShape(all, {}), m.verts);
    EXPECT_EQ(m.poseShape(all, {{"twist", 0.0f}, {"unknown", 3.0f}}), m.verts); // zero angle: identity
}

TEST(Vy3dMeshPose, posedVertexRotatesAboutJointCentre)
{
    Mesh const m = jointMesh();
    // A quarter turn is beyond the axis range of -0.5 to 0.5, yet the full angle is expected:
    // poseShape does not clamp. Vertex 0 has offset (1, 0, 0) from the centre, which turns to (0,
    // 1, 0) and lands on (1, 1, 0).
    std::vector<Vec3F> const posed = m.poseShape(m.allVerts(), {{"twist", std::numbers::pi_v<float> / 2}});
    expectNearPosed(posed, {Vec3F(1, 1, 0), Vec3F(1, 0, 0), Vec3F(1, -1, 3)});
}

TEST(Vy3dMeshPose, dofsOfOneJointAddTheirQuaternions)
{
    Mesh const m = jointMesh();
    float const half = std::numbers::pi_v<float> / 2;
    std::vector<Vec3F> const posed = m.poseShape(m.allVerts(), {{"tiltX", half}, {"tiltY", half}});
    float const r = std::sqrt(0.5f);
    // A quarter turn about x is (r, r, 0, 0) and about y (r, 0, r, 0), real part first. Their sum
    // has length sqrt(3), hence the normalizing.
    Quaternion<float> q(2 * r, r, r, 0);
    q.normalize();
    Mat33F const R = q.asMatrix();
    Vec3F const c(1, 0, 0);
    expectNearPosed(posed, {R * (m.verts[0] - c) + c, m.verts[1], R * (m.verts[2] - c) + c});
    // Not the product of the two rotations.
    Mat33F const product = Quaternion<float>(r, r, 0, 0).asMatrix() * Quaternion<float>(r, 0, r, 0).asMatrix();
    // The two results for vertex 2 lie about 2.7 apart, so the tolerance cannot hide a switch to
    // multiplication.
    EXPECT_GT((product * (m.verts[2] - c) + c - posed[2]).len(), 0.1f);
}

TEST(Vy3dMeshPose, morphsReadTheirTargetsFromTheGivenList)
{
    Mesh m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0)};
    m.deltaMorphs = {{"lift", {Vec3F(0, 0, 1), Vec3F(0, 0, 1)}}};
    m.targetMorphs = {{"skip", {{0, Vec3F(5, 5, 5)}}}, {"stretch", {{1, Vec3F(3, 0, 0)}}}};
    // The whole allVerts list moved by an offset: the target shape moves with it.
    std::vector<Vec3F> all = m.allVerts();
    for (Vec3F & p : all)
        p += Vec3F(0, 10, 0);
    std::vector<Vec3F> const posed = m.poseShape(all, {{"stretch", 1.0f}, {"lift", 0.5f}});
    // Vertex 1 goes from (1, 10, 0) to its moved target (3, 10, 0), then gains half of the lift.
    // The unused "skip" still occupies entry 2, so "stretch" must read entry 3.
    expectNearPosed(posed, {Vec3F(0, 10, 0.5f), Vec3F(3, 10, 0.5f)});
    // Too short a list for the target morph in use.
    all.pop_back();
    EXPECT_EQ(VyTest::thrownMessage([&] { m.poseShape(all, {{"stretch", 1.0f}}); }), VyTest::internalError);
    // Shorter than the vertex list: the output is as long, and a delta morph no longer fits.
    std::vector<Vec3F> const one{Vec3F(1, 2, 3)};
    EXPECT_EQ(m.poseShape(one, {}), one);
    EXPECT_EQ(VyTest::thrownMessage([&] { m.poseShape(one, {{"lift", 1.0f}}); }), VyTest::internalError);
}

TEST(Vy3dMeshPose, dofWithoutItsJointFails)
{
    Mesh m = jointMesh();
    // The mesh has one joint, so index 1 is just past the end.
    m.jointDofs[0].jointIdx = 1;
    EXPECT_EQ(VyTest::thrownMessage([&] { m.poseShape(m.allVerts(), {{"twist", 1.0f}}); }), VyTest::internalError);
}

}
}
