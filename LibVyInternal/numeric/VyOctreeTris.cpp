#include "numeric/VyOctreeTris.hpp"
#include "core/VyException.hpp"
#include "math/VyGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Vy {

namespace {
namespace VY_LOCAL {

using Box3D = Mat<double, 3, 2>;

// Below this ratio of a c - b^2 to a c the corners are collinear up to rounding, and the
// region tests of the general case would only see noise.
constexpr double degenerateRatio = 1e-14;

// The closest point of segment A->B to q as the parameter g in [0, 1].
double segmentParam(Vec3D const & q, Vec3D const & A, Vec3D const & B)
{
    Vec3D const ab = B - A;
    double const len2 = ab.sqrLen();
    if (len2 == 0.0)
        return 0.0;
    double const g = dot(q - A, ab) / len2;
    if (!(g >= 0.0))
        return 0.0;
    return std::min(g, 1.0);
}

// The point at parameter g of segment A->B, exactly A or B at the ends so that every
// triangle sharing a corner reports that corner identically.
Vec3D segmentPoint(Vec3D const & A, Vec3D const & B, double g)
{
    if (g == 0.0)
        return A;
    if (g == 1.0)
        return B;
    return A + (B - A) * g;
}

// Collinear or coincident corners: the longest edge covers the whole triangle. Ties go to
// the earlier edge of P0P1, P1P2, P2P0.
TriClosestPt closestOfDegenerate(Vec3D const & q, Vec3D const & P0, Vec3D const & P1, Vec3D const & P2)
{
    double const l01 = (P1 - P0).sqrLen(), l12 = (P2 - P1).sqrLen(), l20 = (P0 - P2).sqrLen();
    TriClosestPt ret;
    if (l01 >= l12 && l01 >= l20) {
        double const g = segmentParam(q, P0, P1);
        ret.point = segmentPoint(P0, P1, g);
        ret.weights = Vec3D(1.0 - g, g, 0.0);
    } else if (l12 >= l20) {
        double const g = segmentParam(q, P1, P2);
        ret.point = segmentPoint(P1, P2, g);
        ret.weights = Vec3D(0.0, 1.0 - g, g);
    } else {
        double const g = segmentParam(q, P2, P0);
        ret.point = segmentPoint(P2, P0, g);
        ret.weights = Vec3D(g, 0.0, 1.0 - g);
    }
    return ret;
}

// When rounding sends the interior case off the triangle: the boundary's closest point.
TriClosestPt closestOfEdges(Vec3D const & q, Vec3D const & P0, Vec3D const & P1, Vec3D const & P2)
{
    double const g01 = segmentParam(q, P0, P1), g12 = segmentParam(q, P1, P2), g20 = segmentParam(q, P2, P0);
    Vec3D const x01 = segmentPoint(P0, P1, g01), x12 = segmentPoint(P1, P2, g12), x20 = segmentPoint(P2, P0, g20);
    double const d01 = (x01 - q).sqrLen(), d12 = (x12 - q).sqrLen(), d20 = (x20 - q).sqrLen();
    if (d01 <= d12 && d01 <= d20)
        return {x01, Vec3D(1.0 - g01, g01, 0.0)};
    if (d12 <= d20)
        return {x12, Vec3D(0.0, 1.0 - g12, g12)};
    return {x20, Vec3D(g20, 0.0, 1.0 - g20)};
}

double axisGap(double x, double lo, double hi)
{
    if (x < lo)
        return lo - x;
    if (x > hi)
        return x - hi;
    return 0.0;
}

// The largest float not above x, and the smallest float not below it.
float floatBelow(double x)
{
    float const f = float(x);
    return double(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float floatAbove(double x)
{
    float const f = float(x);
    return double(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

Vec3D octantCorner(unsigned octant)
{
    return Vec3D(double(octant & 1u), double((octant >> 1) & 1u), double((octant >> 2) & 1u));
}

// Builds level by level, so that when the record budget runs out (triangles much larger
// than the cubes they straddle are copied into every child they touch) the tree is cut
// evenly rather than along its first branches.
class Builder
{
public:
    // Leaf boxes are widened by boxWiden on every side, then rounded outwards to floats.
    Builder(std::vector<Vec3UI> const & tris, std::vector<Vec3D> const & verts, double boxWiden)
        : triBoxes(tris.size()), widen(boxWiden), budget(OctreeTris::recordBudget(tris.size()))
    {
        for (size_t i = 0; i < tris.size(); ++i)
            for (size_t d = 0; d < 3; ++d) {
                auto const [lo, hi] = std::minmax({verts[tris[i][0]][d], verts[tris[i][1]][d], verts[tris[i][2]][d]});
                triBoxes[i].rc(d, 0) = lo;
                triBoxes[i].rc(d, 1) = hi;
            }
    }

    std::unique_ptr<OctreeTris::Node> build(Vec3D const & lo, double edge, std::vector<OctreeTris::Tri> && recs)
    {
        std::unique_ptr<OctreeTris::Node> root;
        total = recs.size();
        std::deque<Pending> pending;
        pending.push_back(Pending{&root, lo, edge, 0, std::move(recs)});
        while (!pending.empty()) {
            Pending p = std::move(pending.front());
            pending.pop_front();
            if (p.recs.size() < OctreeTris::splitCount || p.depth > OctreeTris::maxBranchDepth) {
                *p.slot = makeLeaf(std::move(p.recs));
                continue;
            }
            double const h = p.edge / 2.0;
            std::array<std::vector<OctreeTris::Tri>, 8> childRecs = split(p.lo, h, p.recs);
            size_t childTotal = 0;
            bool progress = false;
            for (auto const & c : childRecs) {
                childTotal += c.size();
                progress = progress || (!c.empty() && c.size() < p.recs.size());
            }
            // When every child that gets records gets all of them, splitting gains nothing.
            if (!progress || total - p.recs.size() + childTotal > budget) {
                *p.slot = makeLeaf(std::move(p.recs));
                continue;
            }
            total = total - p.recs.size() + childTotal;
            auto branch = std::make_unique<OctreeTris::Branch>();
            for (unsigned oct = 0; oct < 8; ++oct)
                pending.push_back(Pending{&branch->children[oct], p.lo + octantCorner(oct) * h, h, p.depth + 1,
                                          std::move(childRecs[oct])});
            *p.slot = std::move(branch);
        }
        return root;
    }

private:
    struct Pending
    {
        std::unique_ptr<OctreeTris::Node> * slot;
        Vec3D lo;
        double edge;
        unsigned depth;
        std::vector<OctreeTris::Tri> recs;
    };

    std::vector<Box3D> triBoxes; // by triIdx; decide the split
    double widen;                // added to every side of a leaf box
    size_t budget;
    size_t total = 0; // records held by leaves and pending nodes

    // Each record goes, in order, to every child octant (x fastest) whose closed box its
    // closed bounding box touches.
    std::array<std::vector<OctreeTris::Tri>, 8> split(Vec3D const & lo, double h,
                                                      std::vector<OctreeTris::Tri> const & recs) const
    {
        std::array<std::vector<OctreeTris::Tri>, 8> childRecs;
        for (OctreeTris::Tri const & rec : recs) {
            Box3D const & box = triBoxes[rec.triIdx];
            // Per axis, which halves the box touches (bit 0 lower, bit 1 upper).
            std::array<unsigned, 3> halves{};
            for (size_t d = 0; d < 3; ++d) {
                double const mid = lo[d] + h;
                bool const lower = box.rc(d, 0) <= mid && box.rc(d, 1) >= lo[d];
                bool const upper = box.rc(d, 0) <= mid + h && box.rc(d, 1) >= mid;
                halves[d] = (lower ? 1u : 0u) | (upper ? 2u : 0u);
            }
            for (unsigned oct = 0; oct < 8; ++oct)
                if ((halves[0] >> (oct & 1u) & 1u) && (halves[1] >> (oct >> 1 & 1u) & 1u) &&
                    (halves[2] >> (oct >> 2 & 1u) & 1u))
                    childRecs[oct].push_back(rec);
        }
        return childRecs;
    }

    std::unique_ptr<OctreeTris::Node> makeLeaf(std::vector<OctreeTris::Tri> && recs) const
    {
        auto leaf = std::make_unique<OctreeTris::Leaf>();
        recs.shrink_to_fit();
        size_t const n = recs.size();
        leaf->boxes.resize(6 * n);
        for (size_t i = 0; i < n; ++i) {
            Box3D const & box = triBoxes[recs[i].triIdx];
            for (size_t d = 0; d < 3; ++d) {
                leaf->boxes[d * n + i] = floatBelow(box.rc(d, 0) - widen);
                leaf->boxes[(3 + d) * n + i] = floatAbove(box.rc(d, 1) + widen);
            }
        }
        leaf->tris = std::move(recs);
        return leaf;
    }
};

}
}

TriClosestPt closestPointOnTri(Vec3D const & q, Vec3D const & P0, Vec3D const & P1, Vec3D const & P2)
{
    Vec3D const e0 = P1 - P0, e1 = P2 - P0;
    double const a = dot(e0, e0), b = dot(e0, e1), c = dot(e1, e1);
    double const det = a * c - b * b;
    // Written so that not-a-number takes the simpler path.
    if (!(det > VY_LOCAL::degenerateRatio * a * c))
        return VY_LOCAL::closestOfDegenerate(q, P0, P1, P2);

    // Voronoi regions of corners, edges and face, corners first since far triangles
    // mostly answer with a corner.
    Vec3D const v0 = q - P0;
    double const d1 = dot(e0, v0), d2 = dot(e1, v0);
    if (d1 <= 0.0 && d2 <= 0.0)
        return {P0, Vec3D(1, 0, 0)};
    Vec3D const v1 = q - P1;
    double const d3 = dot(e0, v1), d4 = dot(e1, v1);
    if (d3 >= 0.0 && d4 <= d3)
        return {P1, Vec3D(0, 1, 0)};
    double const vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        double const g = d1 / (d1 - d3);
        return {P0 + e0 * g, Vec3D(1.0 - g, g, 0.0)};
    }
    Vec3D const v2 = q - P2;
    double const d5 = dot(e0, v2), d6 = dot(e1, v2);
    if (d6 >= 0.0 && d5 <= d6)
        return {P2, Vec3D(0, 0, 1)};
    double const vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        double const g = d2 / (d2 - d6);
        return {P0 + e1 * g, Vec3D(1.0 - g, 0.0, g)};
    }
    double const va = d3 * d6 - d5 * d4;
    double const d43 = d4 - d3, d56 = d5 - d6;
    if (va <= 0.0 && d43 >= 0.0 && d56 >= 0.0) {
        double const g = d43 / (d43 + d56);
        return {P1 + (P2 - P1) * g, Vec3D(0.0, 1.0 - g, g)};
    }
    if (!(va > 0.0 && vb > 0.0 && vc > 0.0))
        return VY_LOCAL::closestOfEdges(q, P0, P1, P2);
    double const inv = 1.0 / (va + vb + vc);
    double const s = vb * inv, t = vc * inv;
    return {P0 + e0 * s + e1 * t, Vec3D(1.0 - s - t, s, t)};
}

OctreeTris::OctreeTris(std::vector<Vec3UI> const & tris, std::vector<Vec3D> const & vertList)
{
    if (tris.empty())
        return;
    verts = vertList;
    std::vector<bool> used(verts.size());
    for (Vec3UI const & t : tris)
        for (unsigned corner : t.m)
            used.at(corner) = true;
    double const big = maxDouble;
    VY_LOCAL::Box3D bounds(big, -big, big, -big, big, -big);
    for (size_t i = 0; i < verts.size(); ++i) {
        if (!used[i])
            continue;
        for (size_t d = 0; d < 3; ++d) {
            bounds.rc(d, 0) = std::min(bounds.rc(d, 0), verts[i][d]);
            bounds.rc(d, 1) = std::max(bounds.rc(d, 1), verts[i][d]);
        }
    }
    Vec3D const centre = (colOf(bounds, 0) + colOf(bounds, 1)) * 0.5;
    size = std::max(
        {bounds.rc(0, 1) - bounds.rc(0, 0), bounds.rc(1, 1) - bounds.rc(1, 0), bounds.rc(2, 1) - bounds.rc(2, 0)});
    VY_ASSERT_M(size > 0.0 && std::isfinite(size), "triangle octree: the vertices span no space");
    origin = centre - Vec3D(size / 2.0);

    std::vector<Tri> recs(tris.size());
    for (uint32_t i = 0; i < tris.size(); ++i)
        recs[i] = Tri{tris[i], i};
    // A closest point computed on a triangle may round outside the triangle's box by a few
    // units in the last place of the largest coordinate; the leaf boxes allow far more.
    double const magnitude =
        std::max({std::abs(bounds.rc(0, 0)), std::abs(bounds.rc(0, 1)), std::abs(bounds.rc(1, 0)),
                  std::abs(bounds.rc(1, 1)), std::abs(bounds.rc(2, 0)), std::abs(bounds.rc(2, 1))});
    double const widen = 1e-12 * magnitude;
    root = VY_LOCAL::Builder(tris, verts, widen).build(origin, size, std::move(recs));
}

OctreeTris::ClosestPt OctreeTris::closestPoint(Vec3D const & q, double maxDist) const
{
    VY_ASSERT_M(root, "closest point on an octree of no triangles");
    double const limitSq = maxDist == maxDouble ? maxDouble : maxDist * maxDist;
    ClosestPt best;
    double const scale = 1.0 / size;
    root->closestPoint((q - origin) * scale, q, scale, verts, limitSq, best);
    if (best.distSq > limitSq)
        return ClosestPt();
    return best;
}

OctreeTris::RayHit OctreeTris::intersectSegment(Vec3D const & rayOrigin, Vec3D const & dir) const
{
    auto const finite = [](Vec3D const & v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    if (!root || !finite(rayOrigin) || !finite(dir) || dir.sqrLen() == 0.0)
        return RayHit();
    return root->intersectSegment((rayOrigin - origin) / size, rayOrigin, dir, verts);
}

void OctreeTris::Branch::closestPoint(Vec3D const & l, Vec3D const & q, double k, std::vector<Vec3D> const & vertList,
                                      double limitSq, ClosestPt & best) const
{
    unsigned const first = (l[0] >= 0.5 ? 1u : 0u) | (l[1] >= 0.5 ? 2u : 0u) | (l[2] >= 0.5 ? 4u : 0u);
    children[first]->closestPoint(l * 2.0 - VY_LOCAL::octantCorner(first), q, k * 2.0, vertList, limitSq, best);

    // Squared distances, in this node's units, from l to each octant's box: per axis the
    // squared gap to the lower and the upper half, summed over the axes in axis order.
    std::array<std::array<double, 2>, 3> gapSq;
    for (unsigned d = 0; d < 3; ++d)
        for (unsigned half = 0; half < 2; ++half) {
            double const gap = VY_LOCAL::axisGap(l[d], 0.5 * half, 0.5 * half + 0.5);
            gapSq[d][half] = gap * gap;
        }
    std::array<double, 8> D;
    for (unsigned oct = 0; oct < 8; ++oct)
        D[oct] = gapSq[0][oct & 1u] + gapSq[1][oct >> 1 & 1u] + gapSq[2][oct >> 2 & 1u];
    double const k2 = k * k;
    double const limitLocal = k2 * limitSq;
    unsigned pending = 0xFFu & ~(1u << first);
    while (pending != 0) {
        // The nearest octant that could still hold something closer; ties to the lower index.
        double nearest = std::min(k2 * best.distSq, limitLocal);
        int pick = -1;
        for (unsigned oct = 0; oct < 8; ++oct)
            if ((pending >> oct & 1u) && D[oct] < nearest) {
                nearest = D[oct];
                pick = int(oct);
            }
        if (pick < 0)
            return;
        pending &= ~(1u << pick);
        children[pick]->closestPoint(l * 2.0 - VY_LOCAL::octantCorner(unsigned(pick)), q, k * 2.0, vertList, limitSq,
                                     best);
    }
}

void OctreeTris::Leaf::closestPoint(Vec3D const &, Vec3D const & q, double, std::vector<Vec3D> const & vertList, double,
                                    ClosestPt & best) const
{
    size_t const n = tris.size();
    float const * const loX = boxes.data();
    float const * const loY = loX + n;
    float const * const loZ = loY + n;
    float const * const hiX = loZ + n;
    float const * const hiY = hiX + n;
    float const * const hiZ = hiY + n;
    // Box distances a block at a time, two boxes per instruction where SSE2 has them, then
    // the triangles in record order. Not-a-number gives a distance that skips nothing.
    constexpr size_t block = 32;
    std::array<double, block> boxDistSq;
    for (size_t begin = 0; begin < n; begin += block) {
        size_t const count = std::min(block, n - begin);
        size_t j = 0;
#ifdef __SSE2__
        __m128d const zero = _mm_setzero_pd();
        __m128d const qx = _mm_set1_pd(q[0]), qy = _mm_set1_pd(q[1]), qz = _mm_set1_pd(q[2]);
        // Two floats widened to doubles.
        auto const load = [](float const * p) {
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const *>(p))));
        };
        auto const gap = [&](float const * lo, float const * hi, __m128d const & qd) {
            __m128d const g = _mm_max_pd(_mm_sub_pd(load(lo), qd), _mm_sub_pd(qd, load(hi)));
            return _mm_max_pd(g, zero);
        };
        for (; j + 2 <= count; j += 2) {
            size_t const i = begin + j;
            __m128d const gx = gap(loX + i, hiX + i, qx), gy = gap(loY + i, hiY + i, qy),
                          gz = gap(loZ + i, hiZ + i, qz);
            // Summed in the order the computed squared distance to a point is.
            __m128d const acc = _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy)), _mm_mul_pd(gz, gz));
            _mm_storeu_pd(&boxDistSq[j], acc);
        }
