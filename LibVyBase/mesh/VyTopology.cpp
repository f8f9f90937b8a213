/*
 * Builds the adjacency of a triangle list and answers questions about it: boundary loops, edge
 * statistics, flood fills and walks along sharp edges. The constructor drops null and repeated
 * triangles, gives the vertices their triangle lists, then finds the edges from those lists, so
 * these phases cannot change places. The queries work by index on the finished tris, edges and
 * verts. Storage goes round through a process-wide cache: takeBuffer empties a slot, and
 * keepBuffer refills it from the constructor's scratch lists, the destructor and the deleter of
 * the shared index lists.
 */
#include "mesh/VyTopology.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <tuple>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Marks an edge slot not yet filled, an edge not yet walked and a walk with no next edge, so real
// edge and loop numbers must stay below it.
constexpr uint32_t unset = std::numeric_limits<uint32_t>::max();

// The large buffers kept between topologies (see the constructor's comment in the
// header): one of each kind, the one of largest capacity offered.
struct TopoBuffers
{
    std::vector<SurfTopo::Tri> tris;
    std::vector<SurfTopo::Edge> edges;
    std::vector<SurfTopo::Vert> verts;
    std::vector<uint32_t> vertTris, vertEdges, edgeTris, counts, byLowest;
    std::vector<uint64_t> fill, starts, lowestFill;
};

// The lock is held just while a list moves in or out. Two threads that build at once therefore
// never share storage: the second to ask finds the slot empty and allocates afresh.
struct TopoBufferCache
{
    std::mutex mutex;
    TopoBuffers buffers;
};

// Never destroyed, so a topology that ends during static destruction still finds it.
TopoBufferCache & topoBufferCache()
{
    static TopoBufferCache & cache = *new TopoBufferCache;
    return cache;
}

// An empty list with the kept capacity of its kind, if any.
template<class T>
std::vector<T> takeBuffer(std::vector<T> TopoBuffers::*kind)
{
    TopoBufferCache & cache = topoBufferCache();
    std::lock_guard<std::mutex> lock{cache.mutex};
    std::vector<T> ret = std::move(cache.buffers.*kind);
    (cache.buffers.*kind).clear();
    // Clearing keeps the capacity but drops the old items, so a later resize gives fresh,
    // value-initialised elements instead of leftovers from the previous topology.
    ret.clear();
    return ret;
}

// Keeps the list's storage when it is larger than the one kept of its kind.
template<class T>
void keepBuffer(std::vector<T> TopoBuffers::*kind, std::vector<T> && list)
{
    TopoBufferCache & cache = topoBufferCache();
    std::lock_guard<std::mutex> lock{cache.mutex};
    // A list that is not larger stays with the caller and is freed there in the usual way.
    if (list.capacity() > (cache.buffers.*kind).capacity())
        (cache.buffers.*kind) = std::move(list);
}

