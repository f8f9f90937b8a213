#include "math/VyGridIndex.hpp"
#include "math/VyGeometry.hpp"

namespace Vy {

GridTriangles gridIndexBuild(std::vector<Vec2F> const & verts, std::vector<Vec3UI> const & tris, float cellsPerVertex)
{
    VY_ASSERT_M(!tris.empty(), "grid index of no triangles");
    GridTriangles ret;
    ret.verts = verts;
    ret.tris = tris;

    // Bounds of the present vertices (column 0 the minimum, column 1 the maximum).
    float const big = std::numeric_limits<float>::max();
    Mat<float, 2, 2> bounds(big, -big, big, -big);
    uint64_t numPresent = 0;
    for (Vec2F const & v : verts) {
        if (GridTriangles::isAbsent(v))
            continue;
        ++numPresent;
        for (size_t d = 0; d < 2; ++d) {
            bounds.rc(d, 0) = std::min(bounds.rc(d, 0), v[d]);
            bounds.rc(d, 1) = std::max(bounds.rc(d, 1), v[d]);
        }
    }
    float const w = bounds.rc(0, 1) - bounds.rc(0, 0), h = bounds.rc(1, 1) - bounds.rc(1, 0);
    VY_ASSERT_M(w > 0.0f && h > 0.0f && std::isfinite(w * h), "grid index: vertex bounds without area");

    float const s = std::sqrt(static_cast<float>(numPresent) * cellsPerVertex / (w * h));
    ret.dims = Vec2UI(GridIndex<uint32_t>::cellCount(w * s), GridIndex<uint32_t>::cellCount(h * s));
    Mat<float, 2, 2> const gridRange(0.0f, float(ret.dims[0]), 0.0f, float(ret.dims[1]));
    ret.clientToGrid = affineFromBounds2F(bounds, gridRange);
    size_t const numCells = ret.numCells();
    VY_ASSERT_M(numCells < std::numeric_limits<uint32_t>::max(), "grid index: too many cells");

    Vec2F const dims(float(ret.dims[0]), float(ret.dims[1]));
    // First the cell range of every triangle and the count of each cell, then the lists,
    // each at its place in the one array.
    struct CellRange
    {
        Vec2UI lo, hi; // cells lo..hi - 1 along each axis; hi[0] == 0 when none
    };
    std::vector<CellRange> ranges(tris.size(), CellRange{Vec2UI(0, 0), Vec2UI(0, 0)});
    std::vector<uint32_t> & starts = ret.cellStarts;
    starts.assign(numCells + 1, 0);
    uint64_t total = 0;
    for (uint32_t j = 0; j < tris.size(); ++j) {
        Vec3UI const & tri = tris[j];
        bool absent = false;
        for (unsigned corner : tri.m) {
            VY_ASSERT_M(corner < verts.size(), "grid index: triangle corner outside the vertex list");
            absent = absent || GridTriangles::isAbsent(verts[corner]);
        }
        if (absent)
            continue;
        Vec2F lo(big), hi(-big);
        for (unsigned corner : tri.m) {
            Vec2F const g = ret.clientToGrid * verts[corner];
            for (size_t d = 0; d < 2; ++d) {
                lo[d] = std::min(lo[d], g[d]);
                hi[d] = std::max(hi[d], g[d]);
            }
        }
        // Cells touched only on their lower edge by the box still list the triangle.
        Vec2UI loCell, hiCell;
        bool empty = false;
        for (size_t d = 0; d < 2; ++d) {
            float const l = std::max(lo[d], 0.0f), u = std::min(hi[d] + 1.0f, dims[d]);
            // Written so that not-a-number skips the triangle.
            if (!(u > l)) {
                empty = true;
                break;
            }
            loCell[d] = static_cast<unsigned>(l);
            hiCell[d] = static_cast<unsigned>(u);
            // Rounding may leave a box just below the grid with no whole cell.
            empty = empty || hiCell[d] <= loCell[d];
        }
        if (empty)
            continue;
        ranges[j] = CellRange{loCell, hiCell};
        total += uint64_t(hiCell[0] - loCell[0]) * (hiCell[1] - loCell[1]);
        for (unsigned y = loCell[1]; y < hiCell[1]; ++y)
            for (unsigned x = loCell[0]; x < hiCell[0]; ++x)
                ++starts[size_t(y) * ret.dims[0] + x + 1];
    }
    VY_ASSERT_M(total < std::numeric_limits<uint32_t>::max(), "grid index: too many cell entries");
    for (size_t c = 0; c < numCells; ++c)
        starts[c + 1] += starts[c];
    // Filled in triangle order, so that every list is in increasing order.
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    ret.cellTris.resize(size_t(total));
    for (uint32_t j = 0; j < tris.size(); ++j) {
        CellRange const & r = ranges[j];
        for (unsigned y = r.lo[1]; y < r.hi[1]; ++y)
            for (unsigned x = r.lo[0]; x < r.hi[0]; ++x)
                ret.cellTris[next[size_t(y) * ret.dims[0] + x]++] = j;
    }
    return ret;
}

std::optional<GridTriHit> gridIndexQuery(GridTriangles const & grid, Vec2F point, std::vector<float> const & vertValues)
{
    VY_ASSERT_M(vertValues.size() == grid.verts.size(), "grid index query: one value per vertex");
    std::optional<size_t> const c = GridIndex<uint32_t>::cellIndexAt(grid.clientToGrid, grid.dims, point);
    if (!c)
        return std::nullopt;
    Vec2D const p = point.cast<double>();
    float best = 0.0f;
    GridTriHit hit;
    auto const [first, last] = grid.cell(*c);
    for (uint32_t const * it = first; it != last; ++it) {
        uint32_t const triIdx = *it;
        Vec3UI const & t = grid.tris[triIdx];
        // The barycentric weights' numerators and denominator (as barycentric2D forms them):
        // a weight is negative exactly when its numerator and the sum differ in sign, so
        // the triangles that miss the point are rejected before any division.
        Vec2D const c0 = grid.verts[t[0]].cast<double>() - p, c1 = grid.verts[t[1]].cast<double>() - p,
                    c2 = grid.verts[t[2]].cast<double>() - p;
        Vec3D const num(cross2(c1, c2), cross2(c2, c0), cross2(c0, c1));
        double const sum = num.sum();
        if (sum == 0.0 || std::isnan(sum))
            continue;
        if (sum > 0.0 ? std::min({num[0], num[1], num[2]}) < 0.0 : std::max({num[0], num[1], num[2]}) > 0.0)
            continue;
        Vec3F const wf = (num / sum).cast<float>();
        float const value = (vertValues[t[1]] * wf[1] + vertValues[t[0]] * wf[0]) + vertValues[t[2]] * wf[2];
        if (value > best) {
            best = value;
            hit = GridTriHit{triIdx, t, wf};
        }
    }
    if (best == 0.0f)
        return std::nullopt;
    return hit;
}

}