#endif
        for (; j < count; ++j) {
            size_t const i = begin + j;
            auto const gap = [](double below, double above) {
                double const g = below > above ? below : above;
                return g > 0.0 ? g : 0.0;
            };
            double const gx = gap(loX[i] - q[0], q[0] - hiX[i]), gy = gap(loY[i] - q[1], q[1] - hiY[i]),
                         gz = gap(loZ[i] - q[2], q[2] - hiZ[i]);
            boxDistSq[j] = gx * gx + gy * gy + gz * gz;
        }
        for (size_t j = 0; j < count; ++j) {
            if (boxDistSq[j] >= best.distSq)
                continue;
            Tri const & t = tris[begin + j];
            TriClosestPt const c =
                closestPointOnTri(q, vertList[t.vertInds[0]], vertList[t.vertInds[1]], vertList[t.vertInds[2]]);
            Vec3D const delta = c.point - q;
            double const distSq = delta.sqrLen();
            if (distSq < best.distSq)
                best = ClosestPt{delta, distSq, c.weights, t.vertInds, t.triIdx};
        }
    }
}

OctreeTris::RayHit OctreeTris::Branch::intersectSegment(Vec3D const & o, Vec3D const & worldOrigin, Vec3D const & dir,
                                                        std::vector<Vec3D> const & vertList) const
{
    // A grid walk through the 2 x 2 x 2 octants, in octant units.
    Vec3D pos = o * 2.0;
    Vec3D cell(std::floor(pos[0]), std::floor(pos[1]), std::floor(pos[2]));
    auto const outside = [&] {
        return !(cell[0] >= 0.0 && cell[0] <= 1.0 && cell[1] >= 0.0 && cell[1] <= 1.0 && cell[2] >= 0.0 &&
                 cell[2] <= 1.0);
    };
    // Moves into the next cell along the ray; false when the ray does not move.
    auto const step = [&] {
        Vec3D param;
        for (unsigned d = 0; d < 3; ++d) {
            double t = maxDouble;
            if (dir[d] < 0.0)
                t = (cell[d] - pos[d]) / dir[d];
            else if (dir[d] > 0.0)
                t = (cell[d] + 1.0 - pos[d]) / dir[d];
            param[d] = std::isfinite(t) ? t : maxDouble;
        }
        unsigned const axis =
            param[0] <= param[1] ? (param[0] <= param[2] ? 0u : 2u) : (param[1] <= param[2] ? 1u : 2u);
        double const t = param[axis];
        if (t == maxDouble)
            return false;
        for (unsigned d = 0; d < 3; ++d)
            if (param[d] == t || d == axis)
                cell[d] += dir[d] < 0.0 ? -1.0 : 1.0;
        pos += dir * t;
        return true;
    };
    if (outside() && !step())
        return RayHit();
    while (!outside()) {
        unsigned const oct = unsigned(cell[0]) | unsigned(cell[1]) << 1 | unsigned(cell[2]) << 2;
        RayHit const hit = children[oct]->intersectSegment(pos - cell, worldOrigin, dir, vertList);
        if (hit.found())
            return hit;
        if (!step())
            break;
    }
    return RayHit();
}