// Marks which of the triangles are kept: not null, and not a repeat of the vertex set of an
// earlier kept one. Counts the two kinds of rejects. Triangles are grouped by their lowest
// corner (a counting sort), so only the few sharing that corner are compared: linear time.
std::vector<bool> acceptedTris(uint64_t numVerts, std::vector<Vec3UI> const & tris, uint64_t & numNull,
                               uint64_t & numDup)
{
    auto isNull = [](Vec3UI const & t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; };
    auto lowest = [](Vec3UI const & t) { return std::min({t[0], t[1], t[2]}); };
    std::vector<uint64_t> starts = takeBuffer(&TopoBuffers::starts);
    // Counting at lowest + 1 lets the running sum below turn counts into start positions. With
    // three vertices and lowest corners 0, 0 and 2 the array goes from 0,2,0,1 to 0,2,2,3: vertex
    // 0 owns positions 0 and 1, vertex 1 none and vertex 2 position 2.
    starts.assign(numVerts + 1, 0);
    numNull = 0;
    for (Vec3UI const & t : tris) {
        if (isNull(t))
            ++numNull;
        else
            ++starts[lowest(t) + 1];
    }
    for (uint64_t v = 0; v < numVerts; ++v)
        starts[v + 1] += starts[v];
    std::vector<uint32_t> byLowest = takeBuffer(&TopoBuffers::byLowest);
    byLowest.resize(starts[numVerts]);
    {
        std::vector<uint64_t> fill = takeBuffer(&TopoBuffers::lowestFill);
        // A second copy of the start positions is advanced while filling, because starts itself is
        // still needed as the range bounds of the groups below.
        fill.assign(starts.begin(), starts.end() - 1);
        for (uint32_t i = 0; i < tris.size(); ++i)
            if (!isNull(tris[i]))
                byLowest[fill[lowest(tris[i])]++] = i;
        keepBuffer(&TopoBuffers::lowestFill, std::move(fill));
    }
    std::vector<bool> accepted(tris.size(), false);
    std::vector<Vec3UI> group; // the two higher corners, sorted, then the input position
    numDup = 0;
    for (uint64_t v = 0; v < numVerts; ++v) {
        group.clear();
        for (uint64_t s = starts[v]; s < starts[v + 1]; ++s) {
            Vec3UI t = tris[byLowest[s]];
            // Sorting the corners discards the winding, so (1,2,3) and (3,2,1) count as the same
            // triangle. The lowest corner is v for the whole group and need not be compared.
            std::sort(t.m.begin(), t.m.end());
            group.emplace_back(t[1], t[2], byLowest[s]);
        }
        // The input position is the last sort key, so the earliest of several repeats comes first
        // and is the one kept. Triangles 0 and 4 on corners 1,2,3 give (2,3,0) and (2,3,4), and
        // triangle 4 is rejected.
        std::sort(group.begin(), group.end(), [](Vec3UI const & l, Vec3UI const & r) { return l.m < r.m; });
        for (size_t g = 0; g < group.size(); ++g) {
            if (g > 0 && group[g][0] == group[g - 1][0] && group[g][1] == group[g - 1][1])
                ++numDup;
            else
                accepted[group[g][2]] = true;
        }
    }
    keepBuffer(&TopoBuffers::starts, std::move(starts));
    keepBuffer(&TopoBuffers::byLowest, std::move(byLowest));
    return accepted;
}

// A triangle side seen from its lower vertex: the higher vertex, the triangle and the slot.
struct Side
{
    uint32_t hi, tri, slot;
};

// The sides whose lower vertex is v, ordered by higher vertex, then triangle.
void sidesFrom(SurfTopo const & topo, uint32_t v, std::vector<Side> & sides)
{
    sides.clear();
    for (uint32_t t : topo.verts[v].triInds)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const a = topo.tris[t].vertInds[k], b = topo.tris[t].vertInds[(k + 1) % 3];
            if (std::min(a, b) == v)
                sides.push_back({std::max(a, b), t, k});
        }
    std::sort(sides.begin(), sides.end(),
              [](Side const & l, Side const & r) { return std::tie(l.hi, l.tri) < std::tie(r.hi, r.tri); });
}

}
}

