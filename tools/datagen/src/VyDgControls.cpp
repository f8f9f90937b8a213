/*
 * Turns the mean mesh, its shape modes and the colour modes into linear controls: directions in
 * coefficient space along which a measurement, an age, a gender or a group changes. The
 * measurements are regressed on random coefficients first, their unit directions are then mixed
 * into age and gender axes, and the group axes are orthogonalised against those, so the steps must
 * run in this order. Symmetric shape and colour share one joint vector of 100 coefficients, shape
 * in 0-49 and colour in 50-99, while the asymmetric modes get linear controls only.
 */
#include "VyDgControls.hpp"
#include "VyDgEigen.hpp"

#include "core/VyException.hpp"

#include <cmath>
#include <functional>
#include <random>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V3 = Eigen::Vector3d;
using Vec = Eigen::VectorXd;
using MatD = Eigen::MatrixXd;

// The noreturn attribute matters to callers such as the ctl lambda, which ends in this call
// without returning a reference.
[[noreturn]] void ctlFail(std::string const & what) { throwVyException("Controls: " + what, "main/ko.ctl"); }

// Least-squares slope of a measurement on the coefficients of seeded N(0, 1) samples.
Vec regress(size_t dim, std::function<double(Vec const &)> const & measure, unsigned seed)
{
    // A fixed seed makes runs repeatable with the same standard library; the output of
    // normal_distribution may differ between libraries.
    std::mt19937 rng(seed);
    std::normal_distribution<double> nd;
    size_t const n = 600;
    MatD a(Eigen::Index(n), Eigen::Index(dim + 1));
    Vec b = Vec::Zero(Eigen::Index(n));
    for (size_t i = 0; i < n; ++i) {
        Vec x = Vec::Zero(Eigen::Index(dim));
        for (size_t k = 0; k < dim; ++k)
            x[Eigen::Index(k)] = nd(rng);
        // The column of ones takes up the measurement's constant part, such as the mean face's own
        // nose width, and is dropped from the result. For a linear measurement the slopes are
        // exact up to rounding; for a distance they are an average over the samples.
        a.row(Eigen::Index(i)) << x.transpose(), 1.0;
        b[Eigen::Index(i)] = measure(x);
    }
    Vec sol = a.colPivHouseholderQr().solve(b);
    return sol.head(Eigen::Index(dim));
}

// Symmetric root S with S * S = m, or its inverse, found by taking the root of each eigenvalue and
// rotating back. An eigenvalue of 0.25 becomes 0.5, or 2 when inverse is set. The matrix must be
// symmetric, as the solver reads one triangle of it only.
MatD symSqrt(MatD const & m, bool inverse)
{
    Eigen::SelfAdjointEigenSolver<MatD> es(m);
    Vec d = es.eigenvalues();
    for (Eigen::Index i = 0; i < d.size(); ++i) {
        if (d[i] <= 1e-9)
            ctlFail("covariance is not positive definite");
        d[i] = inverse ? 1 / std::sqrt(d[i]) : std::sqrt(d[i]);
    }
    return es.eigenvectors() * d.asDiagonal() * es.eigenvectors().transpose();
}

// Subtracts from v its projection on each basis vector in turn. The vectors may have any non-zero
// length but need not be orthogonal to each other: subtracting a later one can put back a part
// along an earlier one, which the second pass reduces. Order counts, as the last vectors are
// removed most exactly.
Vec orthoTo(Vec v, std::vector<Vec> const & basis)
{
    for (int pass = 0; pass < 2; ++pass)
        for (auto const & b : basis)
            v -= v.dot(b) / b.squaredNorm() * b;
    return v;
}

}
}

