/*
 * Renumbers whatever refers to a vertex when vertex lists are joined or thinned. Merging first
 * turns the vertex and UV counts of the meshes into starting offsets, then appends each mesh in
 * list order with its facets, marks and morph entries shifted by its own offset. Morphs gather by
 * name on the side and are built last, once the merged vertex count is final. Removal records the
 * deleted vertices in a mask, derives an old-to-new index map from it, and passes the
 * vertex-dependent lists through one or the other.
 */
#include "mesh/Vy3dMeshMerge.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <map>

namespace Vy {

// Counts 3 and 5 give 0, 3, 8: entry k is where list k starts in the joined list and the last
// entry is the total, so back() is valid even for no counts at all.
std::vector<uint64_t> cumulativeOffsets(std::vector<uint64_t> const & counts)
{
    std::vector<uint64_t> ret(counts.size() + 1, 0);
    for (size_t i = 0; i < counts.size(); ++i)
        ret[i + 1] = ret[i] + counts[i];
    return ret;
}

std::vector<IdxVec3F> offsetIndices(std::vector<IdxVec3F> const & entries, uint32_t offset)
{
    std::vector<IdxVec3F> ret = entries;
    for (IdxVec3F & e : ret)
        e.idx += offset;
    return ret;
}

namespace {
namespace VY_LOCAL {

template<size_t N>
std::vector<Mat<uint32_t, N, 1>> offsetCorners(std::vector<Mat<uint32_t, N, 1>> list, uint32_t offset)
{
    for (auto & facet : list)
        for (uint32_t & c : facet.m)
            c += offset;
    return list;
}

template<size_t N>
Facets<N> offsetFacets(Facets<N> const & facets, uint32_t vertOffset, uint32_t uvOffset)
{
    return Facets<N>{offsetCorners(facets.vertInds, vertOffset), offsetCorners(facets.uvInds, uvOffset)};
}

using MorphAccumulator = std::map<String8, std::vector<IdxVec3F>>;

// The first use of a name creates its empty list; later calls append, so entries stay in mesh
// order.
void accumulate(MorphAccumulator & acc, String8 const & name, std::vector<IdxVec3F> const & entries)
{
    std::vector<IdxVec3F> & list = acc[name];
    list.insert(list.end(), entries.begin(), entries.end());
}

}
}

Mesh mergeMeshes(std::vector<Mesh const *> const & meshes)
{
    std::vector<uint64_t> vertCounts, uvCounts;
    std::vector<String8> names;
    for (Mesh const * m : meshes) {
        VY_ASSERT(m != nullptr);
        vertCounts.push_back(m->verts.size());
        uvCounts.push_back(m->uvs.size());
        // Unnamed meshes take no part in the joined name.
        if (!m->name.empty())
            names.push_back(m->name);
    }
    std::vector<uint64_t> const vertOffsets = cumulativeOffsets(vertCounts);
    std::vector<uint64_t> const uvOffsets = cumulativeOffsets(uvCounts);

    Mesh ret;
    ret.name = joinWith(names, "+");
    ret.verts.reserve(vertOffsets.back());
    ret.uvs.reserve(uvOffsets.back());
    VY_LOCAL::MorphAccumulator deltas, targets;
    for (size_t k = 0; k < meshes.size(); ++k) {
        Mesh const & m = *meshes[k];
        uint32_t const vertOffset = static_cast<uint32_t>(vertOffsets[k]);
        uint32_t const uvOffset = static_cast<uint32_t>(uvOffsets[k]);
        ret.verts.insert(ret.verts.end(), m.verts.begin(), m.verts.end());
        ret.uvs.insert(ret.uvs.end(), m.uvs.begin(), m.uvs.end());
        for (Surf const & s : m.surfaces)
            ret.surfaces.emplace_back(s.name, VY_LOCAL::offsetFacets(s.tris, vertOffset, uvOffset),
                                      VY_LOCAL::offsetFacets(s.quads, vertOffset, uvOffset), s.surfPoints, s.material);
        // Delta morphs hold one offset per vertex of their own mesh, so they go through index and
        // vector pairs that can be shifted and pooled with those of other meshes.
        for (DeltaMorph const & dm : m.deltaMorphs)
            VY_LOCAL::accumulate(deltas, dm.name, offsetIndices(toSparseDeltas(dm.verts, 0.0f), vertOffset));
        for (TargetMorph const & tm : m.targetMorphs)
            VY_LOCAL::accumulate(targets, tm.name, offsetIndices(tm.targetVerts, vertOffset));
        for (MarkedVert mv : m.markedVerts) {
            mv.idx += vertOffset;
            ret.markedVerts.push_back(std::move(mv));
        }
    }
    // Each pooled delta morph is spread out again to one offset per merged vertex; vertices
    // without an entry keep zero. If one mesh has two delta morphs of the same name, the later
    // offset replaces the earlier one at a shared vertex.
    for (auto const & [name, entries] : deltas) {
        DeltaMorph dm{name, std::vector<Vec3F>(ret.verts.size())};
        for (IdxVec3F const & e : entries) {
            VY_ASSERT_M(e.idx < dm.verts.size(), "merged delta morph index out of range");
            dm.verts[e.idx] = e.vec;
        }
        ret.deltaMorphs.push_back(std::move(dm));
    }
    for (auto const & [name, entries] : targets)
        ret.targetMorphs.push_back(TargetMorph{name, entries});
    return ret;
}

Mesh removeVerts(Mesh const & mesh, std::vector<uint32_t> const & vertInds)
{
    std::vector<bool> keep(mesh.verts.size(), true);
    for (uint32_t v : vertInds) {
        VY_ASSERT_M(v < keep.size(), "vertex index to remove out of range");
        keep[v] = false;
    }
    // Deleting vertex 1 of 4 maps 0, 1, 2, 3 to 0, removedIndex, 1, 2.
    std::vector<uint32_t> const vertMap = maskToIndexMap(keep);
    bool const anyKept = std::find(keep.begin(), keep.end(), true) != keep.end();

    Mesh ret;
    ret.name = mesh.name;
    ret.verts = selectByMask(mesh.verts, keep);
    ret.uvs = mesh.uvs;
    for (Surf const & s : mesh.surfaces)
        ret.surfaces.push_back(s.removeVerts(vertMap));
    // With no vertex left, a delta morph would have nothing to move, so none is kept.
    if (anyKept)
        for (DeltaMorph const & dm : mesh.deltaMorphs)
            ret.deltaMorphs.push_back(DeltaMorph{dm.name, selectByMask(dm.verts, keep)});
    for (TargetMorph const & tm : mesh.targetMorphs) {
        TargetMorph kept{tm.name, {}};
        for (IdxVec3F const & e : tm.targetVerts) {
            VY_ASSERT_M(e.idx < vertMap.size(), "target morph vertex index out of range");
            if (vertMap[e.idx] != removedIndex)
                kept.targetVerts.push_back({vertMap[e.idx], e.vec});
        }
        // This also drops a target morph that had no entries to begin with.
        if (!kept.targetVerts.empty())
            ret.targetMorphs.push_back(std::move(kept));
    }
    for (MarkedVert const & mv : mesh.markedVerts) {
        VY_ASSERT_M(mv.idx < vertMap.size(), "marked vertex index out of range");
        if (vertMap[mv.idx] != removedIndex)
            ret.markedVerts.push_back({vertMap[mv.idx], mv.label});
    }
    return ret;
}

}
