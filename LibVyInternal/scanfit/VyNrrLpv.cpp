/*
 * Fits a linear shape model (a mean plus weighted modes) and a scale, rotation and translation to
 * a scan's markers and triangle surface. nrrFit checks the markers, crops the scan around them,
 * precomputes Data and gives the optimiser two callbacks over one flat parameter vector: n mode
 * coefficients, log scale, three rotation values, three translation values. nrrHess re-packs that
 * vector and sets the weights; nrrMerit then scores trial points with the weights and reference
 * rotation the last nrrHess left, so the callbacks share state. Both compute the merit twice, from
 * the posed model and from flat arrays, and require agreement.
 */
#include "scanfit/VyNrrLpv.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyString.hpp"
#include "math/VyMatrixV.hpp"
#include "mesh/Vy3dMesh.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

Vec3D toD(Vec3F const & v) { return Vec3D(v[0], v[1], v[2]); }

// The largest side of the points' bounding box.
double largestSide(std::vector<Vec3F> const & pts)
{
    if (pts.empty())
        return 0.0;
    Mat<float, 3, 2> const box = pointBounds(pts);
    return double(std::max({box.rc(0, 1) - box.rc(0, 0), box.rc(1, 1) - box.rc(1, 0), box.rc(2, 1) - box.rc(2, 0)}));
}

// Turns a list of modes (each one entry per point) into x y z of every mode per point.
std::vector<double> pointMajorModes(ShapeBasis const & basis)
{
    size_t const numPts = basis.meanVerts.size(), numModes = basis.modes.size();
    for (auto const & mode : basis.modes)
        VY_ASSERT(mode.size() == numPts);
    // Entry (point * numModes + mode) * 3 + axis: with 10 modes, the y of mode 3 at point 2 sits
    // at (20 + 3) * 3 + 1 = 70. The closed forms pass on a pointer to entry 3 * point * numModes,
    // so flatPoint, pointJacobian, addSecondOrder and the surface loop depend on this order.
    std::vector<double> ret(numPts * numModes * 3);
    for (size_t ii = 0; ii < numPts; ++ii)
        for (size_t kk = 0; kk < numModes; ++kk)
            for (unsigned dd = 0; dd < 3; ++dd)
                ret[(ii * numModes + kk) * 3 + dd] = basis.modes[kk][ii][dd];
    return ret;
}

std::vector<double> flatPoints(std::vector<Vec3F> const & pts)
{
    std::vector<double> ret;
    ret.reserve(pts.size() * 3);
    for (Vec3F const & p : pts)
        for (unsigned dd = 0; dd < 3; ++dd)
            ret.push_back(p[dd]);
    return ret;
}

[[noreturn]] void throwNoGoodMatch(char const * why)
{
    throw VyExceptionUserError("Unable to find a good match",
                               String8("The six markers cannot define a pose (") + why + "): place them again");
}

