#include "view3d/VySoftRender.hpp"
#include "VyTestSupport.hpp"
#include "view3d/Vy3dCamera.hpp"

#include "image/VyImageIoStb.hpp"
#include "io/VyFileOps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The unit sphere: the icosahedron subdivided n times, vertices pushed onto the sphere.
Mesh sphere(unsigned n)
{
    TriSurf ts = icosahedron();
    for (unsigned round = 0; round < n; ++round) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mids;
        auto const mid = [&](uint32_t a, uint32_t b) {
            auto const key = std::minmax(a, b);
            auto const it = mids.find(key);
            if (it != mids.end())
                return it->second;
            Vec3F m = ts.verts[a] + ts.verts[b];
            ts.verts.push_back(m / m.len());
            return mids[key] = uint32_t(ts.verts.size() - 1);
        };
        std::vector<Vec3UI> tris;
        for (Vec3UI const t : ts.tris) {
            uint32_t const ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
            tris.insert(tris.end(),
                        {Vec3UI(t[0], ab, ca), Vec3UI(ab, t[1], bc), Vec3UI(ca, bc, t[2]), Vec3UI(ab, bc, ca)});
        }
        ts.tris = tris;
    }
    Surf s;
    s.tris.vertInds = ts.tris;
    return Mesh(ts.verts, s);
}

// A quad [-1, 1]^2 in the plane z facing +z, with UVs (0, 0) at (-1, -1) and (1, 1) at (1, 1).
Mesh texturedQuad(float z, std::shared_ptr<ImgRgba8> albedo)
{
    Mesh m;
    m.verts = {Vec3F(-1, -1, z), Vec3F(1, -1, z), Vec3F(1, 1, z), Vec3F(-1, 1, z)};
    m.uvs = {Vec2F(0, 0), Vec2F(1, 0), Vec2F(1, 1), Vec2F(0, 1)};
    Surf s;
    s.quads.vertInds = {Vec4UI(0, 1, 2, 3)};
    s.quads.uvInds = {Vec4UI(0, 1, 2, 3)};
    s.material.albedoMap = std::move(albedo);
    m.surfaces = {s};
    return m;
}

Camera boxCamera(Vec3D lo, Vec3D hi, double logRelScale, Vec2UI size, double fov = 17)
{
    CameraParams p;
    for (size_t ax = 0; ax < 3; ++ax) {
        p.modelBounds.rc(ax, 0) = lo[ax];
        p.modelBounds.rc(ax, 1) = hi[ax];
    }
    p.logRelScale = logRelScale;
    p.fovMaxDeg = fov;
    return p.camera(size);
}

SoftRendOptions flatLight(Vec3F ambient, std::vector<Light> lights)
{
    SoftRendOptions o;
    o.lighting.ambient = ambient;
    o.lighting.lights = std::move(lights);
    return o;
}

// 256 x value, truncated and capped, as the 8-bit conversion does.
int toByte(double v) { return int(std::clamp(std::trunc(256.0 * v), 0.0, 255.0)); }

// Renders kept for looking at, in one folder that the tests only add to.
void saveForViewing(ImgRgba8 const & img, char const * name)
{
    String8 const dir = String8{VY_BUILD_DIR} + "/test-scratch/LibVyBase/renders/";
    createPath(dir);
    saveImage(img, dir + name);
}

}
}

TEST(VySoftRender, DefaultOptions)
{
    SoftRendOptions const o;
    EXPECT_EQ(o.lighting.ambient, Vec3F(0.4f, 0.4f, 0.4f));
    ASSERT_EQ(o.lighting.lights.size(), 1u);
    EXPECT_EQ(o.lighting.lights[0], (Light{Vec3F(0.6f, 0.6f, 0.6f), Vec3F(0, 0, 1)}));
    EXPECT_EQ(o.background, RgbaF(0, 0, 0, 0));
    EXPECT_EQ(o.pointMode, 0u);
    EXPECT_EQ(o.pointColour, RgbaF(0, 1, 0, 1));
    EXPECT_FALSE(o.pointsOut);
    EXPECT_TRUE(o.useMaps);
    EXPECT_FALSE(o.shiny);
}

