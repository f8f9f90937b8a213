/*
 * Checks, flattens, morphs, transforms and triangulates a mesh whose parts refer to each other by
 * index. Facets, marked vertices and morph entries hold positions in the vertex list, so a change
 * to its length or order must be carried into them. Morph queries take one running number over
 * both kinds of morph, and applyTargetMorph turns target positions into offsets from a base shape.
 * allVerts and setAllVerts are a pair around one flat list, which lets a caller edit the points
 * and put them back. The free functions work on lists of meshes, sparse offsets and bare triangle
 * surfaces.
 */
#include "mesh/Vy3dMesh.hpp"

#include "core/VyException.hpp"
#include "core/VyStdExtensions.hpp"
#include "math/VyListArith.hpp"
#include "mesh/VyTopology.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vy {

Mesh::Mesh(std::vector<Vec3F> verts_, Surf const & surf) : verts(std::move(verts_)), surfaces{surf}
{
    // With uvs empty, any index kept here would point past the list and make validate fail.
    surfaces[0].tris.uvInds.clear();
    surfaces[0].quads.uvInds.clear();
}

// A plain move leaves a string or vector in an unspecified state, so exchange puts an empty value
// in its place. The members are listed by hand: a new field has to be added here and in the move
// assignment, or moving a mesh would silently lose it.
Mesh::Mesh(Mesh && rhs) noexcept
    : name(std::exchange(rhs.name, {})), verts(std::exchange(rhs.verts, {})), uvs(std::exchange(rhs.uvs, {})),
      surfaces(std::exchange(rhs.surfaces, {})), deltaMorphs(std::exchange(rhs.deltaMorphs, {})),
      targetMorphs(std::exchange(rhs.targetMorphs, {})), markedVerts(std::exchange(rhs.markedVerts, {})),
      joints(std::exchange(rhs.joints, {})), jointDofs(std::exchange(rhs.jointDofs, {}))
{}

Mesh & Mesh::operator=(Mesh && rhs) noexcept
{
    if (this != &rhs) {
        name = std::exchange(rhs.name, {});
        verts = std::exchange(rhs.verts, {});
        uvs = std::exchange(rhs.uvs, {});
        surfaces = std::exchange(rhs.surfaces, {});
        deltaMorphs = std::exchange(rhs.deltaMorphs, {});
        targetMorphs = std::exchange(rhs.targetMorphs, {});
        markedVerts = std::exchange(rhs.markedVerts, {});
        joints = std::exchange(rhs.joints, {});
        jointDofs = std::exchange(rhs.jointDofs, {});
    }
    return *this;
}

void Mesh::validate() const
{
    uint32_t const numVerts = static_cast<uint32_t>(verts.size());
    for (Surf const & surf : surfaces)
        surf.validate(numVerts, static_cast<uint32_t>(uvs.size()));
    // Vertex indices in joint weights are not covered here; checkMeshIndices tests them before it
    // calls this method.
    for (MarkedVert const & mv : markedVerts)
        VY_ASSERT_M(mv.idx < verts.size(), "marked vertex index exceeds vertex count");
    for (DeltaMorph const & dm : deltaMorphs)
        if (dm.verts.size() != verts.size())
            throwVyException("delta morph size differs from vertex count",
                             dm.name + ": " + toStr(dm.verts.size()) + "!=" + toStr(verts.size()));
    for (TargetMorph const & tm : targetMorphs)
        for (IdxVec3F const & e : tm.targetVerts)
            if (e.idx >= verts.size())
                throwVyException("target morph vertex index exceeds vertex count",
                                 tm.name + ": " + toStr(e.idx) + ">=" + toStr(verts.size()));
    for (JointDof const & dof : jointDofs)
        if (dof.jointIdx >= joints.size())
            throwVyException("joint DOF joint index exceeds joint count",
                             dof.name + ": " + toStr(dof.jointIdx) + ">=" + toStr(joints.size()));
}