// Scan markers must be finite and span more than a line: three of them with a non-zero
// scale and a definite rotation.
void checkScanMarkers(std::vector<Vec3F> const & markers)
{
    for (Vec3F const & m : markers)
        for (unsigned dd = 0; dd < 3; ++dd)
            if (!std::isfinite(m[dd]))
                throwNoGoodMatch("a marker position is not a finite number");
    Vec3D mean;
    for (Vec3F const & m : markers)
        mean += toD(m);
    mean /= double(markers.size());
    // Sum of outer products, not divided by the marker count: the tests below use only its sign
    // and the ratio of its eigenvalues. An empty marker list leaves it at zero and is refused as
    // lying on one spot.
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (Vec3F const & m : markers) {
        Vec3D const d = toD(m) - mean;
        Eigen::Vector3d const e(d[0], d[1], d[2]);
        cov += e * e.transpose();
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> const eig(cov, Eigen::EigenvaluesOnly);
    Eigen::Vector3d const ev = eig.eigenvalues(); // increasing
    // Written as !(a > b) rather than a <= b so that a NaN eigenvalue is refused too.
    if (!(ev[2] > 0.0))
        throwNoGoodMatch("all markers lie on one spot");
    // The second spread below 10^-4 of the first (in length): the markers lie on a line and
    // leave the rotation about it open.
    if (!(ev[1] > ev[2] * 1e-8))
        throwNoGoodMatch("the markers lie on a line");
}

// The pose parameters of p with the rotation's first and second derivatives, as the
// closed forms need them: R = Rref Rinc(p_r), Rinc = A(u) / (1 + |u|^2), u = h p_r.
struct PoseTerms
{
    double s = 1.0, ls = 0.0, ts = 0.0;
    Vec3D T;
    Mat33D Rref, R;
    std::array<Mat33D, 3> dR;                 // Rref dRinc/dp_j
    std::array<std::array<Mat33D, 3>, 3> d2R; // Rref d2Rinc/dp_j dp_l
};

// The matrix whose product with v is the cross product u x v.
Mat33D crossMat(Vec3D const & u) { return Mat33D(0.0, -u[2], u[1], u[2], 0.0, -u[0], -u[1], u[0], 0.0); }

Mat33D outer(Vec3D const & a, Vec3D const & b)
{
    Mat33D ret;
    for (unsigned rr = 0; rr < 3; ++rr)
        for (unsigned cc = 0; cc < 3; ++cc)
            ret.rc(rr, cc) = a[rr] * b[cc];
    return ret;
}

// Evaluates the pose at p, using the layout p[n] log scale, p[n + 1..n + 3] rotation, p[n + 4..n +
// 6] translation. The rotation is relative to refRot, so p is meaningful only together with the
// reference it was packed against. Without withDerivs, dR and d2R stay unfilled.
PoseTerms poseTerms(Data const & data, Quaternion<double> const & refRot, std::vector<double> const & p,
                    bool withDerivs)
{
    size_t const n = data.numModes;
    VY_ASSERT(p.size() == n + 7);
    PoseTerms pt;
    pt.ls = data.logScaleStep;
    pt.ts = data.transStep;
    // The exponential keeps the scale positive for any step. With a log step of 0.03, p[n] = 1
    // multiplies the initial scale by e^0.03, about 1.0305.
    pt.s = std::exp(data.logScaleStep * p[n] + data.logScaleOffset);
    for (unsigned kk = 0; kk < 3; ++kk)
        pt.T[kk] = data.transOffset[kk] + data.transStep * p[n + 4 + kk];
    // u is the rotation axis times the tangent of half the angle, hence the half: with rotStep
    // 0.03, p_r = (1, 0, 0) gives u = (0.015, 0, 0) and a turn of 2 atan(0.015), about 0.03
    // radians. A / N is a proper rotation for any finite u, so no constraint on p is needed.
    double const h = 0.5 * data.rotStep;
    Vec3D const u(h * p[n + 1], h * p[n + 2], h * p[n + 3]);
    double const uu = u.sqrLen(), N = 1.0 + uu;
    Mat33D const I = Mat33D::identity();
    Mat33D const A = I * (1.0 - uu) + outer(u, u) * 2.0 + crossMat(u) * 2.0;
    pt.Rref = refRot.asMatrix() / refRot.sqrLen();
    pt.R = pt.Rref * (A / N);
    if (!withDerivs)
        return pt;
    // Derivatives of A and, by the quotient rule with dN/du_j = 2 u_j, of A / N. The factor h
    // comes from the chain rule u = h p_r. This loop must finish before the next one, which reads
    // Aj[ll] for ll above jj as well.
    std::array<Mat33D, 3> Aj;
    for (unsigned jj = 0; jj < 3; ++jj) {
        Vec3D ej;
        ej[jj] = 1.0;
        Aj[jj] = I * (-2.0 * u[jj]) + (outer(ej, u) + outer(u, ej)) * 2.0 + crossMat(ej) * 2.0;
        pt.dR[jj] = pt.Rref * ((Aj[jj] / N - A * (2.0 * u[jj] / (N * N))) * h);
    }
    for (unsigned jj = 0; jj < 3; ++jj)
        for (unsigned ll = 0; ll < 3; ++ll) {
            Vec3D ej, el;
            ej[jj] = 1.0;
            el[ll] = 1.0;
            double const djl = jj == ll ? 1.0 : 0.0;
            Mat33D const Ajl = I * (-2.0 * djl) + (outer(ej, el) + outer(el, ej)) * 2.0;
            // Second derivative of the quotient A / N: the terms use N_j = 2 u_j and N_jl = 2 djl,
            // and the last one is 2 A N_j N_l / N^3, which gives the factor 8. Two chain-rule
            // steps make the factor h^2 below.
            Mat33D const d2 = Ajl / N - Aj[jj] * (2.0 * u[ll] / (N * N)) - Aj[ll] * (2.0 * u[jj] / (N * N)) -
                              A * (2.0 * djl / (N * N)) + A * (8.0 * u[jj] * u[ll] / (N * N * N));
            pt.d2R[jj][ll] = pt.Rref * (d2 * (h * h));
        }
    return pt;
}

// x = mean + sum_k c_k mode_k of point i from the flat arrays.
Vec3D flatPoint(double const * mean, double const * modes, std::vector<double> const & p, size_t n)
{
    Vec3D x(mean[0], mean[1], mean[2]);
    for (size_t kk = 0; kk < n; ++kk) {
        double const c = p[kk];
        x[0] += c * modes[3 * kk];
        x[1] += c * modes[3 * kk + 1];
        x[2] += c * modes[3 * kk + 2];
    }
    return x;
}

// The prior in parameter space: half the squared length of p without its rotation entries n + 1 to
// n + 3, which carry no penalty. It must stay equal to nrrPrior, which derives the same value from
// the unpacked model, or crossCheck fails.
double priorOfParams(std::vector<double> const & p, size_t n)
{
    double acc = 0.0;
    for (size_t kk = 0; kk <= n; ++kk)
        acc += p[kk] * p[kk];
    for (size_t kk = n + 4; kk < n + 7; ++kk)
        acc += p[kk] * p[kk];
    return 0.5 * acc;
}

// Adds a . d2y/dparams^2 of one posed point y = s R (x + T) to the Hessian (lower and
// upper triangle alike).
void addSecondOrder(PoseTerms const & pt, Vec3D const & a, Vec3D const & z, Vec3D const & y, double const * modes,
                    size_t n, MatV<double> & H)
{
    // With z = x + T, y is linear in the coefficients and in the translation, and these two are
    // not multiplied by each other. So their mutual second derivatives are zero, and only blocks
    // involving scale or rotation are filled.
    size_t const ps = n, pr = n + 1, ptr = n + 4;
    // Mirrors an off-diagonal entry and adds a diagonal one once. Callers must therefore name each
    // parameter pair in one order only; naming both would count it twice.
    auto add = [&H](size_t i, size_t j, double v) {
        H.rc(i, j) += v;
        if (i != j)
            H.rc(j, i) += v;
    };
    // Transposing onto a turns a . (s ls R m) into bS . m, so each mode costs one dot product
    // instead of a matrix product. bR does the same for the rotation derivatives and is used again
    // for the rotation-translation block.
    Vec3D const bS = pt.R.transpose() * a * (pt.s * pt.ls); // c_k, p_s
    std::array<Vec3D, 3> bR;                                // c_k, p_rj
    for (unsigned jj = 0; jj < 3; ++jj)
        bR[jj] = pt.dR[jj].transpose() * a * pt.s;
    for (size_t kk = 0; kk < n; ++kk) {
        Vec3D const m(modes[3 * kk], modes[3 * kk + 1], modes[3 * kk + 2]);
        add(kk, ps, dot(bS, m));
        for (unsigned jj = 0; jj < 3; ++jj)
            add(kk, pr + jj, dot(bR[jj], m));
    }
    add(ps, ps, pt.ls * pt.ls * dot(a, y));
    Vec3D const Rta = pt.R.transpose() * a;
    for (unsigned jj = 0; jj < 3; ++jj) {
        add(ps, pr + jj, pt.ls * pt.s * dot(a, pt.dR[jj] * z));
        add(ps, ptr + jj, pt.ls * pt.s * pt.ts * Rta[jj]);
        for (unsigned ll = 0; ll <= jj; ++ll)
            add(pr + jj, pr + ll, pt.s * dot(a, pt.d2R[jj][ll] * z));
        for (unsigned kk = 0; kk < 3; ++kk)
            add(pr + jj, ptr + kk, pt.ts * bR[jj][kk]);
    }
}

// The rows of dy/dparams (3 x P) of one posed point.
void pointJacobian(PoseTerms const & pt, Vec3D const & z, Vec3D const & y, double const * modes, size_t n,
                   MatV<double> & J)
{
    // The loops below overwrite all n + 7 columns of J, so the caller can reuse one matrix from
    // point to point without clearing it.
    Mat33D const sR = pt.R * pt.s;
    for (size_t kk = 0; kk < n; ++kk) {
        Vec3D const m(modes[3 * kk], modes[3 * kk + 1], modes[3 * kk + 2]);
        Vec3D const col = sR * m;
        for (unsigned dd = 0; dd < 3; ++dd)
            J.rc(dd, kk) = col[dd];
    }
    for (unsigned dd = 0; dd < 3; ++dd)
        J.rc(dd, n) = pt.ls * y[dd];
    for (unsigned jj = 0; jj < 3; ++jj) {
        Vec3D const col = pt.dR[jj] * z * pt.s;
        for (unsigned dd = 0; dd < 3; ++dd) {
            J.rc(dd, n + 1 + jj) = col[dd];
            J.rc(dd, n + 4 + jj) = sR.rc(dd, jj) * pt.ts;
        }
    }
}

}
}

