// Helpers of the photo-fit driver tests: the generated data folder's model (read once per
// test program and copied into each fit), photos and points made up for the tests, and
// renderings of the model with a known face and camera.
#ifndef VY3_PHOTOFIT_TEST_UTIL_HPP
#define VY3_PHOTOFIT_TEST_UTIL_HPP

#include "VyTestSupport.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyPointList.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/Vy3Photofit.hpp"
#include "render/Vy3SoftRender.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Vy {

// The camera distance the program fits with.
inline constexpr float fitDistance = 53.0f;

inline String8 photofitDataDir() { return String8(VY_TEST_SOURCE_DIR) + "/../../data/"; }

// A Photofit holding the generated model (read from data/photofit/ on first use).
inline std::unique_ptr<Photofit> loadedPhotofit()
{
    static std::unique_ptr<Photofit> const base = [] {
        auto p = std::make_unique<Photofit>();
        p->loadFitModel(photofitDataDir() + "photofit/");
        return p;
    }();
    auto fit = std::make_unique<Photofit>();
    fit->sam = base->sam;
    fit->fade = base->fade;
    fit->mask = base->mask;
    return fit;
}

// The guide image's 11 front points scaled to a photo 'side' pixels square (the guide
// image is framed like the example photos).
inline std::vector<Vec2I> guideFrontPoints(float side)
{
    std::vector<NamedPoint> const pts = loadPointList(photofitDataDir() + "gui/points_front.lms.txt");
    EXPECT_EQ(pts.size(), 11u);
    std::vector<Vec2I> out;
    for (NamedPoint const & p : pts)
        out.emplace_back(int(p.pos[0] * side / 300.0f), int(p.pos[1] * side / 300.0f));
    return out;
}

// One photo record over an image (or none: points only).
inline PhotofitInput photoInput(ImgRgba8 const * img, uint32_t width, uint32_t height,
                                std::vector<Vec2I> const & points)
{
    PhotofitInput in;
    in.width = width;
    in.height = height;
    in.stride = width;
    if (img != nullptr)
        in.pixels = reinterpret_cast<uint32_t const *>(img->rowPtr(0));
    in.count = points.size();
    for (size_t i = 0; i < points.size() && i < photoPointCapacity; ++i) {
        in.xs[i] = points[i][0];
        in.ys[i] = points[i][1];
    }
    return in;
}

// The model's albedo for colour coefficients, without detail.
inline vimImg<Vec4F> plainAlbedo(Vy3PfSam const & sam, std::vector<float> const & colour)
{
    FixedPlanes zero;
    for (vimImg<int32_t> & p : zero)
        p.resize(int32_t(pfColourSide), int32_t(pfColourSide));
    return sam.modelColourNoGlobal(sam.synthColour(colour), zero);
}

inline Mat44F photoModelView(CamExtParams const & ext) { return toFloat(modelViewMatrix(ext.pose())); }
inline Mat44F photoProjection(CamIntParams const & in, CamExtParams const & ext) { return toFloat(in.projection(ext)); }

// Pixel position (pixel index units, x right, y down) of a clip-space point in a square
// image of 'side' pixels.
inline Vec2F clipToPixel(Vec2F c, float side)
{
    return Vec2F(((c[0] + 1.0f) * side - 1.0f) * 0.5f, ((1.0f - c[1]) * side - 1.0f) * 0.5f);
}

// Where the model's landmarks of each present boot feature of a photo project, in pixels
// of a square image of 'side' pixels: the mean of the feature's mesh landmarks.
inline std::vector<std::pair<size_t, Vec2F>> projectedFeatures(Vy3PfSam const & sam, SynthPhoto const & photo,
                                                               std::vector<Vec3F> const & verts, Mat44F const & clip,
                                                               float side)
{
    std::vector<std::pair<size_t, Vec2F>> out;
    for (size_t k = 0; k < bootFeatureCount; ++k) {
        if (!photo.boot.present[k] || photo.meshLandmarks[k].empty())
            continue;
        Vec3F sum(0, 0, 0);
        for (uint32_t j : photo.meshLandmarks[k])
            sum += sam.mesh.surfacePointPos(j, verts);
        Vec3F const mean = sum * (1.0f / float(photo.meshLandmarks[k].size()));
        out.emplace_back(k, clipToPixel(projectToClip(clip, mean), side));
    }
    return out;
}

// A square RGBA image from the renderer's premultiplied floats over a background.
inline ImgRgba8 composite(vimImg<Vec4F> const & render, Rgba8 background)
{
    ImgRgba8 out(unsigned(render.width), unsigned(render.height), background);
    for (size_t i = 0; i < render.pixels.size(); ++i) {
        Vec4F const & p = render.pixels[i];
        float const rest = 1.0f - p[3] / 255.0f;
        Rgba8 & o = out.xy(i % size_t(render.width), i / size_t(render.width));
        for (size_t c = 0; c < 3; ++c)
            o[c] = (unsigned char)std::lround(std::clamp(p[c] + rest * float(background[c]), 0.0f, 255.0f));
        o[3] = 255;
    }
    return out;
}

}

#endif