// The order has to stay the same as in setAllVerts, which tells the parts apart by position alone.
// With 4 vertices, target morphs of 2 and 1 entries and 3 joints the list has 10 points, and the
// first joint centre sits at index 7.
std::vector<Vec3F> Mesh::allVerts() const
{
    std::vector<Vec3F> ret;
    ret.reserve(numAllVerts());
    ret.insert(ret.end(), verts.begin(), verts.end());
    for (TargetMorph const & tm : targetMorphs)
        for (IdxVec3F const & e : tm.targetVerts)
            ret.push_back(e.vec);
    for (Joint const & j : joints)
        ret.push_back(j.centre);
    return ret;
}

size_t Mesh::numAllVerts() const { return verts.size() + numTargetMorphVerts() + joints.size(); }

void Mesh::setAllVerts(std::vector<Vec3F> const & all)
{
    // The iterator below is advanced without any further test; this length check is what keeps it
    // within the list.
    VY_ASSERT_M(all.size() == numAllVerts(), "allVerts list of the wrong length");
    auto it = all.begin();
    std::copy(it, it + static_cast<std::ptrdiff_t>(verts.size()), verts.begin());
    it += static_cast<std::ptrdiff_t>(verts.size());
    for (TargetMorph & tm : targetMorphs)
        for (IdxVec3F & e : tm.targetVerts)
            e.vec = *it++;
    for (Joint & j : joints)
        j.centre = *it++;
}

uint64_t Mesh::numTris() const
{
    uint64_t ret = 0;
    for (Surf const & s : surfaces)
        ret += s.tris.size();
    return ret;
}

uint64_t Mesh::numQuads() const
{
    uint64_t ret = 0;
    for (Surf const & s : surfaces)
        ret += s.quads.size();
    return ret;
}

uint32_t Mesh::numPolys() const
{
    uint32_t ret = 0;
    for (Surf const & s : surfaces)
        ret += static_cast<uint32_t>(s.tris.size() + s.quads.size());
    return ret;
}

uint32_t Mesh::numTriEquivs() const
{
    uint32_t ret = 0;
    for (Surf const & s : surfaces)
        ret += s.numTriEquivs();
    return ret;
}

uint64_t Mesh::numSurfPoints() const
{
    uint64_t ret = 0;
    for (Surf const & s : surfaces)
        ret += s.surfPoints.size();
    return ret;
}

// Counts entries, not distinct vertices: a vertex listed twice counts twice, as it also takes two
// places in allVerts.
uint64_t Mesh::numTargetMorphVerts() const
{
    uint64_t ret = 0;
    for (TargetMorph const & tm : targetMorphs)
        ret += tm.targetVerts.size();
    return ret;
}

String8 const & Mesh::morphName(size_t morphIdx) const
{
    VY_ASSERT_M(morphIdx < numMorphs(), "morph index out of range");
    // With 2 delta morphs, index 1 is the second delta morph and index 3 is targetMorphs[1].
    if (morphIdx < deltaMorphs.size())
        return deltaMorphs[morphIdx].name;
    return targetMorphs[morphIdx - deltaMorphs.size()].name;
}

Valid<size_t> Mesh::findMorph(String8 const & morphName_) const
{
    // Goes up the running number, so a delta morph hides a target morph of the same name.
    for (size_t i = 0; i < numMorphs(); ++i)
        if (morphName(i) == morphName_)
            return i;
    return {};
}

std::vector<Vec3F> Mesh::morphSingle(size_t morphIdx, float weight) const
{
    // The result starts as a copy, while target morphs are still measured from the untouched
    // verts. The subtraction in the second test cannot wrap, as it is reached only when the index
    // is at least the number of delta morphs.
    std::vector<Vec3F> ret = verts;
    if (morphIdx < deltaMorphs.size())
        addScaled(deltaMorphs[morphIdx].verts, weight, ret);
    else if (morphIdx - deltaMorphs.size() < targetMorphs.size())
        applyTargetMorph(targetMorphs[morphIdx - deltaMorphs.size()], verts, weight, ret);
    else
        failAssertion(__FILE__, __LINE__, "morph index out of range");
    return ret;
}

