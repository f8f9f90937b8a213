// A uniform 2D grid over a rectangle whose cells each hold a list of entries, sized so
// that the expected number of entries spreads to about one per cell; and GridTriangles,
// which bins projected triangles into such a grid to answer "which triangle is in front
// under this point, and with which barycentric weights".
#ifndef VY_GRID_INDEX_HPP
#define VY_GRID_INDEX_HPP

#include "core/VyException.hpp"
#include "math/VyAffine.hpp"
#include "math/VyMatrixC.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace Vy {

template<class T>
struct GridIndex
{
    AffineEw2F clientToGrid;           // plane to grid coordinates; cell (i, j) covers [i, i+1) x [j, j+1)
    Vec2UI dims;                       // cells along x and along y, each at least 1 once built
    std::vector<std::vector<T>> cells; // row by row: cell (i, j) is entry j * dims[0] + i

    GridIndex() = default;

    // An empty grid over [x, x + width) x [y, y + height) with about one cell per expected entry.
    GridIndex(float x, float y, float width, float height, uint64_t expectedCount)
    {
        VY_ASSERT(expectedCount > 0);
        float const area = width * height;
        VY_ASSERT(area > 0.0f && std::isfinite(area));
        // Cells per unit length that give one expected entry per cell.
        float const s = static_cast<float>(std::sqrt(static_cast<double>(expectedCount) / static_cast<double>(area)));
        dims = Vec2UI(cellCount(s * width), cellCount(s * height));
        clientToGrid.axes[0] = axisMap(x, width, dims[0]);
        clientToGrid.axes[1] = axisMap(y, height, dims[1]);
        cells.resize(size_t(dims[0]) * dims[1]);
    }

    std::vector<T> & cell(unsigned i, unsigned j) { return cells[size_t(j) * dims[0] + i]; }
    std::vector<T> const & cell(unsigned i, unsigned j) const { return cells[size_t(j) * dims[0] + i]; }

    // The cell under a plane point, or null when the point lies outside the grid (points on
    // the upper bound of an axis are outside, as are points with a not-a-number coordinate).
    std::vector<T> const * cellAt(Vec2F point) const
    {
        std::optional<size_t> const c = cellIndexAt(clientToGrid, dims, point);
        return c ? &cells[*c] : nullptr;
    }

    // The row-by-row index of the cell under a plane point in a grid of these dimensions
    // mapped by this transform, as cellAt finds it; nothing outside the grid.
    static std::optional<size_t> cellIndexAt(AffineEw2F const & toGrid, Vec2UI dims, Vec2F point)
    {
        Vec2F const g = toGrid * point;
        // Compared as floats first so that a huge coordinate is never converted to an index.
        if (!(g[0] >= 0.0f) || !(g[1] >= 0.0f))
            return std::nullopt;
        float const fi = std::floor(g[0]), fj = std::floor(g[1]);
        if (fi >= static_cast<float>(dims[0]) || fj >= static_cast<float>(dims[1]))
            return std::nullopt;
        return size_t(static_cast<unsigned>(fj)) * dims[0] + static_cast<unsigned>(fi);
    }

    // The count of cells along an axis for "cells" (single precision): rounded, at least 1.
    static unsigned cellCount(float cells)
    {
        float const n = std::max(1.0f, std::floor(cells + 0.5f));
        // Guards the conversion; such a count could never be allocated anyway.
        VY_ASSERT_M(n < 4294967296.0f, "grid index: too many cells along one axis");
        return static_cast<unsigned>(n);
    }

private:
    // Lower maps to 0, lower + size to the cell count.
    static AffineEw1F axisMap(float lower, float size, unsigned count)
    {
        AffineEw1F ret;
        ret.scale = static_cast<float>(count) / size;
        ret.trans = -lower * ret.scale;
        return ret;
    }
};

// A mesh projected into a plane, binned by the bounding boxes of its triangles. The cells'
// lists lie one after another in one array (a renderer builds a grid per image: one
// allocation instead of one per cell).
struct GridTriangles
{
    AffineEw2F clientToGrid;          // plane to grid coordinates, as GridIndex's
    Vec2UI dims;                      // cells along x and along y
    std::vector<uint32_t> cellStarts; // per cell (row by row) where its list starts in cellTris; then the end
    std::vector<uint32_t> cellTris;   // each cell's triangle indices in increasing order
    std::vector<Vec2F> verts;         // projected vertices; see absentVert
    std::vector<Vec3UI> tris;         // vertex indices

    size_t numCells() const { return size_t(dims[0]) * dims[1]; }
    // The triangles of cell c (row by row), as a begin and end pointer.
    std::pair<uint32_t const *, uint32_t const *> cell(size_t c) const
    {
        return {cellTris.data() + cellStarts[c], cellTris.data() + cellStarts[c + 1]};
    }
    std::vector<uint32_t> cellList(size_t c) const
    {
        auto const [b, e] = cell(c);
        return std::vector<uint32_t>(b, e);
    }

    // A vertex with both coordinates equal to this has no projection; triangles that use
    // it are never indexed.
    static constexpr float absentCoord = std::numeric_limits<float>::max();
    static bool isAbsent(Vec2F v) { return v[0] == absentCoord && v[1] == absentCoord; }
};

struct GridTriHit
{
    uint32_t triIdx = 0; // into GridTriangles::tris
    Vec3UI vertInds;     // its three vertex indices
    Vec3F weights;       // barycentric weights of the query point for those vertices, same order

    bool operator==(GridTriHit const &) const = default;
};

// The grid has about cellsPerVertex cells per present vertex over the bounds of the present
// vertices. No triangles, bounds without area (or not finite), or a corner index outside
// the vertex list fail an internal check.
GridTriangles gridIndexBuild(std::vector<Vec2F> const & verts, std::vector<Vec3UI> const & tris, float cellsPerVertex);

// The triangle containing the point (closed triangle) whose interpolated per-vertex value
// (larger meaning nearer, one value per vertex) is greatest and positive; on equal values
// the triangle listed first in the cell. Nothing outside the grid, in an empty cell, or
// when no containing triangle has a positive value. Safe to call from several threads.
std::optional<GridTriHit> gridIndexQuery(GridTriangles const & grid, Vec2F point,
                                         std::vector<float> const & vertValues);

}

#endif
