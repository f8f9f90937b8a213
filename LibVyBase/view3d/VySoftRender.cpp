/*
 * Renders meshes on the CPU by evaluating a colour function at sample points of the image.
 * Constructing RayCaster moves the vertices to camera space, projects them and bins the triangles
 * into a grid; its const methods then only read that state. For each sample, hits gathers the
 * layers found in one grid cell and shade folds them from far to near. softRender hands this
 * function to sampleImage, then uses the same projection and hits to decide which surface points
 * are visible, and paints their marks last, over the finished pixels. The thumbnail function only
 * prepares a camera and options for softRender.
 */
#include "view3d/VySoftRender.hpp"

#include "image/VyImagePaint.hpp"
#include "view3d/Vy3dCamera.hpp"
#include "view3d/VySampler.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// -1/z, or -1 at z = 0.
double invDepth(double z) { return z == 0.0 ? -1.0 : -1.0 / z; }

// The cell range [lo, hi) of an axis for a coordinate range (in cells); empty when the
// range lies outside or is not a number.
std::pair<uint32_t, uint32_t> cellRange(double lo, double hi, uint32_t cells)
{
    // Written as negated comparisons so that a NaN bound also gives the empty range.
    if (!(hi >= 0.0) || !(lo < double(cells)))
        return {0, 0};
    // Clamped before conversion so that far projections never overflow an integer.
    double const l = std::max(0.0, std::trunc(std::max(lo, -1.0)));
    // The added 1 makes the end exclusive: with 10 cells, the range 2.3 to 4.7 gives [2, 5), that
    // is cells 2, 3 and 4.
    double const h = std::min(double(cells), std::trunc(std::min(hi, double(cells) + 1.0)) + 1.0);
    if (!(l < h))
        return {0, 0};
    return {uint32_t(l), uint32_t(h)};
}

RgbaF scaled(RgbaF const & c, float s) { return RgbaF(c[0] * s, c[1] * s, c[2] * s, c[3] * s); }