SparseMorph Mesh::getDeltaMorph(size_t morphIdx) const
{
    if (morphIdx < deltaMorphs.size()) {
        Mat<float, 3, 2> const box = pointBounds(verts);
        float extent = 0.0f;
        for (size_t d = 0; d < 3; ++d)
            extent = std::max(extent, box.rc(d, 1) - box.rc(d, 0));
        // Relative to the mesh size, so the same shape in other units keeps the same offsets,
        // rounding aside. A largest extent of 2 gives 2 / 32768, about 0.00006.
        float const threshold = extent * std::ldexp(1.0f, -15);
        DeltaMorph const & dm = deltaMorphs[morphIdx];
        return SparseMorph{dm.name, toSparseDeltas(dm.verts, threshold)};
    }
    VY_ASSERT_M(morphIdx - deltaMorphs.size() < targetMorphs.size(), "morph index out of range");
    TargetMorph const & tm = targetMorphs[morphIdx - deltaMorphs.size()];
    SparseMorph ret{tm.name, {}};
    ret.deltas.reserve(tm.targetVerts.size());
    for (IdxVec3F const & e : tm.targetVerts) {
        VY_ASSERT_M(e.idx < verts.size(), "target morph vertex index out of range");
        // Entries hold positions, so the base vertex is taken off to get an offset: a target at 3
        // over a vertex at 1 gives 2. Entries that do not move their vertex stay in as zero
        // offsets.
        ret.deltas.push_back({e.idx, e.vec - verts[e.idx]});
    }
    return ret;
}

void Mesh::transform(Affine3F const & aff)
{
    for (Vec3F & p : verts)
        p = aff * p;
    // An offset is the difference of two points, so the translation cancels out: L(p + d) + t =
    // (Lp + t) + Ld. Adding it here would shift the morphed shape a second time. Target positions
    // are points and take the full map.
    for (DeltaMorph & dm : deltaMorphs)
        for (Vec3F & d : dm.verts)
            d = aff.linear * d;
    for (TargetMorph & tm : targetMorphs)
        for (IdxVec3F & e : tm.targetVerts)
            e.vec = aff * e.vec;
    for (Joint & j : joints)
        j.centre = aff * j.centre;
    for (JointDof & dof : jointDofs) {
        // An axis is a direction, so only the linear part applies. Scaling changes its length, for
        // instance to 2 under a uniform scale of 2, and the division below restores the unit
        // length that joint DOFs must have.
        Vec3F const a = aff.linear * dof.axis;
        double const len = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
        VY_ASSERT_M(len > 0.0, "joint axis of zero length after transform");
        for (size_t k = 0; k < 3; ++k)
            dof.axis[k] = static_cast<float>(a[k] / len);
    }
}

std::vector<Vec3F> Mesh::surfPointPositions(std::vector<String8> const & labels) const
{
    std::vector<Vec3F> ret;
    ret.reserve(labels.size());
    for (String8 const & label : labels) {
        bool found = false;
        for (Surf const & surf : surfaces) {
            size_t const idx = findSurfPoint(surf.surfPoints, label, false);
            // An index at or beyond the end of the list is taken as "not in this surface", and the
            // search goes on to the next one.
            if (idx < surf.surfPoints.size()) {
                ret.push_back(surf.surfPointPos(verts, surf.surfPoints[idx]));
                found = true;
                break;
            }
        }
        if (!found)
            throwVyException("Surface point not found", label);
    }
    // One position per label in the order asked for, so a label given twice appears twice.
    return ret;
}

std::vector<LabelledVert> Mesh::markedVertPositions() const
{
    std::vector<LabelledVert> ret;
    ret.reserve(markedVerts.size());
    for (MarkedVert const & mv : markedVerts) {
        VY_ASSERT_M(mv.idx < verts.size(), "marked vertex index out of range");
        ret.push_back({mv.label, verts[mv.idx]});
    }
    return ret;
}