TEST(VySoftRender, SphereSilhouetteAreaAndShading)
{
    Vec2UI const size(160, 160);
    Camera const cam = VY_LOCAL::boxCamera(Vec3D(-1, -1, -1), Vec3D(1, 1, 1), -0.3, size);
    // Ambient 0, one white light from the viewer: colour = 0.9 (N . z).
    ImgRgba8 const img = softRender(size, {VY_LOCAL::sphere(4)}, cam.modelview, cam.imageMap,
                                    VY_LOCAL::flatLight(Vec3F(0, 0, 0), {Light{Vec3F(1, 1, 1), Vec3F(0, 0, 1)}}));
    VY_LOCAL::saveForViewing(img, "sphere.png");
    // The silhouette of a unit sphere at distance D is a circle of tangent radius 1 / sqrt(D^2 - 1).
    double const D = -cam.modelview.trans[2];
    double const rPx = size[0] * cam.imageMap.scale[0] / std::sqrt(D * D - 1);
    double coverage = 0;
    for (Rgba8 const & px : img.m_data)
        coverage += px.a() / 255.0;
    // The inscribed polyhedron is a little smaller than the sphere.
    EXPECT_NEAR(coverage, std::numbers::pi * rPx * rPx, 0.01 * std::numbers::pi * rPx * rPx);
    // Outside: transparent black, the default background.
    EXPECT_EQ(img.xy(2, 2), Rgba8(0, 0, 0, 0));
    // Inside, each pixel shows 0.9 times the z of the sphere's normal where its ray meets it.
    for (auto const & [px, py] : {std::pair{80, 80}, {80, 40}, {120, 80}, {60, 110}, {100, 50}}) {
        double const tx = ((px + 0.5) / size[0] - 0.5) / cam.imageMap.scale[0];
        double const ty = ((py + 0.5) / size[1] - 0.5) / cam.imageMap.scale[1];
        // The ray (tx, -ty, -1) from the eye meets the sphere centred at (0, 0, -D) first at t.
        Vec3D const dir = Vec3D(tx, -ty, -1) / Vec3D(tx, -ty, -1).len();
        double const b = -dir[2] * D;
        double const t = b - std::sqrt(b * b - (D * D - 1));
        double const nz = t * dir[2] + D;
        Rgba8 const & p = img.xy(px, py);
        EXPECT_NEAR(p.r(), VY_LOCAL::toByte(0.9 * nz), 3) << px << "," << py;
        EXPECT_EQ(p.r(), p.g());
        EXPECT_EQ(p.a(), 255);
    }
    // A light from the viewer's right leaves the left half dark.
    ImgRgba8 const side = softRender(size, {VY_LOCAL::sphere(3)}, cam.modelview, cam.imageMap,
                                     VY_LOCAL::flatLight(Vec3F(0, 0, 0), {Light{Vec3F(1, 1, 1), Vec3F(1, 0, 0)}}));
    VY_LOCAL::saveForViewing(side, "sphere-side.png");
    EXPECT_EQ(side.xy(50, 80).r(), 0);
    EXPECT_EQ(side.xy(50, 80).a(), 255);
    EXPECT_GT(side.xy(120, 80).r(), 100);
}