// Gathers what stays fixed during a fit: flat copies of both bases, the scan octree, the initial
// pose from the markers and the units of the parameters. Scale and translation offsets are taken
// from that initial pose, so zero parameters mean the mean shape at the start, and the prior pulls
// towards it.
Data nrrFitData(ShapeBasis const & markerBasis, std::vector<Vec3F> const & scanMarkers, ShapeBasis const & shapeBasis,
                TriSurf const & scanSurf)
{
    Data d;
    d.numMarkers = markerBasis.meanVerts.size();
    d.numVerts = shapeBasis.meanVerts.size();
    d.numModes = markerBasis.modes.size();
    d.rotStep = 0.03;
    d.logScaleStep = 0.03;
    VY_ASSERT(scanMarkers.size() == d.numMarkers);
    d.markerMean = VY_LOCAL::flatPoints(markerBasis.meanVerts);
    d.markerModes = VY_LOCAL::pointMajorModes(markerBasis);
    d.scanMarkerFlat = VY_LOCAL::flatPoints(scanMarkers);
    d.shapeMean = VY_LOCAL::flatPoints(shapeBasis.meanVerts);
    d.shapeModes = VY_LOCAL::pointMajorModes(shapeBasis);
    d.markerBasis = markerBasis;
    d.shapeBasis = shapeBasis;
    for (Vec3F const & m : scanMarkers)
        d.scanMarkers.push_back(VY_LOCAL::toD(m));
    std::vector<Vec3D> vertsD;
    vertsD.reserve(scanSurf.verts.size());
    for (Vec3F const & v : scanSurf.verts)
        vertsD.push_back(VY_LOCAL::toD(v));
    d.octree = OctreeTris(scanSurf.tris, vertsD);

    VY_ASSERT(d.numMarkers > 0);
    // One coefficient list drives both bases, and both flat arrays are strided with the marker
    // basis' mode count, so the two counts have to match.
    VY_ASSERT(shapeBasis.modes.size() == d.numModes);
    // The marker box side serves as the model's unit of length, for the translation step and the
    // floors below; zero would make nrrPrior divide by zero.
    double const h = VY_LOCAL::largestSide(markerBasis.meanVerts);
    VY_ASSERT(h > 0.0);
    VY_LOCAL::checkScanMarkers(scanMarkers);
    Similarity const sim = similarityApprox(markerBasis.meanVerts, scanMarkers);
    if (!(sim.scale > 0.0) || !std::isfinite(sim.scale))
        VY_LOCAL::throwNoGoodMatch("the marker scale is 0");
    Quaternion<double> conj = sim.rot;
    conj.imag = -conj.imag;
    d.initPose.rot = sim.rot;
    d.initPose.scale = sim.scale;
    // Converts a translation added after scaling and rotating into one added before, as in y = s R
    // (x + T): T = R^-1 t / s. With s = 2, no rotation and t = (10, 0, 0), T is (5, 0, 0), and 2
    // (x + 5) = 2x + 10.
    d.initPose.trans = conj.asMatrix() * sim.trans * (1.0 / sim.scale);

    d.logScaleOffset = std::log(sim.scale);
    d.transOffset = d.initPose.trans;
    d.transStep = 0.03 * h;
    // Nominal observation counts: three coordinates per marker, one distance per vertex. Capping
    // the latter at 300 stops a dense shape mesh from drowning the markers and the prior.
    d.fidCount = 3.0 * double(d.numMarkers);
    d.surfCount = std::min(double(d.numVerts), 300.0);
    // The square of a thousandth of the marker box side at scan scale. With scale * h = 100 this
    // is 0.1^2 = 0.01, so six markers give a floor of 0.06. The floors bound the weights in
    // nrrHess, where a sum of squares near zero would otherwise send them to infinity.
    double const ext2 = (sim.scale * h) * (sim.scale * h) * 1e-6;
    d.fidFloor = double(d.numMarkers) * ext2;
    d.surfFloor = d.numVerts == 0 ? 1.0 : double(d.numVerts) * ext2;
    return d;
}

