// The mesh of the whole program: a named vertex list with optional texture coordinates,
// surfaces holding the facets, morphs (per-vertex offsets or target positions), labelled
// vertices, and joints for posing; with the queries, morph and geometry operations on it.
//
// Morphs are numbered delta morphs first, then target morphs. The allVerts list of a mesh
// is its vertices, then every target morph's target positions (morph by morph, entry by
// entry), then every joint's centre.
//
// Invariants every operation may assume and every builder keeps:
//  1. every facet vertex index is below the vertex count;
//  2. each uvInds list is empty or as long as its vertInds, with indices below the UV count;
//  3. every surface point's facet index is below its surface's tri-equivalent count;
//  4. every delta morph has one offset per vertex;
//  5. every target-morph entry and marked vertex names a vertex below the vertex count;
//  6. every joint DOF names a joint below the joint count and has a unit axis.
// Mesh::validate checks them all but the axis lengths.
#ifndef VY_3D_MESH_HPP
#define VY_3D_MESH_HPP

#include "core/VyString.hpp"
#include "core/VyValid.hpp"
#include "io/VyRecord.hpp"
#include "math/VyAffine.hpp"
#include "math/VyMatrixC.hpp"
#include "mesh/Vy3dSurface.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Vy {

// A vertex index with a vector: a target-morph entry (target position) or a sparse offset.
struct IdxVec3F
{
    uint32_t idx = 0;
    Vec3F vec;
    bool operator==(IdxVec3F const &) const = default;
};
VY_RECORD(IdxVec3F, idx, vec)

struct DeltaMorph
{
    String8 name;
    std::vector<Vec3F> verts; // the offset of each vertex
    bool operator==(DeltaMorph const &) const = default;
};
VY_RECORD(DeltaMorph, name, verts)

// Moves only the listed vertices; two entries of one vertex add up.
struct TargetMorph
{
    String8 name;
    std::vector<IdxVec3F> targetVerts; // base vertex and its target position
    bool operator==(TargetMorph const &) const = default;
};
VY_RECORD(TargetMorph, name, targetVerts)

struct MarkedVert
{
    uint32_t idx = 0;
    String8 label; // may be empty
    bool operator==(MarkedVert const &) const = default;
};
VY_RECORD(MarkedVert, idx, label)

// Stored, copied and filed with its joint; posing does not use it.
struct JointWeight
{
    uint32_t vertIdx = 0;
    float weight = 0.0f;
    bool operator==(JointWeight const &) const = default;
};
VY_RECORD(JointWeight, vertIdx, weight)

struct Joint
{
    String8 name;
    uint32_t tag = 0; // carried along, never interpreted
    Vec3F centre;     // the pivot of its rotations; a point, moved by transforms
    std::vector<JointWeight> vertWeights;
    bool operator==(Joint const &) const = default;
};
VY_RECORD(Joint, name, tag, centre, vertWeights)

// One rotational degree of freedom of a joint, driven by the pose control of its name.
struct JointDof
{
    String8 name;
    uint32_t jointIdx = 0;
    Vec3F axis;   // unit length
    Vec2F bounds; // lowest and highest angle in radians
    bool operator==(JointDof const &) const = default;
};
VY_RECORD(JointDof, name, jointIdx, axis, bounds)

// A morph given only on the vertices that move.
struct SparseMorph
{
    String8 name;
    std::vector<IdxVec3F> deltas;
    bool operator==(SparseMorph const &) const = default;
};

struct LabelledVert
{
    String8 label;
    Vec3F pos;
    bool operator==(LabelledVert const &) const = default;
};

// Pose control values by name: morph weights, joint DOF angles in radians.
using PoseVals = std::map<String8, float>;

struct Mesh
{
    String8 name;
    std::vector<Vec3F> verts;
    std::vector<Vec2F> uvs; // shared by all surfaces; may be empty
    std::vector<Surf> surfaces;
    std::vector<DeltaMorph> deltaMorphs;
    std::vector<TargetMorph> targetMorphs;
    std::vector<MarkedVert> markedVerts;
    std::vector<Joint> joints;
    std::vector<JointDof> jointDofs;