// Sets the pixels of the (2r + 1)-square centred on (x, y) that lie inside the image.
void paintClipped(ImgRgba8 & img, int64_t x, int64_t y, int64_t r, Rgba8 colour)
{
    // Signed sizes let the centre lie outside the image and still paint the overlapping part: x =
    // -1 with r = 2 sets columns 0 and 1.
    int64_t const w = img.width(), h = img.height();
    for (int64_t yy = std::max<int64_t>(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
        for (int64_t xx = std::max<int64_t>(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
            img.xy(size_t(xx), size_t(yy)) = colour;
}

// Truncation of a pixel coordinate into a range where the painting arithmetic is exact;
// points that far outside paint nothing either way.
int64_t truncPixel(double v)
{
    // Converting NaN to an integer is undefined, so it becomes a position far outside the image,
    // where paintClipped's loops do not run.
    if (std::isnan(v))
        return -1000000;
    return int64_t(std::clamp(std::trunc(v), -1e6, 1e6));
}

}
}

SoftRendOptions::SoftRendOptions()
{
    lighting.ambient = Vec3F(0.4f, 0.4f, 0.4f);
    lighting.lights = {Light{Vec3F(0.6f, 0.6f, 0.6f), Vec3F(0, 0, 1)}};
}

RayCaster::RayCaster(std::vector<Mesh> const & meshes, Similarity const & modelview, AxisAffine const & imageMap,
                     Vec2UI imageSize, Lighting const & lighting, RgbaF const & background01, bool useMaps, bool shiny)
    : m_imageMap(imageMap), m_lighting(lighting), m_background(background01), m_size(imageSize), m_useMaps(useMaps),
      m_shiny(shiny)
{
    Mat33F const lin = (modelview.rot.asMatrix() * modelview.scale).cast<float>();
    Vec3F const trans = modelview.trans.cast<float>();
    uint64_t numTriEquivs = 0;
    m_meshes.resize(meshes.size());
    std::vector<std::vector<std::array<float, 3>>> proj(meshes.size()); // u, v, a per vertex
    for (size_t mi = 0; mi < meshes.size(); ++mi) {
        Mesh const & mesh = meshes[mi];
        MeshData & md = m_meshes[mi];
        md.camVerts.reserve(mesh.verts.size());
        for (Vec3F const & v : mesh.verts)
            md.camVerts.push_back(lin * v + trans);
        for (Surf const & surf : mesh.surfaces) {
            SurfData sd;
            sd.vertTris = surf.asTris().vertInds;
            sd.numTris = uint32_t(surf.numTris());
            // Texture coordinates are used for the whole surface or not at all, because one
            // tri-equivalent index must address both uvTris and vertTris. A list without facets
            // does not count against the surface.
            bool const uvsWhole = (surf.tris.empty() || surf.tris.hasUvs()) &&
                                  (surf.quads.empty() || surf.quads.hasUvs()) && surf.tris.uvsConsistent() &&
                                  surf.quads.uvsConsistent();
            if (uvsWhole) {
                sd.uvTris = appendTris(surf.tris, quadsAsTriFacets(surf.quads)).uvInds;
                bool inRange = sd.uvTris.size() == sd.vertTris.size();
                for (Vec3UI const & t : sd.uvTris)
                    inRange = inRange && t[0] < mesh.uvs.size() && t[1] < mesh.uvs.size() && t[2] < mesh.uvs.size();
                // An unusable UV index only costs the surface its texture, as an empty uvTris
                // means untextured in shade; a bad vertex index below is an assertion instead.
                if (!inRange)
                    sd.uvTris.clear();
            }
            for (Vec3UI const & t : sd.vertTris)
                VY_ASSERT_M(t[0] < mesh.verts.size() && t[1] < mesh.verts.size() && t[2] < mesh.verts.size(),
                            "softRender: facet corner beyond the vertex list");
            sd.albedoMap = surf.material.albedoMap;
            sd.secondMap = surf.material.secondMap;
            sd.shinyFlag = surf.material.flag;
            numTriEquivs += sd.vertTris.size();
            md.surfs.push_back(std::move(sd));
        }
        // Computed from the camera-space vertices, so shade can combine these normals directly
        // with light directions given in camera space.
        md.normals = cVertNormals(mesh.surfaces, md.camVerts);
        // Held by address, not copied: the caller's mesh list must outlive this object.
        md.uvs = &mesh.uvs;
        proj[mi].reserve(md.camVerts.size());
        for (Vec3F const & c : md.camVerts) {
            // The camera looks along -z, so a is positive in front: z = -4 gives 0.25 and z = 4
            // gives -0.25. At z = 0 the result is -1, which counts as not in front.
            double const a = VY_LOCAL::invDepth(c[2]);
            Vec2D const u = m_imageMap * Vec2D(c[0] * a, -c[1] * a);
            proj[mi].push_back({float(u[0]), float(u[1]), float(a)});
        }
    }
    // The triangles in front of the camera, in mesh, surface, facet order.
    for (size_t mi = 0; mi < m_meshes.size(); ++mi)
        for (size_t si = 0; si < m_meshes[mi].surfs.size(); ++si) {
            std::vector<Vec3UI> const & tris = m_meshes[mi].surfs[si].vertTris;
            for (size_t ti = 0; ti < tris.size(); ++ti) {
                ProjTri pt;
                bool inFront = true;
                for (size_t cc = 0; cc < 3; ++cc) {
                    std::array<float, 3> const & p = proj[mi][tris[ti][cc]];
                    pt.uv[cc] = Vec2F(p[0], p[1]);
                    pt.a[cc] = p[2];
                    inFront = inFront && p[2] > 0.0f;
                }
                // A triangle with even one corner at or behind the camera plane is left out whole
                // rather than clipped, since that corner has no usable projection.
                if (!inFront)
                    continue;
                // The key is needed because skipped triangles make the position in m_tris differ
                // from the facet's index.
                pt.key = TriKey{uint32_t(ti), uint32_t(si), uint32_t(mi)};
                m_tris.push_back(pt);
            }
        }
    // Aims at about one cell per tri-equivalent: 100 of them give a 10 x 10 grid. The lower bound
    // of 1 keeps the grid valid for meshes without facets.
    m_cells = uint32_t(std::max(1.0, std::round(std::sqrt(double(numTriEquivs)))));
    // Bin by the bounding box of each projected triangle: count, then fill.
    std::vector<std::array<uint32_t, 4>> ranges(m_tris.size());
    // The extra last element stays 0 and gives the running sum a closing entry, so the end of the
    // last cell can be read like that of the others.
    std::vector<uint32_t> counts(size_t(m_cells) * m_cells + 1, 0);
    for (size_t ii = 0; ii < m_tris.size(); ++ii) {
        ProjTri const & pt = m_tris[ii];
        double const cells = m_cells;
        auto const [xl, xh] = VY_LOCAL::cellRange(std::min({pt.uv[0][0], pt.uv[1][0], pt.uv[2][0]}) * cells,
                                                  std::max({pt.uv[0][0], pt.uv[1][0], pt.uv[2][0]}) * cells, m_cells);
        auto const [yl, yh] = VY_LOCAL::cellRange(std::min({pt.uv[0][1], pt.uv[1][1], pt.uv[2][1]}) * cells,
                                                  std::max({pt.uv[0][1], pt.uv[1][1], pt.uv[2][1]}) * cells, m_cells);
        // Kept so that the filling pass visits exactly the cells counted here; a difference would
        // write into a neighbouring cell's entries.
        ranges[ii] = {xl, xh, yl, yh};
        for (uint32_t y = yl; y < yh; ++y)
            for (uint32_t x = xl; x < xh; ++x)
                ++counts[size_t(y) * m_cells + x];
    }
    m_cellStart.assign(counts.size(), 0);
    // Running sum of the counts: 2, 0, 3 give the starts 0, 2, 2, 5, where equal neighbours mark
    // an empty cell and the last value is the total.
    for (size_t cc = 1; cc < counts.size(); ++cc)
        m_cellStart[cc] = m_cellStart[cc - 1] + counts[cc - 1];
    m_cellTris.resize(m_cellStart.back());
    std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    // Going through the triangles in ascending order keeps each cell's list in mesh, surface,
    // facet order, on which the tie rule in hits depends.
    for (size_t ii = 0; ii < m_tris.size(); ++ii) {
        auto const & r = ranges[ii];
        for (uint32_t y = r[2]; y < r[3]; ++y)
            for (uint32_t x = r[0]; x < r[1]; ++x)
                m_cellTris[fill[size_t(y) * m_cells + x]++] = uint32_t(ii);
    }
}

Vec2D RayCaster::unitPos(Vec3D const & p) const
{
    double const a = VY_LOCAL::invDepth(p[2]);
    return m_imageMap * Vec2D(p[0] * a, -p[1] * a);
}

RayCaster::HitList RayCaster::hits(Vec2D unit) const
{
    HitList list;
    double const gx = std::floor(unit[0] * m_cells), gy = std::floor(unit[1] * m_cells);
    // Checked as doubles before the conversion to an index, so NaN and negative values return no
    // hits. A coordinate of exactly 1 falls on cell m_cells and is outside too.
    if (!(gx >= 0.0 && gx < m_cells && gy >= 0.0 && gy < m_cells))
        return list;
    size_t const cell = size_t(gy) * m_cells + size_t(gx);
    double const px = unit[0], py = unit[1];
    for (uint32_t ci = m_cellStart[cell], ce = m_cellStart[cell + 1]; ci < ce; ++ci) {
        ProjTri const & pt = m_tris[m_cellTris[ci]];
        double const x0 = pt.uv[0][0] - px, y0 = pt.uv[0][1] - py;
        double const x1 = pt.uv[1][0] - px, y1 = pt.uv[1][1] - py;
        double const x2 = pt.uv[2][0] - px, y2 = pt.uv[2][1] - py;
        // With the corners taken relative to the point, each value is twice the signed area of the
        // part opposite that corner. For corners (0,0), (1,0), (0,1) and the point (0.25, 0.25)
        // they are 0.5, 0.25 and 0.25.
        double const w0 = x1 * y2 - y1 * x2, w1 = x2 * y0 - y2 * x0, w2 = x0 * y1 - y0 * x1;
        double const sum = w0 + w1 + w2;
        // A triangle seen edge-on has no area in the image and would lead to a division by zero.
        if (sum == 0.0 || std::isnan(sum))
            continue;
        // Dividing by the signed sum makes inside weights positive for either winding, so
        // triangles facing away are hit as well.
        double const inv = 1.0 / sum;
        Vec3D const w(w0 * inv, w1 * inv, w2 * inv);
        if (!(w[0] >= 0.0 && w[1] >= 0.0 && w[2] >= 0.0))
            continue;
        // Unlike z itself, 1/z varies linearly over the projected triangle, so these weights give
        // the right depth without perspective correction.
        double const depth = w[0] * pt.a[0] + w[1] * pt.a[1] + w[2] * pt.a[2];
        size_t pos = 0;
        while (pos < list.count && !(list.hits[pos].depth < depth))
            ++pos;
        // The list is full and none of its entries is farther than this hit, so the hit is
        // dropped.
        if (pos == maxHits)
            continue;
        // In a full list the shift starts at the last slot and so overwrites the farthest hit.
        size_t const last = std::min(list.count, maxHits - 1);
        for (size_t kk = last; kk > pos; --kk)
            list.hits[kk] = list.hits[kk - 1];
        list.hits[pos] = Hit{pt.key, w, depth};
        list.count = std::min(list.count + 1, maxHits);
    }
    return list;
}

Vec3F RayCaster::facetNormal(TriKey const & key) const
{
    FacetNormals const & fn = m_meshes[key.mesh].normals.surfs[key.surf];
    uint32_t const numTris = m_meshes[key.mesh].surfs[key.surf].numTris;
    // Both halves of a quad share its normal: with 4 triangles, tri 7 belongs to quad (7 - 4) / 2
    // = 1.
    Vec3F const n = key.tri < numTris ? fn.tris[key.tri] : fn.quads[(key.tri - numTris) / 2];
    if (n.sqrLen() > 0.0f)
        return n;
    return Vec3F(0, 0, 1);
}

RgbaF RayCaster::shade(Hit const & hit, RgbaF const & behind) const
{
    MeshData const & md = m_meshes[hit.key.mesh];
    SurfData const & sd = md.surfs[hit.key.surf];
    Vec3UI const & vt = sd.vertTris[hit.key.tri];
    Vec3D const & w = hit.weights;
    Vec3D N;
    for (size_t cc = 0; cc < 3; ++cc)
        N += md.normals.vertNormals[vt[cc]].cast<double>() * w[cc];
    double const nLen = N.len();
    // Opposite vertex normals can cancel out: the facet's own normal stands in.
    if (nLen > 0.0 && std::isfinite(nLen))
        N /= nLen;
    else
        N = facetNormal(hit.key).cast<double>();
    RgbaF albedo(0.9f, 0.9f, 0.9f, 1.0f);
    bool const textured = !sd.uvTris.empty() && !md.uvs->empty();
    Vec2F st;
    if (textured) {
        Vec3UI const & ut = sd.uvTris[hit.key.tri];
        Vec2D s;
        for (size_t cc = 0; cc < 3; ++cc)
            s += (*md.uvs)[ut[cc]].cast<double>() * w[cc];
        st = Vec2F(float(s[0]), float(1.0 - s[1]));
        if (m_useMaps && sd.albedoMap && !sd.albedoMap->empty())
            albedo = VY_LOCAL::scaled(sampleBilinear(*sd.albedoMap, st), 1.0f / 255.0f);
    }
    float const alpha = albedo[3];
    // From here on the colour is premultiplied by alpha, as the final blend with the layers behind
    // expects.
    for (size_t ch = 0; ch < 3; ++ch)
        albedo[ch] *= alpha;
    Vec3F sums;
    for (Light const & light : m_lighting.lights) {
        Vec3D const d = light.direction.cast<double>();
        double const g = dot(N, d);
        if (!(g > 0.0))
            continue;
        for (size_t ch = 0; ch < 3; ++ch)
            sums[ch] += float(albedo[ch] * light.color[ch] * g);
        float h = sd.shinyFlag ? 1.0f : 0.0f;
        // When present, the second map overrides the surface flag: a red value of 0 turns the
        // highlight off here unless m_shiny forces it. The size of h does not scale the highlight.
        if (textured && sd.secondMap && !sd.secondMap->empty())
            h = sampleBilinear(*sd.secondMap, st)[0] / 255.0f;
        if (m_shiny || h > 0.0f) {
            Vec3D const r = N * (2.0 * g) - d;
            // A reflection pointing away from the viewer can also have small x and y, so the sign
            // of z has to rule it out before the falloff is computed.
            if (r[2] > 0.0) {
                float const spec = float(std::exp(-32.0 * (r[0] * r[0] + r[1] * r[1])));
                for (size_t ch = 0; ch < 3; ++ch)
                    sums[ch] += spec;
            }
        }
    }
    RgbaF out;
    for (size_t ch = 0; ch < 3; ++ch)
        out[ch] = albedo[ch] * m_lighting.ambient[ch] + sums[ch];
    out[3] = alpha;
    // The layer covers what lies behind it in proportion to alpha: alpha 0.25 over an opaque layer
    // gives 0.25 + 0.75 * 1 = 1.
    for (size_t ch = 0; ch < 4; ++ch)
        out[ch] += (1.0f - alpha) * behind[ch];
    return out;
}

RgbaF RayCaster::operator()(Vec2F pixel) const
{
    HitList const list = hits(Vec2D(double(pixel[0]) / m_size[0], double(pixel[1]) / m_size[1]));
    RgbaF result = m_background;
    // Each result becomes the 'behind' of the next nearer hit. The index is one below ii because
    // an unsigned counter cannot go below 0 to end the loop.
    for (size_t ii = list.count; ii > 0; --ii)
        result = shade(list.hits[ii - 1], result);
    return result;
}

ImgRgba8 softRender(Vec2UI size, std::vector<Mesh> const & meshes, Similarity const & modelview,
                    AxisAffine const & imageMap, SoftRendOptions const & options)
{
    for (size_t ch = 0; ch < 4; ++ch)
        VY_ASSERT_M(options.background[ch] >= 0.0f && options.background[ch] <= 255.0f,
                    "softRender: background channel outside 0..255");
    RayCaster const caster(meshes, modelview, imageMap, size, options.lighting,
                           VY_LOCAL::scaled(options.background, 1.0f / 255.0f), options.useMaps, options.shiny);
    // Threshold 1 with depth 3 starts at 1/8 per channel and doubles to 1, so colours within 0..1
    // split a pixel at most three times; brighter highlights can go deeper.
    ImgRgba8 img = imgToRgba8(sampleImage(
        size, [&caster](Vec2F p) { return caster(p); }, 1.0f, 3));
    std::vector<RenderedPoint> points;
    for (size_t mi = 0; mi < meshes.size(); ++mi) {
        std::vector<Surf> const & surfs = meshes[mi].surfaces;
        std::vector<Vec3F> const & camVerts = caster.cameraVerts(mi);
        MeshNormals const & normals = caster.cameraNormals(mi);
        for (size_t si = 0; si < surfs.size(); ++si) {
            Surf const & surf = surfs[si];
            for (SurfPoint const & sp : surf.surfPoints) {
                Vec3D const p = surf.surfPointPos(camVerts, sp).cast<double>();
                uint32_t const numTris = uint32_t(surf.numTris());
                Vec3F const n = sp.triEquivIdx < numTris ? normals.surfs[si].tris[sp.triEquivIdx]
                                                         : normals.surfs[si].quads[(sp.triEquivIdx - numTris) / 2];
                // The camera sits at the origin, so p is also the viewing direction: p = (0, 0,
                // -5) with normal (0, 0, 1) gives -5, facing the viewer. A zero normal gives 0 and
                // counts as not visible.
                bool visible = dot(p, n.cast<double>()) < 0.0;
                double const a = VY_LOCAL::invDepth(p[2]);
                Vec2D const pos = caster.unitPos(p);
                if (!(a > 0.0))
                    visible = false;
                RayCaster::HitList const hl = caster.hits(pos);
                // The point is unhidden only if the nearest hit at its position is its own
                // tri-equivalent. Alpha is not considered, so a translucent facet in front hides
                // it too.
                if (hl.count == 0 || !(hl.hits[0].key == RayCaster::TriKey{sp.triEquivIdx, uint32_t(si), uint32_t(mi)}))
                    visible = false;
                // Hidden points are recorded as well, which gives pointsOut one entry per surface
                // point in mesh, surface, point order.
                points.push_back(RenderedPoint{sp.label, pos.cast<float>(), visible});
            }
        }
    }
    if (options.pointsOut)
        *options.pointsOut = points;
    if (options.pointMode != 0) {
        Rgba8 colour;
        for (size_t ch = 0; ch < 4; ++ch)
            colour[ch] = uint8_t(std::clamp(options.pointColour[ch] * 255.0f, 0.0f, 255.0f));
        for (RenderedPoint const & rp : points) {
            if (!rp.visible && options.pointMode != 2)
                continue;
            int64_t const x = VY_LOCAL::truncPixel(double(size[0]) * rp.position[0]);
            int64_t const y = VY_LOCAL::truncPixel(double(size[1]) * rp.position[1]);
            // Squares replace pixels, alpha included, without blending; where two overlap, the
            // later point wins.
            VY_LOCAL::paintClipped(img, x, y, 2, colour);
        }
    }
    return img;
}

ImgRgba8 renderSoftThumbnail(Vec2UI size, std::vector<Mesh> const & meshes, RgbaF const & background)
{
    CameraParams params;
    params.modelBounds = boundsOfMeshes(meshes).cast<double>();
    params.logRelScale = -0.1;
    params.fovMaxDeg = 17.0;
    // The camera is derived for this size, so the same size has to go to softRender.
    Camera const cam = params.camera(size);
    SoftRendOptions options;
    // The argument is on the 0..1 scale; the renderer takes 0..255 and scales it once.
    options.background = VY_LOCAL::scaled(background, 255.0f);
    return softRender(size, meshes, cam.modelview, cam.imageMap, options);
}

}