SurfTopo::SurfTopo(uint32_t numVerts, std::vector<Vec3UI> const & triVertInds)
{
    // Held in 64 bits so that adding one to the largest 32-bit index does not wrap to zero.
    // Corners of null and repeated triangles count here too, as they are still used to index the
    // per-vertex arrays in acceptedTris.
    uint64_t maxIdx = 0;
    for (Vec3UI const & t : triVertInds)
        for (uint32_t c : t.m)
            maxIdx = std::max<uint64_t>(maxIdx, c);
    uint64_t const V = numVerts == 0 ? maxIdx + 1 : numVerts;
    if (V < maxIdx + 1)
        throwVyExceptionMsg("SurfTopo called with vertex count smaller than max index reference");

    uint64_t numNull = 0, numDup = 0;
    std::vector<bool> const accepted = VY_LOCAL::acceptedTris(V, triVertInds, numNull, numDup);
    if (numDup != 0)
        outStreams << outEndl << "WARNING Ignored " << numDup << " duplicate tris";
    if (numNull != 0)
        outStreams << outEndl << "WARNING Ignored " << numNull << " null tris.";

    tris = VY_LOCAL::takeBuffer(&VY_LOCAL::TopoBuffers::tris);
    tris.reserve(triVertInds.size() - numNull - numDup);
    for (size_t i = 0; i < triVertInds.size(); ++i)
        if (accepted[i])
            tris.push_back(Tri{triVertInds[i], Vec3UI(VY_LOCAL::unset)});

    // The index lists go back to the kept storage when the last copy viewing them ends.
    m_lists = std::shared_ptr<Lists>(new Lists, [](Lists * done) {
        // The lists may be given away here because this runs after the last owner has let go, when
        // no span can still point into them.
        VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::vertTris, std::move(done->vertTris));
        VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::vertEdges, std::move(done->vertEdges));
        VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::edgeTris, std::move(done->edgeTris));
        delete done;
    });
    Lists & lists = *m_lists;
    lists.vertTris = VY_LOCAL::takeBuffer(&VY_LOCAL::TopoBuffers::vertTris);
    lists.vertEdges = VY_LOCAL::takeBuffer(&VY_LOCAL::TopoBuffers::vertEdges);
    lists.edgeTris = takeBuffer(&VY_LOCAL::TopoBuffers::edgeTris);
    verts = takeBuffer(&VY_LOCAL::TopoBuffers::verts);
    // Vertices without triangles stay in the list with empty views, so input vertex numbers remain
    // valid indices.
    verts.resize(V);

    // Fills the vertices' lists of one kind: counts per vertex, then each vertex's slice of
    // the storage, then the items in order through fillItems(append).
    std::vector<uint64_t> fill = takeBuffer(&VY_LOCAL::TopoBuffers::fill);
    fill.resize(V);
    // The items appended for a vertex must number exactly counts[v], or slices would overlap.
    // Counts 2,0,3 give start positions 0,2,2 and a total of 5.
    auto fillVertLists = [&](std::vector<uint32_t> & storage, IndexList Vert::*list,
                             std::vector<uint32_t> const & counts, auto fillItems) {
        uint64_t total = 0;
        for (uint64_t v = 0; v < V; ++v) {
            fill[v] = total;
            total += counts[v];
        }
        // The storage gets its final size before any view is made, since a later reallocation
        // would leave the spans dangling.
        storage.resize(total);
        fillItems([&](uint32_t v, uint32_t item) { storage[fill[v]++] = item; });
        // By now fill[v] has moved from the start of the slice to its end, so the count is
        // subtracted to get back. In the example above the ends 2,2,5 give the starts 0,2,2.
        for (uint64_t v = 0; v < V; ++v)
            verts[v].*list = IndexList(storage.data() + fill[v] - counts[v], counts[v]);
    };

    std::vector<uint32_t> counts = takeBuffer(&VY_LOCAL::TopoBuffers::counts);
    counts.assign(V, 0);
    for (Tri const & t : tris)
        for (uint32_t c : t.vertInds.m)
            ++counts[c];
    // Triangles are appended in rising order, which is what makes each vertex's triInds ascending.
    fillVertLists(lists.vertTris, &Vert::triInds, counts, [&](auto append) {
        for (uint32_t i = 0; i < tris.size(); ++i)
            for (uint32_t c : tris[i].vertInds.m)
                append(c, i);
    });

    // Each edge is found at its lower vertex, so walking the vertices in order gives the
    // edges in order. A first walk counts them.
    std::vector<VY_LOCAL::Side> sides;
    // The same array now counts edges per vertex. An edge is counted at both its ends, though it
    // is found at the lower one.
    std::fill(counts.begin(), counts.end(), 0);
    uint64_t numEdges = 0;
    for (uint64_t v = 0; v < V; ++v) {
        VY_LOCAL::sidesFrom(*this, static_cast<uint32_t>(v), sides);
        // The sides are sorted by higher vertex, so a change of that vertex starts a new edge, and
        // equal neighbours are further triangles on the same edge.
        for (size_t s = 0; s < sides.size(); ++s)
            if (s == 0 || sides[s].hi != sides[s - 1].hi) {
                ++numEdges;
                ++counts[v];
                ++counts[sides[s].hi];
            }
    }
    edges = takeBuffer(&VY_LOCAL::TopoBuffers::edges);
    edges.reserve(numEdges);
    // Sized in full before the edges take pointers into it, and not resized afterwards.
    lists.edgeTris.resize(3 * tris.size()); // every side of every triangle on one edge
    uint64_t edgeTrisUsed = 0;
    // Triangles (0,1,2) and (2,1,3) give the edges 0-1, 0-2, 1-2, 1-3 and 2-3, numbered 0 to 4.
    // Vertex 1 sees the side to 2 from both triangles, so edge 2 lists triangles 0 and 1, and
    // their edgeInds become (0,2,1) and (2,3,4).
    fillVertLists(lists.vertEdges, &Vert::edgeInds, counts, [&](auto append) {
        for (uint64_t v = 0; v < V; ++v) {
            VY_LOCAL::sidesFrom(*this, static_cast<uint32_t>(v), sides);
            for (size_t s = 0; s < sides.size();) {
                // The run from s to runEnd holds the triangles on one edge, already ascending by
                // the sort in sidesFrom.
                size_t runEnd = s;
                while (runEnd < sides.size() && sides[runEnd].hi == sides[s].hi)
                    ++runEnd;
                uint32_t const e = static_cast<uint32_t>(edges.size());
                uint32_t * const edgeTris = lists.edgeTris.data() + edgeTrisUsed;
                for (size_t r = s; r < runEnd; ++r) {
                    edgeTris[r - s] = sides[r].tri;
                    tris[sides[r].tri].edgeInds[sides[r].slot] = e;
                }
                edgeTrisUsed += runEnd - s;
                edges.push_back(Edge{Vec2UI(static_cast<uint32_t>(v), sides[s].hi), IndexList(edgeTris, runEnd - s)});
                VY_ASSERT(edges.back().vertInds[0] != edges.back().vertInds[1]);
                // Edge numbers rise as the walk goes on, so both ends receive their edges in
                // ascending order.
                append(static_cast<uint32_t>(v), e);
                append(sides[s].hi, e);
                s = runEnd;
            }
        }
    });
    VY_ASSERT(edgeTrisUsed == lists.edgeTris.size());
    for (Tri const & t : tris)
        for (uint32_t e : t.edgeInds.m)
            VY_ASSERT(e != VY_LOCAL::unset);
    VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::fill, std::move(fill));
    VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::counts, std::move(counts));
}

