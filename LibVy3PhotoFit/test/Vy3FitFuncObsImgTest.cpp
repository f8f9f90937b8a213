// The image observation kind: image differences and dot products, the pixel variance,
// and the fit function over a stand-in image model.
#include "fit/Vy3FitFuncObsImg.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitFuncObs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>

namespace Vy {
namespace {
namespace VY_LOCAL {

using ImgFit = Vy3FitFuncObs<Vy3FitFuncObsImg<ToyImageModel>>;

// An image with the same value in each pixel, so that expected results can be written as one
// colour.
vimImg<Vec4F> filledObs(int w, int h, Vec4F v)
{
    vimImg<Vec4F> img;
    img.resize(w, h, v);
    return img;
}

TEST(Vy3FitFuncObsImg, DiffAndDotOfRgb)
{
    vimImg<Vec4F> out;
    vimDiffRgb(filledObs(2, 2, Vec4F(10, 20, 30, 255)), filledObs(2, 2, Vec4F(1, 2, 3, 255)), out);
    EXPECT_EQ(out, filledObs(2, 2, Vec4F(9, 18, 27, 0)));

    vimImg<Vec4F> const px = filledObs(1, 1, Vec4F(1, 2, 3, 7));
    // 1 + 4 + 9 = 14; counting the fourth channel would add 49.
    EXPECT_EQ(vimDotRgb(px, px), 14.0); // the fourth channel does not count

    // Images of different width, an empty image against a filled one, and images of different
    // height must each fail the size check rather than read past the smaller one.
    expectInternalCheckIn([] { vimDotRgb(filledObs(4, 1, Vec4F(1.0f)), filledObs(2, 1, Vec4F(1.0f))); },
                          "VyVimImgOps.hpp");
    expectInternalCheckIn([] { vimDotRgb(vimImg<Vec4F>(), filledObs(2, 1, Vec4F(1.0f))); }, "VyVimImgOps.hpp");
    expectInternalCheckIn([&] { vimDiffRgb(filledObs(2, 2, Vec4F(1.0f)), filledObs(2, 3, Vec4F(1.0f)), out); },
                          "VyVimImgOps.hpp");
}

// The support of a difference image, and the dot product over two supports: the same sum
// as over the whole images, bit for bit, whatever lies where.
TEST(Vy3FitFuncObsImg, DotOverSupportsIsTheWholeImagesSum)
{
    struct Case
    {
        char const * name;
        std::vector<std::pair<Vec2I, Vec4F>> pixels; // the pixels not zero
        // The rectangle is half-open: a single pixel at (2, 5) gives x from 2 to 3 and y from 5 to
        // 6. An image without colour gives the default, empty rectangle.
        RgbSupport support;
    };
    std::vector<Case> const cases = {
        {"all zero", {}, RgbSupport{}},
        {"alpha does not count", {{Vec2I(3, 3), Vec4F(0, 0, 0, 7)}}, RgbSupport{}},
        {"one pixel, blue only", {{Vec2I(2, 5), Vec4F(0, 0, -0.5f, 0)}}, RgbSupport{2, 5, 3, 6}},
        {"two corners", {{Vec2I(0, 1), Vec4F(1, 0, 0, 0)}, {Vec2I(6, 4), Vec4F(0, -3, 0, 0)}}, RgbSupport{0, 1, 7, 5}},
    };
    for (Case const & c : cases) {
        vimImg<Vec4F> img = filledObs(7, 6, Vec4F(0.0f));
        for (auto const & [at, v] : c.pixels)
            img.xy(size_t(at[0]), size_t(at[1])) = v;
        RgbSupport const got = rgbSupport(img);
        // The four bounds are compared as tuples, so one expectation covers the rectangle and
        // c.name tells which case failed.
        EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1),
                  std::tie(c.support.x0, c.support.y0, c.support.x1, c.support.y1))
            << c.name;
    }

    // Random differences inside rectangles of two images (negative values and exact zeros
    // within too), zero elsewhere.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    // Fills the half-open rectangle x0..x1, y0..y1 and skips pixels where x + y is a multiple of
    // 5, so zeros also occur inside the support.
    auto const patch = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        vimImg<Vec4F> img = filledObs(40, 30, Vec4F(0.0f));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                if ((x + y) % 5 != 0)
                    img.xy(size_t(x), size_t(y)) = Vec4F(value(rng), value(rng), value(rng), 0.0f);
        return img;
    };
    // The first two rectangles overlap in x 10..25 and y 8..20, the third meets neither of them,
    // and the last image has an empty support. The loops below thus cover full, partial and empty
    // intersections.
    std::vector<vimImg<Vec4F>> const images = {patch(3, 2, 25, 20), patch(10, 8, 39, 29), patch(30, 0, 40, 5),
                                               filledObs(40, 30, Vec4F(0.0f))};
    for (vimImg<Vec4F> const & a : images)
        for (vimImg<Vec4F> const & b : images) {
            double const whole = vimDotRgb(a, b);
            double const within = vimDotRgb(a, b, rgbSupport(a), rgbSupport(b));
            // Comparing the bytes is stricter than ==, which would accept 0.0 for -0.0. Only terms
            // that are zero may be left out, and the others must be added in the same order.
            EXPECT_EQ(std::memcmp(&whole, &within, sizeof(double)), 0) << whole << " " << within;
        }
    expectInternalCheckIn(
        [&] {
            // x1 = 41 reaches one column past the 40 pixel wide image, so the support must be
            // rejected before it is used to index pixels.
            vimDotRgb(images[0], images[1], RgbSupport{0, 0, 41, 30}, rgbSupport(images[1]));
        },
        "Vy3FitFuncObsImg.cpp");
}