// Finds the closest scan point of each posed vertex and stores the plane through it, so that the
// closed forms can treat the surface as fixed planes. The planes belong to the pose they were
// taken at, so new parameters call for new ones. refRot is carried along because the closed forms
// need it to read p.
SurfCorr nrrSurfCorrespond(Data const & data, Quaternion<double> const & refRot,
                           std::vector<Vec3D> const & posedMarkers, std::vector<Vec3D> const & posedVerts)
{
    SurfCorr ret;
    ret.refRot = refRot;
    VY_ASSERT(posedMarkers.size() == data.scanMarkers.size());
    for (size_t kk = 0; kk < posedMarkers.size(); ++kk)
        ret.fidSum += (posedMarkers[kk] - data.scanMarkers[kk]).sqrLen();
    ret.normals.reserve(posedVerts.size() * 3);
    ret.offsets.reserve(posedVerts.size());
    for (Vec3D const & y : posedVerts) {
        OctreeTris::ClosestPt const cp = data.octree.closestPoint(y, OctreeTris::maxDouble);
        double const g = cp.distSq;
        // A vertex lying on the surface has no direction to it; any unit vector then gives a zero
        // residual, and this choice avoids dividing by zero.
        Vec3D const nrm = g > 0.0 ? cp.delta / std::sqrt(g) : Vec3D(0.0, 0.0, 1.0);
        ret.normals.insert(ret.normals.end(), {nrm[0], nrm[1], nrm[2]});
        // The plane n . x = offset through the closest point. For y = (0, 0, 5) and delta (0, 0,
        // 2): normal (0, 0, 1), offset 7, residual 5 - 7 = -2, whose square 4 is distSq. This
        // equality is what lets the two merit forms be compared.
        ret.offsets.push_back(dot(nrm, y + cp.delta));
        ret.surfSum += g;
    }
    return ret;
}

// Recovers the scaled parameters from the model by undoing the offsets and steps of poseTerms; the
// pose scale must be positive for the logarithm. Rotation is left free, as in priorOfParams.
double nrrPrior(Data const & data, Model const & model)
{
    double acc = 0.0;
    for (double c : model.coeffs)
        acc += c * c;
    for (unsigned kk = 0; kk < 3; ++kk) {
        double const t = (model.pose.trans[kk] - data.transOffset[kk]) / data.transStep;
        acc += t * t;
    }
    double const ls = (std::log(model.pose.scale) - data.logScaleOffset) / data.logScaleStep;
    return 0.5 * (acc + ls * ls);
}

