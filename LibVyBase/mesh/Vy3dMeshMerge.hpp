// Rebuilding meshes with new vertex numbering: joining several meshes into one, and
// deleting vertices with everything that depends on them.
#ifndef VY_3D_MESH_MERGE_HPP
#define VY_3D_MESH_MERGE_HPP

#include "core/VyIndexMask.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// One mesh holding every vertex, UV, surface and marked vertex of the meshes in order, with
// indices shifted. Morphs of one name (delta and target kept apart) become one morph, in name
// order, moving the vertices of every mesh that had it. Joints are not carried over.
Mesh mergeMeshes(std::vector<Mesh const *> const & meshes);

// The mesh without the listed vertices (repeats allowed; one out of range is an internal
// error): facets using them, their points, their offsets, target entries and marks go;
// morphs left without vertices go; UVs stay whole; joints are dropped.
Mesh removeVerts(Mesh const & mesh, std::vector<uint32_t> const & vertInds);

// 0, then each running sum of the counts: one entry more than the counts.
std::vector<uint64_t> cumulativeOffsets(std::vector<uint64_t> const & counts);

// A copy with every idx raised by the offset (32-bit arithmetic).
std::vector<IdxVec3F> offsetIndices(std::vector<IdxVec3F> const & entries, uint32_t offset);

}

#endif
