/*
 * Tests the fit of a shape model, a mean plus weighted modes under a similarity pose, to a
 * triangle scan with six markers. The parts are checked first: packing a model into a flat
 * parameter vector, the fit data and correspondences, and the merit with its derivatives. Whole
 * fits follow, run on scans synthesised from known coefficients and a known pose, so that the
 * result can be compared with the truth. Other tests pin how a fit ends without a result: a user
 * error, a cancel, or an empty fit that the verdict rejects. Random input comes from fixed seeds,
 * and one test reads a model from the data directory.
 */
#include "VyLogCapture.hpp"
#include "VyScanFitTestModel.hpp"
#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "face/Vy3Egm.hpp"
#include "io/VyDataDir.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "scanfit/VyNrrLpv.hpp"
#include "scanfit/VySsmLpv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

using namespace Vy;
using namespace Vy::test;

namespace {
namespace VY_LOCAL {

ScanPose truePose()
{
    ScanPose pose;
    pose.scale = 1.7;
    Vec3D axis(0.3, 1.0, 0.2);
    // The axis must have unit length, or cos(half) and axis * sin(half) would not form a unit
    // quaternion. Here the raw length is sqrt(0.09 + 1 + 0.04), about 1.063.
    axis /= axis.len();
    double const half = 0.3; // a turn of 0.6 radians
    pose.rot = Quaternion<double>(std::cos(half), axis * std::sin(half));
    pose.trans = Vec3D(10.0, -20.0, 5.0);
    return pose;
}

// A synthetic model and a scan made from it with the given coefficients in the true pose;
// markers are the scan's six marker positions.
struct SynthCase
{
    // The member order matters: members are initialised as declared, and building the scan reads
    // the model and fills the markers. Declared after the scan, the markers would be written
    // before they are constructed. The tests' structured bindings name the members in this order
    // too.
    SynthModel model;
    std::vector<Vec3F> markers;
    TriSurf scan;
    SynthCase(size_t numModes, unsigned n, uint64_t seed, std::vector<double> const & coeffs, SynthScanOpts opts)
        : model(numModes, n, seed), scan(synthScan(model, coeffs, truePose(), opts, markers))
    {}
};

// Scan options with a grid of n x n samples.
SynthScanOpts gridOpts(unsigned n, bool holes = true, bool extra = true)
{
    SynthScanOpts opts;
    // Noise and seed keep their defaults, so two calls with the same arguments give the same scan
    // for the same model. The grid spans more than the face: u runs from -1.3 to 1.3 while the
    // model covers -1 to 1.
    opts.nu = opts.nv = n;
    opts.holes = holes;
    opts.extra = extra;
    return opts;
}

// Angle in radians between two rotations, from 0 to pi. The quaternions need not be normalised,
// because the dot product is divided by both lengths, but neither may be zero.
double rotAngle(Quaternion<double> const & a, Quaternion<double> const & b)
{
    // The absolute value makes q and -q, which are the same rotation, compare as equal. The
    // identity against a half turn gives d = 0 and so an angle of pi.
    double const d = std::abs(a.real * b.real + dot(a.imag, b.imag)) / std::sqrt(a.sqrLen() * b.sqrLen());
    // Rounding can lift d just above 1, where acos returns NaN, hence the clamp. Near d = 1 the
    // result is coarse: a d that is 1e-16 too small already reads as about 3e-8 radians, so limits
    // on tiny angles must stay well above that.
    return 2.0 * std::acos(std::min(1.0, d));
}

}
}

TEST(ScanFit, MarkerNamesAndConstants)
{
    // The order is part of the contract, since markers are matched by index: 0 to 3 run along the
    // eyes from the right outer corner to the left outer one, 4 and 5 are the mouth corners. The
    // synthetic model lists its marker positions in the same order.
    std::vector<String8> const want{"ExocanthionR", "EndocanthionR", "EndocanthionL",
                                    "ExocanthionL", "MouthCornerR",  "MouthCornerL"};
    EXPECT_EQ(scanMarkerNames(), want);
    EXPECT_EQ(nrrMaxIterations, 200u);
    EXPECT_EQ(maxScanFitMarkerError, 10.0);
}

TEST(ScanFit, SynthShape)
{
    SynthModel const model(4, 5, 3);
    std::vector<Vec3D> const mean = synthShape(model.shape, std::vector<double>(4, 0.0));
    ASSERT_EQ(mean.size(), model.shape.meanVerts.size());
    // Exact equality is right here: zero coefficients add nothing to the mean, and float to double
    // loses nothing.
    for (size_t i = 0; i < mean.size(); ++i)
        EXPECT_EQ(mean[i], model.shape.meanVerts[i].cast<double>());
    std::vector<Vec3D> const one = synthShape(model.shape, {0.0, 2.0, 0.0, 0.0});
    Vec3D const want = model.shape.meanVerts[7].cast<double>() + model.shape.modes[1][7].cast<double>() * 2.0;
    EXPECT_EQ(one[7], want);
    // Three coefficients for four modes: a count that differs from the model's is an internal
    // error and not padded with zeros.
    expectInternalError([&] { synthShape(model.shape, {1.0, 2.0, 3.0}); }, "VyShapeBasis");
}