// The index lists are not handed over here: copies may still view them, so they go back through
// the deleter of m_lists when the last owner ends.
SurfTopo::~SurfTopo()
{
    VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::tris, std::move(tris));
    VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::edges, std::move(edges));
    VY_LOCAL::keepBuffer(&VY_LOCAL::TopoBuffers::verts, std::move(verts));
}

Vec2UI SurfTopo::edgeVertInds(Tri const & tri, uint32_t k)
{
    VY_ASSERT(k < 3);
    return Vec2UI(tri.vertInds[k], tri.vertInds[(k + 1) % 3]);
}

uint32_t SurfTopo::otherVert(Edge const & edge, uint32_t vertIdx)
{
    if (edge.vertInds[0] == vertIdx)
        return edge.vertInds[1];
    VY_ASSERT(edge.vertInds[1] == vertIdx);
    return edge.vertInds[0];
}

// Steps from boundary edge to boundary edge until the vertex reached offers none that this walk
// has not used. Edges stamped with other loop numbers may be entered again, so loopId must not
// occur in stamps beforehand.
SurfTopo::Boundary SurfTopo::traceBoundaryStamped(uint32_t boundEdgeIdx, std::vector<uint32_t> & stamps,
                                                  uint32_t loopId) const
{
    Boundary loop;
    uint32_t b = boundEdgeIdx;
    for (;;) {
        VY_ASSERT(b < edges.size() && edges[b].triInds.size() == 1);
        Edge const & edge = edges[b];
        Vec3UI const corners = tris[edge.triInds[0]].vertInds;
        uint32_t pos0 = 3, pos1 = 3;
        for (uint32_t k = 0; k < 3; ++k) {
            if (corners[k] == edge.vertInds[0])
                pos0 = k;
            if (corners[k] == edge.vertInds[1])
                pos1 = k;
        }
        VY_ASSERT(pos0 < 3 && pos1 < 3 && ((pos0 + 1) % 3 == pos1 || (pos1 + 1) % 3 == pos0));
        // The edge stores its lower vertex first, so the direction has to come from its triangle.
        // For corners (4,2,9) and edge 2-4, pos0 is 1 and pos1 is 0; the triangle runs from 4 to
        // 2, and the walk leaves at 2.
        uint32_t const end = (pos0 + 1) % 3 == pos1 ? edge.vertInds[1] : edge.vertInds[0];
        loop.push_back({b, end});
        // Stamped before the search for the next edge, so no edge is entered twice and the walk
        // must end.
        stamps[b] = loopId;
        uint32_t next = VY_LOCAL::unset;
        for (uint32_t e : verts[end].edgeInds)
            if (e != b && edges[e].triInds.size() == 1 && stamps[e] != loopId)
                next = e; // the highest qualifying edge
        if (next == VY_LOCAL::unset)
            return loop;
        b = next;
    }
}