// Evaluates the merit at p from the flat arrays against the planes in corr. It equals the
// squared-distance merit when corr was taken at the same p, which is how nrrMerit calls it.
double nrrMeritClosed(Data const & data, SurfCorr const & corr, FS const & weights, std::vector<double> const & p)
{
    size_t const n = data.numModes;
    VY_LOCAL::PoseTerms const pt = VY_LOCAL::poseTerms(data, corr.refRot, p, false);
    Mat33D const sR = pt.R * pt.s;
    double fid = 0.0;
    for (size_t kk = 0; kk < data.numMarkers; ++kk) {
        Vec3D const x = VY_LOCAL::flatPoint(&data.markerMean[3 * kk], &data.markerModes[3 * kk * n], p, n);
        Vec3D const y = sR * (x + pt.T);
        Vec3D const m(data.scanMarkerFlat[3 * kk], data.scanMarkerFlat[3 * kk + 1], data.scanMarkerFlat[3 * kk + 2]);
        fid += (y - m).sqrLen();
    }
    VY_ASSERT(corr.offsets.size() == data.numVerts);
    double surf = 0.0;
    for (size_t vv = 0; vv < data.numVerts; ++vv) {
        Vec3D const x = VY_LOCAL::flatPoint(&data.shapeMean[3 * vv], &data.shapeModes[3 * vv * n], p, n);
        Vec3D const y = sR * (x + pt.T);
        Vec3D const nrm(corr.normals[3 * vv], corr.normals[3 * vv + 1], corr.normals[3 * vv + 2]);
        double const r = dot(nrm, y) - corr.offsets[vv];
        surf += r * r;
    }
    return VY_LOCAL::priorOfParams(p, n) + 0.5 * (weights.fidWeight * fid + weights.surfWeight * surf);
}

// Merit, gradient and Hessian at p with the weights and the planes of corr held fixed. To the
// products of first derivatives it adds each residual times its second derivative, so the Hessian
// is exact for those fixed planes; the change of closest point as a vertex moves is not in it.
Hess nrrHessClosed(Data const & data, SurfCorr const & corr, FS const & weights, std::vector<double> const & p)
{
    size_t const n = data.numModes, P = n + 7;
    VY_LOCAL::PoseTerms const pt = VY_LOCAL::poseTerms(data, corr.refRot, p, true);
    Mat33D const sR = pt.R * pt.s;
    Hess ret;
    ret.gradient.assign(P, 0.0);
    ret.hessian = MatV<double>(uint32_t(P), uint32_t(P));
    // Prior: identity on coefficients, scale and translation.
    for (size_t kk = 0; kk < P; ++kk)
        if (kk <= n || kk >= n + 4) {
            ret.gradient[kk] = p[kk];
            ret.hessian.rc(kk, kk) = 1.0;
        }
    double fid = 0.0, surf = 0.0;
    double const wf = weights.fidWeight, ws = weights.surfWeight;

    MatV<double> J(3, uint32_t(P));
    for (size_t kk = 0; kk < data.numMarkers; ++kk) {
        double const * modes = &data.markerModes[3 * kk * n];
        Vec3D const x = VY_LOCAL::flatPoint(&data.markerMean[3 * kk], modes, p, n);
        Vec3D const z = x + pt.T;
        Vec3D const y = sR * z;
        Vec3D const m(data.scanMarkerFlat[3 * kk], data.scanMarkerFlat[3 * kk + 1], data.scanMarkerFlat[3 * kk + 2]);
        Vec3D const e = y - m;
        fid += e.sqrLen();
        VY_LOCAL::pointJacobian(pt, z, y, modes, n, J);
        for (size_t ii = 0; ii < P; ++ii) {
            ret.gradient[ii] += wf * (J.rc(0, ii) * e[0] + J.rc(1, ii) * e[1] + J.rc(2, ii) * e[2]);
            for (size_t jj = 0; jj < P; ++jj)
                ret.hessian.rc(ii, jj) +=
                    wf * (J.rc(0, ii) * J.rc(0, jj) + J.rc(1, ii) * J.rc(1, jj) + J.rc(2, ii) * J.rc(2, jj));
        }
        // For a marker the residual is the vector y - m, so the weighted residual itself is
        // contracted with the second derivatives of y.
        VY_LOCAL::addSecondOrder(pt, e * wf, z, y, modes, n, ret.hessian);
    }

    VY_ASSERT(corr.offsets.size() == data.numVerts);
    // One row of the surface residuals' Jacobian per vertex: the scratch array of the call.
    Eigen::MatrixXd Js(data.numVerts, P);
    for (size_t vv = 0; vv < data.numVerts; ++vv) {
        double const * modes = &data.shapeModes[3 * vv * n];
        Vec3D const x = VY_LOCAL::flatPoint(&data.shapeMean[3 * vv], modes, p, n);
        Vec3D const z = x + pt.T;
        Vec3D const y = sR * z;
        Vec3D const nrm(corr.normals[3 * vv], corr.normals[3 * vv + 1], corr.normals[3 * vv + 2]);
        double const r = dot(nrm, y) - corr.offsets[vv];
        surf += r * r;
        // The normal carried back into model space: nrm . (s R m) equals g . m, which saves a
        // matrix product per mode. The lines below write all n + 7 columns of the row, as needed
        // since Eigen does not initialise Js.
        Vec3D const g = sR.transpose() * nrm;
        for (size_t kk = 0; kk < n; ++kk)
            Js(vv, kk) = g[0] * modes[3 * kk] + g[1] * modes[3 * kk + 1] + g[2] * modes[3 * kk + 2];
        Js(vv, n) = pt.ls * dot(nrm, y);
        for (unsigned jj = 0; jj < 3; ++jj) {
            Js(vv, n + 1 + jj) = pt.s * dot(nrm, pt.dR[jj] * z);
            Js(vv, n + 4 + jj) = pt.ts * g[jj];
        }
        for (size_t ii = 0; ii < P; ++ii)
            ret.gradient[ii] += ws * r * Js(vv, ii);
        // The plane residual is a scalar with gradient nrm in y, so residual times second
        // derivative becomes (ws * r * nrm) . d2y.
        VY_LOCAL::addSecondOrder(pt, nrm * (ws * r), z, y, modes, n, ret.hessian);
    }
    Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(P, P);
    // Adds ws * Js^T Js in one go, writing just the lower triangle of gram. The loop below
    // therefore reads entries with jj <= ii and mirrors them into the upper half of the Hessian.
    gram.selfadjointView<Eigen::Lower>().rankUpdate(Js.transpose(), ws);
    for (size_t ii = 0; ii < P; ++ii)
        for (size_t jj = 0; jj <= ii; ++jj) {
            ret.hessian.rc(ii, jj) += gram(ii, jj);
            if (ii != jj)
                ret.hessian.rc(jj, ii) += gram(ii, jj);
        }
    ret.merit = VY_LOCAL::priorOfParams(p, n) + 0.5 * (wf * fid + ws * surf);
    return ret;
}