TEST(ScanFit, ManifoldPackUnpack)
{
    ScanPose pose0;
    pose0.scale = 2.5;
    pose0.trans = Vec3D(1, 2, 3);
    // The scale step goes in as a ratio and is held as its logarithm, so exp(0.03) comes back as
    // 0.03 only up to rounding. The rotation step is held halved, 0.03 becoming 0.015, as a
    // quaternion works with half angles.
    PoseManifold const pm(pose0, 0.3, std::exp(0.03), 0.03);
    EXPECT_NEAR(pm.logScaleStep, 0.03, 1e-15);
    EXPECT_EQ(pm.rotHalfStep[0], 0.015);
    EXPECT_EQ(pm.transStep, 0.3);
    Manifold man{1.0, pm};
    Model m0{std::vector<double>(80, 0.0), pose0};
    std::vector<double> p;
    man.pack(m0, p);
    // 80 coefficients and 7 pose parameters. Rotation starts at index 81, the number of modes plus
    // one, which is why the checks below look at p[81].
    ASSERT_EQ(p.size(), 87u);
    for (double v : p)
        EXPECT_NEAR(v, 0.0, 1e-14);
    Model const back = man.unpack(p, m0);
    EXPECT_EQ(back.pose.trans, pose0.trans);
    EXPECT_EQ(back.pose.rot, pose0.rot);
    EXPECT_NEAR(back.pose.scale, 2.5, 1e-14);
    // A half turn packs to zero rotation parameters and unpacks unchanged.
    Model half = m0;
    // The real part is 0, the case where the ratio of imaginary to real part, the tangent of the
    // half angle, has no finite value. It works because the parameters measure a turn away from a
    // reference rotation, not from the identity.
    half.pose.rot = Quaternion<double>(0.0, 0.0, 1.0, 0.0);
    half.coeffs[3] = 1.5;
    p.clear();
    man.pack(half, p);
    EXPECT_EQ(p[81], 0.0);
    p.push_back(99.0); // extra values are ignored
    Model const h2 = man.unpack(p, half);
    EXPECT_EQ(h2.pose.rot, half.pose.rot);
    EXPECT_EQ(h2.coeffs[3], 1.5);
    // One rotation unit turns by 2 atan(0.015).
    p.assign(87, 0.0);
    p[81] = 1.0;
    // The parameter times the half step, 1 * 0.015, is the tangent of the half angle. The turn is
    // thus about 0.029998 radians, slightly less than the nominal step of 0.03.
    EXPECT_NEAR(VY_LOCAL::rotAngle(man.unpack(p, half).pose.rot, half.pose.rot), 2.0 * std::atan(0.015), 1e-12);
    // 83 values cannot hold 80 coefficients and a pose; too few are refused, while the surplus
    // value above was accepted.
    expectInternalError([&] { man.unpack(std::vector<double>(83, 0.0), half); }, "VyParam");
    // A ratio of 1 has the logarithm 0, and the next line passes a translation step of 0. With
    // either, changing the parameter would not move the pose at all.
    expectInternalError([&] { PoseManifold(pose0, 0.3, 1.0, 0.03); }, "VyParam");
    expectInternalError([&] { PoseManifold(pose0, 0.0, 1.1, 0.03); }, "VyParam");
}