DgControls makeDgControls(DgFaceMesh const & fm, DgShapeModes const & sm, DgColourModel const & cm,
                          std::vector<bool> const & skinTexels)
{
    DgControls c;
    DgMesh const & m = fm.fine;
    double const mmPerUnit = 10.0 / fm.cmToDisplay;

    // Label positions of the mean and of each mode (labels are linear in the vertices).
    auto labelPos = [&](std::string const & name, std::vector<DgField> const & modes, VY_LOCAL::Vec const & x) {
        DgSurfPoint const & sp = findLabel(fm.labels, name);
        VY_LOCAL::V3 p = surfPointPos(m, m.pos, sp);
        // x must not be longer than the list of modes, which is not checked here.
        for (Eigen::Index k = 0; k < x.size(); ++k)
            p += x[k] * surfPointPos(m, modes[size_t(k)], sp);
        // The explicit V3 evaluates the product now; a returned Eigen expression would refer to
        // the local p after it is gone.
        return VY_LOCAL::V3(p * mmPerUnit);
    };
    auto sym = [&](std::string const & n, VY_LOCAL::Vec const & x) { return labelPos(n, sm.symm, x); };
    auto asy = [&](std::string const & n, VY_LOCAL::Vec const & x) { return labelPos(n, sm.asym, x); };
    auto dist = [&](std::string const & a, std::string const & b) {
        // Captures by value, because a and b refer to temporary strings made from the literals and
        // end with the call to dist.
        return [=](VY_LOCAL::Vec const & x) { return (sym(a, x) - sym(b, x)).norm(); };
    };
    struct Meas
    {
        char const * label;
        std::function<double(VY_LOCAL::Vec const &)> f;
    };
    // Lengths in millimetres. The labels are also keys: the age and gender mixes look some of them
    // up through ctl, so renaming one there makes the lookup fail. The order sets each entry's
    // regression seed.
    std::vector<Meas> const shapeMeas{
        {"Nose width", dist("NARE_LEFT", "NARE_RIGHT")},
        {"Face width", dist("CHEEKBONE_LEFT", "CHEEKBONE_RIGHT")},
        {"Jaw width", dist("JAW_OUTER_LEFT", "JAW_OUTER_RIGHT")},
        {"Eye spacing", dist("EYE_LEFT_INNER", "EYE_RIGHT_INNER")},
        {"Mouth width", dist("MOUTH_LEFT", "MOUTH_RIGHT")},
        {"Face length", [&](VY_LOCAL::Vec const & x) { return sym("SELLION", x).y() - sym("CHIN_LOWER", x).y(); }},
        {"Nose length", [&](VY_LOCAL::Vec const & x) { return sym("SELLION", x).y() - sym("NOSE_BASE", x).y(); }},
        {"Nose protrusion",
         [&](VY_LOCAL::Vec const & x) {
             return sym("NOSE_TIP", x).z() - 0.5 * (sym("EYE_LEFT_INNER", x).z() + sym("EYE_RIGHT_INNER", x).z());
         }},
        {"Chin height", [&](VY_LOCAL::Vec const & x) { return sym("MOUTH_LEFT", x).y() - sym("CHIN_LOWER", x).y(); }},
        {"Brow height",
         [&](VY_LOCAL::Vec const & x) { return sym("BROW_LEFT", x).y() - sym("EYE_LID_UPPER_LEFT", x).y(); }},
        {"Chin protrusion",
         [&](VY_LOCAL::Vec const & x) { return sym("CHIN", x).z() - sym("LIP_CHIN_CONCAVITY", x).z(); }},
    };
    std::vector<Meas> const asymMeas{
        {"Nose tip sideways", [&](VY_LOCAL::Vec const & x) { return asy("NOSE_TIP", x).x(); }},
        {"Chin sideways", [&](VY_LOCAL::Vec const & x) { return asy("CHIN_LOWER", x).x(); }},
        {"Mouth tilt", [&](VY_LOCAL::Vec const & x) { return asy("MOUTH_LEFT", x).y() - asy("MOUTH_RIGHT", x).y(); }},
        {"Eye height difference",
         [&](VY_LOCAL::Vec const & x) { return asy("EYE_LEFT_CENTRE", x).y() - asy("EYE_RIGHT_CENTRE", x).y(); }},
    };
    // Colour measurements: mean over the skin texels of the mode sum (colour steps).
    size_t const nModes = cm.modes.size();
    std::vector<VY_LOCAL::V3> modeSkin(nModes, VY_LOCAL::V3::Zero());
    VY_LOCAL::V3 meanSkin = VY_LOCAL::V3::Zero();
    double nSkin = 0;
    // The mask, the mean and the modes share one texel index, so the mask must have their layout
    // and be no larger than they are.
    for (size_t i = 0; i < skinTexels.size(); ++i)
        if (skinTexels[i]) {
            nSkin += 1;
            Rgba8 p = cm.mean.m_data[i];
            meanSkin += VY_LOCAL::V3(p.r(), p.g(), p.b());
            for (size_t k = 0; k < nModes; ++k) {
                Vec3F v = cm.modes[k].m_data[i];
                modeSkin[k] += VY_LOCAL::V3(v[0], v[1], v[2]);
            }
        }
    if (nSkin == 0)
        VY_LOCAL::ctlFail("no skin texels");
    // Averages the modes once, so that each of the 600 samples costs a sum over modes and not over
    // texels. A skin colour of (180, 140, 120) gives lightness 146.7, redness 40 and yellowness
    // 40.
    auto skin = [&](VY_LOCAL::Vec const & x) {
        VY_LOCAL::V3 s = meanSkin / nSkin;
        for (size_t k = 0; k < nModes; ++k)
            s += x[Eigen::Index(k)] * modeSkin[k] / nSkin;
        return s;
    };
    std::vector<Meas> const colourMeas{
        {"Skin lightness", [&](VY_LOCAL::Vec const & x) { return skin(x).sum() / 3; }},
        {"Redness",
         [&](VY_LOCAL::Vec const & x) {
             VY_LOCAL::V3 s = skin(x);
             return s.x() - s.y();
         }},
        {"Yellowness",
         [&](VY_LOCAL::Vec const & x) {
             VY_LOCAL::V3 s = skin(x);
             return 0.5 * (s.x() + s.y()) - s.z();
         }},
    };
    // Runs on through the three build calls, so shape uses seeds 1-11, asymmetry 12-15 and colour
    // 16-18; inserting a measurement shifts the seeds of those after it.
    unsigned seed = 1;
    auto build = [&](std::vector<Meas> const & ms, size_t dim, std::vector<DgLinearControl> & out) {
        for (auto const & me : ms) {
            VY_LOCAL::Vec g = VY_LOCAL::regress(dim, me.f, seed++);
            double n = g.norm();
            if (n < 1e-9)
                VY_LOCAL::ctlFail(std::string("control without effect: ") + me.label);
            // Stores the unit direction and the slope's length n: one unit step along the
            // direction changes a linear measurement by n.
            out.push_back({me.label, g / n, n});
        }
    };
    build(shapeMeas, 50, c.linear[0]);
    build(asymMeas, 30, c.linear[1]);
    build(colourMeas, 50, c.linear[2]);
    auto ctl = [&](size_t part, char const * name) -> VY_LOCAL::Vec const & {
        for (auto const & l : c.linear[part])
            if (l.label == name)
                return l.coeffs;
        VY_LOCAL::ctlFail(std::string("no control ") + name);
    };

    // Synthetic age and gender directions (unit directions scaled to the slider units):
    // gender +1 typical female, -1 typical male, one prior SD per unit; age 40 years at the
    // mean, 12 years per prior SD.
    VY_LOCAL::Vec male = ctl(0, "Jaw width") + ctl(0, "Face length") + ctl(0, "Nose protrusion") -
                         ctl(0, "Brow height") + 0.5 * ctl(0, "Chin protrusion");
    VY_LOCAL::Vec olderShape = ctl(0, "Nose length") + 0.7 * ctl(0, "Jaw width") - 0.5 * ctl(0, "Chin protrusion");
    VY_LOCAL::Vec maleColour = ctl(2, "Redness") - ctl(2, "Skin lightness");
    // Older skin: a little more yellow and darker over the whole face (the whole-face modes
    // only: regional patterns read as blotches), and more fine texture: at Age 15 the
    // texture mode is near -0.8, taking most of the mean's texture away, at 65 near +0.8.
    VY_LOCAL::Vec olderColour = ctl(2, "Yellowness") - 0.5 * ctl(2, "Skin lightness");
    // Keeps coefficients 0-2 only; the last one, the texture mode, is set again below.
    olderColour.tail(olderColour.size() - 3).setZero();
    olderColour = 0.92 * olderColour.normalized();
    // The length is now sqrt(0.92^2 + 0.4^2), about 1.003, so the later normalising hardly changes
    // the shares. At 12 years per unit, 25 years are 2.08 units, which moves the texture mode by
    // about 0.83.
    olderColour[olderColour.size() - 1] = 0.4;
    std::array<VY_LOCAL::Vec, 2> gender{-male.normalized(), -maleColour.normalized()};
    std::array<VY_LOCAL::Vec, 2> age{12.0 * olderShape.normalized(), 12.0 * olderColour.normalized()};
    for (int p = 0; p < 2; ++p) {
        double cosAg = age[size_t(p)].normalized().dot(gender[size_t(p)]);
        // A cosine of 0.95 is an angle of about 18 degrees; any closer, in either sense, and
        // moving one slider would nearly move the other.
        if (std::abs(cosAg) > 0.95)
            VY_LOCAL::ctlFail("age and gender directions are nearly parallel");
    }

    // Race groups: 0 "Any" is the prior itself; 1-4 are synthetic clusters.
    size_t const n = 100;
    std::vector<VY_LOCAL::Vec> keepOut; // joint directions the clusters must not move along
    for (int p = 0; p < 2; ++p) {
        VY_LOCAL::Vec a = VY_LOCAL::Vec::Zero(Eigen::Index(n)), g = VY_LOCAL::Vec::Zero(Eigen::Index(n));
        a.segment(50 * p, 50) = age[size_t(p)];
        g.segment(50 * p, 50) = gender[size_t(p)];
        keepOut.push_back(a);
        keepOut.push_back(g);
    }
    std::vector<VY_LOCAL::Vec> u; // orthonormal cluster axes: shape and colour together
    int const shapeSeeds[3] = {1, 2, 3}, colourSeeds[3] = {0, 4, 5};
    for (int k = 0; k < 3; ++k) {
        VY_LOCAL::Vec v = VY_LOCAL::Vec::Zero(Eigen::Index(n));
        v[shapeSeeds[k]] = 1;
        v[50 + colourSeeds[k]] = 1;
        // The earlier axes come last in the basis, so they are removed last and the axes in u stay
        // orthogonal to each other. The covariance below relies on this.
        std::vector<VY_LOCAL::Vec> basis = keepOut;
        basis.insert(basis.end(), u.begin(), u.end());
        v = VY_LOCAL::orthoTo(v, basis);
        u.push_back(v.normalized());
    }
    double const spread = 1.5; // cluster centres at 1.5 prior SDs: between-group variance 0.75 per axis
    // Alternate corners of a cube, a regular tetrahedron. The columns sum to zero and are mutually
    // orthogonal, so an equal mix of the four clusters has mean zero and covariance 0.75 * pu,
    // which added to 'within' gives back the identity of the prior.
    double const corners[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    VY_LOCAL::MatD pu = VY_LOCAL::MatD::Zero(Eigen::Index(n), Eigen::Index(n));
    for (auto const & v : u)
        pu += v * v.transpose();
    // Variance 0.25, so SD 0.5, along the three axes and 1 across them, which keeps the matrix
    // positive definite for symSqrt.
    VY_LOCAL::MatD const within = VY_LOCAL::MatD::Identity(Eigen::Index(n), Eigen::Index(n)) - 0.75 * pu;
    std::array<VY_LOCAL::Vec, 5> mu;
    mu[0] = VY_LOCAL::Vec::Zero(Eigen::Index(n));
    for (int r = 1; r <= 4; ++r) {
        mu[size_t(r)] = VY_LOCAL::Vec::Zero(Eigen::Index(n));
        for (int k = 0; k < 3; ++k)
            mu[size_t(r)] += spread / std::sqrt(3.0) * corners[r - 1][k] * u[size_t(k)];
    }
    for (int r = 0; r < 5; ++r) {
        VY_LOCAL::MatD cov =
            r == 0 ? VY_LOCAL::MatD(VY_LOCAL::MatD::Identity(Eigen::Index(n), Eigen::Index(n))) : within;
        c.raceSample[size_t(r)] = VY_LOCAL::symSqrt(cov, false);
        for (int p = 0; p < 2; ++p) {
            c.raceMean[size_t(r)][size_t(p)] = mu[size_t(r)].segment(50 * p, 50);
            // Whitens shape and colour separately from their own diagonal blocks, leaving out the
            // covariance between them, which raceSample does include.
            c.caricature[size_t(r)][size_t(p)] = VY_LOCAL::symSqrt(cov.block(50 * p, 50 * p, 50, 50), true);
            c.ageVec[size_t(r)][size_t(p)] = age[size_t(p)];
            c.genderVec[size_t(r)][size_t(p)] = gender[size_t(p)];
            // Cancels the group mean's own reading, so that age . x + offset is 40 at that mean;
            // the gender offset likewise gives 0.
            c.ageOffset[size_t(r)][size_t(p)] = 40.0 - age[size_t(p)].dot(c.raceMean[size_t(r)][size_t(p)]);
            c.genderOffset[size_t(r)][size_t(p)] = -gender[size_t(p)].dot(c.raceMean[size_t(r)][size_t(p)]);
        }
    }
    // Race morphs: -1 at the from-group's mean, +1 at the to-group's mean.
    for (int f = 0; f < 5; ++f)
        for (int t = 0; t < 5; ++t) {
            // With equal groups d is zero and the division below would fail.
            if (f == t)
                continue;
            VY_LOCAL::Vec d = mu[size_t(t)] - mu[size_t(f)];
            // Going from one mean to the other adds v . d = 2, from -1 to +1. From group 0 to 1,
            // |d| = 1.5 and the bias is -1; between two clusters, equally far from the origin, the
            // bias is 0.
            VY_LOCAL::Vec v = 2.0 * d / d.squaredNorm();
            c.raceMorphVec[f][size_t(t)][0] = v.head(50);
            c.raceMorphVec[f][size_t(t)][1] = v.tail(50);
            c.raceMorphBias[size_t(f)][size_t(t)] = -1.0 - v.dot(mu[size_t(f)]);
        }
    // Gender distributions: means at gender -1 and +1, spread 0.35 along the gender axes.
    VY_LOCAL::MatD pg = VY_LOCAL::MatD::Zero(Eigen::Index(n), Eigen::Index(n));
    VY_LOCAL::Vec gj[2] = {VY_LOCAL::Vec::Zero(Eigen::Index(n)), VY_LOCAL::Vec::Zero(Eigen::Index(n))};
    gj[0].head(50) = gender[0];
    gj[1].tail(50) = gender[1];
    for (auto const & v : gj)
        pg += v * v.transpose();
    // Already a square root, so it needs no symSqrt: the two gender axes are unit vectors in
    // separate halves, and the matrix scales them by 0.35 and leaves the rest at 1. The means, 2
    // apart on each axis, are thus about 5.7 SDs apart.
    VY_LOCAL::MatD const gSample = VY_LOCAL::MatD::Identity(Eigen::Index(n), Eigen::Index(n)) - (1 - 0.35) * pg;
    for (int g = 0; g < 2; ++g) {
        double s = g == 0 ? -1 : 1;
        c.genderMean[size_t(g)][0] = s * gender[0];
        c.genderMean[size_t(g)][1] = s * gender[1];
        c.genderSample[size_t(g)] = gSample;
    }
    return c;
}

}
