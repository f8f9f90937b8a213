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

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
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

// The points of a guide image ("front", "left" or "right": 11, 9 and 9 points) scaled to a
// photo 'side' pixels square (the guide images are framed like the example photos).
inline std::vector<Vec2I> guidePoints(String8 const & view, float side)
{
    std::vector<NamedPoint> const pts = loadPointList(photofitDataDir() + "gui/points_" + view + ".lms.txt");
    EXPECT_EQ(pts.size(), view == "front" ? 11u : 9u) << view;
    std::vector<Vec2I> out;
    for (NamedPoint const & p : pts)
        out.emplace_back(int(p.pos[0] * side / 300.0f), int(p.pos[1] * side / 300.0f));
    return out;
}

inline std::vector<Vec2I> guideFrontPoints(float side) { return guidePoints("front", side); }

// One photo record over an image (or none: points only).
inline PhotofitInput photoInput(ImgRgba8 const * img, uint32_t width, uint32_t height,
                                std::vector<Vec2I> const & points)
{
    return photofitInput(img, width, height, points);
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

// Root mean square distance of two equally long vertex lists.
inline double rmsDistance(std::vector<Vec3F> const & a, std::vector<Vec3F> const & b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        Vec3F const d = a[i] - b[i];
        sum += double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
    }
    return std::sqrt(sum / double(a.size()));
}

