/*
 * Lists the controls that can pose a mesh and turns values given for them into moved vertices.
 * Controls and values meet by name alone: a morph or joint DOF whose name is absent from the
 * values has no effect. Morph offsets go in first and joint rotations follow, so the rotations
 * carry the already morphed shape.
 */
#include "mesh/Vy3dMeshPose.hpp"

#include "core/VyException.hpp"
#include "core/VyStdExtensions.hpp"
#include "math/VyListArith.hpp"
#include "math/VyQuaternion.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

std::vector<PoseDef> cPoseDefs(Mesh const & mesh)
{
    std::vector<PoseDef> ret;
    ret.reserve(mesh.numMorphs() + mesh.jointDofs.size());
    for (DeltaMorph const & dm : mesh.deltaMorphs)
        ret.push_back({dm.name, Vec2F(0.0f, 1.0f), 0.0f});
    for (TargetMorph const & tm : mesh.targetMorphs)
        ret.push_back({tm.name, Vec2F(0.0f, 1.0f), 0.0f});
    for (JointDof const & dof : mesh.jointDofs)
        ret.push_back({dof.name, dof.bounds, 0.0f});
    return ret;
}

std::vector<PoseDef> cPoseDefs(std::vector<Mesh> const & meshes)
{
    std::vector<PoseDef> all;
    for (Mesh const & m : meshes) {
        std::vector<PoseDef> const defs = cPoseDefs(m);
        all.insert(all.end(), defs.begin(), defs.end());
    }
    // Sorting brings equal names together, as std::unique only drops neighbours. It must be stable
    // so that the entry kept, bounds included, comes from the earliest mesh.
    std::stable_sort(all.begin(), all.end(), [](PoseDef const & l, PoseDef const & r) { return l.name < r.name; });
    all.erase(
        std::unique(all.begin(), all.end(), [](PoseDef const & l, PoseDef const & r) { return l.name == r.name; }),
        all.end());
    return all;
}

std::vector<Vec3F> Mesh::poseShape(std::vector<Vec3F> const & allVertsList, PoseVals const & vals) const
{
    std::vector<Vec3F> ret = cHead(allVertsList, verts.size());
    for (DeltaMorph const & dm : deltaMorphs) {
        auto const it = vals.find(dm.name);
        if (it != vals.end())
            addScaled(dm.verts, it->second, ret);
    }
    // Target positions follow the base vertices, one block per morph. With 100 base vertices and
    // morphs of 10 and 5 targets the blocks start at 100 and 110, so r advances even past a morph
    // without a value.
    size_t r = verts.size();
    for (TargetMorph const & tm : targetMorphs) {
        size_t const E = tm.targetVerts.size();
        auto const it = vals.find(tm.name);
        if (it != vals.end()) {
            VY_ASSERT_M(r + E <= allVertsList.size(), "pose: vertex list too short for the target morphs");
            float const w = it->second;
            for (size_t k = 0; k < E; ++k) {
                uint32_t const idx = tm.targetVerts[k].idx;
                VY_ASSERT_M(idx < ret.size(), "pose: target morph vertex index out of range");
                // The offset is taken from the unposed vertex, not from ret, so earlier morphs do
                // not alter it: from 2 to a target of 4, weight 0.5 adds 1.
                ret[idx] += (allVertsList[r + k] - allVertsList[idx]) * w;
            }
        }
        r += E;
    }
    // Each joint's DOFs add their half-angle quaternions; the normalised sum is its rotation.
    std::vector<Vec4F> rotAcc(joints.size());
    for (JointDof const & dof : jointDofs) {
        auto const it = vals.find(dof.name);
        if (it == vals.end())
            continue;
        VY_ASSERT_M(dof.jointIdx < joints.size(), "pose: joint DOF joint index out of range");
        float const s = std::sin(it->second / 2.0f), c = std::cos(it->second / 2.0f);
        rotAcc[dof.jointIdx] += Vec4F(c, s * dof.axis[0], s * dof.axis[1], s * dof.axis[2]);
    }
    for (size_t j = 0; j < joints.size(); ++j) {
        Vec4F const & q = rotAcc[j];
        double const sqrNorm = double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3];
        // A joint with no DOF value has a zero sum, which cannot be normalised. The negated test
        // skips NaN too.
        if (!(sqrNorm > 0.0))
            continue;
        Quaternion<float> rot(q[0], q[1], q[2], q[3]);
        rot.normalize();
        Mat33F const R = rot.asMatrix();
        // Joints turn every vertex in list order, each about its stored centre, which earlier
        // rotations do not move.
        Vec3F const centre = joints[j].centre;
        for (Vec3F & p : ret)
            p = R * (p - centre) + centre;
    }
    return ret;
}

}
