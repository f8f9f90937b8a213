/*
 * Renders a posed, textured mesh by finding, for each requested image point, the projected
 * triangle that covers it. The caster's constructor does the per-vertex work once: camera-space
 * positions and normals, image positions, and a grid over the projected triangles. After that,
 * shade looks a point up in the grid, interpolates the hit and lights it. renderFit checks the
 * light setup, builds the caster and hands it to sampleGrid, which decides how often shade is
 * called. The two public functions differ only in the albedo lookup they pass as template
 * argument.
 */
#include "render/Vy3SoftRender.hpp"

#include "core/VyException.hpp"
#include "image/VyImage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

// Sums the weighted texels that bilinearCornersUnit names, which relies on a default Vec4F being
// zero.
Vec4F Shader3::albedo(vimImg<Vec4F> const & img, Vec2F uv)
{
    Vec2UI const dims(unsigned(img.width), unsigned(img.height));
    Vec4F out;
    for (CornerWeight const & cw : bilinearCornersUnit(dims, Vec2D(uv[0], uv[1])))
        out += img.xy(cw.pixel[0], cw.pixel[1]) * cw.weight;
    return out;
}

namespace {
namespace VY_LOCAL {

constexpr float renderGridCellsPerVertex = 4.0f;

// Lower texel and fraction along one axis, the position limited to [0, n - 1].
void axisTexel(float pos, int32_t n, int32_t & i0, int32_t & i1, float & f)
{
    float const hi = float(n - 1);
    float p = pos;
    // Written as a negated comparison so that a position that is not a number also becomes 0;
    // converting it to an integer would be undefined.
    if (!(p > 0.0f))
        p = 0.0f;
    if (p > hi)
        p = hi;
    // With n = 4, position 1.25 gives texels 1 and 2 with fraction 0.25. Position 3.5 is first
    // limited to 3, so both texels are 3 and the fraction is 0.
    i0 = std::min(int32_t(p), n - 1);
    i1 = std::min(i0 + 1, n - 1);
    f = p - float(i0);
}

}
}

Vec4F Shader3Fast::albedo(vimImg<Vec4F> const & img, Vec2F uv)
{
    int32_t x0, x1, y0, y1;
    float fx, fy;
    // Texel centres lie at half positions, hence the 0.5: in an image 4 wide, u = 0.5 becomes 1.5
    // and blends texels 1 and 2 equally.
    VY_LOCAL::axisTexel(uv[0] * float(img.width) - 0.5f, img.width, x0, x1, fx);
    VY_LOCAL::axisTexel(uv[1] * float(img.height) - 0.5f, img.height, y0, y1, fy);
    return (img.xy(x0, y0) * (1.0f - fx) + img.xy(x1, y0) * fx) * (1.0f - fy) +
           (img.xy(x0, y1) * (1.0f - fx) + img.xy(x1, y1) * fx) * fy;
}

