// The point of a triangle surface closest to a query point, found through an adaptive
// octree: branches split their cube into 2 x 2 x 2 children, leaves list the triangles
// whose bounding boxes touch their cube. Nodes also answer ray hits. Built once, then
// read-only, so any number of threads may query one octree.
#ifndef VY_OCTREE_TRIS_HPP
#define VY_OCTREE_TRIS_HPP

#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Vy {

// The closest point of the closed triangle P0 P1 P2 to q and its barycentric weights in
// corner order. A degenerate triangle (collinear or coincident corners) answers with the
// closest point of its longest edge, which is the closest point of the triangle.
struct TriClosestPt
{
    Vec3D point;
    Vec3D weights;
};
TriClosestPt closestPointOnTri(Vec3D const & q, Vec3D const & P0, Vec3D const & P1, Vec3D const & P2);

struct SurfPlane
{
    Vec3D normal;        // unit; from the query point towards the surface
    double offset = 0.0; // normal . x = offset on the plane
    double distSq = 0.0; // squared distance from the query to the surface
};

class OctreeTris
{
public:
    static constexpr double maxDouble = std::numeric_limits<double>::max();
    // A node with this many records or more is split unless it lies at the depth limit.
    static constexpr size_t splitCount = 64;
    static constexpr unsigned maxBranchDepth = 8;
    // The most records all leaves together may hold: splitting stops short of the limits
    // above once more would be needed. Only triangles much larger than the cubes they
    // straddle, copied into every child they touch, come near it; without it, 64 of them
    // over one region would make 8^9 leaves.
    static size_t recordBudget(size_t numTris) { return 8 * numTris + 4096; }

    struct Tri
    {
        Vec3UI vertInds;
        uint32_t triIdx; // position in the triangle list given to the build
    };

    struct ClosestPt
    {
        Vec3D delta;               // closest surface point minus query point
        double distSq = maxDouble; // squared length of delta; the largest double when not found
        Vec3D weights;             // of the closest point in the triangle's corner order
        Vec3UI vertInds;
        uint32_t triIdx = 0;

        bool found() const { return distSq < maxDouble; }
    };

    struct RayHit
    {
        Vec3D delta;               // hit point minus ray origin
        double distSq = maxDouble; // the largest double when nothing was hit

        bool found() const { return distSq < maxDouble; }
    };

    // Every node sees the world through its own unit cube: "local" points are in those units,
    // and the scale is the factor from world lengths to local lengths.
    struct Node
    {
        // Improves "best" with every triangle closer than it; the search is pruned by both
        // the best distance and the squared limit.
        virtual void closestPoint(Vec3D const & local, Vec3D const & world, double scale,
                                  std::vector<Vec3D> const & verts, double limitSq, ClosestPt & best) const = 0;
        // The nearest hit ahead of the ray origin in the first leaf, in ray order, that has one.
        virtual RayHit intersectSegment(Vec3D const & localOrigin, Vec3D const & worldOrigin, Vec3D const & dir,
                                        std::vector<Vec3D> const & verts) const = 0;
        virtual ~Node() = default;
    };

    // Child index I + 2J + 4K for the octant with x-half I, y-half J and z-half K.
    struct Branch : Node
    {
        std::array<std::unique_ptr<Node>, 8> children;

        void closestPoint(Vec3D const & local, Vec3D const & world, double scale, std::vector<Vec3D> const & verts,
                          double limitSq, ClosestPt & best) const override;
        RayHit intersectSegment(Vec3D const & localOrigin, Vec3D const & worldOrigin, Vec3D const & dir,
                                std::vector<Vec3D> const & verts) const override;
    };

    struct Leaf : Node
    {
        std::vector<Tri> tris;
        // The records' triangle bounding boxes, widened by a hair more than the rounding of
        // any point computed on a triangle and rounded outwards to floats, so that a box's
        // squared distance to a query never exceeds the one computed to its triangle's
        // closest point: six runs of tris.size() values (lower x, y, z, then upper x, y, z),
        // so that a leaf's box distances are computed together.
        std::vector<float> boxes;

        void closestPoint(Vec3D const & local, Vec3D const & world, double scale, std::vector<Vec3D> const & verts,
                          double limitSq, ClosestPt & best) const override;
        RayHit intersectSegment(Vec3D const & localOrigin, Vec3D const & worldOrigin, Vec3D const & dir,
                                std::vector<Vec3D> const & verts) const override;
    };

    std::unique_ptr<Node> root; // none when built from no triangles
    Vec3D origin;               // minimum corner of the root cube
    double size = 0.0;          // edge length of the root cube
    std::vector<Vec3D> verts;

    // No triangles gives an octree without a root. A corner index outside the vertex list
    // raises std::out_of_range; referenced vertices that all coincide fail an internal check.
    OctreeTris(std::vector<Vec3UI> const & tris, std::vector<Vec3D> const & verts);

    // The closest surface point within maxDist of q (maxDouble: no limit); a point exactly
    // at the limit is found. Without a root, an internal check fails.
    ClosestPt closestPoint(Vec3D const & q, double maxDist = maxDouble) const;

    // The first hit, in ray order, of the ray from origin along dir (any length) with the
    // walk starting in the origin's cell; nothing without a root or for a zero direction.
    RayHit intersectSegment(Vec3D const & rayOrigin, Vec3D const & dir) const;
};

// For each point, the delta of its closest surface point with no distance limit.
std::vector<Vec3D> closestPoints(std::vector<Vec3D> const & points, OctreeTris const & octree);

// The plane through the closest surface point facing from p towards it; (0, 0, 1) when p
// lies on the surface.
SurfPlane pointToPlane(Vec3D const & p, OctreeTris::ClosestPt const & closest);

}

#endif