TEST(ScanFit, DataNumbersAndCorrespondences)
{
    // With all coefficients zero the scan's markers are the posed marker means up to float
    // rounding, so the initial similarity has to find the scale 1.7 and land on the markers
    // closely.
    VY_LOCAL::SynthCase const sc(80, 31, 5, std::vector<double>(80, 0.0), VY_LOCAL::gridOpts(40));
    auto const & [model, markers, scan] = sc;
    Data const d = nrrFitData(model.markers, markers, model.shape, scan);
    EXPECT_EQ(d.numMarkers, 6u);
    EXPECT_EQ(d.numModes, 80u);
    EXPECT_EQ(d.numVerts, 31u * 31u);
    EXPECT_EQ(d.rotStep, 0.03);
    EXPECT_EQ(d.logScaleStep, 0.03);
    // The other side in the face plane is shorter: v runs from -0.6 to 1/3, which times 60 gives
    // 56 against 60. The translation step is then 0.03 * 60 = 1.8 in model units.
    double const h = 1.2 * 50.0; // the markers' largest side: u from -0.6 to 0.6
    EXPECT_NEAR(d.transStep, 0.03 * h, 1e-4);
    EXPECT_EQ(d.fidCount, 18.0);
    EXPECT_EQ(d.surfCount, 300.0);
    EXPECT_NEAR(d.initPose.scale, 1.7, 1e-4);
    // Scale times step over 0.03 gives the marker extent in scan units: 1.7 * 1.8 / 0.03 = 102.
    // Its square times 1e-6 is about 0.0104, and each floor is that value times its number of
    // points, 6 markers or 961 vertices.
    double const ext2 = std::pow(d.initPose.scale * d.transStep / 0.03, 2) * 1e-6;
    EXPECT_NEAR(d.fidFloor, 6.0 * ext2, 1e-9 * ext2);
    EXPECT_NEAR(d.surfFloor, 961.0 * ext2, 1e-9 * ext2);
    EXPECT_NEAR(std::log(d.initPose.scale), d.logScaleOffset, 1e-15);
    // The initial pose maps the marker means as the similarity does: near the scan markers.
    Affine3D const aff = d.initPose.asAffine();
    for (size_t k = 0; k < 6; ++k)
        EXPECT_LT((aff * model.markers.meanVerts[k].cast<double>() - markers[k].cast<double>()).len(), 0.05);
    // Flattened arrays: marker-major modes.
    EXPECT_EQ(d.markerModes[(2 * 80 + 5) * 3 + 1], double(model.markers.modes[5][2][1]));
    // The index is (vertex * modes + mode) * 3 + axis, here (100 * 80 + 7) * 3 + 2 = 24023. The
    // basis itself is indexed the other way round, mode before vertex.
    EXPECT_EQ(d.shapeModes[(100 * 80 + 7) * 3 + 2], double(model.shape.modes[7][100][2]));

    // A posed vertex on the scan: normal (0, 0, 1), offset the z of its closest point.
    Vec3D const onScan = scan.verts[5].cast<double>();
    // The scan's own markers stand in for the posed ones, so each marker distance is exactly 0 and
    // so is fidSum.
    std::vector<Vec3D> const posedMarkers = d.scanMarkers;
    SurfCorr const corr = nrrSurfCorrespond(d, Quaternion<double>(), posedMarkers, {onScan, onScan + Vec3D(0, 0, 50)});
    EXPECT_EQ(corr.fidSum, 0.0);
    EXPECT_EQ(corr.normals[0], 0.0);
    EXPECT_EQ(corr.normals[2], 1.0);
    EXPECT_EQ(corr.offsets[0], onScan[2]);
    EXPECT_GT(corr.surfSum, 0.0);
    // The plane residual at the vertex is minus its distance.
    Vec3D const n1(corr.normals[3], corr.normals[4], corr.normals[5]);
    // The normal points from the vertex towards its closest scan point, which makes the residual
    // negative. The first vertex lies on the scan and adds nothing, so the root of surfSum is the
    // second vertex's distance alone.
    EXPECT_NEAR(dot(n1, onScan + Vec3D(0, 0, 50)) - corr.offsets[1], -std::sqrt(corr.surfSum), 1e-9);
}

// The closed-form gradient and Hessian against central differences of the closed-form
// merit, at random points with non-zero rotation parameters and a random reference.
TEST(ScanFit, MeritDerivativesMatchCentralDifferences)
{
    VY_LOCAL::SynthCase const sc(6, 9, 11, std::vector<double>(6, 0.3), VY_LOCAL::gridOpts(30, true, false));
    Data const d = nrrFitData(sc.model.markers, sc.markers, sc.model.shape, sc.scan);
    std::mt19937_64 rng(77);
    std::normal_distribution<double> nd(0.0, 1.0);
    size_t const P = d.numModes + 7;
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<double> p(P);
        for (double & v : p)
            v = nd(rng) * 2.0;
        // Four independent normal values, once normalised, give a rotation drawn evenly from all
        // rotations.
        Quaternion<double> ref(nd(rng), nd(rng), nd(rng), nd(rng));
        ref.normalize();
        Manifold man{1.0, PoseManifold(d.initPose, d.transStep, std::exp(d.logScaleStep), d.rotStep)};
        // The same reference must reach the manifold and nrrSurfCorrespond, because the rotation
        // parameters in p are measured from it. With two different ones the closed form would
        // describe another pose than the one that was matched.
        man.pose.refRot = ref;
        Model templ{std::vector<double>(d.numModes, 0.0), d.initPose};
        Model const model1 = man.unpack(p, templ);
        // The correspondences are found once and then held fixed while p is varied. The
        // derivatives under test are those for fixed normals and offsets; searching again at each
        // shifted point would mix in the change of the closest points.
        SurfCorr const corr = nrrSurfCorrespond(d, ref, model1.pose.apply(synthShape(d.markerBasis, model1.coeffs)),
                                                model1.pose.apply(synthShape(d.shapeBasis, model1.coeffs)));
        FS const w{0.7 + nd(rng) * 0.1, 0.3 + nd(rng) * 0.05};
        Hess const H = nrrHessClosed(d, corr, w, p);
        EXPECT_DOUBLE_EQ(H.merit, nrrMeritClosed(d, corr, w, p));
        double const step = 1e-4;
        // The tolerances scale with the largest gradient and Hessian entries, since an entry near
        // zero carries rounding noise from the large ones. The added 1e-6 covers the case where
        // all are tiny.
        double gmax = 0.0, hmax = 0.0;
        for (double g : H.gradient)
            gmax = std::max(gmax, std::abs(g));
        for (double v : H.hessian.data)
            hmax = std::max(hmax, std::abs(v));
        for (size_t i = 0; i < P; ++i) {
            std::vector<double> pp = p, pm = p;
            pp[i] += step;
            pm[i] -= step;
            double const num = (nrrMeritClosed(d, corr, w, pp) - nrrMeritClosed(d, corr, w, pm)) / (2 * step);
            EXPECT_NEAR(H.gradient[i], num, 1e-6 * gmax + 1e-6) << "gradient " << i << " trial " << trial;
            // The Hessian is differenced from the closed-form gradient, not from the merit: one
            // difference loses far fewer digits than a second difference. This leans on the
            // gradient having been checked against the merit just above.
            Hess const Hp = nrrHessClosed(d, corr, w, pp), Hm = nrrHessClosed(d, corr, w, pm);
            for (size_t j = 0; j < P; ++j) {
                double const numH = (Hp.gradient[j] - Hm.gradient[j]) / (2 * step);
                EXPECT_NEAR(H.hessian.rc(i, j), numH, 1e-6 * hmax + 1e-6) << "hessian " << i << "," << j;
            }
        }
    }
}

