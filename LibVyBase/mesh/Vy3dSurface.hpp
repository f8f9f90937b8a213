// One surface of a mesh: triangles and quads as index lists into the mesh's vertex and
// texture-coordinate lists, labelled points on the facets, and a material.
//
// Facets are addressed by their tri-equivalent index: tris first (index t for tri t), then
// each quad q = [a,b,c,d] as two triangles, T + 2q for [a,b,c] and T + 2q + 1 for [c,d,a],
// T being the tri count.
#ifndef VY_3D_SURFACE_HPP
#define VY_3D_SURFACE_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"
#include "io/VyRecord.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace Vy {

// Facets of N corners. uvInds is either empty (no texture coordinates) or exactly as long
// as vertInds, entry k giving facet k's UV indices corner by corner.
template<size_t N>
struct Facets
{
    std::vector<Mat<uint32_t, N, 1>> vertInds;
    std::vector<Mat<uint32_t, N, 1>> uvInds;

    size_t size() const { return vertInds.size(); }
    bool empty() const { return vertInds.empty(); }
    bool hasUvs() const { return !uvInds.empty(); }
    // Both lists agree (UVs absent or one per facet).
    bool uvsConsistent() const { return uvInds.empty() || uvInds.size() == vertInds.size(); }
    bool operator==(Facets const &) const = default;
};
template<size_t N>
auto vyRecordFields(Facets<N> const *)
{
    VY_RECORD_FIELDS(vertInds, uvInds)
}

using TriFacets = Facets<3>;
using QuadFacets = Facets<4>;

struct SurfPoint
{
    uint32_t triEquivIdx = 0; // the facet it lies on
    Vec3F weights;            // barycentric weights of that triangle's corners
    String8 label;            // need not be unique; lookups take the first match
    bool operator==(SurfPoint const &) const = default;
};
VY_RECORD(SurfPoint, triEquivIdx, weights, label)

// The images of a surface, shared between copies (never duplicated by copying a surface).
struct Material
{
    bool flag = false;                                 // carried along, never interpreted
    std::shared_ptr<ImgRgba8> albedoMap;               // null when absent
    std::shared_ptr<ImgRgba8> secondMap;               // null when absent
    bool operator==(Material const &) const = default; // the same images, not equal pixels
};

struct Surf
{
    String8 name;
    TriFacets tris;
    QuadFacets quads;
    std::vector<SurfPoint> surfPoints;
    Material material;

    Surf() = default;
    Surf(String8 name, TriFacets tris, QuadFacets quads, std::vector<SurfPoint> surfPoints, Material material);
    Surf(Surf const &) = default;
    Surf & operator=(Surf const &) = default;
    // Moving leaves the source empty.
    Surf(Surf && rhs) noexcept;
    Surf & operator=(Surf && rhs) noexcept;

    bool operator==(Surf const &) const = default;

    size_t numTris() const { return tris.size(); }
    size_t numQuads() const { return quads.size(); }
    uint32_t numTriEquivs() const { return static_cast<uint32_t>(tris.size() + 2 * quads.size()); }
    bool hasFacets() const { return !tris.empty() || !quads.empty(); }

    Vec3UI triEquivVertInds(uint32_t triEquivIdx) const;
    // Position of a point on this surface over the mesh's vertices: the weighted sum of its
    // triangle's corners, weights as stored.
    Vec3F surfPointPos(std::vector<Vec3F> const & verts, SurfPoint const & point) const;
    Vec3F surfPointPos(std::vector<Vec3F> const & verts, size_t surfPointIdx) const;

    // All facets as triangles, numbered as the tri-equivalents.
    TriFacets asTris() const;

    // Appends another surface's facets and points (the points rebased to the new numbering,
    // and this surface's points on quads moved past the added tris, so every point stays on
    // its facet); the name and material of this surface stay.
    void append(TriFacets const & moreTris, QuadFacets const & moreQuads, std::vector<SurfPoint> const & morePoints);
    void append(Surf const & rhs) { append(rhs.tris, rhs.quads, rhs.surfPoints); }
    // A copy of the first surface with every further one appended; empty list: empty surface.
    static Surf merge(std::vector<Surf> const & surfs);

    // Remove one facet and the points on it; later points are renumbered. Every check runs
    // before anything changes, so a failed removal leaves the surface as it was.
    void removeTri(size_t triIdx);
    void removeQuad(size_t quadIdx);

    // Raises a VyException naming the first index fault: the tris, then the quads (UV list
    // length, vertex indices, UV indices), then the points' facet indices.
    void validate(uint32_t numVerts, uint32_t numUvs) const;

    // The surface over a renumbered vertex list: vertMap gives each old vertex its new index
    // or removedIndex. Facets losing a corner go, with the points on them; UV indices stay.
    Surf removeVerts(std::vector<uint32_t> const & vertMap) const;

    // The connected pieces (facets sharing a vertex belong together), each with its points.
    // The surface must have facets (internal check).
    std::vector<Surf> splitConnected() const;
};

// A bare triangle surface: the form geometric queries take.
struct TriSurf
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    bool operator==(TriSurf const &) const = default;
};

// The three corners of a triangle, in corner order; an index outside the list is an
// internal error.
std::array<Vec3F, 3> gatherTriVerts(std::vector<Vec3F> const & verts, Vec3UI const & inds);

// Each quad [a,b,c,d] as [a,b,c] then [c,d,a].
std::vector<Vec3UI> quadsToTris(std::vector<Vec4UI> const & quads);
TriFacets quadsAsTriFacets(QuadFacets const & quads);

// Concatenation; texture indices survive only when both sides carry them for every facet.
TriFacets appendTris(TriFacets lhs, TriFacets const & rhs);
QuadFacets appendQuads(QuadFacets lhs, QuadFacets const & rhs);

// Only the vertices that some triangle uses, renumbered in ascending order of old index.
TriSurf compactTriSurf(std::vector<Vec3F> const & verts, std::vector<Vec3UI> const & tris);

// Each [a,b,c] becomes [a,c,b].
std::vector<Vec3UI> reverseWinding(std::vector<Vec3UI> const & tris);

// Index of the first point with the label; when none: the list's size, or an internal error
// when failIfMissing.
size_t findSurfPoint(std::vector<SurfPoint> const & points, String8 const & label, bool failIfMissing);

// Summary text: name, facet and UV index counts, the point labels. Lines begin with outEndl.
std::ostream & operator<<(std::ostream & os, Surf const & surf);

}

#endif
