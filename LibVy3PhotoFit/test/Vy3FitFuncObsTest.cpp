// The observation fit function over the landmark kind, with a stand-in similarity model.
#include "fit/Vy3FitFuncObs.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"

#include <gtest/gtest.h>

namespace Vy {
namespace {
namespace VY_LOCAL {

using BptFit = Vy3FitFuncObs<Vy3FitFuncObsBpt<ToySimilarityModel>>;

TEST(Vy3FitFuncObsBpt, CrossTermAndDifferences)
{
    PhotoPoints const a{{Vec2F(1.0f, 2.0f)}}, b{{Vec2F(3.0f, 4.0f)}};
    // The sum of products is 1 x 3 + 2 x 4 = 11. The factor 65536 / 9 = 7281.78 is twice the
    // landmark weight 3640.89, as the second derivative of a weighted square requires.
    EXPECT_DOUBLE_EQ(landmarkCrossTerm(a, b), 11.0 * 65536.0 / 9.0);
    EXPECT_EQ(landmarkCrossFactor, 7281.777777777777);
    // The second argument is subtracted from the first, so swapping them would flip the sign of
    // each difference.
    PhotoPoints const d = diffPhotoPoints(b, a);
    EXPECT_EQ(d, (PhotoPoints{{Vec2F(2.0f, 2.0f)}}));
    // The shapes must agree at both levels: first the number of photos differs, then the number of
    // points within a photo.
    expectInternalCheckIn([&] { diffPhotoPoints(a, PhotoPoints{}); }, "Vy3FitFuncObsBpt.cpp");
    expectInternalCheckIn([&] { diffPhotoPoints(a, PhotoPoints{{}}); }, "Vy3FitFuncObsBpt.cpp");
    expectInternalCheckIn([&] { landmarkCrossTerm(a, PhotoPoints{{}}); }, "Vy3FitFuncObsBpt.cpp");
}

TEST(Vy3FitFuncObsBpt, LinkFunctionsCheckTheirArguments)
{
    Vy3FitFuncObsBpt<ToySimilarityModel> const kind;
    VyVariant model = VyVariant::make(makeToySimilarity({0, 0, 0, 0}));
    VyVariant res = VyVariant::make(VyFitFuncObsResult{}), obs = VyVariant::make(Vy3LandmarkObs{});
    // single() takes one model and fills two outputs, pair() takes two models and fills three.
    // Each call here breaks one of these counts.
    expectInternalCheckIn([&] { kind.single({&model, &model}, {&res, &obs}); }, "Vy3FitFuncObsResult.cpp");
    expectInternalCheckIn([&] { kind.single({&model}, {&res}); }, "Vy3FitFuncObsResult.cpp");
    expectInternalCheckIn([&] { kind.pair({&model}, {&res, &res, &obs}); }, "Vy3FitFuncObsResult.cpp");
    // Identical minus and plus models: only zero differences.
    VyVariant rm = VyVariant::make(VyFitFuncObsResult{}), rp = VyVariant::make(VyFitFuncObsResult{});
    kind.pair({&model, &model}, {&rm, &rp, &obs});
    for (auto const & photo : obs.ref<Vy3LandmarkObs>().points)
        for (Vec2F const & q : photo)
            EXPECT_EQ(q, Vec2F(0.0f, 0.0f));
    // The cross term is built from differences only, so it vanishes here although the merits
    // themselves need not be zero.
    EXPECT_EQ(kind.cross(obs.ref<Vy3LandmarkObs>(), obs.ref<Vy3LandmarkObs>()), 0.0);
    EXPECT_EQ(rm.ref<VyFitFuncObsResult>().merit, rp.ref<VyFitFuncObsResult>().merit);
}

TEST(Vy3FitFuncObs, GraphShapeAndLazyEvaluation)
{
    // The targets come from these parameters while the model itself starts at zeros, so the merit
    // is positive at first and close to 0 once the same values are set below.
    ToySimilarityModel const model = makeToySimilarity({1.0, -0.5, 0.3, 0.2});
    BptFit f(model, {}, 2);
    uint32_t const n = 4;
    EXPECT_EQ(f.numDofs(), n);
    // 1 base link, n pair links, the pair collector, n(n+1)/2 cross links, their collector.
    EXPECT_EQ(f.graph().links.size(), 1 + n + 1 + n * (n + 1) / 2 + 1);

    // merit() twice runs the base link once.
    uint32_t const e0 = *model.evaluations;
    double const m = f.merit();
    EXPECT_EQ(*model.evaluations, e0 + 1);
    EXPECT_EQ(f.merit(), m);
    EXPECT_EQ(*model.evaluations, e0 + 1);
    // The second merit() still went through the graph, but found its value up to date and ran no
    // link.
    EXPECT_EQ(f.graph().lastRun().linksRun, 0u);
    EXPECT_GT(m, 0.0);

    // Parameters round-trip; setParams makes the merit recompute.
    MatV<double> const p(4, 1, std::vector<double>{1.0, -0.5, 0.3, 0.2});
    EXPECT_EQ(f.getParams(), MatV<double>(4, 1));
    f.setParams(p);
    EXPECT_EQ(f.getParams(), p);
    EXPECT_NEAR(f.merit(), 0.0, 1e-6);
}

TEST(Vy3FitFuncObs, HessGradSetsAxesAroundTheCurrentParameters)
{
    ToySimilarityModel const model = makeToySimilarity({1.0, -0.5, 0.3, 0.2});
    BptFit f(model, {}, 3);
    // Before any setParams: around the construction model's parameters (zeros).
    MatV<double> deltas(4, 4);
    // A diagonal matrix makes axis i move parameter i alone, by 0.01, 0.02, 0.03 and 0.04.
    for (uint32_t i = 0; i < 4; ++i)
        deltas.rc(i, i) = 0.01 * (i + 1);
    std::vector<Mat<double, 2, 1>> pairs;
    f.hessGrad(std::vector<bool>(4, true), deltas, pairs);
    ASSERT_EQ(pairs.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        ToySimilarityModel mm = model, mp = model;
        // The model's parameters are zeros, so assigning the shifted value is the same as adding
        // the delta. Minus comes first in a pair, and exact equality holds because the same
        // arithmetic is done.
        mm.p[i] = -0.01 * (i + 1);
        mp.p[i] = 0.01 * (i + 1);
        PhotoPoints pts;
        double r;
        EXPECT_EQ(pairs[i][0], mm.landmarkMerit(pts, r));
        EXPECT_EQ(pairs[i][1], mp.landmarkMerit(pts, r));
    }
    // All flags clear: the previous pairs, no pair link runs.
    std::vector<Mat<double, 2, 1>> again;
    // The centre moves but no axis is flagged, so the pairs must stay those of the old centre;
    // refreshing them is up to the caller's flags.
    f.setParams(MatV<double>(4, 1, 0.5));
    f.hessGrad(std::vector<bool>(4, false), deltas, again);
    EXPECT_EQ(again, pairs);
    EXPECT_EQ(f.graph().lastRun().linksRun, 0u);
    // One flag: one pair link runs.
    std::vector<bool> one(4, false);
    one[2] = true;
    f.hessGrad(one, deltas, again);
    EXPECT_EQ(f.graph().lastRun().linksRun, 2u); // the pair link and the collector
    // Only axis 2 was evaluated around 0.5, so the pairs now belong to two different centres.
    EXPECT_EQ(again[0], pairs[0]);
    EXPECT_NE(again[2], pairs[2]);

    // A deltas matrix narrower than n fails on the first flagged axis beyond it.
    MatV<double> narrow(4, 2, 0.01);
    // Axes 0 and 1 have a column in the 4 x 2 matrix; axis 2 is the first without one and fails
    // the matrix's own index check.
    expectInternalCheckIn([&] { f.hessGrad(std::vector<bool>(4, true), narrow, again); }, "VyMatrixV.hpp");
}

TEST(Vy3FitFuncObs, HessianFromCrossTerms)
{
    ToySimilarityModel const model = makeToySimilarity({1.0, -0.5, 0.3, 0.2});
    BptFit f(model, {}, 4);
    MatV<double> deltas(4, 4);
    for (uint32_t i = 0; i < 4; ++i)
        deltas.rc(i, i) = 0.5;
    std::vector<Mat<double, 2, 1>> pairs;
    // This must come before hessian(), whose cross terms are products of the differences that the
    // pair links store here.
    f.hessGrad(std::vector<bool>(4, true), deltas, pairs);
    // Filled with -1 so that an entry hessian() fails to write is noticed.
    MatV<double> H(4, 4, -1.0);
    f.hessian(deltas, MatV<double>(4, 1, 0.5), H);
    std::vector<double> const & w = f.graph().valueAs<std::vector<double>>(f.crossNode());
    ASSERT_EQ(w.size(), 10u);
    // Steps 0.5: H(a,b) = w(k) off the diagonal, w(k) + 1 on it; symmetric.
    size_t k = 0;
    // The terms are stored as the upper triangle row by row: k = 0..3 is row 0, and k = 4 is entry
    // (1,1).
    for (uint32_t a = 0; a < 4; ++a)
        for (uint32_t b = a; b < 4; ++b, ++k) {
            // Each difference spans two steps, so a term is divided by 4 x 0.5 x 0.5 = 1 and
            // appears unchanged. The 1 on the diagonal is added by the fit function, as this
            // model's priorWeight is 0.
            EXPECT_EQ(H.rc(a, b), w[k] + (a == b ? 1.0 : 0.0));
            EXPECT_EQ(H.rc(b, a), H.rc(a, b));
        }
    expectInternalCheckIn(
        [&] {
            // H must already be 4 x 4 for four axes; it is checked, not resized.
            MatV<double> small(3, 3);
            f.hessian(deltas, MatV<double>(4, 1, 0.5), small);
        },
        "Vy3FitFuncObs.hpp");
}

// More axes than one tile of cross terms: every entry of H against the exact Gauss-Newton
// matrix of the linear model, 2 w sum_j B(j,a).B(j,b), plus 1 on the diagonal.
TEST(Vy3FitFuncObs, HessianOfManyAxes)
{
    ToyLinearModel const model;
    uint32_t const n = model.n;
    // With n no larger than one tile, the borders between tiles would go untested and the test
    // would pass without proving anything.
    ASSERT_GT(n, crossTile);
    Vy3FitFuncObs<Vy3FitFuncObsBpt<ToyLinearModel>> f(model, {}, 3);
    MatV<double> deltas(n, n), steps(n, 1);
    for (uint32_t i = 0; i < n; ++i) {
        // The steps cycle through 0.01, 0.02 and 0.03, so dividing a term by the wrong axis's step
        // would show up.
        steps.data[i] = 0.01 * (1 + i % 3);
        deltas.rc(i, i) = steps.data[i];
    }
    std::vector<Mat<double, 2, 1>> pairs;
    f.hessGrad(std::vector<bool>(n, true), deltas, pairs);
    MatV<double> H(n, n);
    f.hessian(deltas, steps, H);
    // 11 axes give 11 x 12 / 2 = 66 terms, each pair once, whatever the tiling.
    EXPECT_EQ(f.graph().valueAs<std::vector<double>>(f.crossNode()).size(), size_t(n) * (n + 1) / 2);
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t b = 0; b < n; ++b) {
            double exact = 0.0;
            for (uint32_t j = 0; j < model.numPoints; ++j)
                exact += model.column(j, a)[0] * model.column(j, b)[0] + model.column(j, a)[1] * model.column(j, b)[1];
            exact = 2.0 * 3640.8888888888887 * exact + (a == b ? 1.0 : 0.0);
            // The differences come from single precision projections, so the match is only
            // relative to 1e-3, while the symmetry below must be exact.
            EXPECT_NEAR(H.rc(a, b), exact, 1e-3 * (1.0 + std::abs(exact))) << a << " " << b;
            EXPECT_EQ(H.rc(a, b), H.rc(b, a));
        }
}

TEST(Vy3FitFuncObs, ResultsDoNotDependOnTheThreadCount)
{
    ToySimilarityModel const model = makeToySimilarity({1.0, -0.5, 0.3, 0.2});
    auto const run = [&](uint32_t threads) {
        BptFit f(model, {}, threads);
        f.setParams(MatV<double>(4, 1, std::vector<double>{0.2, 0.1, -0.3, 0.4}));
        MatV<double> deltas(4, 4);
        // A full matrix, so each axis moves all four parameters at once, by amounts from 0.001 to
        // 0.01.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j)
                deltas.rc(i, j) = 0.001 * (1 + i + 2 * j);
        std::vector<Mat<double, 2, 1>> pairs;
        f.hessGrad(std::vector<bool>(4, true), deltas, pairs);
        MatV<double> H(4, 4);
        f.hessian(deltas, MatV<double>(4, 1, 0.01), H);
        return std::make_pair(pairs, H);
    };
    auto const one = run(1);
    for (uint32_t threads : {2u, 4u, 8u}) {
        auto const many = run(threads);
        // Equality is exact, so no sum may depend on the order in which threads finish their
        // links.
        EXPECT_EQ(one.first, many.first);
        EXPECT_EQ(one.second, many.second);
    }
}

TEST(Vy3FitFuncObs, ModelFailuresReachTheCallerWithTheLink)
{
    struct Throwing : ToySimilarityModel
    {
        // This hides the base function rather than overriding it, as the base one is not virtual.
        // It is reached because the kind below is instantiated with Throwing itself.
        double landmarkMerit(PhotoPoints &, double &) { throw VyException("landmark failed"); }
    };
    Throwing t;
    // makeToySimilarity() returns the base type, so only the base part is assigned; it brings the
    // points and targets.
    static_cast<ToySimilarityModel &>(t) = makeToySimilarity({0, 0, 0, 0});
    Vy3FitFuncObs<Vy3FitFuncObsBpt<Throwing>> f(t, {}, 2);
    VyException const e = expectVyException([&] { f.merit(); });
    ASSERT_EQ(e.contexts.size(), 2u);
    EXPECT_EQ(e.contexts[0].msg.m_str, "landmark failed");
    // The graph's context names the failing link by its index, and merit() runs the base link,
    // which is number 0.
    EXPECT_EQ(e.contexts[1].data.m_str, "0");
}

}
}
}