namespace {
namespace VY_LOCAL {

struct Posed
{
    std::vector<Vec3D> markers, verts;
};

// Poses the points through synthShape and the model's own pose, not the flat arrays, so that
// crossCheck compares two separate computations.
Posed posePoints(Data const & data, Model const & model)
{
    return {model.pose.apply(synthShape(data.markerBasis, model.coeffs)),
            model.pose.apply(synthShape(data.shapeBasis, model.coeffs))};
}

// The two forms sum the same residuals in different ways (point-to-plane against squared
// distance), so they differ by rounding: relative to the merit, or to its unit where the
// merit is smaller. The merit counts in prior standard deviations (the data weighted as at
// most P observations of unit variance), so a difference far below 1 is rounding whatever
// the merit's own size; near an exact fit the merit approaches 0, where a relative test
// alone fails on rounding.
void crossCheck(double direct, double closed)
{
    // The bound is 2^-30, about 9.3e-10, times this scale: merits near 57 may differ by about
    // 5.3e-8, while 1e-12 against 3e-12 passes because the scale does not drop below 1.
    double const scale = std::max(0.5 * (std::abs(direct) + std::abs(closed)), 1.0);
    if (std::abs(direct - closed) >= std::ldexp(1.0, -30) * scale)
        VY_ASSERT_M(false, "Registration merit closed form disagrees with direct evaluation");
}

}
}

// Scores a trial p with closest points searched afresh, so it measures true distances rather than
// distances to older planes. Weights and manifold are const here: values are comparable with one
// another, and with the merit of the nrrHess call that set the weights, but not across different
// weights.
double nrrMerit(Data const & data, Model const & templ, Manifold const & manifold, FS const & weights,
                std::vector<double> const & p)
{
    Model const model = manifold.unpack(p, templ);
    VY_LOCAL::Posed const posed = VY_LOCAL::posePoints(data, model);
    SurfCorr const corr = nrrSurfCorrespond(data, manifold.pose.refRot, posed.markers, posed.verts);
    double const closed = nrrMeritClosed(data, corr, weights, p);
    double const direct =
        nrrPrior(data, model) + 0.5 * (weights.fidWeight * corr.fidSum + weights.surfWeight * corr.surfSum);
    VY_LOCAL::crossCheck(direct, closed);
    return closed;
}

Hess nrrHess(Data const & data, Model const & templ, Manifold & manifold, FS & weights, std::vector<double> & p)
{
    // Unpacks p and packs the model again, rewriting p in place and handing the manifold over for
    // change. What follows must use the new p, model and refRot together; a value read before this
    // step could belong to another parametrisation.
    Model const m0 = manifold.unpack(p, templ);
    p.clear();
    manifold.pack(m0, p);
    Model const model = manifold.unpack(p, templ);
    VY_LOCAL::Posed const posed = VY_LOCAL::posePoints(data, model);
    SurfCorr const corr = nrrSurfCorrespond(data, manifold.pose.refRot, posed.markers, posed.verts);
    double const F = corr.fidSum, S = corr.surfSum;
    double const P = double(p.size());
    // Scales the data down to at most as many observations as there are parameters, so the prior
    // keeps its say. With 50 modes P is 57; six markers and 300 or more vertices count 18 + 300,
    // so l = 57 / 318, about 0.18.
    double const l = std::min(1.0, P / (data.surfCount + data.fidCount));
    // Dividing by the current sum of squares estimates the residual variance from the fit itself:
    // the weighted sum becomes fidCount * l, or less once the floor applies. The weights rise as
    // the fit improves and stay as set here until the next nrrHess.
    weights.fidWeight = data.fidCount / std::max(F, data.fidFloor) * l;
    weights.surfWeight = data.surfCount / std::max(S, data.surfFloor) * l;
    Hess ret = nrrHessClosed(data, corr, weights, p);
    double const direct = nrrPrior(data, model) + 0.5 * (weights.fidWeight * F + weights.surfWeight * S);
    VY_LOCAL::crossCheck(direct, ret.merit);
    return ret;
}