TEST(ScanFit, MeritCrossCheckCatchesADisagreement)
{
    VY_LOCAL::SynthCase const sc(6, 9, 12, std::vector<double>(6, 0.0), VY_LOCAL::gridOpts(20));
    Data d = nrrFitData(sc.model.markers, sc.markers, sc.model.shape, sc.scan);
    Model templ{std::vector<double>(6, 0.0), d.initPose};
    Manifold man{1.0, PoseManifold(d.initPose, d.transStep, std::exp(d.logScaleStep), d.rotStep)};
    FS w;
    // Six coefficients and seven pose parameters, none zero, so that the rotation has something to
    // give up when nrrHess rewrites p.
    std::vector<double> p(13, 0.1);
    Hess const H = nrrHess(d, templ, man, w, p);
    EXPECT_GT(w.fidWeight, 0.0);
    EXPECT_GT(w.surfWeight, 0.0);
    // The rewrite re-centres the rotation and leaves the merit unchanged.
    EXPECT_EQ(p[7], 0.0);
    // The turn that p held has moved into the reference, so templ, man, w and p belong together
    // after the call. The old p with the new reference would describe a different pose.
    EXPECT_NEAR(nrrMerit(d, templ, man, w, p), H.merit, 1e-9 * H.merit);
    // A closed form that disagrees with the direct sum by more than 2^-30 is an internal error.
    d.shapeMean[0] += 1e-3;
    // Data holds the shape twice, as a basis and as flattened arrays. Moving one value in one copy
    // makes the two evaluations differ, so code that changes the shape has to change both.
    expectInternalError([&] { nrrMerit(d, templ, man, w, p); }, "VyNrrLpv");
}

TEST(ScanFit, CropCubeAndScanChecks)
{
    std::vector<Vec3F> const markers{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(2, 0, 0),
                                     Vec3F(3, 0, 0), Vec3F(1, 1, 0), Vec3F(2, 1, 0)};
    // Extent 3: a cube of side 12 around (1.5, 0.5, 0): x in [-4.5, 7.5).
    TriSurf s;
    s.verts = {Vec3F(0, 0, 0),    Vec3F(1, 0, 0),    Vec3F(0, 1, 0),
               Vec3F(7.4f, 0, 0), Vec3F(7.5f, 0, 0), Vec3F(-4.5f, 0, 0)};
    // The second triangle reaches x = 7.4 and stays, the third reaches 7.5 and goes although its
    // other corners are inside. The fourth touches the lower side, -4.5, which belongs to the
    // cube, and stays.
    s.tris = {Vec3UI(0, 1, 2), Vec3UI(0, 1, 3), Vec3UI(0, 1, 4), Vec3UI(5, 1, 2)};
    TriSurf const cut = nrrCropScan(markers, s);
    EXPECT_EQ(cut.tris.size(), 3u); // the one touching x = 7.5 (upper side, open) goes
    struct Case
    {
        TriSurf surf;
        char const * msg;
    };
    TriSurf nan = s;
    nan.verts[2][1] = std::nanf("");
    TriSurf far = s;
    // Moved to z = 100, every vertex is beyond the cube's half side of 6, so the crop leaves
    // nothing. That is reported as a bad match, not as a scan without triangles.
    for (Vec3F & v : far.verts)
        v[2] += 100.0f;
    std::vector<Case> const cases{{TriSurf{}, "The scan has no triangles"},
                                  {TriSurf{s.verts, {}}, "The scan has no triangles"},
                                  {nan, "The scan has coordinates that are not finite numbers"},
                                  {far, "Unable to find a good match"}};
    for (Case const & c : cases) {
        VyException const exc = caught([&] { nrrCropScan(markers, c.surf); });
        EXPECT_EQ(exc.contexts.at(0).msg, String8(c.msg));
    }
}

