// Adjacency of a triangle list: the triangles and edges at each vertex, the triangles
// on each edge and the edge on each side of each triangle. Built once, then read-only.
// Every walk over it is iterative, so long chains or loops cannot exhaust the call stack.
#ifndef VY_TOPOLOGY_HPP
#define VY_TOPOLOGY_HPP

#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace Vy {

struct Mesh;
struct MeshNormals;

struct SurfTopo
{
    struct Tri
    {
        Vec3UI vertInds; // corners in input order (the winding is kept)
        Vec3UI edgeInds; // slot k: the edge from corner k to corner (k+1) mod 3
    };
    // The index lists of edges and vertices are read-only views into storage that the
    // structure (and every copy of it) shares: one allocation per kind rather than one per
    // list, which matters for scans of millions of triangles.
    using IndexList = std::span<uint32_t const>;
    struct Edge
    {
        Vec2UI vertInds;   // lower index first
        IndexList triInds; // ascending indices into tris
    };
    struct Vert
    {
        IndexList edgeInds; // ascending indices into edges
        IndexList triInds;  // ascending indices into tris
    };
    struct BoundEdge
    {
        uint32_t edgeIdx; // into edges
        uint32_t vertIdx; // the vertex at which the walk leaves the edge
        bool operator==(BoundEdge const &) const = default;
    };
    using Boundary = std::vector<BoundEdge>;
    struct EdgeStats
    {
        uint32_t boundary = 0;     // edges of one triangle
        uint32_t intersection = 0; // edges of three or more triangles
        uint32_t reversed = 0;     // edges whose two triangles run along them the same way
        bool operator==(EdgeStats const &) const = default;
    };

    std::vector<Tri> tris;   // accepted triangles in input order (null and duplicate ones left out)
    std::vector<Edge> edges; // sorted by lower, then higher vertex index
    std::vector<Vert> verts; // one per vertex

    // numVerts 0 means the largest corner index plus one. A smaller count than that raises
    // a VyException. Null and duplicate triangles are dropped with a warning to the log.
    //
    // A scan-sized topology takes over 100 MB. Memory handed back to the system costs a
    // page fault per page when it is taken again, and the C library maps blocks that large
    // afresh on every allocation, which made building several times slower than the work
    // itself. So the storage of the last topology destroyed (the largest of each kind) is
    // kept, process-wide and thread-safely, and the next one is built in it.
    SurfTopo(uint32_t numVerts, std::vector<Vec3UI> const & triVertInds);
    ~SurfTopo();
    SurfTopo(SurfTopo const &) = default;
    SurfTopo(SurfTopo &&) noexcept = default;
    SurfTopo & operator=(SurfTopo const &) = default;
    SurfTopo & operator=(SurfTopo &&) noexcept = default;

    // The edge of slot k (0, 1 or 2) as a directed pair in the triangle's winding.
    static Vec2UI edgeVertInds(Tri const & tri, uint32_t k);
    // The vertex of the edge that is not vertIdx (which must be on the edge).
    static uint32_t otherVert(Edge const & edge, uint32_t vertIdx);

    // The loop of boundary edges that starts with the given boundary edge, following the
    // winding of its triangles.
    Boundary traceBoundary(uint32_t boundEdgeIdx) const;
    // Every boundary loop, in the order of their lowest unvisited boundary edge.
    std::vector<Boundary> boundaries() const;
    // The boundary loop through the vertex; empty when none passes through it.
    Boundary boundaryContaining(uint32_t vertIdx) const;

    EdgeStats edgeStats() const;
    uint32_t numUnusedVerts() const;

    // The mesh's marked vertices plus the region reached from startVert without passing
    // through a marked vertex.
    std::set<uint32_t> floodVerts(Mesh const & mesh, uint32_t startVert) const;
    // The vertices on the chain of sharp edges (facet normals more than 60 degrees apart)
    // through startVert. The first surface's tri normals are indexed by this structure's
    // triangle indices. visited has one flag per vertex; flagged vertices are not entered
    // again and every vertex entered is flagged.
    std::set<uint32_t> walkEdges(MeshNormals const & normals, std::vector<bool> & visited, uint32_t startVert) const;

private:
    struct Lists
    {
        std::vector<uint32_t> vertTris, vertEdges, edgeTris;
    };
    std::shared_ptr<Lists> m_lists; // what the index lists view

    // traceBoundary with the loop's edges stamped with loopId in stamps (one per edge).
    Boundary traceBoundaryStamped(uint32_t boundEdgeIdx, std::vector<uint32_t> & stamps, uint32_t loopId) const;
};

}

#endif
