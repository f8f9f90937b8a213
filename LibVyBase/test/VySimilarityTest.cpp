#include "math/VySimilarity.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

namespace {
namespace VY_LOCAL {

Similarity knownSimilarity()
{
    Quaternion<double> rot(0.8, -0.2, 0.5, 0.3);
    rot.normalize();
    return Similarity(2.5, rot, Vec3D(1, -3, 0.5));
}

void expectSameMap(Similarity const & a, Similarity const & b, double tol)
{
    EXPECT_NEAR(a.scale, b.scale, tol);
    EXPECT_LT((a.trans - b.trans).len(), tol);
    Mat33D const d = a.rot.asMatrix() - b.rot.asMatrix();
    EXPECT_LT(d.len(), tol);
}

}
}

TEST(VySimilarity, MapsAndComposes)
{
    // Hand-worked: s turns a quarter turn about z ((x, y, z) -> (-y, x, z)), doubles and
    // adds (1, 0, 0); t turns half a turn about x ((x, y, z) -> (x, -y, -z)), halves and
    // adds (0, 0, 1).
    double const h = std::sqrt(0.5);
    Similarity const s(2.0, Quaternion<double>(h, 0, 0, h), Vec3D(1, 0, 0));
    Similarity const t(0.5, Quaternion<double>(0, 1, 0, 0), Vec3D(0, 0, 1));
    EXPECT_LT((s * Vec3D(1, 0, 0) - Vec3D(1, 2, 0)).len(), 1e-14);
    EXPECT_LT((s * Vec3D(0, 1, 0) - Vec3D(-1, 0, 0)).len(), 1e-14);
    EXPECT_LT((s * Vec3D(0, 0, 3) - Vec3D(1, 0, 6)).len(), 1e-14);
    EXPECT_LT((t * Vec3D(0, 1, 0) - Vec3D(0, -0.5, 1)).len(), 1e-14);
    // First t, then s: (0, 1, 0) -> (0, -0.5, 1) -> (2 * 0.5 + 1, 0, 2) = (2, 0, 2).
    Similarity const st = Similarity::compose(s, t);
    EXPECT_DOUBLE_EQ(st.scale, 1.0);
    EXPECT_LT((st.trans - Vec3D(1, 0, 2)).len(), 1e-14); // s applied to t's translation
    EXPECT_LT((st * Vec3D(0, 1, 0) - Vec3D(2, 0, 2)).len(), 1e-14);
    EXPECT_LT((st * Vec3D(1, 0, 0) - Vec3D(1, 1, 2)).len(), 1e-14);
    VY_LOCAL::expectSameMap(Similarity::compose(Similarity(), VY_LOCAL::knownSimilarity()), VY_LOCAL::knownSimilarity(),
                            1e-15);
    VY_LOCAL::expectSameMap(Similarity::compose(VY_LOCAL::knownSimilarity(), Similarity()), VY_LOCAL::knownSimilarity(),
                            1e-15);
}

TEST(VySimilarity, InverseComposesToIdentity)
{
    // Hand-worked inverse of x -> 2 R x + (1, 0, 0), R a quarter turn about z: scale 1/2,
    // the turn back, and -(1/2) R^T (1, 0, 0) = (0, 0.5, 0).
    double const h = std::sqrt(0.5);
    Similarity const s(2.0, Quaternion<double>(h, 0, 0, h), Vec3D(1, 0, 0));
    Similarity const inv(0.5, Quaternion<double>(h, 0, 0, -h), Vec3D(0, 0.5, 0));
    EXPECT_LT((inv * Vec3D(1, 2, 0) - Vec3D(1, 0, 0)).len(), 1e-14); // s took (1, 0, 0) there
    Similarity const identity;
    VY_LOCAL::expectSameMap(Similarity::compose(s, inv), identity, 1e-14);
    VY_LOCAL::expectSameMap(Similarity::compose(inv, s), identity, 1e-14);
    // Any similarity: scale 1/s, the conjugate rotation, translation -(1/s) R^T t.
    Similarity const k = VY_LOCAL::knownSimilarity();
    Quaternion<double> const conj(k.rot.real, -k.rot.imag[0], -k.rot.imag[1], -k.rot.imag[2]);
    Similarity const kInv(1.0 / k.scale, conj, k.rot.asMatrix().transpose() * k.trans * (-1.0 / k.scale));
    VY_LOCAL::expectSameMap(Similarity::compose(k, kInv), identity, 1e-14);
    VY_LOCAL::expectSameMap(Similarity::compose(kInv, k), identity, 1e-14);
}

TEST(VySimilarity, TranslateFirstForms)
{
    // Hand-worked: (-1, 0.5, 2) + (1, 2, 3) = (0, 2.5, 5); a quarter turn about z gives
    // (-2.5, 0, 5); times 3 gives (-7.5, 0, 15).
    TranslateFirstSimilarity tfs;
    tfs.trans = Vec3D(1, 2, 3);
    tfs.rot = Quaternion<double>(std::sqrt(0.5), 0, 0, std::sqrt(0.5));
    tfs.scale = 3.0;
    Vec3D const x(-1, 0.5, 2);
    Vec3D const expected(-7.5, 0, 15);
    EXPECT_LT((Similarity::fromTranslateFirst(tfs) * x - expected).len(), 1e-14);
    EXPECT_LT((tfs.asAffine() * x - expected).len(), 1e-14);
}