TEST(ScanFit, DegenerateMarkersAreAUserMessage)
{
    VY_LOCAL::SynthCase const sc(4, 9, 13, std::vector<double>(4, 0.0), VY_LOCAL::gridOpts(20));
    auto const & [model, good, scan] = sc;
    std::vector<std::vector<Vec3F>> bad;
    // All six markers in one point: there is no extent from which to get a scale.
    bad.push_back(std::vector<Vec3F>(6, good[0]));
    std::vector<Vec3F> line;
    // Evenly spaced from the first marker to the fourth, with k = 5 landing on the fourth. Markers
    // on a line leave the turn about that line undetermined.
    for (int k = 0; k < 6; ++k)
        line.push_back(good[0] + (good[3] - good[0]) * (0.2f * float(k)));
    bad.push_back(line);
    std::vector<Vec3F> inf = good;
    inf[4][0] = std::numeric_limits<float>::infinity();
    bad.push_back(inf);
    for (auto const & markers : bad) {
        // Only a user error is caught. An internal error would escape and fail the test, which is
        // the point: bad clicks must end in a message for the user.
        try {
            nrrFit(model.markers, markers, model.shape, scan);
            ADD_FAILURE() << "no exception";
        }
        catch (VyExceptionUserError const & exc) {
            EXPECT_EQ(exc.contexts.at(0).msg, String8("Unable to find a good match"));
        }
    }
}

TEST(ScanFit, VerdictOfAFit)
{
    ScanFit ok;
    ok.coeffs.assign(80, 0.1);
    ok.pose.scale = 2.0;
    // Residuals are in scan units and are judged after division by the scale: 19.9 / 2 = 9.95,
    // just inside the limit of 10.
    ok.markerResiduals.assign(6, Vec3D(0, 0, 19.9));
    ok.surfResiduals.assign(100, Vec3D(0, 0, 19.9));
    EXPECT_TRUE(judgeScanFit(ok).ok);
    ScanFit far = ok;
    // One marker is enough: sqrt((60 * 60 + 5 * 19.9 * 19.9) / 6) / 2 is about 15.2.
    far.markerResiduals[0] = Vec3D(0, 0, 60.0); // RMS over scale above 10
    ScanFit offSurface = ok;                    // markers right, the face away from the scan: RMS 12 > 10
    offSurface.surfResiduals.assign(100, Vec3D(0, 0, 24.0));
    ScanFit noSurface = ok;
    noSurface.surfResiduals.clear();
    ScanFit empty = ok;
    empty.coeffs.clear();
    empty.markerResiduals.clear();
    ScanFit nanFit = ok;
    // A NaN compares false with every limit, so a check of the form "error > 10" would let it
    // pass. It has to be looked for explicitly, in the coefficients as well as in the residuals.
    nanFit.coeffs[3] = std::nan("");
    ScanFit nanRes = ok;
    nanRes.markerResiduals[2][1] = std::nan("");
    for (ScanFit const & f : {far, empty, nanFit, nanRes, offSurface, noSurface}) {
        ScanFitVerdict const v = judgeScanFit(f);
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.caption, String8("Unable to find a good match"));
        EXPECT_NE(v.text.m_str.find("\nSelect 'Start Over' and try again"), std::string::npos);
    }
    EXPECT_EQ(judgeScanFit(far).text,
              String8("Perhaps you placed the markers incorrectly\nSelect 'Start Over' and try again"));
    EXPECT_EQ(judgeScanFit(empty).text.m_str.find("The fit did not converge"), 0u);
    EXPECT_EQ(judgeScanFit(offSurface).text,
              String8("The fitted face lies far from the scan's surface\nCheck that the markers are on the subject's "
                      "own right and left: when the face looks at you, its right eye is on your left\nSelect 'Start "
                      "Over' and try again"));
}

TEST(ScanFit, PrintedResult)
{
    ScanFit f;
    f.coeffs = {1.0, 2.0};
    f.pose.scale = 2.0;
    f.markerResiduals = {Vec3D(0, 0, 4)};
    f.surfResiduals = {Vec3D(0, 0, 0), Vec3D(0, 3, 4)};
    std::ostringstream oss;
    oss << f;
    // Lengths are divided by the scale: 4 / 2 = 2 for the marker and 5 / 2 = 2.5 for the surface.
    // The surface RMS equals the maximum because the zero residual is not counted; over both
    // entries it would be about 1.77.
    EXPECT_EQ(oss.str(), " Base CS  LMS RMS: 2 Max: 2 SRF RMS: 2.5 Max: 2.5");
    ScanFit none;
    std::ostringstream o2;
    o2 << none;
    EXPECT_EQ(o2.str(), " Base CS  No LMS.  No SRF. ");
}

