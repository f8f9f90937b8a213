// The fitting renderer: the adaptive sample grid, both albedo shaders and the ray cast of
// the fit mesh through a photo's camera.
#include "render/Vy3SoftRender.hpp"
#include "VyTestSupport.hpp"
#include "model/VmoSynthParams.hpp"
#include "model/VutGeom.hpp"
#include "render/Vy3Sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct FuncSampler : Vy3Sample
{
    std::function<Vec4F(Vec2F)> fn;
    size_t calls = 0;
    explicit FuncSampler(std::function<Vec4F(Vec2F)> f) : fn(std::move(f)) {}
    Vec4F shade(Vec2F p) override
    {
        ++calls;
        return fn(p);
    }
};

vimImg<Vec4F> image(int32_t w, int32_t h)
{
    vimImg<Vec4F> img;
    img.resize(w, h);
    return img;
}

// A square of half-side s in the model's z = 0 plane facing +z, with per-vertex UVs.
struct Square
{
    VanSurface mesh;
    std::vector<Vec3F> normals;
    explicit Square(float s)
    {
        mesh.verts = {Vec3F(-s, -s, 0), Vec3F(s, -s, 0), Vec3F(s, s, 0), Vec3F(-s, s, 0)};
        mesh.tris = {Vec3UI(0, 1, 2), Vec3UI(0, 2, 3)};
        mesh.uvs = {Vec2F(0, 1), Vec2F(1, 1), Vec2F(1, 0), Vec2F(0, 0)};
        mesh.uvTris = mesh.tris;
        normals.assign(4, Vec3F(0, 0, 1));
    }
};

SynthLighting oneLight()
{
    SynthLighting l;
    l.ambient = Vec4F(0.2f, 0.2f, 0.2f, 1);
    l.lights[0].on = true;
    l.lights[0].colour = Vec4F(0.5f, 0.5f, 0.5f, 1);
    l.lights[0].position = Vec4F(0, 0, 0, 1); // at the camera
    return l;
}

}
}

TEST(Vy3Sampler, CalmImageTakesCornersAndCentresOnly)
{
    VY_LOCAL::FuncSampler s([](Vec2F) { return Vec4F(10, 20, 30, 255); });
    vimImg<Vec4F> img = VY_LOCAL::image(2, 2);
    sampleGrid(s, img, 4);
    EXPECT_EQ(s.calls, 9u + 4u);
    for (Vec4F const & px : img.pixels)
        EXPECT_EQ(px, Vec4F(10, 20, 30, 255));
}

TEST(Vy3Sampler, EdgesAreSplitAndHalfCoverageGivesHalfAlpha)
{
    // Opaque left of x = 0.25, the middle of pixel 0 of a 2-pixel row.
    VY_LOCAL::FuncSampler s([](Vec2F p) { return p[0] < 0.25f ? Vec4F(255, 255, 255, 255) : Vec4F(); });
    vimImg<Vec4F> img = VY_LOCAL::image(2, 2);
    sampleGrid(s, img, 4);
    EXPECT_GT(s.calls, 13u);
    EXPECT_NEAR(img.xy(0, 0)[3], 127.5f, 255.0f / 16);
    EXPECT_EQ(img.xy(1, 1)[3], 0.0f);
}

TEST(Vy3Sampler, RefusesBadSizesAndEndsOnSamplesThatAreNotNumbers)
{
    VY_LOCAL::FuncSampler calm([](Vec2F) { return Vec4F(); });
    vimImg<Vec4F> img = VY_LOCAL::image(4, 4);
    expectInternalError([&] { sampleGrid(calm, img, 9); }, "Vy3Sampler");
    expectInternalError([&] { sampleGrid(calm, img, 0); }, "Vy3Sampler");
    vimImg<Vec4F> thin = VY_LOCAL::image(1, 5);
    expectInternalError([&] { sampleGrid(calm, thin, 4); }, "Vy3Sampler");
    float const nan = std::numeric_limits<float>::quiet_NaN();
    VY_LOCAL::FuncSampler bad([nan](Vec2F p) { return p[0] > 0.6f ? Vec4F(nan, 0, 0, 0) : Vec4F(); });
    sampleGrid(bad, img, 8); // returns: splitting stops at its depth limit
    EXPECT_EQ(img.xy(0, 0), Vec4F());
}

TEST(Vy3SoftRender, FastShaderReadsStayInsideTheImage)
{
    vimImg<Vec4F> img = VY_LOCAL::image(8, 4);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    for (Vec4F & px : img.pixels)
        px = Vec4F(dist(rng), dist(rng), dist(rng), dist(rng));
    // Inside, both shaders agree.
    for (Vec2F uv : {Vec2F(0.3f, 0.4f), Vec2F(0.5f, 0.5f), Vec2F(0.8f, 0.7f)})
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(Shader3Fast::albedo(img, uv)[c], Shader3::albedo(img, uv)[c], 1e-3f);
    // At and past the borders the fast reads are clamped like the full shader's.
    for (Vec2F uv : {Vec2F(0, 0), Vec2F(1, 1), Vec2F(1.5f, -0.2f), Vec2F(0.999f, 0.01f)})
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(Shader3Fast::albedo(img, uv)[c], Shader3::albedo(img, uv)[c], 1e-3f) << uv[0] << "," << uv[1];
    EXPECT_EQ(Shader3Fast::albedo(img, Vec2F(1, 1)), img.xy(7, 3));
}

