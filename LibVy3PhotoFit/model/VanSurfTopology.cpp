/*
 * Answers point lookups by testing only the triangles listed in one grid cell. The cell comes from
 * triGridCell, which the grid's builder must use as well, with the same scaling, or a point and
 * the triangles over it end up in different cells. Both clip lookups run pickInCell and differ
 * only in whether a corner is projected on the spot or read from a list. They search the whole
 * cell for the smallest depth, while the texture lookup stops at its first hit.
 */
#include "model/VanSurfTopology.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

uint32_t triGridCell(float scaled)
{
    // The negated test also catches NaN, which fails every comparison; converting NaN to an
    // integer below would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    // Compared as a float, before the conversion, so infinity and huge values never reach the
    // cast. A point on the far edge scales to 64 and lands in cell 63.
    if (scaled >= float(triGridSide - 1))
        return triGridSide - 1;
    return uint32_t(scaled);
}

Vec3F clampLookupWeights(Vec3F w)
{
    // This must precede the clamp, since std::clamp passes NaN through and a NaN depth could never
    // win the nearest test.
    if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]))
        return Vec3F(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    for (size_t k = 0; k < 3; ++k)
        w[k] = std::clamp(w[k], -1.01f, 1.01f);
    return w;
}

Vec3F pickProjection(Mat44F const & M, Vec3F p)
{
    float out[4];
    for (size_t r = 0; r < 4; ++r)
        out[r] = M.rc(r, 0) * p[0] + M.rc(r, 1) * p[1] + M.rc(r, 2) * p[2] + M.rc(r, 3);
    if (out[3] != 0.0f) {
        out[0] /= out[3];
        out[1] /= out[3];
        out[2] /= out[3];
    }
    return Vec3F(out[0], out[1], out[2]);
}

namespace {
namespace VY_LOCAL {

// The nearest triangle of the cell under 'clip' among those containing it; corner(t, k)
// gives the projected corner k of triangle t.
template<class Corner>
bool pickInCell(VanSurface const & mesh, TriGrid const & grid, Vec2F clip, Corner const & corner, uint32_t & triOut)
{
    VY_ASSERT_M(grid.size() == triGridSide * triGridSide, "pickTriangleClip: grid is not 64 x 64");
    // Maps -1..1 to 0..64, so x = 0 falls in column 32.
    uint32_t const cx = triGridCell((clip[0] + 1.0f) * 32.0f);
    uint32_t const cy = triGridCell((clip[1] + 1.0f) * 32.0f);
    std::vector<uint32_t> const & cell = grid[cx + triGridSide * cy];
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (uint32_t t : cell) {
        VY_ASSERT_M(t < mesh.tris.size(), "pickTriangleClip: grid names a missing triangle");
        Tri2F corners;
        float depth[3];
        for (size_t k = 0; k < 3; ++k) {
            Vec3F const p = corner(t, k);
            corners[k] = Vec2F(p[0], p[1]);
            depth[k] = p[2];
        }
        if (!pointInTriangle(clip, corners, 0.0f))
            continue;
        Vec3F const w = clampLookupWeights(barycentric2(clip, corners));
        float const d = w[0] * depth[0] + w[1] * depth[1] + w[2] * depth[2];
        // When no triangle contains the point, triOut keeps the caller's value.
        if (d < best) {
            best = d;
            triOut = t;
            found = true;
        }
    }
    return found;
}

}
}

bool pickTriangleClip(VanSurface const & mesh, std::vector<Vec3F> const & V, TriGrid const & grid, Mat44F const & M,
                      Vec2F clip, uint32_t & triOut)
{
    return VY_LOCAL::pickInCell(
        mesh, grid, clip,
        [&](uint32_t t, size_t k) {
            uint32_t const vi = mesh.tris[t][k];
            VY_ASSERT_M(vi < V.size(), "pickTriangleClip: vertex list too short");
            return pickProjection(M, V[vi]);
        },
        triOut);
}

bool pickTriangleClipProjected(VanSurface const & mesh, std::vector<Vec3F> const & projected, TriGrid const & grid,
                               Vec2F clip, uint32_t & triOut)
{
    return VY_LOCAL::pickInCell(
        mesh, grid, clip,
        [&](uint32_t t, size_t k) {
            uint32_t const vi = mesh.tris[t][k];
            VY_ASSERT_M(vi < projected.size(), "pickTriangleClip: projected vertex list too short");
            return projected[vi];
        },
        triOut);
}

bool pickTriangleUv(VanSurface const & mesh, std::vector<Vec3F> const & V, TriGrid const & grid, Vec2F uv,
                    uint32_t & triOut, Vec3F & posOut)
{
    VY_ASSERT_M(grid.size() == triGridSide * triGridSide, "pickTriangleUv: grid is not 64 x 64");
    // Flips v to match the stored coordinates: v = 0.25 from the bottom becomes 0.75, which is row
    // 48. The containment test and the weights below must use p, not uv.
    Vec2F const p(uv[0], 1.0f - uv[1]);
    uint32_t const cx = triGridCell(p[0] * 64.0f);
    uint32_t const cy = triGridCell(p[1] * 64.0f);
    for (uint32_t t : grid[cx + triGridSide * cy]) {
        Tri2F const corners = mesh.uvTriCorners(t);
        if (!pointInTriangle(p, corners, 0.0f))
            continue;
        triOut = t;
        posOut = mesh.triPointPos(V, t, clampLookupWeights(barycentric2(p, corners)));
        return true;
    }
    return false;
}

}