SurfTopo::Boundary SurfTopo::traceBoundary(uint32_t boundEdgeIdx) const
{
    std::vector<uint32_t> stamps(edges.size(), VY_LOCAL::unset);
    return traceBoundaryStamped(boundEdgeIdx, stamps, 0);
}

std::vector<SurfTopo::Boundary> SurfTopo::boundaries() const
{
    std::vector<Boundary> ret;
    // One array serves all the loops without being cleared, because ret.size() gives each walk a
    // new number.
    std::vector<uint32_t> stamps(edges.size(), VY_LOCAL::unset); // the loop an edge was last walked in
    std::vector<bool> inSomeLoop(edges.size(), false);
    for (uint32_t e = 0; e < edges.size(); ++e) {
        if (edges[e].triInds.size() != 1 || inSomeLoop[e])
            continue;
        Boundary loop = traceBoundaryStamped(e, stamps, static_cast<uint32_t>(ret.size()));
        for (BoundEdge const & be : loop)
            inSomeLoop[be.edgeIdx] = true;
        ret.push_back(std::move(loop));
    }
    return ret;
}

// Where several loops touch the vertex, the one traced from its lowest-numbered boundary edge is
// returned.
SurfTopo::Boundary SurfTopo::boundaryContaining(uint32_t vertIdx) const
{
    VY_ASSERT(vertIdx < verts.size());
    for (uint32_t e : verts[vertIdx].edgeInds)
        if (edges[e].triInds.size() == 1)
            return traceBoundary(e);
    return {};
}