// A scan made from the model with known coefficients and pose, noise, holes, a neck and the
// back of the head, sampled on its own grid: the fit recovers pose and coefficients.
TEST(ScanFit, TruthKnownFitRecoversPoseAndCoefficients)
{
    SynthModel const model(80, 31, 21);
    // One generator feeds first the coefficients and then the click noise, so adding or reordering
    // draws changes the case and the errors the limits below were set from.
    std::mt19937_64 rng(5);
    std::normal_distribution<double> nd(0.0, 0.7);
    std::vector<double> truth(80);
    for (double & c : truth)
        c = nd(rng);
    ScanPose const pose = VY_LOCAL::truePose();
    std::vector<Vec3F> markers;
    SynthScanOpts opts;
    TriSurf const scan = synthScan(model, truth, pose, opts, markers);
    // The user's clicks are off by about a tenth of a model unit.
    std::normal_distribution<double> clickNoise(0.0, 0.1 * pose.scale);
    for (Vec3F & m : markers)
        for (unsigned d = 0; d < 3; ++d)
            m[d] += float(clickNoise(rng));
    // The capture has to exist before the fit starts, as the log is searched at the end for the
    // convergence and merit lines.
    LogCapture log;
    ScanFit const fit = nrrFit(model.markers, markers, model.shape, scan);
    ASSERT_EQ(fit.coeffs.size(), 80u) << log.oss.str();
    double cerr = 0.0, cnorm = 0.0;
    for (size_t k = 0; k < 80; ++k) {
        cerr += (fit.coeffs[k] - truth[k]) * (fit.coeffs[k] - truth[k]);
        cnorm += truth[k] * truth[k];
    }
    cerr = std::sqrt(cerr / 80), cnorm = std::sqrt(cnorm / 80);
    // The fitted surface, mapped to model units, against the true surface.
    std::vector<Vec3D> const fitPts = fit.pose.apply(synthShape(model.shape, fit.coeffs));
    std::vector<Vec3D> const truePts = pose.apply(synthShape(model.shape, truth));
    double serr = 0.0;
    // Points are compared index by index, as both surfaces come from the same basis. Dividing by
    // the true scale turns scan units into model units.
    for (size_t i = 0; i < fitPts.size(); ++i)
        serr = std::max(serr, (fitPts[i] - truePts[i]).len() / pose.scale);
    double const scaleErr = std::abs(fit.pose.scale / pose.scale - 1.0);
    double const angErr = VY_LOCAL::rotAngle(fit.pose.rot, pose.rot);
    double const transErr = (fit.pose.trans - pose.trans).len();
    std::cout << "truth-known fit: coeff RMS error " << cerr << " (truth RMS " << cnorm << "), scale error " << scaleErr
              << ", rotation error " << angErr << " rad, translation error " << transErr
              << " model units, largest vertex error " << serr << " model units, marker error "
              << scanFitMarkerError(fit) << std::endl;
    // Reached: coefficient RMS error 0.035 (truth RMS 0.61), scale 0.0003, rotation 0.0011
    // rad, translation 0.06 model units, largest vertex error 0.69 model units. The largest
    // vertex errors lie over the holes, where model vertices meet the holes' rims; without
    // holes the largest is 0.12. The limits keep about twice the reached errors.
    EXPECT_LT(cerr, 0.07);
    EXPECT_LT(scaleErr, 0.001);
    EXPECT_LT(angErr, 0.0025);
    EXPECT_LT(transErr, 0.15);
    EXPECT_LT(serr, 1.4);
    EXPECT_LT(scanFitMarkerError(fit), 0.1);
    EXPECT_TRUE(judgeScanFit(fit).ok);
    EXPECT_NE(log.oss.str().find("Converged to: "), std::string::npos);
    EXPECT_NE(log.oss.str().find("Merit: prior: "), std::string::npos);
}

TEST(ScanFit, IterationCapGivesNoConvergence)
{
    VY_LOCAL::SynthCase const sc(10, 15, 22, std::vector<double>(10, 1.0), SynthScanOpts{});
    auto const & [model, markers, scan] = sc;
    LogCapture log;
    // The empty braces pass no cancel callback and the 1 caps the iterations. Running out of
    // iterations does not throw: the fit comes back with empty coefficients and residuals and a
    // scale of 1, so callers have to judge it before use.
    ScanFit const fit = nrrFit(model.markers, markers, model.shape, scan, {}, 1);
    EXPECT_TRUE(fit.coeffs.empty());
    EXPECT_TRUE(fit.markerResiduals.empty());
    EXPECT_EQ(fit.pose.scale, 1.0);
    EXPECT_NE(log.oss.str().find("No convergence."), std::string::npos);
    EXPECT_FALSE(judgeScanFit(fit).ok);
}

