#include "math/VyGridIndex.hpp"
#include "math/VyGeometry.hpp"
#include "math/VyIter.hpp"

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
    GridIndex<uint32_t> & grid = ret.grid;
    grid.dims = Vec2UI(GridIndex<uint32_t>::cellCount(w * s), GridIndex<uint32_t>::cellCount(h * s));
    Mat<float, 2, 2> const gridRange(0.0f, float(grid.dims[0]), 0.0f, float(grid.dims[1]));
    grid.clientToGrid = affineFromBounds2F(bounds, gridRange);
    grid.cells.resize(size_t(grid.dims[0]) * grid.dims[1]);

    Vec2F const dims(float(grid.dims[0]), float(grid.dims[1]));
    // First the cell range of every triangle and the count of each cell, then the lists,
    // each allocated once at its final size.
    struct CellRange
    {
        Vec2UI lo, hi; // cells lo..hi - 1 along each axis; hi[0] == 0 when none
    };
    std::vector<CellRange> ranges(tris.size(), CellRange{Vec2UI(0, 0), Vec2UI(0, 0)});
    std::vector<uint32_t> counts(grid.cells.size(), 0);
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
            Vec2F const g = grid.clientToGrid * verts[corner];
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
        for (IterRect it(loCell, hiCell); it.valid; it.next())
            ++counts[size_t(it.current[1]) * grid.dims[0] + it.current[0]];
    }
    for (size_t c = 0; c < counts.size(); ++c)
        grid.cells[c].reserve(counts[c]);
    for (uint32_t j = 0; j < tris.size(); ++j) {
        CellRange const & r = ranges[j];
        if (r.hi[0] == 0)
            continue;
        for (IterRect it(r.lo, r.hi); it.valid; it.next())
            grid.cell(it.current[0], it.current[1]).push_back(j);
    }
    return ret;
}

std::optional<GridTriHit> gridIndexQuery(GridTriangles const & grid, Vec2F point, std::vector<float> const & vertValues)
{
    VY_ASSERT_M(vertValues.size() == grid.verts.size(), "grid index query: one value per vertex");
    std::vector<uint32_t> const * cell = grid.grid.cellAt(point);
    if (cell == nullptr)
        return std::nullopt;
    Vec2D const p = point.cast<double>();
    float best = 0.0f;
    GridTriHit hit;
    for (uint32_t triIdx : *cell) {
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