// The distance of the pupils' fit-mesh landmarks (a front photo's) on a shape.
inline float eyeDistance(Vy3PfSam const & sam, SynthPhoto const & frontPhoto, std::vector<Vec3F> const & verts)
{
    auto const centre = [&](size_t k) {
        EXPECT_FALSE(frontPhoto.meshLandmarks[k].empty());
        return sam.mesh.surfacePointPos(frontPhoto.meshLandmarks[k].at(0), verts);
    };
    Vec3F const d = centre(BootFeature::EYE_LEFT_CENTRE) - centre(BootFeature::EYE_RIGHT_CENTRE);
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A made-up face: shape coefficients drawn from a seeded normal distribution (all
// symmetric ones at 0.7 standard deviations, the first ten asymmetric at 0.5), and per
// photo the model's start, with poses set by the caller.
inline VmoSynthModelC randomKnownFace(Vy3PfSam const & sam, std::vector<SynthPhoto> const & photos, uint32_t seed)
{
    VmoSynthModelC truth;
    truth.setup(sam, photos, fitDistance);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float & c : truth.coord.part(0))
        c = 0.7f * normal(rng);
    for (size_t i = 0; i < 10; ++i)
        truth.coord.part(1)[i] = 0.5f * normal(rng);
    return truth;
}

// A fit set up with the guide's front points, which give the view's mesh landmarks and a
// start, and a known face drawn for that set-up (randomKnownFace of the seed).
struct KnownFaceFit
{
    std::unique_ptr<Photofit> fit;
    VmoSynthModelC truth;
};

inline KnownFaceFit knownFaceFit(uint32_t seed)
{
    KnownFaceFit out{loadedPhotofit(), {}};
    PhotofitInput const guide = photoInput(nullptr, 512, 512, guideFrontPoints(512.0f));
    EXPECT_TRUE(out.fit->setupPhotos(1, &guide));
    out.truth = randomKnownFace(out.fit->sam, out.fit->photos, seed);
    return out;
}

inline void setPose(CamExtParams & ext, double pan, double tilt, double roll, double x, double y, double z)
{
    ext.pan.set(pan);
    ext.tilt.set(tilt);
    ext.roll.set(roll);
    ext.transX.set(x);
    ext.transY.set(y);
    ext.transZ.set(z);
}

// Photo 'i' of a face model rendered 512 x 512 over a background, and where the present
// features of that photo's view project (feature index, pixel position). The render passes
// through the face's imaging response for that photo (by default its prior's means), as a
// camera's photo does and as the fit models it: a linear render shown as it is has a tone
// curve no camera the fit models gives, and the fit explained the difference with the
// light and the shape (one view of a known face: the light moved 9 units up, the depth
// farther from the truth than the mean face's).
struct KnownView
{
    ImgRgba8 photo;
    std::vector<std::pair<size_t, Vec2F>> features;
    std::vector<Vec2I> points; // the features rounded to whole pixels
};

inline KnownView renderKnownView(VmoSynthModelC const & face, size_t i, Rgba8 background)
{
    Vy3PfSam const & sam = *face.model;
    std::vector<Vec3F> verts, normals;
    sam.synthShape(face.coord.part(0), face.coord.part(1), verts, normals);
    Mat44F const mv = photoModelView(face.extrinsics[i]);
    Mat44F const pr = photoProjection(face.intrinsics, face.extrinsics[i]);
    vimImg<Vec4F> render;
    renderFitFull(0, sam.mesh, verts, normals, plainAlbedo(sam, face.coord.part(2)), mv, pr,
                  face.lightings[i].lighting(), render);
    std::array<float, 3> const response = face.imaging[i].response();
    vimImg<Vec4F> const lit = std::move(render);
    vimApplyImaging(response[0], response[1], response[2], lit, render);
    KnownView out{composite(render, background), {}, {}};
    out.features = projectedFeatures(sam, (*face.photos)[i], verts, pr * mv, 512.0f);
    for (auto const & [k, p] : out.features)
        out.points.emplace_back(int(std::lround(p[0])), int(std::lround(p[1])));
    return out;
}

// Where the fitted face's features of photo i project, in pixels of the photo as given
// (the fit's camera sees the 512-pixel crop of the photo).
inline std::vector<std::pair<size_t, Vec2F>> fittedFeatures(Photofit const & fit, size_t i)
{
    VmoSynthModelC const & s = fit.synth;
    std::vector<Vec3F> verts, normals;
    fit.sam.synthShape(s.coord.part(0), s.coord.part(1), verts, normals);
    Mat44F const clip = photoProjection(s.intrinsics, s.extrinsics[i]) * photoModelView(s.extrinsics[i]);
    std::vector<std::pair<size_t, Vec2F>> pts = projectedFeatures(fit.sam, fit.photos[i], verts, clip, 512.0f);
    std::array<float, 4> const xf = fit.cropXforms[i];
    for (auto & [k, p] : pts)
        p = Vec2F(xf[0] * (p[0] + 0.5f) / 512.0f + xf[1] - 0.5f, xf[2] * (p[1] + 0.5f) / 512.0f + xf[3] - 0.5f);
    return pts;
}

// RMS pixel distance of two feature lists that name the same features in the same order.
inline double featureRms(std::vector<std::pair<size_t, Vec2F>> const & a,
                         std::vector<std::pair<size_t, Vec2F>> const & b)
{
    EXPECT_EQ(a.size(), b.size());
    double sq = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        Vec2F const d = a[i].second - b[i].second;
        sq += double(d[0]) * d[0] + double(d[1]) * d[1];
    }
    return std::sqrt(sq / double(std::max<size_t>(a.size(), 1)));
}

// The fitted face of photo i rendered over its 512 x 512 prepared photo, beside it.
inline ImgRgba8 fitBesidePhoto(Photofit const & fit, size_t i)
{
    VmoSynthModelC const & s = fit.synth;
    std::vector<Vec3F> verts, normals;
    fit.sam.synthShape(s.coord.part(0), s.coord.part(1), verts, normals);
    vimImg<Vec4F> render;
    renderFitFull(0, fit.sam.mesh, verts, normals, plainAlbedo(fit.sam, s.coord.part(2)),
                  photoModelView(s.extrinsics[i]), photoProjection(s.intrinsics, s.extrinsics[i]),
                  s.lightings[i].lighting(), render);
    ImgRgba8 const face = composite(render, Rgba8(40, 40, 40, 255));
    vimImg<Rgba8> const & photo = fit.photos[i].photo;
    ImgRgba8 out(1024, 512, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            out.xy(x, y) = photo.xy(x, y);
            out.xy(x, y).a() = 255;
            out.xy(512 + x, y) = face.xy(x, y);
        }
    return out;
}

}

#endif
