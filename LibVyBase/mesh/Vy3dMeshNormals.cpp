/*
 * Computes facet and smooth vertex normals in one pass over the surfaces. Triangles and quad
 * halves go through one rule that returns a unit normal and also adds it, scaled by corner angle,
 * to a running sum per vertex; quads take their own normal from Newell's formula. The sums are
 * normalised only after the last surface has added to them.
 */
#include "mesh/Vy3dMeshNormals.hpp"

#include "core/VyException.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Squared length summed in double precision.
double sqrLenD(Vec3F const & v) { return double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]; }

double dotD(Vec3F const & a, Vec3F const & b)
{
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// Interior angle between two edges leaving the same corner.
float cornerAngle(Vec3F const & e1, Vec3F const & e2)
{
    return std::acos(static_cast<float>(dotD(e1, e2)) / (e1.len() * e2.len()));
}

// The unit normal of the triangle, and each corner's accumulator receives it weighted by the
// corner's angle. A degenerate triangle gives (0,0,1) and adds nothing.
Vec3F triangleRule(std::vector<Vec3F> const & verts, Vec3UI const & inds, std::vector<Vec3F> & acc)
{
    std::array<Vec3F, 3> const p = gatherTriVerts(verts, inds);
    Vec3F const n = cross(p[1] - p[0], p[2] - p[0]);
    float const sqrLen = static_cast<float>(sqrLenD(n));
    // Written as a negated test so that NaN also counts as degenerate; returning here keeps the
    // division and the corner angles away from a zero length.
    if (!(sqrLen > 0.0f))
        return Vec3F(0.0f, 0.0f, 1.0f);
    Vec3F const u = n / std::sqrt(sqrLen);
    float const angles[3] = {
        cornerAngle(p[1] - p[0], p[2] - p[0]),
        cornerAngle(p[0] - p[1], p[2] - p[1]),
        cornerAngle(p[0] - p[2], p[1] - p[2]),
    };
    for (size_t k = 0; k < 3; ++k)
        acc[inds[k]] += u * angles[k];
    return u;
}

// Newell's normal of the closed loop a, b, c, d; (0,0,0) when it vanishes.
Vec3F newellNormal(std::vector<Vec3F> const & verts, Vec4UI const & inds)
{
    // The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0,0,2), twice its area along z,
    // before scaling.
    Vec3F n;
    for (size_t k = 0; k < 4; ++k) {
        VY_ASSERT(inds[k] < verts.size() && inds[(k + 1) % 4] < verts.size());
        Vec3F const & p = verts[inds[k]];
        Vec3F const & q = verts[inds[(k + 1) % 4]];
        n[0] += (p[1] - q[1]) * (p[2] + q[2]);
        n[1] += (p[2] - q[2]) * (p[0] + q[0]);
        n[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    double const sqrLen = sqrLenD(n);
    if (sqrLen == 0.0)
        return Vec3F();
    return n * static_cast<float>(1.0 / std::sqrt(sqrLen));
}

}
}

MeshNormals cVertNormals(std::vector<Surf> const & surfs, std::vector<Vec3F> const & verts)
{
    MeshNormals ret;
    // One sum per vertex, shared by all surfaces, so shading stays smooth where surfaces use the
    // same vertex.
    std::vector<Vec3F> acc(verts.size());
    ret.surfs.resize(surfs.size());
    for (size_t s = 0; s < surfs.size(); ++s) {
        Surf const & surf = surfs[s];
        FacetNormals & fn = ret.surfs[s];
        fn.tris.reserve(surf.tris.size());
        fn.quads.reserve(surf.quads.size());
        for (Vec3UI const & tri : surf.tris.vertInds)
            fn.tris.push_back(VY_LOCAL::triangleRule(verts, tri, acc));
        for (Vec4UI const & quad : surf.quads.vertInds) {
            fn.quads.push_back(VY_LOCAL::newellNormal(verts, quad));
            // Called for the sums alone; the returned normals are dropped. Corners 0 and 2 receive
            // a share from both halves, and a degenerate half adds nothing.
            VY_LOCAL::triangleRule(verts, Vec3UI(quad[0], quad[1], quad[2]), acc);
            VY_LOCAL::triangleRule(verts, Vec3UI(quad[2], quad[3], quad[0]), acc);
        }
    }
    ret.vertNormals.resize(verts.size());
    for (size_t v = 0; v < verts.size(); ++v) {
        // A sum is zero when no usable triangle touches the vertex or when the contributions
        // cancel.
        float const sqrLen = static_cast<float>(VY_LOCAL::sqrLenD(acc[v]));
        ret.vertNormals[v] = sqrLen > 0.0f ? acc[v] / std::sqrt(sqrLen) : Vec3F(0.0f, 0.0f, 1.0f);
    }
    return ret;
}

}