TriSurf Mesh::asTriSurf() const
{
    TriSurf ret{verts, {}};
    // The vertex list is copied whole, so the facet indices of each surface stay valid without a
    // shift. Each surface adds its triangles first and then two per quad: 3 triangles and 2 quads
    // give 7.
    ret.tris.reserve(numTriEquivs());
    for (Surf const & s : surfaces) {
        ret.tris.insert(ret.tris.end(), s.tris.vertInds.begin(), s.tris.vertInds.end());
        std::vector<Vec3UI> const quadTris = quadsToTris(s.quads.vertInds);
        ret.tris.insert(ret.tris.end(), quadTris.begin(), quadTris.end());
    }
    return ret;
}

TriFacets Mesh::allTris() const
{
    TriFacets ret;
    for (Surf const & s : surfaces)
        ret = appendTris(std::move(ret), s.asTris());
    return ret;
}

uint64_t numTriEquivsAll(std::vector<Mesh> const & meshes)
{
    uint64_t ret = 0;
    for (Mesh const & m : meshes)
        ret += m.numTriEquivs();
    return ret;
}

// A name shared by several meshes, or by both kinds of morph, appears once.
std::set<String8> morphNameSet(std::vector<Mesh> const & meshes)
{
    std::set<String8> ret;
    for (Mesh const & m : meshes) {
        for (DeltaMorph const & dm : m.deltaMorphs)
            ret.insert(dm.name);
        for (TargetMorph const & tm : m.targetMorphs)
            ret.insert(tm.name);
    }
    return ret;
}

std::vector<IdxVec3F> toSparseDeltas(std::vector<Vec3F> const & offsets, float threshold)
{
    // Comparing squares avoids a root per vertex. The test is strict: with threshold 0.5 the
    // offset (0.5, 0, 0) has square 0.25, equal to the limit, and is dropped. Threshold 0
    // therefore drops the zero offsets, and an offset holding NaN fails the comparison and is
    // dropped too.
    double const limit = threshold * threshold; // squared in single precision
    std::vector<IdxVec3F> ret;
    for (size_t k = 0; k < offsets.size(); ++k) {
        Vec3F const & d = offsets[k];
        if (limit < double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2])
            ret.push_back({static_cast<uint32_t>(k), d});
    }
    return ret;
}

void applySparseDeltas(std::vector<IdxVec3F> const & deltas, std::vector<Vec3F> & verts)
{
    for (IdxVec3F const & e : deltas) {
        VY_ASSERT_M(e.idx < verts.size(), "sparse offset index out of range");
        verts[e.idx] += e.vec;
    }
}

// Offsets are measured from base and added to out, so out may already carry other morphs. For a
// base of 1, a target of 3 and weight 0.5 each entry adds 1, and two such entries add 2. Passing
// one list as both would measure the second entry from the vertex already moved.
void applyTargetMorph(TargetMorph const & morph, std::vector<Vec3F> const & base, float weight,
                      std::vector<Vec3F> & out)
{
    VY_ASSERT_M(base.size() == out.size(), "target morph: base and output lists differ in length");
    for (IdxVec3F const & e : morph.targetVerts) {
        VY_ASSERT_M(e.idx < base.size(), "target morph vertex index out of range");
        out[e.idx] += (e.vec - base[e.idx]) * weight;
    }
}

Mat<float, 3, 2> boundsOfMeshes(std::vector<Mesh> const & meshes)
{
    VY_ASSERT_M(!meshes.empty(), "bounds of no meshes");
    // Starting from the first mesh's box, not from zeros, keeps the origin out of the result
    // unless the vertices reach it.
    Mat<float, 3, 2> ret = pointBounds(meshes[0].verts);
    for (size_t i = 1; i < meshes.size(); ++i) {
        Mat<float, 3, 2> const box = pointBounds(meshes[i].verts);
        for (size_t d = 0; d < 3; ++d) {
            ret.rc(d, 0) = std::min(ret.rc(d, 0), box.rc(d, 0));
            ret.rc(d, 1) = std::max(ret.rc(d, 1), box.rc(d, 1));
        }
    }
    return ret;
}