OctreeTris::RayHit OctreeTris::Leaf::intersectSegment(Vec3D const &, Vec3D const & o, Vec3D const & dir,
                                                      std::vector<Vec3D> const & vertList) const
{
    RayHit best;
    for (Tri const & t : tris) {
        std::optional<Vec3D> const x =
            intersectRayTri(o, dir, vertList[t.vertInds[0]], vertList[t.vertInds[1]], vertList[t.vertInds[2]]);
        if (!x)
            continue;
        Vec3D const delta = *x - o;
        double const distSq = delta.sqrLen();
        if (distSq < best.distSq && dot(delta, dir) > 0.0)
            best = RayHit{delta, distSq};
    }
    return best;
}

std::vector<Vec3D> closestPoints(std::vector<Vec3D> const & points, OctreeTris const & octree)
{
    std::vector<Vec3D> ret;
    ret.reserve(points.size());
    for (Vec3D const & p : points)
        ret.push_back(octree.closestPoint(p).delta);
    return ret;
}

SurfPlane pointToPlane(Vec3D const & p, OctreeTris::ClosestPt const & closest)
{
    SurfPlane ret;
    ret.normal = closest.distSq > 0.0 ? closest.delta / std::sqrt(closest.distSq) : Vec3D(0, 0, 1);
    ret.offset = dot(ret.normal, p + closest.delta);
    ret.distSq = closest.distSq;
    return ret;
}

}