TEST(VySimilarity, NonPositiveScaleFails)
{
    EXPECT_INTERNAL_CHECK_IN(Similarity(0.0, Quaternion<double>(), Vec3D()), "VySimilarity.hpp");
    EXPECT_INTERNAL_CHECK_IN(Similarity(-1.0, Quaternion<double>(), Vec3D()), "VySimilarity.hpp");
}

TEST(VySimilarity, ApproxRecoversKnownSimilarity)
{
    Similarity const s = VY_LOCAL::knownSimilarity();
    std::vector<Vec3D> const domain = {Vec3D(0, 0, 0), Vec3D(1, 0, 0), Vec3D(0, 2, 0), Vec3D(0, 0, 3), Vec3D(-1, 1, 1)};
    std::vector<Vec3D> range;
    for (Vec3D const & p : domain)
        range.push_back(s * p);
    Similarity const fit = similarityApprox(domain, range);
    VY_LOCAL::expectSameMap(fit, s, 1e-9);
    // Same rotation, not merely the same matrix: q and -q are the same rotation.
    double const sameSign = fit.rot.real * s.rot.real > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(fit.rot.real, sameSign * s.rot.real, 1e-9);

    std::vector<Vec3F> domF, rngF;
    for (size_t i = 0; i < domain.size(); ++i) {
        domF.push_back(domain[i].cast<float>());
        rngF.push_back(range[i].cast<float>());
    }
    VY_LOCAL::expectSameMap(similarityApprox(domF, rngF), s, 1e-5);
}

TEST(VySimilarity, ApproxLeastSquaresHandWorked)
{
    // The domain's four points (+-1, 0, 0), (0, +-1, 0) stretched to (+-2, 0, 0) along x
    // only, turned a quarter about z and moved by (3, -1, 2): no similarity fits exactly.
    // By symmetry the best rotation is the quarter turn and the translation the move; the
    // scale is sqrt(sum |r - mean|^2 / sum |d - mean|^2) = sqrt((4 + 4 + 1 + 1) / 4).
    std::vector<Vec3D> const domain = {Vec3D(1, 0, 0), Vec3D(-1, 0, 0), Vec3D(0, 1, 0), Vec3D(0, -1, 0)};
    std::vector<Vec3D> const range = {Vec3D(3, 1, 2), Vec3D(3, -3, 2), Vec3D(2, -1, 2), Vec3D(4, -1, 2)};
    double const h = std::sqrt(0.5);
    Similarity const expected(std::sqrt(2.5), Quaternion<double>(h, 0, 0, h), Vec3D(3, -1, 2));
    Similarity const fit = similarityApprox(domain, range);
    VY_LOCAL::expectSameMap(fit, expected, 1e-12);
    // (1, 0, 0) maps to sqrt(2.5) (0, 1, 0) + (3, -1, 2).
    EXPECT_LT((fit * Vec3D(1, 0, 0) - Vec3D(3, -1 + std::sqrt(2.5), 2)).len(), 1e-12);
    std::vector<Vec3F> domF, rngF;
    for (size_t i = 0; i < domain.size(); ++i) {
        domF.push_back(domain[i].cast<float>());
        rngF.push_back(range[i].cast<float>());
    }
    VY_LOCAL::expectSameMap(similarityApprox(domF, rngF), expected, 1e-12); // every value exact in float
}

TEST(VySimilarity, ApproxDegenerateInputFails)
{
    std::vector<Vec3D> const three = {Vec3D(0, 0, 0), Vec3D(1, 0, 0), Vec3D(0, 1, 0)};
    std::vector<Vec3D> const four = {Vec3D(0, 0, 0), Vec3D(1, 0, 0), Vec3D(0, 1, 0), Vec3D(0, 0, 1)};
    std::vector<Vec3D> const sameRange(3, Vec3D(1, 1, 1));
    EXPECT_INTERNAL_CHECK_IN(similarityApprox(std::vector<Vec3D>(three.begin(), three.begin() + 2),
                                              std::vector<Vec3D>(three.begin(), three.begin() + 2)),
                             "VySimilarity.cpp");
    EXPECT_INTERNAL_CHECK_IN(similarityApprox(three, four), "VySimilarity.cpp");
    EXPECT_INTERNAL_CHECK_IN(similarityApprox(three, sameRange), "VySimilarity.hpp");
    EXPECT_INTERNAL_CHECK_IN(similarityApprox(sameRange, three), "VySimilarity.cpp");
    EXPECT_INTERNAL_CHECK_IN(similarityApprox(std::vector<Vec3D>{}, std::vector<Vec3D>{}), "VySimilarity.cpp");
}