TEST(ScanFit, CancelEndsTheFitWithinOneIteration)
{
    VY_LOCAL::SynthCase const sc(10, 15, 23, std::vector<double>(10, 1.0), SynthScanOpts{});
    auto const & [model, markers, scan] = sc;
    LogCapture log;
    int asked = 0;
    bool raised = false;
    try {
        // The callback answers false the first time and true the second, so one iteration runs
        // before the cancel.
        nrrFit(model.markers, markers, model.shape, scan, [&] { return ++asked == 2; });
    }
    catch (VyExceptionUserCancel const &) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(asked, 2); // asked once per iteration; nothing runs after the cancel
}

TEST(ScanFit, ModelLoadsOnceWhileItsFilesAreUnchanged)
{
    String8 const dir = testScratchDir("LibVyInternal");
    String8 const base = dir + "model";
    SynthModel const model(50, 7, 24);
    Mesh mesh;
    mesh.verts = model.shape.meanVerts;
    Surf surf;
    for (uint32_t j = 0; j + 1 < 7; ++j)
        for (uint32_t i = 0; i + 1 < 7; ++i)
            surf.tris.vertInds.push_back(Vec3UI(j * 7 + i, j * 7 + i + 1, j * 7 + i + 8));
    mesh.surfaces.push_back(surf);
    std::vector<String8> const names = scanMarkerNames();
    for (uint32_t k = 0; k < 6; ++k)
        mesh.markedVerts.push_back({k * 5 + 3, names[k]});
    saveTri(base + ".tri", mesh);
    // The modes are written as two groups, 30 and 20. Loading joins them again in order, so mode
    // 31 checked below comes from the second group.
    saveEgm(std::vector<SsmMode>(model.shape.modes.begin(), model.shape.modes.begin() + 30),
            std::vector<SsmMode>(model.shape.modes.begin() + 30, model.shape.modes.end()), base + ".egm");
    // The counter runs for the whole process and other tests may have loaded models, so only
    // differences from this value mean anything.
    uint64_t const before = scanFitModelLoads();
    auto const m1 = scanFitModelAt(base, names);
    auto const m2 = scanFitModelAt(base, names);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(scanFitModelLoads(), before + 1);
    EXPECT_EQ(m1->shape.modes.size(), 50u);
    // Marker k sits at vertex k * 5 + 3, so marker 2 is vertex 13.
    EXPECT_EQ(m1->markers.meanVerts[2], mesh.verts[13]);
    EXPECT_EQ(m1->markers.modes[31][2], m1->shape.modes[31][13]);
    // A changed file is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mesh.verts[0][0] += 1.0f;
    saveTri(base + ".tri", mesh);
    // The write time is pushed 5 seconds ahead so that the change is noticed even where the file
    // system keeps coarse times.
    std::filesystem::last_write_time(toFsPath(base + ".tri"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    auto const m3 = scanFitModelAt(base, names);
    EXPECT_EQ(scanFitModelLoads(), before + 2);
    EXPECT_EQ(m3->shape.meanVerts[0], mesh.verts[0]);
    // A marker the model lacks is an internal error.
    std::vector<String8> other = names;
    other[5] = "Nose";
    expectInternalError([&] { loadScanFitModel(base, other); }, "VySsmLpv");
}

// A scan that is the data directory's scan-fit model itself, in its own place and moved by a
// similarity, with the markers at the model's marker vertices: the merit starts within
// rounding of zero, where the closed form and the direct sum differ by more than any
// relative tolerance. The fit keeps the mean shape and finds the pose.
TEST(ScanFit, TheModelsOwnMeshFits)
{
    std::vector<String8> const names = scanMarkerNames();
    Mesh const model = loadTri(dataDir() + "tools/nrr/ko8kTrmMv.tri");
    ASSERT_FALSE(model.surfaces.empty());
    // In place the merit is exactly 0 (which the optimiser takes for a divergence); shifted
    // or turned it is within rounding of 0.
    ScanPose shifted, turned;
    shifted.trans = Vec3D(10.0, -20.0, 5.0);
    turned.rot = VY_LOCAL::truePose().rot;
    turned.scale = 0.8;
    std::vector<ScanPose> const poses{ScanPose{}, shifted, turned};
    for (size_t pi = 0; pi < poses.size(); ++pi) {
        ScanPose const & pose = poses[pi];
        SCOPED_TRACE("pose " + std::to_string(pi));
        Mesh scan = model;
        // The model's marked vertices are dropped, so the fit can find the markers only through
        // the surface points added below.
        scan.markedVerts.clear();
        Affine3D const aff = pose.asAffine();
        for (Vec3F & v : scan.verts)
            v = (aff * v.cast<double>()).cast<float>();
        for (size_t k = 0; k < names.size(); ++k) {
            auto const mv = std::find_if(model.markedVerts.begin(), model.markedVerts.end(),
                                         [&](MarkedVert const & m) { return m.label == names[k]; });
            ASSERT_NE(mv, model.markedVerts.end()) << names[k];
            // All weight lies on one corner, so the marker falls exactly on the moved vertex. The
            // vertex must belong to a triangle of the first surface, or pointAtVert throws.
            scan.surfaces[0].surfPoints.push_back(pointAtVert(scan.surfaces[0].tris, mv->idx, names[k]));
        }
        LogCapture log;
        ScanFit fit;
        try {
            fit = fitSsmToScan(names, scan);
        }
        catch (VyException const & exc) {
            // A failure is recorded and the loop goes on, so one bad pose does not hide the
            // results of the others.
            ADD_FAILURE() << exc.englishMessage();
            continue;
        }
        if (fit.coeffs.size() != 80u) {
            ADD_FAILURE() << log.oss.str();
            continue;
        }
        EXPECT_TRUE(judgeScanFit(fit).ok);
        double coeffMax = 0.0;
        for (double c : fit.coeffs)
            coeffMax = std::max(coeffMax, std::abs(c));
        std::cout << "the model's own mesh, scale " << pose.scale << ": marker error " << scanFitMarkerError(fit)
                  << ", surface error " << scanFitSurfaceError(fit) << " model units, largest coefficient " << coeffMax
                  << std::endl;
        EXPECT_LT(scanFitMarkerError(fit), 1e-3);
        EXPECT_LT(scanFitSurfaceError(fit), 1e-3);
        EXPECT_LT(coeffMax, 1e-3);
        EXPECT_NEAR(fit.pose.scale, pose.scale, 1e-5 * pose.scale);
        EXPECT_LT(VY_LOCAL::rotAngle(fit.pose.rot, pose.rot), 1e-5);
    }
}

// The markers are searched over every surface; quads are fitted as triangles; a marker
// that was not placed is named.
TEST(ScanFit, FitFromAMeshWithMarkersOnTwoSurfaces)
{
    VY_LOCAL::SynthCase const sc(50, 15, 31, std::vector<double>(50, 0.2), VY_LOCAL::gridOpts(60, false, false));
    auto const & [model, markers, scan] = sc;
    Mesh mesh;
    mesh.verts = scan.verts;
    Surf quads, tris;
    for (size_t t = 0; t + 1 < scan.tris.size(); t += 2) {
        Vec3UI const a = scan.tris[t], b = scan.tris[t + 1]; // (a, b, d) and (a, d, c)
        // The corners go round the cell as a, b, d, c. For the first cell of the 60 wide grid the
        // triangles (0, 1, 61) and (0, 61, 60) become the quad (0, 1, 61, 60).
        quads.quads.vertInds.push_back(Mat<uint32_t, 4, 1>(a[0], a[1], a[2], b[2]));
    }
    // One extra triangle per marker carries its surface point, half on a second surface.
    std::vector<String8> const names = scanMarkerNames();
    for (size_t k = 0; k < 6; ++k) {
        uint32_t const base = uint32_t(mesh.verts.size());
        mesh.verts.push_back(markers[k]);
        mesh.verts.push_back(markers[k] + Vec3F(0.01f, 0, 0));
        mesh.verts.push_back(markers[k] + Vec3F(0, 0.01f, 0));
        Surf & s = k % 2 ? tris : quads;
        // Taken before the push, so it is the index of the triangle added next. Full weight on
        // that triangle's first corner puts the surface point exactly on the marker.
        uint32_t const te = uint32_t(s.tris.size()); // tris come first
        s.tris.vertInds.push_back(Vec3UI(base, base + 1, base + 2));
        s.surfPoints.push_back({te, Vec3F(1, 0, 0), names[k]});
    }
    // The surfaces are copied into the mesh, so this must follow the loop that fills them.
    mesh.surfaces = {quads, tris};
    ScanFitModel const sfm{model.shape, model.markers};
    LogCapture log;
    ScanFit const fit = fitSsmToScanWith(sfm, names, mesh);
    ASSERT_EQ(fit.coeffs.size(), 50u);
    EXPECT_LT(scanFitMarkerError(fit), 0.5);
    EXPECT_NEAR(fit.pose.scale, 1.7, 0.02);
    // Odd markers were put on the second surface, so 1, 3 and 5 are now missing. The error has to
    // name at least the first of them, EndocanthionR.
    mesh.surfaces[1].surfPoints.clear();
    VyException const exc = caught([&] { fitSsmToScanWith(sfm, names, mesh); });
    EXPECT_EQ(exc.contexts.at(0).msg, String8("Surface point not found"));
    EXPECT_TRUE(mentions(exc, "EndocanthionR"));
}