    Mesh() = default;
    // The vertices with one surface; the mesh has no UVs, so the surface's UV indices go.
    Mesh(std::vector<Vec3F> verts, Surf const & surf);
    Mesh(Mesh const &) = default;
    Mesh & operator=(Mesh const &) = default;
    // Moving leaves the source empty.
    Mesh(Mesh && rhs) noexcept;
    Mesh & operator=(Mesh && rhs) noexcept;

    bool operator==(Mesh const &) const = default;

    // Raises a VyException for the first index or size fault (see the invariants above);
    // a marked vertex out of range is an internal error. Changes nothing.
    void validate() const;

    std::vector<Vec3F> allVerts() const;
    size_t numAllVerts() const;
    // Replaces vertices, target positions and joint centres from a list in allVerts form;
    // another length is an internal error and changes nothing.
    void setAllVerts(std::vector<Vec3F> const & all);

    uint64_t numTris() const;
    uint64_t numQuads() const;
    uint32_t numPolys() const;     // wraps in 32 bits, as the file formats count
    uint32_t numTriEquivs() const; // tris plus twice the quads, wrapping in 32 bits
    uint64_t numSurfPoints() const;
    uint64_t numTargetMorphVerts() const;
    size_t numMorphs() const { return deltaMorphs.size() + targetMorphs.size(); }

    String8 const & morphName(size_t morphIdx) const;
    // The first morph of the name (byte for byte); invalid when there is none.
    Valid<size_t> findMorph(String8 const & name) const;
    // The vertices with that one morph applied at the weight.
    std::vector<Vec3F> morphSingle(size_t morphIdx, float weight) const;
    // The morph as offsets; a delta morph keeps only offsets longer than 2^-15 times the
    // largest extent of the vertex box, a target morph keeps every entry.
    SparseMorph getDeltaMorph(size_t morphIdx) const;

    // Points map to linear p + trans, offsets to linear d; joint axes are renormalised.
    void transform(Affine3F const & aff);

    // Position of the first surface point of each label (surfaces searched in order);
    // a missing label raises "Surface point not found".
    std::vector<Vec3F> surfPointPositions(std::vector<String8> const & labels) const;
    std::vector<LabelledVert> markedVertPositions() const;

    // All vertices with all facets as triangles (tri-equivalent numbering per surface).
    TriSurf asTriSurf() const;
    // All facets of all surfaces as triangles, with UV indices only when every part has them.
    TriFacets allTris() const;

    // The posed vertex list: the first verts.size() entries of allVertsList with the morphs
    // and joint rotations named in vals applied (morphs first, on the unrotated shape). Target
    // positions are read from allVertsList, joint centres from the mesh.
    std::vector<Vec3F> poseShape(std::vector<Vec3F> const & allVertsList, PoseVals const & vals) const;
};

uint64_t numTriEquivsAll(std::vector<Mesh> const & meshes);
// Every delta-morph and target-morph name of the meshes, in byte order.
std::set<String8> morphNameSet(std::vector<Mesh> const & meshes);

// The offsets longer than the threshold, with their indices.
std::vector<IdxVec3F> toSparseDeltas(std::vector<Vec3F> const & offsets, float threshold);
// In place: verts[idx] += vec for each entry in order; an index out of range is an internal
// error, leaving earlier entries applied.
void applySparseDeltas(std::vector<IdxVec3F> const & deltas, std::vector<Vec3F> & verts);
// In place: out[idx] += weight * (vec - base[idx]) for each entry; base and out must have
// equal lengths.
void applyTargetMorph(TargetMorph const & morph, std::vector<Vec3F> const & base, float weight,
                      std::vector<Vec3F> & out);

// Box of the vertices of all the meshes; the list must not be empty.
Mat<float, 3, 2> boundsOfMeshes(std::vector<Mesh> const & meshes);

// The triangles whose three corners lie inside the box (low side closed, high side open),
// compacted to the vertices they use. A corner beyond the vertex list raises a VyException;
// null and duplicate triangles are reported to the log but judged like any other.
TriSurf cropToBounds(TriSurf triSurf, Mat<float, 3, 2> const & bounds);

// The unit icosahedron: 12 vertices on the unit sphere, 20 outward-wound triangles.
TriSurf icosahedron();

}

#endif