TEST(Vy3SoftRender, LitSquareThroughThePhotoCamera)
{
    VY_LOCAL::Square const sq(3.0f);
    CamExtParams const ext; // 60 units in front of the camera, facing it
    CamIntParams const in;
    Mat44F const mv = toFloat(modelViewMatrix(ext.pose()));
    Mat44F const pr = toFloat(in.projection(ext));
    vimImg<Vec4F> albedo;
    albedo.resize(16, 16, Vec4F(100, 150, 200, 255));
    for (bool fast : {false, true}) {
        vimImg<Vec4F> out;
        if (fast)
            renderFitFast(3, sq.mesh, sq.mesh.verts, sq.normals, albedo, mv, pr, VY_LOCAL::oneLight(), out);
        else
            renderFitFull(3, sq.mesh, sq.mesh.verts, sq.normals, albedo, mv, pr, VY_LOCAL::oneLight(), out);
        ASSERT_EQ(out.width, 64);
        // The centre faces the light head on: (0.5 + 0.2) x albedo.
        Vec4F const c = out.xy(32, 32);
        EXPECT_NEAR(c[0], 70.0f, 0.1f);
        EXPECT_NEAR(c[2], 140.0f, 0.2f);
        EXPECT_EQ(c[3], 255.0f);
        EXPECT_EQ(out.xy(0, 0), Vec4F()); // outside the face
        // The square's edge: x = 3 at depth 60 lies at clip (2/F) 3 / 60.
        float const edge = (float(2.0 / std::exp(-1.6) * 3.0 / 60.0) + 1.0f) / 2.0f * 64.0f;
        EXPECT_EQ(out.xy(size_t(edge) - 2, 32)[3], 255.0f);
        EXPECT_EQ(out.xy(size_t(edge) + 2, 32)[3], 0.0f);
    }
}

TEST(Vy3SoftRender, VerticesBehindTheCameraAreNeverDrawn)
{
    VY_LOCAL::Square sq(3.0f);
    sq.mesh.verts[2] = Vec3F(3, 3, 70); // 10 units behind the camera
    CamExtParams const ext;
    CamIntParams const in;
    Mat44F const mv = toFloat(modelViewMatrix(ext.pose()));
    Mat44F const pr = toFloat(in.projection(ext));
    vimImg<Vec4F> albedo;
    albedo.resize(4, 4, Vec4F(100, 100, 100, 255));
    vimImg<Vec4F> out;
    renderFitFull(3, sq.mesh, sq.mesh.verts, sq.normals, albedo, mv, pr, VY_LOCAL::oneLight(), out);
    for (Vec4F const & px : out.pixels)
        EXPECT_EQ(px[3], 0.0f);
    // All vertices behind: nothing to index, nothing drawn, no failure.
    for (Vec3F & v : sq.mesh.verts)
        v[2] = 80.0f;
    renderFitFast(2, sq.mesh, sq.mesh.verts, sq.normals, albedo, mv, pr, VY_LOCAL::oneLight(), out);
    EXPECT_EQ(out.width, 128);
    EXPECT_EQ(out.xy(64, 64), Vec4F());
    // A vertex grazing the camera plane projects a vast distance away: its triangles are
    // left out and the rest is drawn.
    VY_LOCAL::Square grazing(3.0f);
    for (Vec3F & v : grazing.mesh.verts)
        v[2] = -60.0f;
    grazing.mesh.verts[2] = Vec3F(3, 3, -1e-30f);
    Mat44F const I = Mat44F::identity();
    EXPECT_NO_THROW(
        renderFitFull(3, grazing.mesh, grazing.mesh.verts, grazing.normals, albedo, I, pr, VY_LOCAL::oneLight(), out));
}

TEST(Vy3SoftRender, RefusesBadLevelsAndLightings)
{
    VY_LOCAL::Square const sq(3.0f);
    vimImg<Vec4F> albedo;
    albedo.resize(4, 4, Vec4F(1));
    vimImg<Vec4F> out;
    Mat44F const I = Mat44F::identity();
    SynthLighting two = VY_LOCAL::oneLight();
    two.lights[1].on = true;
    SynthLighting none = VY_LOCAL::oneLight();
    none.lights[0].on = false;
    SynthLighting atInfinity = VY_LOCAL::oneLight();
    atInfinity.lights[0].position[3] = 0.0f;
    expectInternalError(
        [&] { renderFitFull(4, sq.mesh, sq.mesh.verts, sq.normals, albedo, I, I, VY_LOCAL::oneLight(), out); },
        "Vy3SoftRender");
    for (SynthLighting const * l : {&two, &none, &atInfinity}) {
        expectInternalError([&] { renderFitFull(0, sq.mesh, sq.mesh.verts, sq.normals, albedo, I, I, *l, out); },
                            "Vy3SoftRender");
        expectInternalError([&] { renderFitFast(0, sq.mesh, sq.mesh.verts, sq.normals, albedo, I, I, *l, out); },
                            "Vy3SoftRender");
    }
}

}