TEST(VySoftRender, TexturedQuadShowsItsTexels)
{
    auto const tex = std::make_shared<ImgRgba8>(2, 2,
                                                std::vector<Rgba8>{Rgba8(255, 0, 0, 255), Rgba8(0, 255, 0, 255),
                                                                   Rgba8(0, 0, 255, 255), Rgba8(100, 150, 200, 255)});
    Vec2UI const size(64, 64);
    Camera const cam = VY_LOCAL::boxCamera(Vec3D(-1, -1, 0), Vec3D(1, 1, 0), 0, size);
    SoftRendOptions const ambientOnly = VY_LOCAL::flatLight(Vec3F(1, 1, 1), {});
    ImgRgba8 const img = softRender(size, {VY_LOCAL::texturedQuad(0, tex)}, cam.modelview, cam.imageMap, ambientOnly);
    VY_LOCAL::saveForViewing(img, "quad.png");
    // The map's top row is at the top of the quad (v = 1 at y = 1): texel (0, 0) top-left.
    EXPECT_EQ(img.xy(5, 5), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(img.xy(58, 5), Rgba8(0, 255, 0, 255));
    EXPECT_EQ(img.xy(5, 58), Rgba8(0, 0, 255, 255));
    EXPECT_EQ(img.xy(58, 58),
              Rgba8(VY_LOCAL::toByte(100 / 255.0), VY_LOCAL::toByte(150 / 255.0), VY_LOCAL::toByte(200 / 255.0), 255));
    // Half way between two texels the bilinear blend.
    Rgba8 const mid = img.xy(31, 5);
    EXPECT_NEAR(mid.r() + mid.g(), 255, 12);
    // Without maps, and for a surface without UV triangles, 0.9 grey.
    SoftRendOptions noMaps = ambientOnly;
    noMaps.useMaps = false;
    EXPECT_EQ(softRender(size, {VY_LOCAL::texturedQuad(0, tex)}, cam.modelview, cam.imageMap, noMaps).xy(5, 5),
              Rgba8(230, 230, 230, 255));
    Mesh bare = VY_LOCAL::texturedQuad(0, tex);
    bare.surfaces[0].quads.uvInds.clear();
    EXPECT_EQ(softRender(size, {bare}, cam.modelview, cam.imageMap, ambientOnly).xy(5, 5), Rgba8(230, 230, 230, 255));
}

TEST(VySoftRender, TransparencyAndLayers)
{
    Vec2UI const size(16, 16);
    Camera const cam = VY_LOCAL::boxCamera(Vec3D(-1, -1, 0), Vec3D(1, 1, 1), 0, size);
    SoftRendOptions const ambientOnly = VY_LOCAL::flatLight(Vec3F(1, 1, 1), {});
    auto const red = std::make_shared<ImgRgba8>(1, 1, std::vector<Rgba8>{Rgba8(255, 0, 0, 255)});
    auto const halfRed = std::make_shared<ImgRgba8>(1, 1, std::vector<Rgba8>{Rgba8(255, 0, 0, 128)});
    Mesh const farGrey = VY_LOCAL::texturedQuad(0, nullptr);
    // Opaque: only the nearer one colours the pixel.
    EXPECT_EQ(softRender(size, {farGrey, VY_LOCAL::texturedQuad(0.5f, red)}, cam.modelview, cam.imageMap, ambientOnly)
                  .xy(8, 8),
              Rgba8(255, 0, 0, 255));
    // Half transparent: the farther shows through at half weight.
    Rgba8 const blend =
        softRender(size, {VY_LOCAL::texturedQuad(0.5f, halfRed), farGrey}, cam.modelview, cam.imageMap, ambientOnly)
            .xy(8, 8);
    double const a = 128 / 255.0;
    EXPECT_EQ(blend, Rgba8(VY_LOCAL::toByte(a + (1 - a) * 0.9), VY_LOCAL::toByte((1 - a) * 0.9),
                           VY_LOCAL::toByte((1 - a) * 0.9), 255));
    // Ten stacked layers: only the 8 nearest take part, nearest first.
    std::vector<Mesh> layers;
    for (int ii = 0; ii < 10; ++ii)
        layers.push_back(VY_LOCAL::texturedQuad(0.1f * ii, nullptr));
    RayCaster const caster(layers, cam.modelview, cam.imageMap, size, ambientOnly.lighting, RgbaF(0.0f), true, false);
    RayCaster::HitList const hl = caster.hits(Vec2D(0.5, 0.5));
    ASSERT_EQ(hl.count, 8u);
    for (size_t ii = 0; ii < 8; ++ii)
        EXPECT_EQ(hl.hits[ii].key.mesh, 9 - ii);
    EXPECT_TRUE(caster.hits(Vec2D(1.5, 0.5)).count == 0);
    EXPECT_TRUE(caster.hits(Vec2D(std::nan(""), 0.5)).count == 0);
}

TEST(VySoftRender, ShinyHighlightAndBackgroundCheck)
{
    Vec2UI const size(16, 16);
    Camera const cam = VY_LOCAL::boxCamera(Vec3D(-1, -1, 0), Vec3D(1, 1, 0), -0.5, size);
    SoftRendOptions o;
    o.shiny = true;
    // 0.9 * 0.4 + 0.9 * 0.6 + 1 = 1.9: capped at 255.
    ImgRgba8 const img = softRender(size, {VY_LOCAL::texturedQuad(0, nullptr)}, cam.modelview, cam.imageMap, o);
    EXPECT_EQ(img.xy(8, 8), Rgba8(255, 255, 255, 255));
    // The material's own shiny flag gives it too.
    SoftRendOptions plain;
    Mesh flagged = VY_LOCAL::texturedQuad(0, nullptr);
    EXPECT_EQ(softRender(size, {flagged}, cam.modelview, cam.imageMap, plain).xy(8, 8), Rgba8(230, 230, 230, 255));
    flagged.surfaces[0].material.flag = true;
    EXPECT_EQ(softRender(size, {flagged}, cam.modelview, cam.imageMap, plain).xy(8, 8), Rgba8(255, 255, 255, 255));
    // An uncovered pixel gets the background, given on the 0..255 scale.
    plain.background = RgbaF(255, 0, 0, 255);
    EXPECT_EQ(softRender(size, {flagged}, cam.modelview, cam.imageMap, plain).xy(0, 0), Rgba8(255, 0, 0, 255));
    plain.background = RgbaF(0, 0, 0, 256);
    EXPECT_INTERNAL_CHECK_IN(softRender(size, {flagged}, cam.modelview, cam.imageMap, plain), "VySoftRender.cpp");
    plain.background = RgbaF(0, -1, 0, 0);
    EXPECT_INTERNAL_CHECK_IN(softRender(size, {flagged}, cam.modelview, cam.imageMap, plain), "VySoftRender.cpp");
}

TEST(VySoftRender, ZeroInterpolatedNormalTakesTheFacetNormal)
{
    // Camera space = model space; unit image = (x + 0.5, 0.5 - y) at depth z = -1.
    Similarity const identity;
    AxisAffine const map(Vec2D(1, 1), Vec2D(0.5, 0.5));
    // T = [A, B, C] faces -z; D = [B, E, F] faces +z with the larger angle at B, so the
    // vertex normal of B is +z while those of A and C are -z: on T at w_B = 0.5 they cancel.
    Mesh m;
    m.verts = {Vec3F(-0.25f, 0.25f, -1), Vec3F(0.25f, 0.25f, -1), Vec3F(-0.25f, -0.25f, -1), Vec3F(0.5f, 0.25f, -1),
               Vec3F(0.25f, 0.5f, -1)};
    Surf s;
    s.tris.vertInds = {Vec3UI(0, 1, 2), Vec3UI(1, 3, 4)};
    m.surfaces = {s};
    Lighting l;
    l.lights = {Light{Vec3F(1, 1, 1), Vec3F(0, 0, -1)}};
    RayCaster const caster({m}, identity, map, Vec2UI(4, 4), l, RgbaF(0.0f), true, false);
    // Pixel point (2, 1) is unit (0.5, 0.25): the midpoint of A and B.
    RgbaF const c = caster(Vec2F(2, 1));
    EXPECT_NEAR(c[0], 0.9f, 1e-6f);
    EXPECT_EQ(c[3], 1.0f);
    // A whole render with that facet does not fail either.
    EXPECT_NO_THROW(softRender(Vec2UI(32, 32), {m}, identity, map, SoftRendOptions()));
}

TEST(VySoftRender, SurfacePointsVisibilityAndMarks)
{
    Vec2UI const size(40, 40);
    Camera const cam = VY_LOCAL::boxCamera(Vec3D(-1, -1, -1), Vec3D(1, 1, 1), -0.3, size);
    Mesh ball = VY_LOCAL::sphere(2);
    // A point on a facet facing the camera and one on a facet facing away.
    auto const facetWhereZ = [&](bool front) {
        for (uint32_t t = 0; t < ball.surfaces[0].numTriEquivs(); ++t) {
            Vec3F const c = ball.surfaces[0].surfPointPos(ball.verts, SurfPoint{t, Vec3F(1, 1, 1) / 3.0f, ""});
            if (front ? c[2] > 0.95f : c[2] < -0.95f)
                return t;
        }
        return 0u;
    };
    ball.surfaces[0].surfPoints = {SurfPoint{facetWhereZ(true), Vec3F(1, 1, 1) / 3.0f, "front"},
                                   SurfPoint{facetWhereZ(false), Vec3F(1, 1, 1) / 3.0f, "back"}};
    SoftRendOptions o;
    o.pointsOut = std::make_shared<std::vector<RenderedPoint>>();
    o.pointMode = 1;
    ImgRgba8 const img = softRender(size, {ball}, cam.modelview, cam.imageMap, o);
    VY_LOCAL::saveForViewing(img, "points.png");
    ASSERT_EQ(o.pointsOut->size(), 2u);
    RenderedPoint const & front = (*o.pointsOut)[0];
    RenderedPoint const & back = (*o.pointsOut)[1];
    EXPECT_EQ(front.label, String8("front"));
    EXPECT_TRUE(front.visible);
    EXPECT_FALSE(back.visible);
    EXPECT_NEAR(front.position[0], 0.5f, 0.05f);
    EXPECT_NEAR(back.position[0], 0.5f, 0.05f);
    // The visible point is painted as a 5 x 5 square; the hidden one is not.
    unsigned const px = unsigned(size[0] * front.position[0]), py = unsigned(size[1] * front.position[1]);
    EXPECT_EQ(img.xy(px, py), Rgba8(0, 255, 0, 255));
    EXPECT_EQ(img.xy(px + 2, py - 2), Rgba8(0, 255, 0, 255));
    EXPECT_NE(img.xy(px + 3, py), Rgba8(0, 255, 0, 255));
}

TEST(VySoftRender, ThumbnailBackgroundScaledOnce)
{
    Mesh const ball = VY_LOCAL::sphere(2);
    ImgRgba8 const black = renderSoftThumbnail(Vec2UI(91, 91), {ball}, RgbaF(0, 0, 0, 1));
    EXPECT_EQ(black.dims(), Vec2UI(91, 91));
    EXPECT_EQ(black.xy(0, 0), Rgba8(0, 0, 0, 255));
    EXPECT_EQ(black.xy(45, 45).a(), 255);
    EXPECT_GT(black.xy(45, 45).r(), 200);
    ImgRgba8 const red = renderSoftThumbnail(Vec2UI(20, 10), {ball}, RgbaF(1, 0, 0, 1));
    EXPECT_EQ(red.xy(0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_INTERNAL_CHECK_IN(renderSoftThumbnail(Vec2UI(20, 10), {}, RgbaF(0, 0, 0, 1)), "Vy3dMesh.cpp");
}

namespace {
namespace VY_LOCAL {

// A head-like test subject: an egg-shaped head with a nose, brow, chin and cheeks, facing
// +z, with UVs (u around, v up) and a skin map with dark eyes, brows and red lips.
Mesh syntheticHead()
{
    unsigned const rings = 90, cols = 120;
    double const pi = std::numbers::pi;
    auto const bump = [](double x, double y, double cx, double cy, double sx, double sy) {
        return std::exp(-((x - cx) * (x - cx) / (sx * sx) + (y - cy) * (y - cy) / (sy * sy)));
    };
    Mesh m;
    for (unsigned i = 0; i <= rings; ++i)
        for (unsigned j = 0; j <= cols; ++j) {
            double const theta = pi * i / rings, phi = 2 * pi * j / cols; // phi = 0 at the back
            double const sx = std::sin(theta) * -std::sin(phi), sy = std::cos(theta),
                         sz = std::sin(theta) * -std::cos(phi);
            double r = 1.0;
            double const front = std::max(0.0, sz);
            r += 0.22 * bump(sx, sy, 0, -0.05, 0.09, 0.2) * front;  // nose
            r += 0.06 * bump(sx, sy, 0, 0.35, 0.45, 0.07) * front;  // brow
            r += 0.05 * bump(sx, sy, 0, -0.75, 0.25, 0.12) * front; // chin
            r -= 0.06 * bump(sx, sy, 0.3, 0.2, 0.12, 0.08) * front; // eye sockets
            r -= 0.06 * bump(sx, sy, -0.3, 0.2, 0.12, 0.08) * front;
            m.verts.push_back(Vec3F(float(0.8 * r * sx), float(1.15 * r * sy - 0.25 * sy * sy), float(0.95 * r * sz)));
            m.uvs.push_back(Vec2F(float(double(j) / cols), float(1.0 - double(i) / rings)));
        }
    Surf s;
    for (unsigned i = 0; i < rings; ++i)
        for (unsigned j = 0; j < cols; ++j) {
            uint32_t const a = i * (cols + 1) + j, b = a + 1, c = a + cols + 2, d = a + cols + 1;
            s.quads.vertInds.push_back(Vec4UI(a, d, c, b));
            s.quads.uvInds.push_back(Vec4UI(a, d, c, b));
        }
    // The map: u = 0.5 is the front centre line, v = 0.5 the equator.
    auto map = std::make_shared<ImgRgba8>(256, 256, Rgba8(224, 172, 140, 255));
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            double const u = (x + 0.5) / 256, v = 1 - (y + 0.5) / 256;
            double const fx = (u - 0.5) * 2 * pi, fy = (v - 0.5) * pi; // angles from the front centre
            Rgba8 & px = map->xy(x, y);
            for (double side : {-1.0, 1.0}) {
                if (bump(fx, fy, side * 0.33, 0.2, 0.09, 0.045) > 0.5)
                    px = Rgba8(60, 40, 30, 255); // eye
                if (bump(fx, fy, side * 0.33, 0.33, 0.15, 0.025) > 0.5)
                    px = Rgba8(90, 60, 40, 255); // brow
            }
            if (bump(fx, fy, 0, -0.42, 0.22, 0.045) > 0.5)
                px = Rgba8(170, 70, 70, 255); // lips
        }
    s.material.albedoMap = map;
    m.surfaces = {s};
    return m;
}

}
}

TEST(VySoftRender, ThumbnailOfAHead)
{
    Mesh const head = VY_LOCAL::syntheticHead();
    ImgRgba8 const thumb = renderSoftThumbnail(Vec2UI(91, 91), {head}, RgbaF(0, 0, 0, 1));
    VY_LOCAL::saveForViewing(thumb, "head-thumbnail.png");
    VY_LOCAL::saveForViewing(renderSoftThumbnail(Vec2UI(320, 320), {head}, RgbaF(0.2f, 0.3f, 0.4f, 1)),
                             "head-large.png");
    // Opaque everywhere; the face lit near the centre in skin colour; black around it.
    for (Rgba8 const & px : thumb.m_data)
        EXPECT_EQ(px.a(), 255);
    EXPECT_EQ(thumb.xy(0, 0), Rgba8(0, 0, 0, 255));
    Rgba8 const cheek = thumb.xy(35, 50);
    EXPECT_GT(cheek.r(), cheek.b() + 30);
    EXPECT_GT(cheek.r(), 120);
}