TEST(Vy3FitFuncObsImg, EvaluationBeforeTheVarianceIsSetIsAClearError)
{
    ToyImageModel model;
    model.photoParams = {1.0, 0.5};
    ImgFit f(model, {}, 2);
    EXPECT_EQ(f.kind().imageLevel(), 0);
    // Zero marks a variance that has not been set, which is why setVariance() accepts neither 0
    // nor a negative value below.
    EXPECT_EQ(f.kind().pixelVariance(), 0.0);
    VyException const e = expectVyException([&] { f.merit(); });
    // The kind raises the first context and the graph adds the second while passing the exception
    // on, so the cause stays in front.
    ASSERT_EQ(e.contexts.size(), 2u);
    EXPECT_EQ(e.contexts[0].msg.m_str, "Image observation evaluated before its pixel variance was set");
    EXPECT_EQ(e.contexts[1].msg.m_str, "A computation within an VyDepGraphMt has generated an exception on link");
    expectInternalCheckIn([&] { f.kind().setVariance(0.0); }, "Vy3FitFuncObsImg.cpp");
    expectInternalCheckIn([&] { f.kind().setVariance(-1.0); }, "Vy3FitFuncObsImg.cpp");

    // Set and marked: the merit is finite.
    f.kind().setLevel(3);
    f.kind().setVariance(20000.0);
    // The variance is stored in the kind, outside the graph's own values, so the graph has to be
    // told that the input of its links has changed.
    f.modelInput();
    EXPECT_TRUE(std::isfinite(f.merit()));
}

TEST(Vy3FitFuncObsImg, ImageCrossTermsScaleWithTheInverseVariance)
{
    ToyImageModel model;
    model.photoParams = {1.0, 0.5};
    ImgFit f(model, {}, 2);
    MatV<double> deltas(2, 2);
    deltas.rc(0, 0) = deltas.rc(1, 1) = 0.5;
    MatV<double> const steps(2, 1, 0.5);
    // The order matters: set the variance, mark the input as changed, let hessGrad() build the
    // image differences, then let hessian() run the cross links. H itself is not used, and the
    // cross terms are returned as a copy because the next call overwrites them in the graph.
    auto const crossAt = [&](double variance) {
        f.kind().setVariance(variance);
        f.modelInput();
        std::vector<Mat<double, 2, 1>> pairs;
        f.hessGrad({true, true}, deltas, pairs);
        MatV<double> H(2, 2);
        f.hessian(deltas, steps, H);
        return f.graph().valueAs<std::vector<double>>(f.crossNode());
    };
    std::vector<double> const w20000 = crossAt(20000.0);
    std::vector<double> const w2000 = crossAt(2000.0);
    // The landmark part moves with p0 only: 0.01 x 2 x 0.5 in x per axis step pair.
    double const lm = double(0.01f * 1.0f) * double(0.01f * 1.0f) * landmarkCrossFactor;
    // Two axes give three terms, in the order (0,0), (0,1), (1,1).
    ASSERT_EQ(w20000.size(), 3u);
    // The landmark part does not depend on the pixel variance, so it is taken off before
    // comparing; the rest grows by 20000 / 2000 = 10.
    EXPECT_NEAR(w2000[0] - lm, 10.0 * (w20000[0] - lm), 1e-6);
    // The landmark does not move with p1, so the two terms that involve axis 1 come from the image
    // alone and need no correction.
    EXPECT_NEAR(w2000[1], 10.0 * w20000[1], 1e-9 * std::abs(w2000[1]));
    EXPECT_NEAR(w2000[2], 10.0 * w20000[2], 1e-9 * w2000[2]);
    // The image part against a direct computation: renderings differ by 10 per unit of p0.
    double const dot = 16.0 * (10.0 * 10.0) * (1.0 + 0.25 + 0.0625);
    // The 16 pixels differ by 10, 5 and 2.5 in the three channels, so dot is 1600 x 1.3125 = 2100
    // and the expected image term is 2100 / 2000 = 1.05.
    EXPECT_NEAR(w2000[0] - lm, dot / 2000.0, 1e-6);
}

TEST(Vy3FitFuncObsImg, PairEvaluationGivesImageDifferences)
{
    Vy3FitFuncObsImg<ToyImageModel> kind;
    // Needed first, since evaluating without a variance raises an error.
    kind.setVariance(100.0);
    ToyImageModel minus, plus;
    // One unit of p0 brightens the rendering from 100 to 110, which gives the plus minus minus
    // differences 10, 5 and 2.5 expected below; the fourth channel is 255 in both and cancels.
    plus.p = {1.0, 0.0};
    VyVariant vm = VyVariant::make(minus), vp = VyVariant::make(plus);
    VyVariant rm = VyVariant::make(VyFitFuncObsResult{}), rp = VyVariant::make(VyFitFuncObsResult{});
    VyVariant obs = VyVariant::make(Vy3ImageObs{});
    kind.pair({&vm, &vp}, {&rm, &rp, &obs});
    Vy3ImageObs const & o = obs.ref<Vy3ImageObs>();
    ASSERT_EQ(o.images.size(), 1u);
    EXPECT_EQ(o.images[0], filledObs(4, 4, Vec4F(10, 5, 2.5f, 0)));
    ASSERT_EQ(o.supports.size(), 1u);
    EXPECT_EQ(std::tie(o.supports[0].x0, o.supports[0].y0, o.supports[0].x1, o.supports[0].y1),
              std::make_tuple(0, 0, 4, 4));
    EXPECT_EQ(o.points, (PhotoPoints{{Vec2F(0.01f, 0.0f)}}));
    // single() needs a slot for the observation as well as one for the result; the check on the
    // slots is shared with the landmark kind.
    expectInternalCheckIn([&] { kind.single({&vm}, {&rm}); }, "Vy3FitFuncObsResult.cpp");
}

}
}
}