SurfTopo::EdgeStats SurfTopo::edgeStats() const
{
    EdgeStats ret;
    for (uint32_t e = 0; e < edges.size(); ++e) {
        Edge const & edge = edges[e];
        if (edge.triInds.size() == 1)
            ++ret.boundary;
        else if (edge.triInds.size() > 2)
            ++ret.intersection;
        else {
            // Exactly two triangles are left in this branch, as an edge exists only through a
            // triangle. Neighbours (0,1,2) and (2,1,3) run along their common edge as (1,2) and
            // (2,1), which is consistent; equal pairs mean that one of them is flipped.
            Vec2UI dirs[2];
            for (size_t i = 0; i < 2; ++i) {
                Tri const & tri = tris[edge.triInds[i]];
                for (uint32_t k = 0; k < 3; ++k)
                    if (tri.edgeInds[k] == e)
                        dirs[i] = edgeVertInds(tri, k);
            }
            if (dirs[0] == dirs[1])
                ++ret.reversed;
        }
    }
    return ret;
}

// Vertices named by none but dropped triangles count as unused too.
uint32_t SurfTopo::numUnusedVerts() const
{
    uint32_t ret = 0;
    for (Vert const & v : verts)
        if (v.triInds.empty())
            ++ret;
    return ret;
}

std::set<uint32_t> SurfTopo::floodVerts(Mesh const & mesh, uint32_t startVert) const
{
    VY_ASSERT(startVert < verts.size());
    std::vector<bool> inResult(verts.size(), false);
    std::set<uint32_t> ret;
    // Marked vertices are flagged in advance and so act as walls: the flood neither enters nor
    // crosses them. If startVert is marked itself, the result is the marked vertices alone.
    for (MarkedVert const & mv : mesh.markedVerts) {
        ret.insert(mv.idx);
        if (mv.idx < verts.size())
            inResult[mv.idx] = true;
    }
    // Breadth first, one frontier at a time, kept sorted and free of repeats.
    std::vector<uint32_t> frontier{startVert}, next;
    while (!frontier.empty()) {
        next.clear();
        for (uint32_t g : frontier) {
            // Two adjacent vertices of one frontier can put each other forward: the first pushes
            // the second before it is flagged, and it then comes up again in the next round.
            if (inResult[g])
                continue;
            inResult[g] = true;
            ret.insert(g);
            for (uint32_t e : verts[g].edgeInds) {
                uint32_t const o = otherVert(edges[e], g);
                if (!inResult[o])
                    next.push_back(o);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        std::swap(frontier, next);
    }
    return ret;
}

// The result holds vertices with at least one sharp edge, so a start vertex without any gives an
// empty set but is still flagged. Passing the same visited to several calls keeps later walks out
// of chains already covered.
std::set<uint32_t> SurfTopo::walkEdges(MeshNormals const & normals, std::vector<bool> & visited,
                                       uint32_t startVert) const
{
    VY_ASSERT(startVert < verts.size() && visited.size() == verts.size());
    VY_ASSERT(!normals.surfs.empty());
    std::vector<Vec3F> const & triNorms = normals.surfs[0].tris;
    VY_ASSERT(triNorms.size() >= tris.size());
    std::set<uint32_t> ret;
    std::vector<uint32_t> todo{startVert}; // explicit stack: chains can be very long
    while (!todo.empty()) {
        uint32_t const p = todo.back();
        todo.pop_back();
        // A vertex can be pushed from several neighbours before its turn comes, so the flag is
        // tested on taking it off the stack.
        if (visited[p])
            continue;
        visited[p] = true;
        // Pushed in reverse so the walk enters the neighbours in ascending edge order.
        IndexList const pEdges = verts[p].edgeInds;
        for (auto it = pEdges.rbegin(); it != pEdges.rend(); ++it) {
            Edge const & edge = edges[*it];
            // An angle between facets needs exactly two of them, so boundary edges and edges of
            // three or more triangles do not carry the walk.
            if (edge.triInds.size() != 2)
                continue;
            // For unit normals the dot product is the cosine of the angle between them, and 0.5 is
            // the cosine of 60 degrees.
            if (dot(triNorms[edge.triInds[0]], triNorms[edge.triInds[1]]) >= 0.5f)
                continue;
            ret.insert(p);
            todo.push_back(otherVert(edge, p));
        }
    }
    return ret;
}

}