namespace {
namespace VY_LOCAL {

// sqrt(mean |v|^2) and sqrt(max |v|^2) of the vectors.
std::pair<double, double> rmsMax(std::vector<Vec3D> const & vs)
{
    double sum = 0.0, mx = 0.0;
    for (Vec3D const & v : vs) {
        double const l2 = v.sqrLen();
        sum += l2;
        mx = std::max(mx, l2);
    }
    // Callers pass non-empty lists, as the mean divides by the count.
    return {std::sqrt(sum / double(vs.size())), std::sqrt(mx)};
}

}
}

std::ostream & operator<<(std::ostream & os, ScanFit const & fit)
{
    // With fewer than three coefficients no RMS is printed. Residuals further down are divided by
    // the pose scale, which turns scan lengths into model lengths.
    if (fit.coeffs.size() >= 3) {
        double acc = 0.0;
        for (double c : fit.coeffs)
            acc += c * c;
        os << "Coeffs RMS: " << std::sqrt(acc / double(fit.coeffs.size())) << " ";
    }
    os << " Base CS ";
    if (fit.markerResiduals.empty())
        os << " No LMS. ";
    else {
        auto const [rms, mx] = VY_LOCAL::rmsMax(fit.markerResiduals);
        os << " LMS RMS: " << rms / fit.pose.scale << " Max: " << mx / fit.pose.scale;
    }
    // Keeps residuals with at least one component that is neither zero nor NaN, so vertices
    // without a usable distance do not lower the RMS: (0, 0, 0) and (NaN, 0, 0) are dropped, (0,
    // 0, 0.1) stays.
    std::vector<Vec3D> nonZero;
    for (Vec3D const & r : fit.surfResiduals)
        if (r[0] != 0.0 || r[1] != 0.0 || r[2] != 0.0)
            if (!(std::isnan(r[0]) || r[0] == 0.0) || !(std::isnan(r[1]) || r[1] == 0.0) ||
                !(std::isnan(r[2]) || r[2] == 0.0))
                nonZero.push_back(r);
    if (nonZero.empty())
        os << " No SRF. ";
    else {
        auto const [rms, mx] = VY_LOCAL::rmsMax(nonZero);
        os << " SRF RMS: " << rms / fit.pose.scale << " Max: " << mx / fit.pose.scale;
    }
    return os;
}

