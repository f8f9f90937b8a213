/*
 * Converts between the two similarity forms and affine maps, chains similarities, and fits one to
 * paired points. The fit centres both point sets, finds the rotation from their cross products,
 * then the scale from their spreads, and last the translation, which needs both. The
 * single-precision fit widens its points and hands them to the double one.
 */
#include "math/VySimilarity.hpp"
#include "core/VyStdExtensions.hpp"
#include "math/VyListArith.hpp"
#include "math/VyMatrixSolverEigen.hpp"

#include <cmath>

namespace Vy {

Affine3D TranslateFirstSimilarity::asAffine() const
{
    Affine3D ret;
    ret.linear = rot.asMatrix() * scale;
    // The translation comes first, so it passes through the linear part: scale 2 without rotation
    // turns (1,0,0) into (2,0,0).
    ret.trans = ret.linear * trans;
    return ret;
}

Similarity Similarity::compose(Similarity const & a, Similarity const & b)
{
    // Expanding a(b(x)) sends b's translation through a's rotation and scale. With no rotation, a
    // of scale 2 and translation 1 and b of translation 3 along one axis give 2 * 3 + 1 = 7.
    return Similarity(a.scale * b.scale, a.rot * b.rot, a.rot.asMatrix() * b.trans * a.scale + a.trans);
}

Similarity Similarity::fromTranslateFirst(TranslateFirstSimilarity const & tfs)
{
    return Similarity(tfs.scale, tfs.rot, tfs.rot.asMatrix() * tfs.trans * tfs.scale);
}

Affine3D Similarity::asAffine() const
{
    Affine3D ret;
    ret.linear = rot.asMatrix() * scale;
    ret.trans = trans;
    return ret;
}

Similarity similarityApprox(std::vector<Vec3D> const & domain, std::vector<Vec3D> const & range)
{
    VY_ASSERT_M(domain.size() >= 3, "similarityApprox: fewer than 3 points");
    VY_ASSERT_M(range.size() == domain.size(), "similarityApprox: point counts differ");
    Vec3D const domMean = meanPoint(domain);
    Vec3D const rngMean = meanPoint(range);
    double sd = 0.0, sr = 0.0;
    Mat33D M; // M[a][b] = sum of d_a r_b
    for (size_t i = 0; i < domain.size(); ++i) {
        Vec3D const d = domain[i] - domMean;
        Vec3D const r = range[i] - rngMean;
        sd += d.sqrLen();
        sr += r.sqrLen();
        M += d * r.transpose();
    }
    double const xx = M.rc(0, 0), xy = M.rc(0, 1), xz = M.rc(0, 2);
    double const yx = M.rc(1, 0), yy = M.rc(1, 1), yz = M.rc(1, 2);
    double const zx = M.rc(2, 0), zy = M.rc(2, 1), zz = M.rc(2, 2);
    // Symmetric by construction; the rotation that best aligns the centred points is its
    // eigenvector of largest eigenvalue.
    Mat44D const N(xx + yy + zz, yz - zy, zx - xz, xy - yx, yz - zy, xx - yy - zz, xy + yx, zx + xz, zx - xz, xy + yx,
                   -xx + yy - zz, yz + zy, xy - yx, zx + xz, yz + zy, -xx - yy + zz);
    EigsSymm44 const eigs = symmEigs(N);
    // Column 3 is taken as that eigenvector, which relies on symmEigs ordering the eigenvalues
    // upwards.
    Quaternion<double> rot(eigs.vecs.rc(0, 3), eigs.vecs.rc(1, 3), eigs.vecs.rc(2, 3), eigs.vecs.rc(3, 3));
    rot.normalize();
    // All domain points equal leave no scale to recover (it would be infinite).
    VY_ASSERT_M(sd > 0.0 && std::isfinite(sd), "similarityApprox: domain points all equal");
    // Ratio of spreads, independent of the rotation: sd = 3 and sr = 12 give 2. Equal range points
    // give 0, which the Similarity constructor refuses.
    double const scale = std::sqrt(sr / sd);
    // Chosen so that the domain mean lands exactly on the range mean.
    Vec3D const trans = rngMean - rot.asMatrix() * domMean * scale;
    return Similarity(scale, rot, trans);
}

Similarity similarityApprox(std::vector<Vec3F> const & domain, std::vector<Vec3F> const & range)
{
    std::vector<Vec3D> dom, rng;
    dom.reserve(domain.size());
    rng.reserve(range.size());
    for (Vec3F const & p : domain)
        dom.push_back(p.cast<double>());
    for (Vec3F const & p : range)
        rng.push_back(p.cast<double>());
    return similarityApprox(dom, rng);
}

}
