// Pose controls of meshes: one per delta morph, target morph and joint degree of freedom.
// The posed vertices themselves are Mesh::poseShape.
#ifndef VY_3D_MESH_POSE_HPP
#define VY_3D_MESH_POSE_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

struct PoseDef
{
    String8 name; // the morph's or joint DOF's name
    Vec2F bounds; // lowest and highest value offered
    float neutral = 0.0f;
    bool operator==(PoseDef const &) const = default;
};

// Delta morphs, then target morphs (bounds 0 to 1), then joint DOFs (their own bounds).
std::vector<PoseDef> cPoseDefs(Mesh const & mesh);
// The controls of all the meshes, in byte order of name, one per name (the first of the
// meshes' controls of that name).
std::vector<PoseDef> cPoseDefs(std::vector<Mesh> const & meshes);

}

#endif