namespace {
namespace VY_LOCAL {

// Root mean square length in model units: a single residual of length 5 at scale 10 gives 0.5. An
// empty list gives NaN rather than 0, so a fit that did not converge, which has no residuals,
// cannot pass for a perfect one.
double rmsOverScale(std::vector<Vec3D> const & residuals, double scale)
{
    if (residuals.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (Vec3D const & r : residuals)
        sum += r.sqrLen();
    return std::sqrt(sum / double(residuals.size())) / scale;
}

}
}

double scanFitMarkerError(ScanFit const & fit) { return VY_LOCAL::rmsOverScale(fit.markerResiduals, fit.pose.scale); }

double scanFitSurfaceError(ScanFit const & fit) { return VY_LOCAL::rmsOverScale(fit.surfResiduals, fit.pose.scale); }

// Cuts the scan down to the surroundings of the markers, so that far parts cannot attract model
// vertices. The markers must be finite already; nrrFit checks them before calling.
TriSurf nrrCropScan(std::vector<Vec3F> const & scanMarkers, TriSurf const & scanSurf)
{
    if (scanSurf.tris.empty())
        throw VyExceptionUserError("The scan has no triangles", "A face scan must be a surface mesh");
    for (Vec3F const & v : scanSurf.verts)
        for (unsigned dd = 0; dd < 3; ++dd)
            if (!std::isfinite(v[dd]))
                throw VyExceptionUserError("The scan has coordinates that are not finite numbers",
                                           "Repair or re-export the scan");
    VY_ASSERT(!scanMarkers.empty());
    Mat<float, 3, 2> const markerBox = pointBounds(scanMarkers);
    Vec3F const lo(markerBox.rc(0, 0), markerBox.rc(1, 0), markerBox.rc(2, 0));
    Vec3F const hi(markerBox.rc(0, 1), markerBox.rc(1, 1), markerBox.rc(2, 1));
    // Half the edge of a cube around the centre of the marker box, so the cube is four times as
    // wide as the box's largest side. Markers spanning x from 0 to 10 as their largest side give e
    // = 20 and a range of -15 to 25.
    float const e = 2.0f * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    Mat<float, 3, 2> box;
    for (unsigned dd = 0; dd < 3; ++dd) {
        float const c = (lo[dd] + hi[dd]) / 2.0f;
        box.rc(dd, 0) = c - e;
        box.rc(dd, 1) = c + e;
    }
    TriSurf ret = cropToBounds(scanSurf, box);
    if (ret.tris.empty())
        throw VyExceptionUserError("Unable to find a good match",
                                   "No part of the scan lies near the markers: place them again");
    return ret;
}

ScanFit nrrFit(ShapeBasis const & markerBasis, std::vector<Vec3F> const & scanMarkers, ShapeBasis const & shapeBasis,
               TriSurf const & scanSurf, NrrCancelFn const & cancelled, uint64_t maxIterations)
{
    VY_LOCAL::checkScanMarkers(scanMarkers);
    TriSurf const cut = nrrCropScan(scanMarkers, scanSurf);
    Data const data = nrrFitData(markerBasis, scanMarkers, shapeBasis, cut);
    Model templ;
    templ.coeffs.assign(data.numModes, 0.0);
    templ.pose = data.initPose;
    Manifold manifold;
    manifold.coeffScale = 1.0;
    // These steps must be the ones poseTerms uses, as p is read both by the manifold and by the
    // closed forms. The manifold takes the scale step as a factor, hence the exponential.
    manifold.pose = PoseManifold(data.initPose, data.transStep, std::exp(data.logScaleStep), data.rotStep);
    std::vector<double> params;
    manifold.pack(templ, params);
    FS weights;
    // A Hessian merit of exactly 0 ends the optimiser as a divergence; the merit is a sum of
    // squares, so 0 is the model meeting the scan and its markers exactly at the current
    // parameters (the start, with no coefficient and no move): the optimum.
    bool exact = false;
    NloHessFn const hessFn = [&](std::vector<double> & p) {
        // Cancellation is polled once per Hessian evaluation, not during merit evaluations, and
        // leaves the fit by an exception. An empty function means the fit cannot be cancelled.
        if (cancelled && cancelled())
            throw VyExceptionUserCancel();
        Hess h = nrrHess(data, templ, manifold, weights, p);
        // Overwritten on each call, so after the optimiser returns it describes the last Hessian
        // evaluated.
        exact = h.merit == 0.0;
        return h;
    };
    NloMeritFn const meritFn = [&](std::vector<double> const & p) {
        return nrrMerit(data, templ, manifold, weights, p);
    };
    Nlo2 const nlo = cNlo2(hessFn, meritFn, params, 20, false, maxIterations, {});
    nloTimingReport(outStreams, nlo);
    ScanFit ret;
    // A failed fit is returned without coefficients or residuals instead of raising, so callers
    // have to tell it from a result.
    if (!nlo.converged && !exact) {
        outStreams << outEndl << "No convergence.";
        return ret;
    }
    // Unpacked with the manifold as the last nrrHess left it, since the solution is relative to
    // that reference rotation.
    Model const fin = manifold.unpack(nlo.solution, templ);
    ret.coeffs = fin.coeffs;
    ret.pose = fin.pose;
    // Residuals of exactly the fitted model.
    std::vector<Vec3D> const posedMarkers = ret.pose.apply(synthShape(data.markerBasis, ret.coeffs));
    std::vector<Vec3D> const posedVerts = ret.pose.apply(synthShape(data.shapeBasis, ret.coeffs));
    // Scan minus model, the same direction as the octree's delta below: both residual lists point
    // from the fitted model to the scan.
    for (size_t kk = 0; kk < posedMarkers.size(); ++kk)
        ret.markerResiduals.push_back(data.scanMarkers[kk] - posedMarkers[kk]);
    ret.surfResiduals.reserve(posedVerts.size());
    for (Vec3D const & y : posedVerts)
        ret.surfResiduals.push_back(data.octree.closestPoint(y, OctreeTris::maxDouble).delta);
    // Report: the share of each merit term at the result.
    SurfCorr const corr = nrrSurfCorrespond(data, manifold.pose.refRot, posedMarkers, posedVerts);
    double const P = double(nlo.solution.size());
    // Repeats the weight formulas of nrrHess for the sums at the solution, as the captured weights
    // date from the last Hessian call. A change to the formulas there has to be made here too.
    double const l = std::min(1.0, P / (data.surfCount + data.fidCount));
    double const wf = data.fidCount / std::max(corr.fidSum, data.fidFloor) * l;
    double const ws = data.surfCount / std::max(corr.surfSum, data.surfFloor) * l;
    double const prior = nrrPrior(data, fin);
    double const total = prior + wf * corr.fidSum + ws * corr.surfSum;
    outStreams << outEndl << "Merit:"
               << " prior: " << toStrPercent(prior / total, 0)
               << " fid err: " << toStrPercent(wf * corr.fidSum / total, 0)
               << " surf err: " << toStrPercent(ws * corr.surfSum / total, 0);
    outStreams << outEndl << "Converged to: " << outPush << ret << outPop;
    return ret;
}

}