template<class Shader>
Ray3Caster<Shader>::Ray3Caster(std::vector<Vec3F> const & verts, std::vector<Vec2F> const & uvs,
                               std::vector<Vec3UI> const & tris, std::vector<Vec3UI> const & uvTris,
                               std::vector<Vec3F> const & normals, ShaderState const & shader, Mat44F const & modelView,
                               Mat44F const & projection)
    : m_tris(tris), m_uvTris(uvTris), m_uvs(uvs), m_shader(shader)
{
    VY_ASSERT_M(shader.albedo && !shader.albedo->empty(), "Ray3Caster: no albedo");
    // shade uses the index of the hit triangle for both lists, so they must run in parallel.
    VY_ASSERT_M(uvTris.size() == tris.size(), "Ray3Caster: texture triangles do not match the triangles");
    VY_ASSERT_M(normals.size() == verts.size(), "Ray3Caster: one normal per vertex");
    float const F = GridTriangles::absentCoord;
    size_t const n = verts.size();
    invDepth.assign(n, 0.0f);
    camVerts.resize(n);
    camNormals.resize(n);
    // Each vertex starts as absent and gets an image position only if it passes the depth, w and
    // range tests below.
    projected.assign(n, Vec2F(F, F));
    for (size_t i = 0; i < n; ++i) {
        Vec3F const & v = verts[i];
        Vec3F c;
        for (size_t r = 0; r < 3; ++r)
            c[r] =
                modelView.rc(r, 0) * v[0] + modelView.rc(r, 1) * v[1] + modelView.rc(r, 2) * v[2] + modelView.rc(r, 3);
        camVerts[i] = c;
        Vec3F const & nm = normals[i];
        // Normals take no translation. Their length may change here if the matrix scales, which
        // shade evens out when it normalises.
        for (size_t r = 0; r < 3; ++r)
            camNormals[i][r] = modelView.rc(r, 0) * nm[0] + modelView.rc(r, 1) * nm[1] + modelView.rc(r, 2) * nm[2];
        // The camera looks along negative z. The negated test also skips a depth that is not a
        // number, leaving the inverse depth at 0 and the projection absent.
        if (!(c[2] < 0.0f))
            continue;
        invDepth[i] = -1.0f / c[2];
        float const x =
            projection.rc(0, 0) * c[0] + projection.rc(0, 1) * c[1] + projection.rc(0, 2) * c[2] + projection.rc(0, 3);
        float const y =
            projection.rc(1, 0) * c[0] + projection.rc(1, 1) * c[1] + projection.rc(1, 2) * c[2] + projection.rc(1, 3);
        float const w =
            projection.rc(3, 0) * c[0] + projection.rc(3, 1) * c[1] + projection.rc(3, 2) * c[2] + projection.rc(3, 3);
        if (w > 0.0f) {
            // Maps clip -1..1 to 0..1 and turns y over so that it counts from the top: x / w = 0
            // and y / w = 0.5 give (0.5, 0.25).
            Vec2F const u((x / w + 1.0f) / 2.0f, (1.0f - y / w) / 2.0f);
            // Points a million image widths away (a vertex grazing the camera plane) are
            // treated as unprojectable, so the grid's bounds stay finite.
            if (std::fabs(u[0]) < 1e6f && std::fabs(u[1]) < 1e6f)
                projected[i] = u;
        }
    }
    // The grid needs at least one fully projected triangle over bounds with an area; a
    // face wholly behind the camera or seen as a point is simply not drawn.
    Vec2F lo(F, F), hi(-F, -F);
    bool anyTri = false;
    for (Vec3UI const & t : tris) {
        // Checked ahead of the lookups below, since the indices go straight into the projected
        // list.
        VY_ASSERT_M(std::max({t[0], t[1], t[2]}) < n, "Ray3Caster: triangle refers to a missing vertex");
        // A triangle with a single absent corner is dropped whole; nothing is clipped against the
        // camera plane.
        if (GridTriangles::isAbsent(projected[t[0]]) || GridTriangles::isAbsent(projected[t[1]]) ||
            GridTriangles::isAbsent(projected[t[2]]))
            continue;
        anyTri = true;
    }
    for (Vec2F const & p : projected)
        if (!GridTriangles::isAbsent(p))
            for (size_t k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
    if (anyTri && hi[0] > lo[0] && hi[1] > lo[1]) {
        // About four cells per vertex: a cell then lists a few triangles, so that each of
        // the many samples of a render tests few of them. The hit does not depend on the
        // cell size (the nearest containing triangle, the first listed on a tie).
        m_grid = gridIndexBuild(projected, tris, VY_LOCAL::renderGridCellsPerVertex);
        hasGrid = true;
    }
}

template<class Shader>
Vec4F Ray3Caster<Shader>::shade(Vec2F point)
{
    if (!hasGrid)
        return Vec4F();
    std::optional<GridTriHit> const hit = gridIndexQuery(m_grid, point, invDepth);
    if (!hit)
        return Vec4F();
    Vec3F const w = hit->weights;
    Vec3UI const & vi = hit->vertInds;
    // Texture corners have indices of their own, so a vertex on a texture seam can carry different
    // coordinates in different triangles.
    Vec3UI const & ti = m_uvTris[hit->triIdx];
    Vec3F N, P;
    Vec2F uv;
    for (size_t k = 0; k < 3; ++k) {
        N += camNormals[vi[k]] * w[k];
        P += camVerts[vi[k]] * w[k];
        uv += m_uvs[ti[k]] * w[k];
    }
    // Interpolated normals are shorter than unit length wherever the corner normals diverge. If
    // they cancel out, the normal stays zero and the point gets ambient light only.
    double const len = std::sqrt(double(N[0]) * N[0] + double(N[1]) * N[1] + double(N[2]) * N[2]);
    N = len > 0.0 ? N * float(1.0 / len) : Vec3F();
    Vec3F L = m_shader.lightPos - P;
    float const lLen = L.len();
    L = lLen > 0.0f ? L * (1.0f / lLen) : Vec3F();
    // Surfaces turned away from the light would give a negative cosine; limiting it to 0 leaves
    // them the ambient part.
    float const c = std::max(0.0f, dot(L, N));
    Vec4F const A = Shader::albedo(*m_shader.albedo, uv);
    // With c = 0.5, light 0.8, ambient 0.2 and albedo 200, a channel becomes (0.4 + 0.2) * 200 =
    // 120. Results are not limited to 255, and alpha passes through unlit.
    return Vec4F((c * m_shader.light[0] + m_shader.ambient[0]) * A[0],
                 (c * m_shader.light[1] + m_shader.ambient[1]) * A[1],
                 (c * m_shader.light[2] + m_shader.ambient[2]) * A[2], A[3]);
}

// The member definitions live in this source file while the header declares these instantiations
// extern, so another shader type needs a line both here and there.
template class Ray3Caster<Shader3>;
template class Ray3Caster<Shader3Fast>;

namespace {
namespace VY_LOCAL {

template<class Shader>
void renderFit(uint32_t level, VanSurface const & mesh, std::vector<Vec3F> const & verts,
               std::vector<Vec3F> const & normals, vimImg<Vec4F> const & albedo, Mat44F const & modelView,
               Mat44F const & projection, SynthLighting const & lighting, vimImg<Vec4F> & image)
{
    VY_ASSERT_M(level <= 3, "renderFit: level outside 0..3");
    // Levels 0 to 3 give 512, 256, 128 and 64 pixels. The image is resized here, so its former
    // size does not matter.
    int32_t const side = 512 >> level;
    image.resize(side, side);
    VY_ASSERT_M(lighting.lights[0].on && !lighting.lights[1].on && !lighting.lights[2].on,
                "renderFit: exactly light 0 must be on");
    Vec4F const & lp = lighting.lights[0].position;
    VY_ASSERT_M(lp[3] > 0.0f, "renderFit: light position with w not positive");
    ShaderState st;
    st.albedo = &albedo;
    st.ambient = Vec3F(lighting.ambient[0], lighting.ambient[1], lighting.ambient[2]);
    Vec4F const & lc = lighting.lights[0].colour;
    st.light = Vec3F(lc[0], lc[1], lc[2]);
    // Divides out the homogeneous w, so (0, 20, 100, 2) becomes (0, 10, 50). The check above keeps
    // w from being zero.
    st.lightPos = Vec3F(lp[0] / lp[3], lp[1] / lp[3], lp[2] / lp[3]);
    // The caster keeps references to the mesh lists and a pointer to the albedo; being local, it
    // is gone before the caller's objects can be.
    Ray3Caster<Shader> caster(verts, mesh.uvs, mesh.tris, mesh.uvTris, normals, st, modelView, projection);
    sampleGrid(caster, image, 4);
}

}
}

void renderFitFull(uint32_t level, VanSurface const & mesh, std::vector<Vec3F> const & verts,
                   std::vector<Vec3F> const & normals, vimImg<Vec4F> const & albedo, Mat44F const & modelView,
                   Mat44F const & projection, SynthLighting const & lighting, vimImg<Vec4F> & image)
{
    VY_LOCAL::renderFit<Shader3>(level, mesh, verts, normals, albedo, modelView, projection, lighting, image);
}

void renderFitFast(uint32_t level, VanSurface const & mesh, std::vector<Vec3F> const & verts,
                   std::vector<Vec3F> const & normals, vimImg<Vec4F> const & albedo, Mat44F const & modelView,
                   Mat44F const & projection, SynthLighting const & lighting, vimImg<Vec4F> & image)
{
    VY_LOCAL::renderFit<Shader3Fast>(level, mesh, verts, normals, albedo, modelView, projection, lighting, image);
}

}