TriSurf cropToBounds(TriSurf triSurf, Mat<float, 3, 2> const & bounds)
{
    uint32_t const numVerts = static_cast<uint32_t>(triSurf.verts.size());
    // A vertex count of 0 would mean "as many as the triangles use": an empty vertex list
    // with triangles is refused here instead.
    if (numVerts == 0 && !triSurf.tris.empty())
        throwVyExceptionMsg("SurfTopo called with vertex count smaller than max index reference");
    // Built only for the checks its constructor makes. It has to come before the loop below, which
    // looks up corners without testing their indices.
    SurfTopo const topo(numVerts, triSurf.tris); // refuses out-of-range corners, warns of repeats
    auto inside = [&](Vec3F const & p) {
        // Written as a negated "inside" test so that a NaN coordinate counts as outside. With
        // bounds 0 to 1 a corner at 0 is in and one at 1 is out, so boxes sharing a face never
        // both claim a corner. A mesh's own tight box hence loses the triangles that touch its
        // upper sides.
        for (size_t d = 0; d < 3; ++d)
            if (!(bounds.rc(d, 0) <= p[d] && p[d] < bounds.rc(d, 1)))
                return false;
        return true;
    };
    std::vector<Vec3UI> kept;
    for (Vec3UI const & t : triSurf.tris)
        if (inside(triSurf.verts[t[0]]) && inside(triSurf.verts[t[1]]) && inside(triSurf.verts[t[2]]))
            kept.push_back(t);
    return compactTriSurf(triSurf.verts, kept);
}

TriSurf icosahedron()
{
    // The corners of three golden rectangles, one in each coordinate plane. Dividing by sqrt(1 +
    // phi^2) gives a of about 0.526 and b of about 0.851, with a^2 + b^2 = 1, which puts each
    // corner on the unit sphere. The triangles name vertices by their place in the list, so the
    // two tables must change together.
    double const phi = (1.0 + std::sqrt(5.0)) / 2.0;
    float const a = static_cast<float>(1.0 / std::sqrt(1.0 + phi * phi));
    float const b = static_cast<float>(phi / std::sqrt(1.0 + phi * phi));
    return TriSurf{
        {
            Vec3F(-a, b, 0.0f),
            Vec3F(a, b, 0.0f),
            Vec3F(-a, -b, 0.0f),
            Vec3F(a, -b, 0.0f),
            Vec3F(0.0f, -a, b),
            Vec3F(0.0f, a, b),
            Vec3F(0.0f, -a, -b),
            Vec3F(0.0f, a, -b),
            Vec3F(b, 0.0f, -a),
            Vec3F(b, 0.0f, a),
            Vec3F(-b, 0.0f, -a),
            Vec3F(-b, 0.0f, a),
        },
        {
            Vec3UI(0, 11, 5), Vec3UI(0, 5, 1),  Vec3UI(0, 1, 7),   Vec3UI(0, 7, 10), Vec3UI(0, 10, 11),
            Vec3UI(1, 5, 9),  Vec3UI(5, 11, 4), Vec3UI(11, 10, 2), Vec3UI(10, 7, 6), Vec3UI(7, 1, 8),
            Vec3UI(3, 9, 4),  Vec3UI(3, 4, 2),  Vec3UI(3, 2, 6),   Vec3UI(3, 6, 8),  Vec3UI(3, 8, 9),
            Vec3UI(4, 9, 5),  Vec3UI(2, 4, 11), Vec3UI(6, 2, 10),  Vec3UI(8, 6, 7),  Vec3UI(9, 8, 1),
        },
    };
}

}
