/*
 * Guards a mesh at the file boundary, with one pass over its indices and another over its numbers.
 * Both stop at the first fault and raise an exception that says where it is. The number checks
 * share one template, checkList, which is given a small function that picks the vector to test out
 * of each element.
 */
#include "mesh/Vy3dMeshFileCheck.hpp"

#include "core/VyException.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One bad component is enough to fail the whole vector, for infinities and NaN alike.
template<class T, size_t R>
bool finite(Mat<T, R, 1> const & vec)
{
    for (T v : vec.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Raises for the first element of the list whose value is not finite; 'what' names the
// list's elements.
template<class T, class Get>
void checkList(std::vector<T> const & list, String8 const & what, Get && get)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (!finite(get(list[i])))
            throwVyException("Mesh holds a number that is not finite", what + " " + toStr(i));
}

}
}

void checkMeshIndices(Mesh const & mesh)
{
    // Has to run before validate, which treats the same fault as an internal error; a bad file
    // should raise an ordinary exception instead.
    for (MarkedVert const & mv : mesh.markedVerts)
        if (mv.idx >= mesh.verts.size())
            throwVyException("marked vertex index exceeds vertex count",
                             toStr(mv.idx) + ">=" + toStr(mesh.verts.size()));
    // validate does not look at joint weights, so this is their only index check here.
    for (Joint const & joint : mesh.joints)
        for (JointWeight const & jw : joint.vertWeights)
            if (jw.vertIdx >= mesh.verts.size())
                throwVyException("joint weight vertex index exceeds vertex count",
                                 joint.name + ": " + toStr(jw.vertIdx) + ">=" + toStr(mesh.verts.size()));
    mesh.validate();
}

void checkFiniteList(std::vector<Vec3F> const & list, String8 const & what)
{
    VY_LOCAL::checkList(list, what, [](Vec3F const & vec) -> Vec3F const & { return vec; });
}

void checkFiniteList(std::vector<Vec2F> const & list, String8 const & what)
{
    VY_LOCAL::checkList(list, what, [](Vec2F const & vec) -> Vec2F const & { return vec; });
}

void checkMeshFinite(Mesh const & mesh)
{
    checkFiniteList(mesh.verts, "vertex");
    checkFiniteList(mesh.uvs, "texture coordinate");
    // The surface number goes into the label, so a fault reads like "surface 2, point 5", both
    // counted from 0.
    for (size_t s = 0; s < mesh.surfaces.size(); ++s)
        VY_LOCAL::checkList(mesh.surfaces[s].surfPoints, "surface " + toStr(s) + ", point",
                            [](SurfPoint const & sp) -> Vec3F const & { return sp.weights; });
    for (DeltaMorph const & morph : mesh.deltaMorphs)
        checkFiniteList(morph.verts, "delta morph " + morph.name + ", vertex");
    for (TargetMorph const & morph : mesh.targetMorphs)
        VY_LOCAL::checkList(morph.targetVerts, "target morph " + morph.name + ", entry",
                            [](IdxVec3F const & iv) -> Vec3F const & { return iv.vec; });
    for (Joint const & joint : mesh.joints) {
        if (!VY_LOCAL::finite(joint.centre))
            throwVyException("Mesh holds a number that is not finite", "joint " + joint.name + ", centre");
        // A weight is a single number, so it is wrapped as a 1x1 matrix to suit checkList. The
        // lambda returns it by value, since a reference to that temporary would dangle.
        VY_LOCAL::checkList(joint.vertWeights, "joint " + joint.name + ", weight",
                            [](JointWeight const & jw) { return Mat<float, 1, 1>(jw.weight); });
    }
}

}
