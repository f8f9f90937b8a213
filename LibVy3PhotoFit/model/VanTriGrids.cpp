/*
 * Builds the cell lists the lookups search, entering each triangle in every cell its bounding box
 * touches. The box may include cells the triangle misses, which costs a lookup one more
 * containment test but loses no hit. For the clip grid, vertices go through projectForPick first,
 * and the same projected list can then serve pickTriangleClipProjected.
 */
#include "model/VanTriGrids.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <array>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Lists triangle t in every cell of the box spanned by the cells of its corners, the
// corner coordinates already scaled to cells.
void addToCells(TriGrid & grid, uint32_t t, std::array<Vec2F, 3> const & scaled)
{
    // The box starts inverted, so the first corner sets all four bounds.
    uint32_t x0 = triGridSide, y0 = triGridSide, x1 = 0, y1 = 0;
    for (Vec2F const & p : scaled) {
        // Corners outside the grid are pulled to its border: scaled x values of -5, 10.5 and 70
        // span columns 0 to 63.
        uint32_t const cx = triGridCell(p[0]), cy = triGridCell(p[1]);
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        y0 = std::min(y0, cy);
        y1 = std::max(y1, cy);
    }
    for (uint32_t cy = y0; cy <= y1; ++cy)
        for (uint32_t cx = x0; cx <= x1; ++cx)
            grid[cx + triGridSide * cy].push_back(t);
}

}
}

TriGrid buildTexGrid(VanSurface const & mesh)
{
    TriGrid grid(triGridSide * triGridSide);
    // The grid still has all its cells, so a texture lookup finds nothing rather than failing its
    // size check.
    if (mesh.uvTris.empty())
        return grid;
    VY_ASSERT_M(mesh.uvTris.size() == mesh.tris.size(), "buildTexGrid: texture triangles do not match the triangles");
    // Ascending t keeps each cell's list ascending, so pickTriangleUv settles overlaps in favour
    // of the lowest index.
    for (uint32_t t = 0; t < uint32_t(mesh.uvTris.size()); ++t) {
        Tri2F const c = mesh.uvTriCorners(t);
        std::array<Vec2F, 3> scaled;
        for (size_t k = 0; k < 3; ++k)
            scaled[k] = Vec2F(c[k][0] * 64.0f, c[k][1] * 64.0f);
        VY_LOCAL::addToCells(grid, t, scaled);
    }
    return grid;
}

TriGrid buildClipGrid(VanSurface const & mesh, std::vector<Vec3F> const & projected)
{
    TriGrid grid(triGridSide * triGridSide);
    for (uint32_t t = 0; t < uint32_t(mesh.tris.size()); ++t) {
        std::array<Vec2F, 3> scaled;
        for (size_t k = 0; k < 3; ++k) {
            uint32_t const vi = mesh.tris[t][k];
            VY_ASSERT_M(vi < projected.size(), "buildClipGrid: projected vertex list too short");
            Vec3F const & p = projected[vi];
            scaled[k] = Vec2F((p[0] + 1.0f) * 32.0f, (p[1] + 1.0f) * 32.0f);
        }
        VY_LOCAL::addToCells(grid, t, scaled);
    }
    return grid;
}

std::vector<Vec3F> projectForPick(Mat44F const & M, std::vector<Vec3F> const & V)
{
    std::vector<Vec3F> out(V.size());
    for (size_t i = 0; i < V.size(); ++i)
        out[i] = pickProjection(M, V[i]);
    return out;
}

}
