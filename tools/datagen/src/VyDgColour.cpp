#include "VyDgColour.hpp"
#include "VyDgEigen.hpp"
#include "VyDgWrite.hpp"

#include "core/VyException.hpp"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>

namespace Vy {

namespace {
namespace VY_LOCAL {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

unsigned const mapSize = 256, superSize = 512;
double const browGain = 3.4;

V3 samplePhoto(ImgRgba8 const & img, V2 p)
{
    double x = p.x() - 0.5, y = p.y() - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    V3 r = V3::Zero();
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            int xi = std::clamp(x0 + dx, 0, int(img.width()) - 1), yi = std::clamp(y0 + dy, 0, int(img.height()) - 1);
            Rgba8 px = img.xy(size_t(xi), size_t(yi));
            r += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * V3(px.r(), px.g(), px.b());
        }
    return r;
}

std::vector<V3> fineNormals(DgMesh const & m)
{
    std::vector<V3> n(m.pos.size(), V3::Zero());
    for (auto const & t : m.tris) {
        V3 fn = (m.pos[size_t(t[1])] - m.pos[size_t(t[0])]).cross(m.pos[size_t(t[2])] - m.pos[size_t(t[0])]);
        for (int k = 0; k < 3; ++k)
            n[size_t(t[k])] += fn;
    }
    for (auto & v : n)
        v.normalize();
    return n;
}

// Optical density of a colour in steps (0-255): -log of the colour normalised to white.
// Absorbers (melanin, haemoglobin) add their density vectors; shading adds a multiple
// of (1, 1, 1).
V3 opticalDensity(V3 const & c)
{
    return V3(-std::log((c.x() + 0.5) / 256), -std::log((c.y() + 0.5) / 256), -std::log((c.z() + 0.5) / 256));
}

// The chromatic plane of optical density (orthogonal to shading) and the luminance axis.
V3 const chromaU = V3(1, -1, 0) / std::sqrt(2.0), chromaV = V3(1, 1, -2) / std::sqrt(6.0);
V3 const lumAxis = V3(1, 1, 1) / std::sqrt(3.0);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Robust statistics of a photo's skin in optical density.
struct SkinStats
{
    V3 median = V3::Zero();
    V3 centre = V3::Zero(), sigma = V3::Ones(); // of (luminance, chroma u, chroma v)
    static V3 coords(V3 const & d) { return V3(d.dot(lumAxis), d.dot(chromaU), d.dot(chromaV)); }
    bool isSkin(V3 const & d) const
    {
        if (d.minCoeff() < 0.025) // a clipped channel
            return false;
        V3 z = (coords(d) - centre).cwiseQuotient(sigma);
        return std::abs(z.x()) < 3 && std::abs(z.y()) < 3 && std::abs(z.z()) < 3;
    }
};

SkinStats skinStats(std::vector<V3> const & od)
{
    if (od.size() < 100)
        throwVyException("Too few skin samples in the photos", "the colour model");
    SkinStats st;
    std::vector<double> ch(od.size());
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < od.size(); ++i)
            ch[i] = od[i][c];
        st.median[c] = median(ch);
    }
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < od.size(); ++i)
            ch[i] = SkinStats::coords(od[i])[c];
        st.centre[c] = median(ch);
        for (double & v : ch)
            v = std::abs(v - st.centre[c]);
        st.sigma[c] = std::max(0.01, 1.4826 * median(ch));
    }
    return st;
}

// The colour axes of skin in optical density: the melanin and haemoglobin directions
// (unit vectors, lifted off the chromatic plane so that no channel gets lighter as the
// absorber grows) with the spread of each over the skin, and the spread of the luminance.
struct SkinAxes
{
    V3 melanin, haemoglobin;
    double sdMelanin = 0, sdHaemoglobin = 0, sdLuminance = 0;
};

double excessKurtosis(std::vector<double> const & y)
{
    double m2 = 0, m4 = 0;
    for (double v : y) {
        m2 += v * v;
        m4 += v * v * v * v;
    }
    m2 /= double(y.size());
    m4 /= double(y.size());
    return m4 / (m2 * m2) - 3;
}

// Independent components of the chromatic part of the skin samples (densities less their
// photo's median): whitening, then the rotation of largest total |excess kurtosis|, found
// by a search in 0.5-degree steps (deterministic). Each component is then matched to the
// absorber whose spectral shape it resembles: melanin absorbs blue most and red least,
// haemoglobin absorbs green most and red least.
SkinAxes skinAxes(std::vector<V3> const & samples)
{
    size_t const n = samples.size();
    Eigen::Matrix2d cov = Eigen::Matrix2d::Zero();
    std::vector<Eigen::Vector2d> x(n);
    std::vector<double> lum(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = Eigen::Vector2d(samples[i].dot(chromaU), samples[i].dot(chromaV));
        lum[i] = samples[i].mean();
    }
    Eigen::Vector2d mu = Eigen::Vector2d::Zero();
    for (auto const & v : x)
        mu += v;
    mu /= double(n);
    for (auto & v : x) {
        v -= mu;
        cov += v * v.transpose();
    }
    cov /= double(n);
    // The generator's one compiled solver (VyDgEigen.hpp) rather than a fixed-size one.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> const es{Eigen::MatrixXd(cov)};
    Eigen::Vector2d const evals = es.eigenvalues();
    Eigen::Matrix2d const evecs = es.eigenvectors();
    Eigen::Matrix2d const white = evals.cwiseMax(1e-12).cwiseSqrt().cwiseInverse().asDiagonal() * evecs.transpose();
    Eigen::Matrix2d const unwhite = evecs * evals.cwiseMax(1e-12).cwiseSqrt().asDiagonal();
    std::vector<Eigen::Vector2d> z(n);
    for (size_t i = 0; i < n; ++i)
        z[i] = white * x[i];
    double best = -1, bestTheta = 0;
    std::vector<double> y1(n), y2(n);
    for (int step = 0; step < 180; ++step) {
        double th = step * M_PI / 360;
        double c = std::cos(th), s = std::sin(th);
        for (size_t i = 0; i < n; ++i) {
            y1[i] = c * z[i].x() + s * z[i].y();
            y2[i] = -s * z[i].x() + c * z[i].y();
        }
        double k = std::abs(excessKurtosis(y1)) + std::abs(excessKurtosis(y2));
        if (k > best) {
            best = k;
            bestTheta = th;
        }
    }
    double c = std::cos(bestTheta), s = std::sin(bestTheta);
    Eigen::Matrix2d rot;
    rot << c, s, -s, c;
    Eigen::Matrix2d const mix = unwhite * rot.transpose(); // columns: the components' density vectors
    V3 comp[2];
    for (int k = 0; k < 2; ++k)
        comp[k] = mix(0, k) * chromaU + mix(1, k) * chromaV;
    auto chromatic = [](V3 v) { return V3(v - v.mean() * V3::Ones()).normalized(); };
    V3 const melPrior = chromatic(V3(0.24, 0.42, 0.85)), hbPrior = chromatic(V3(0.1, 1.0, 0.7));
    auto score = [&](int mel) {
        return std::abs(comp[mel].normalized().dot(melPrior)) + std::abs(comp[1 - mel].normalized().dot(hbPrior));
    };
    int const mel = score(0) >= score(1) ? 0 : 1;
    V3 m = comp[mel], h = comp[1 - mel];
    if (m.dot(melPrior) < 0)
        m = -m;
    if (h.dot(hbPrior) < 0)
        h = -h;
    auto lift = [](V3 v) {
        double sd = v.norm();
        V3 d = v / sd;
        d -= d.minCoeff() * V3::Ones();
        // Keep the chromatic spread: the lifted vector's chromatic part equals the component's.
        return std::pair<V3, double>(d.normalized(), sd * d.norm());
    };
    SkinAxes ax;
    std::tie(ax.melanin, ax.sdMelanin) = lift(m);
    std::tie(ax.haemoglobin, ax.sdHaemoglobin) = lift(h);
    double ml = 0, vl = 0;
    for (double v : lum)
        ml += v;
    ml /= double(n);
    for (double v : lum)
        vl += (v - ml) * (v - ml);
    ax.sdLuminance = std::sqrt(vl / double(n));
    return ax;
}

// Push-pull fill: texels of weight below one take colour from ever coarser averages.
std::vector<V3> pushPullFill(std::vector<V3> col, std::vector<double> w, unsigned size)
{
    // col is premultiplied by w.
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i] > 1) {
            col[i] /= w[i];
            w[i] = 1;
        }
    if (size == 1)
        return col;
    unsigned h = size / 2;
    std::vector<V3> cc(size_t(h) * h, V3::Zero());
    std::vector<double> cw(size_t(h) * h, 0);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            size_t i = size_t(y / 2) * h + x / 2;
            cc[i] += col[size_t(y) * size + x];
            cw[i] += w[size_t(y) * size + x];
        }
    std::vector<V3> coarse = pushPullFill(cc, cw, h);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // bilinear sample of the filled coarse level
            double cx = (x + 0.5) / 2 - 0.5, cy = (y + 0.5) / 2 - 0.5;
            int x0 = int(std::floor(cx)), y0 = int(std::floor(cy));
            double fx = cx - x0, fy = cy - y0;
            V3 s = V3::Zero();
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int xi = std::clamp(x0 + dx, 0, int(h) - 1), yi = std::clamp(y0 + dy, 0, int(h) - 1);
                    s += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * coarse[size_t(yi) * h + size_t(xi)];
                }
            size_t i = size_t(y) * size + x;
            col[i] += (1 - w[i]) * s;
        }
    return col;
}

// Normalised Gaussian smoothing of a weighted map (size x size): returns the smoothed
// premultiplied colour and the smoothed weight; their ratio is the weighted local mean.
void smoothWeighted(std::vector<V3> const & col, std::vector<double> const & w, unsigned size, double sigma,
                    std::vector<V3> & outCol, std::vector<double> & outW)
{
    int const rad = int(std::ceil(3 * sigma));
    std::vector<double> g(size_t(2 * rad + 1));
    for (int d = -rad; d <= rad; ++d)
        g[size_t(d + rad)] = std::exp(-0.5 * d * d / (sigma * sigma));
    auto pass = [&](std::vector<V3> const & in, std::vector<double> const & win, bool horizontal, std::vector<V3> & out,
                    std::vector<double> & wout) {
        out.assign(in.size(), V3::Zero());
        wout.assign(in.size(), 0);
        for (int y = 0; y < int(size); ++y)
            for (int x = 0; x < int(size); ++x) {
                size_t const o = size_t(y) * size + size_t(x);
                for (int d = -rad; d <= rad; ++d) {
                    int const xx = horizontal ? x + d : x, yy = horizontal ? y : y + d;
                    if (xx < 0 || yy < 0 || xx >= int(size) || yy >= int(size))
                        continue;
                    size_t const i = size_t(yy) * size + size_t(xx);
                    out[o] += g[size_t(d + rad)] * in[i];
                    wout[o] += g[size_t(d + rad)] * win[i];
                }
            }
    };
    std::vector<V3> h;
    std::vector<double> hw;
    pass(col, w, true, h, hw);
    pass(h, hw, false, outCol, outW);
}

}
}

std::vector<Eigen::Vector2d> detectLandmarks68(ImgRgba8 const & photo, std::string const & predictorPath,
                                               std::string const & photoName)
{
    static std::unique_ptr<dlib::shape_predictor> predictor;
    if (!predictor) {
        predictor = std::make_unique<dlib::shape_predictor>();
        try {
            dlib::deserialize(predictorPath) >> *predictor;
        }
        catch (std::exception const & e) {
            predictor.reset();
            throwVyException(String8("Unable to read the shape predictor: ") + e.what(), predictorPath);
        }
    }
    dlib::array2d<dlib::rgb_pixel> img(long(photo.height()), long(photo.width()));
    for (unsigned y = 0; y < photo.height(); ++y)
        for (unsigned x = 0; x < photo.width(); ++x) {
            Rgba8 p = photo.xy(x, y);
            img[long(y)][long(x)] = dlib::rgb_pixel(p.r(), p.g(), p.b());
        }
    dlib::frontal_face_detector det = dlib::get_frontal_face_detector();
    std::vector<dlib::rectangle> faces = det(img);
    if (faces.empty())
        throwVyException("No face found in the photo", photoName);
    dlib::rectangle best = faces[0];
    for (auto const & f : faces)
        if (f.area() > best.area())
            best = f;
    dlib::full_object_detection shape = (*predictor)(img, best);
    if (shape.num_parts() != 68)
        throwVyException("The shape predictor did not give 68 points", predictorPath);
    std::vector<VY_LOCAL::V2> r;
    for (unsigned i = 0; i < 68; ++i)
        r.emplace_back(shape.part(i).x() + 0.5, shape.part(i).y() + 0.5);
    return r;
}

Eigen::Vector2d DgPhotoFit::map(Eigen::Vector3d const & p) const
{
    VY_LOCAL::V2 q = proj * p.homogeneous();
    // Smooth residual warp: Gaussian-weighted average of the landmark residuals.
    double sigma2 = 2 * 18.0 * 18.0, sw = 0.02;
    VY_LOCAL::V2 s = VY_LOCAL::V2::Zero();
    for (size_t i = 0; i < anchorsImg.size(); ++i) {
        double w = std::exp(-(q - anchorsImg[i]).squaredNorm() / sigma2);
        s += w * residuals[i];
        sw += w;
    }
    q += s / sw;
    double const t = std::clamp((p.y() - (localFloorY - localFade)) / localFade, 0.0, 1.0);
    if (t <= 0)
        return q;
    VY_LOCAL::V2 local = VY_LOCAL::V2::Zero();
    for (size_t i = 0; i < localCentres.size(); ++i)
        local += localWeights[i] * std::exp(-(q - localCentres[i]).squaredNorm() / (2 * localSigma * localSigma));
    return q + t * t * (3 - 2 * t) * local;
}

DgPhotoFit fitMeshToLandmarks(DgFaceMesh const & fm, std::vector<int> const & vtx68,
                              std::vector<Eigen::Vector2d> const & lms)
{
    // Scaled orthographic camera from the inner points (17-67); the outline points only
    // steer the residual warp.
    Eigen::MatrixXd a(51, 4);
    Eigen::MatrixXd b(51, 2);
    for (int i = 17; i < 68; ++i) {
        VY_LOCAL::V3 const & p = fm.fine.pos[size_t(vtx68[size_t(i)])];
        a.row(i - 17) << p.x(), p.y(), p.z(), 1;
        b.row(i - 17) = lms[size_t(i)].transpose();
    }
    Eigen::MatrixXd sol = a.colPivHouseholderQr().solve(b); // 4 x 2
    Eigen::Matrix<double, 2, 3> lin = sol.topRows(3).transpose();
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(lin, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::Matrix<double, 2, 3> rot = svd.matrixU() * svd.matrixV().transpose();
    double s = svd.singularValues().mean();
    DgPhotoFit fit;
    fit.proj.leftCols<3>() = s * rot;
    VY_LOCAL::V2 off = VY_LOCAL::V2::Zero();
    for (int i = 17; i < 68; ++i)
        off += lms[size_t(i)] - s * rot * fm.fine.pos[size_t(vtx68[size_t(i)])];
    fit.proj.col(3) = off / 51.0;
    fit.viewDir = -(VY_LOCAL::V3(rot.row(0)).cross(VY_LOCAL::V3(rot.row(1)))).normalized();
    for (int i = 0; i < 68; ++i) {
        VY_LOCAL::V2 q = fit.proj * fm.fine.pos[size_t(vtx68[size_t(i)])].homogeneous();
        fit.anchorsImg.push_back(q);
        fit.residuals.push_back(lms[size_t(i)] - q);
    }
    // The local warp through the brows (17-26) and the eyes (36-47): radial functions of
    // 0.12 of the pupil distance, solved to take what the smooth warp leaves at those
    // points to zero; under the eyes it fades out over 0.15 of the pupil distance, so that
    // the skin where the photos meet under the eyes keeps the smooth warp.
    double const pupils = (0.5 * (lms[42] + lms[45]) - 0.5 * (lms[36] + lms[39])).norm();
    fit.localSigma = 0.12 * std::max(pupils, 1.0);
    auto const meshAt = [&](int i) { return fm.fine.pos[size_t(vtx68[size_t(i)])]; };
    fit.localFloorY = meshAt(17).y();
    fit.localFade = 0.15 * (0.5 * (meshAt(42) + meshAt(45)) - 0.5 * (meshAt(36) + meshAt(39))).norm();
    std::vector<VY_LOCAL::V2> centres, rest;
    for (int i = 17; i < 48; ++i)
        if (i < 27 || i >= 36) {
            fit.localFloorY = std::min(fit.localFloorY, meshAt(i).y());
            centres.push_back(fit.map(meshAt(i)));
            rest.push_back(lms[size_t(i)] - centres.back());
        }
    fit.localCentres = centres;
    size_t const nl = centres.size();
    Eigen::MatrixXd k(nl, nl);
    Eigen::MatrixXd r(nl, 2);
    for (size_t i = 0; i < nl; ++i) {
        for (size_t j = 0; j < nl; ++j)
            k(Eigen::Index(i), Eigen::Index(j)) = std::exp(-(fit.localCentres[i] - fit.localCentres[j]).squaredNorm() /
                                                           (2 * fit.localSigma * fit.localSigma));
        r.row(Eigen::Index(i)) = rest[i].transpose();
    }
    Eigen::MatrixXd const wts = k.colPivHouseholderQr().solve(r);
    for (size_t i = 0; i < nl; ++i)
        fit.localWeights.push_back(wts.row(Eigen::Index(i)).transpose());
    return fit;
}

DgColourModel makeDgColourModel(DgSources const & src, DgFaceMesh const & fm)
{
    DgColourModel cm;
    cm.lmsAstronaut = detectLandmarks68(src.astronaut, src.localizerPath, "astronaut.png");
    cm.lmsGrace = detectLandmarks68(src.graceHopper, src.localizerPath, "grace_hopper.jpg");
    DgMesh const & m = fm.fine;
    std::vector<VY_LOCAL::V3> const nrm = VY_LOCAL::fineNormals(m);

    // Below this height Grace Hopper's photo shows skin; above it, glasses and a cap.
    double const lidY = surfPointPos(m, m.pos, findLabel(fm.labels, "EYE_LID_LOWER_LEFT")).y();
    // The astronaut's fringe covers the forehead above this height, and her hair the
    // temples outside the eyes' outer corners.
    double const browY = surfPointPos(m, m.pos, findLabel(fm.labels, "BROW_LEFT")).y();
    double const eyeOuterX = surfPointPos(m, m.pos, findLabel(fm.labels, "EYE_LEFT_OUTER")).x();
    // The astronaut smiles with her mouth open: her photo gives no colour to the mouth
    // (an ellipse over the lips, a little wider than the mouth corners), which then comes
    // from Grace Hopper's closed mouth alone.
    auto const lp = [&](char const * n) { return surfPointPos(m, m.pos, findLabel(fm.labels, n)); };
    VY_LOCAL::V3 const mouthC = 0.5 * (lp("LIP_TIP_UPPER") + lp("LIP_TIP_LOWER"));
    double const mouthHalfW = 0.5 * (lp("MOUTH_LEFT") - lp("MOUTH_RIGHT")).norm() + 0.3;
    auto const outsideMouth = [&](VY_LOCAL::V3 const & p) {
        double const mx = (p.x() - mouthC.x()) / mouthHalfW, my = (p.y() - mouthC.y()) / 0.8;
        return std::clamp((std::sqrt(mx * mx + my * my) - 1) / 0.25, 0.0, 1.0);
    };
    // The skin under the eyes, from below the lower lid to the top of the cheek (0 to 1):
    // the astronaut's light falls brighter there than on her cheeks.
    VY_LOCAL::V3 const eyeC[2] = {lp("EYE_LEFT_CENTRE"), lp("EYE_RIGHT_CENTRE")};
    double const eyeW = (lp("EYE_LEFT_OUTER") - lp("EYE_LEFT_INNER")).norm();
    auto const underEye = [&](VY_LOCAL::V3 const & p) {
        double u = 0;
        for (VY_LOCAL::V3 const & e : eyeC) {
            double const r = (p - e).head<2>().norm() / eyeW;
            double const t = std::clamp(std::min((r - 0.4) / 0.3, (1.6 - r) / 0.4), 0.0, 1.0);
            u = std::max(u, t * t * (3 - 2 * t));
        }
        return u * std::clamp((lidY - 0.2 - p.y()) / 0.4, 0.0, 1.0);
    };
    struct Photo
    {
        ImgRgba8 const * img;
        DgPhotoFit fit;
        double weight;
        bool skinOnly;
        std::vector<VY_LOCAL::V2> outline; // the face's outline in the photo: jaw, then above the brows
    };
    auto outlineOf = [](std::vector<VY_LOCAL::V2> const & l) {
        std::vector<VY_LOCAL::V2> o(l.begin(), l.begin() + 17);
        double up = 0.35 * (l[8] - 0.5 * (l[19] + l[24])).norm();
        for (int i = 26; i >= 17; --i)
            o.push_back(l[size_t(i)] + (l[size_t(i)] - l[8]).normalized() * up);
        return o;
    };
    auto inside = [](std::vector<VY_LOCAL::V2> const & poly, VY_LOCAL::V2 q) {
        bool in = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
            if ((poly[i].y() > q.y()) != (poly[j].y() > q.y()) &&
                q.x() < (poly[j].x() - poly[i].x()) * (q.y() - poly[i].y()) / (poly[j].y() - poly[i].y()) + poly[i].x())
                in = !in;
        return in;
    };
    std::array<Photo, 2> photos{
        Photo{&src.astronaut, fitMeshToLandmarks(fm, src.vtx68, cm.lmsAstronaut), 1.0, false,
              outlineOf(cm.lmsAstronaut)},
        Photo{&src.graceHopper, fitMeshToLandmarks(fm, src.vtx68, cm.lmsGrace), 0.6, true, outlineOf(cm.lmsGrace)}};

    size_t const n = size_t(VY_LOCAL::superSize) * VY_LOCAL::superSize;
    std::array<std::vector<VY_LOCAL::V3>, 2> accP{std::vector<VY_LOCAL::V3>(n, VY_LOCAL::V3::Zero()),
                                                  std::vector<VY_LOCAL::V3>(n, VY_LOCAL::V3::Zero())};
    std::array<std::vector<double>, 2> accWP{std::vector<double>(n, 0), std::vector<double>(n, 0)};
    forEachUvTexel(m, VY_LOCAL::superSize, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
        auto const & tri = m.tris[t];
        VY_LOCAL::V3 p = w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])];
        VY_LOCAL::V3 nv =
            (w[0] * nrm[size_t(tri[0])] + w[1] * nrm[size_t(tri[1])] + w[2] * nrm[size_t(tri[2])]).normalized();
        size_t i = size_t(y) * VY_LOCAL::superSize + x;
        for (size_t k = 0; k < photos.size(); ++k) {
            Photo const & ph = photos[k];
            double vis = nv.dot(ph.fit.viewDir);
            if (vis <= 0.3)
                continue;
            double wt = ph.weight * (vis - 0.3) * (vis - 0.3);
            if (ph.skinOnly)
                wt *= std::clamp((lidY - 0.9 - p.y()) / 0.5, 0.0, 1.0);
            else {
                wt *= outsideMouth(p);
                wt *= std::clamp((browY + 0.6 - p.y()) / 0.4, 0.0, 1.0);
                if (p.y() > lidY - 0.3)
                    wt *= std::clamp((eyeOuterX + 0.5 - std::abs(p.x())) / 0.4, 0.0, 1.0);
            }
            if (wt <= 0)
                continue;
            VY_LOCAL::V2 q = ph.fit.map(p);
            if (!inside(ph.outline, q))
                continue;
            accP[k][i] += wt * VY_LOCAL::samplePhoto(*ph.img, q);
            accWP[k][i] += wt;
        }
    });

    // Skin statistics of each photo, in optical density (-log of the colour normalised to
    // white): the median over the skin texels and robust spreads of its luminance (the
    // mean density) and of its two chromatic coordinates. Samples far from a photo's skin
    // (hair, shadows at the outline, clipped highlights, background) are dropped outside
    // the eyes, brows, mouth and nostrils; the fill below replaces them with neighbouring skin.
    std::vector<bool> const skin256 = skinTexelMask(fm);
    std::vector<bool> const ext = fineExtension(fm);
    // The features keep their photos' own colour: the brows, the mouth, the nostrils and,
    // of the disc round each eye that the skin sample leaves out, only the eye itself (an
    // ellipse over the lids, lashes and iris). The rest of that disc is skin under, beside
    // and over the eye: it is checked, matched and smoothed as skin, or one photo's glasses
    // rims and the other's lighting leave a pale crescent with a hard edge (and over the
    // eye, the astronaut's shadow beside the nose a dark one).
    // The brows (the box round each brow point, in the disc or not) come from the astronaut
    // alone, lit brighter there than the skin round them: they keep their own colour only
    // relative to their surroundings (below), or they show as a pale patch with a hard
    // outline.
    std::vector<bool> feature(size_t(VY_LOCAL::mapSize) * VY_LOCAL::mapSize, false),
        eyeSkin = feature, nearEye = feature, browZone = feature;
    VY_LOCAL::V3 const browP[2] = {lp("BROW_LEFT"), lp("BROW_RIGHT")};
    forEachUvTexel(m, VY_LOCAL::mapSize, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
        auto const & tri = m.tris[t];
        bool onExt = ext[size_t(tri[0])] || ext[size_t(tri[1])] || ext[size_t(tri[2])];
        size_t i = size_t(y) * VY_LOCAL::mapSize + x;
        VY_LOCAL::V3 const p =
            w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])];
        for (VY_LOCAL::V3 const & e : eyeC)
            nearEye[i] = nearEye[i] || (p - e).head<2>().norm() < 1.3 * eyeW;
        if (onExt || skin256[i])
            return;
        feature[i] = true;
        bool inEye = false, aboveEye = false;
        for (VY_LOCAL::V3 const & e : eyeC) {
            double const ex = (p.x() - e.x()) / (0.8 * eyeW), ey = (p.y() - e.y()) / (0.45 * eyeW);
            bool const inDisc = (p - e).head<2>().norm() < eyeW;
            inEye = inEye || ex * ex + ey * ey <= 1;
            aboveEye = aboveEye || (inDisc && p.y() >= e.y());
            if (inDisc && ex * ex + ey * ey > 1 && p.y() < e.y()) {
                eyeSkin[i] = true;
                feature[i] = false;
                return;
            }
        }
        bool inBrow = false;
        for (VY_LOCAL::V3 const & b : browP)
            inBrow = inBrow || inSkinBrowBox(p, b);
        if (!inEye && aboveEye && !inBrow) {
            eyeSkin[i] = true;
            feature[i] = false;
            return;
        }
        browZone[i] = !inEye && inBrow;
    });
    // Where the eyes' raw colour gives way to the processed skin: the feature mask blurred
    // by a Gaussian of 1.5 texels, so that no edge of a mask shows round the eyes.
    std::vector<double> featureW(size_t(VY_LOCAL::mapSize) * VY_LOCAL::mapSize);
    {
        std::vector<VY_LOCAL::V3> f(featureW.size(), VY_LOCAL::V3::Zero()), fs;
        std::vector<double> fw;
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = VY_LOCAL::V3::Constant(feature[i] ? 1.0 : 0.0);
        VY_LOCAL::smoothWeighted(f, std::vector<double>(f.size(), 1.0), VY_LOCAL::mapSize, 1.5, fs, fw);
        for (size_t i = 0; i < f.size(); ++i)
            featureW[i] = fw[i] > 0 ? fs[i].x() / fw[i] : 0;
    }
    auto isSkinTexel = [&](size_t i) {
        return skin256[size_t(i / VY_LOCAL::superSize / 2) * VY_LOCAL::mapSize + (i % VY_LOCAL::superSize) / 2];
    };
    auto isFeatureTexel = [&](size_t i) {
        return feature[size_t(i / VY_LOCAL::superSize / 2) * VY_LOCAL::mapSize + (i % VY_LOCAL::superSize) / 2];
    };
    std::array<VY_LOCAL::SkinStats, 2> stats;
    std::vector<VY_LOCAL::V3> odSamples; // skin samples less their photo's median density
    for (size_t k = 0; k < photos.size(); ++k) {
        std::vector<VY_LOCAL::V3> od;
        for (size_t i = 0; i < n; ++i)
            if (accWP[k][i] > 0.02 && isSkinTexel(i))
                od.push_back(VY_LOCAL::opticalDensity(accP[k][i] / accWP[k][i]));
        stats[k] = VY_LOCAL::skinStats(od);
        for (VY_LOCAL::V3 const & d : od)
            if (stats[k].isSkin(d))
                odSamples.push_back(d - stats[k].median);
        for (size_t i = 0; i < n; ++i)
            if (accWP[k][i] > 0 && !isFeatureTexel(i) &&
                !stats[k].isSkin(VY_LOCAL::opticalDensity(accP[k][i] / accWP[k][i]))) {
                accP[k][i] = VY_LOCAL::V3::Zero();
                accWP[k][i] = 0;
            }
    }
    // The two photos differ in colour (camera, light, skin): the lower face would be warmer
    // and darker than the upper face, with a step where the sources meet under the eyes.
    // Grace Hopper's samples are scaled, per channel, by a smooth field: the ratio of the
    // astronaut's local mean skin colour to hers (Gaussian of 12 texels of the map, where
    // both see skin), filled outward from where both do. Only colour at the scale of
    // centimetres changes; her closed mouth keeps its shape and detail.
    {
        size_t const nm = size_t(VY_LOCAL::mapSize) * VY_LOCAL::mapSize;
        std::array<std::vector<VY_LOCAL::V3>, 2> lowC;
        std::array<std::vector<double>, 2> lowW;
        for (size_t k = 0; k < photos.size(); ++k) {
            std::vector<VY_LOCAL::V3> c(nm, VY_LOCAL::V3::Zero());
            std::vector<double> w(nm, 0);
            for (size_t i = 0; i < n; ++i)
                if (isSkinTexel(i) && accWP[k][i] > 0) {
                    size_t const o =
                        size_t(i / VY_LOCAL::superSize / 2) * VY_LOCAL::mapSize + (i % VY_LOCAL::superSize) / 2;
                    c[o] += accP[k][i];
                    w[o] += accWP[k][i];
                }
            VY_LOCAL::smoothWeighted(c, w, VY_LOCAL::mapSize, 12.0, lowC[k], lowW[k]);
        }
        std::vector<VY_LOCAL::V3> ratio(nm, VY_LOCAL::V3::Zero());
        std::vector<double> ratioW(nm, 0);
        for (size_t i = 0; i < nm; ++i) {
            double const w = std::min(lowW[0][i], lowW[1][i]);
            if (w < 0.05)
                continue;
            VY_LOCAL::V3 const a = lowC[0][i] / lowW[0][i], g = lowC[1][i] / lowW[1][i];
            ratio[i] = a.cwiseQuotient(g.cwiseMax(1.0));
            ratioW[i] = 1;
        }
        // Fill the ratio outward, then smooth the filled field so that it has no kinks.
        std::vector<VY_LOCAL::V3> rs;
        std::vector<double> rw;
        std::vector<VY_LOCAL::V3> const filledRatio = VY_LOCAL::pushPullFill(ratio, ratioW, VY_LOCAL::mapSize);
        VY_LOCAL::smoothWeighted(filledRatio, std::vector<double>(nm, 1.0), VY_LOCAL::mapSize, 4.0, rs, rw);
        // The correction fades out down the face: it meets the astronaut's colour under the
        // eyes and leaves Grace Hopper's own colour over the mouth and jaw, where the
        // astronaut's skin is shadowed and a full match turns grey-green.
        std::vector<double> fade(nm, 1.0);
        forEachUvTexel(m, VY_LOCAL::mapSize, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
            auto const & tri = m.tris[t];
            double const py =
                w[0] * m.pos[size_t(tri[0])].y() + w[1] * m.pos[size_t(tri[1])].y() + w[2] * m.pos[size_t(tri[2])].y();
            double const f = std::clamp((py - (lidY - 3.3)) / 1.5, 0.0, 1.0);
            fade[size_t(y) * VY_LOCAL::mapSize + x] = f * f * (3 - 2 * f);
        });
        for (size_t i = 0; i < n; ++i) {
            size_t const o = size_t(i / VY_LOCAL::superSize / 2) * VY_LOCAL::mapSize + (i % VY_LOCAL::superSize) / 2;
            VY_LOCAL::V3 const r = VY_LOCAL::V3::Ones() + fade[o] * (rs[o] / rw[o] - VY_LOCAL::V3::Ones());
            accP[1][i] = accP[1][i].cwiseProduct(r);
        }
    }
    std::vector<VY_LOCAL::V3> acc(n, VY_LOCAL::V3::Zero());
    std::vector<double> accW(n, 0);
    for (size_t k = 0; k < photos.size(); ++k)
        for (size_t i = 0; i < n; ++i) {
            acc[i] += accP[k][i];
            accW[i] += accWP[k][i];
        }
    // Mirror average, down to the map size, then fill.
    size_t const nm = size_t(VY_LOCAL::mapSize) * VY_LOCAL::mapSize;
    std::vector<VY_LOCAL::V3> col(nm, VY_LOCAL::V3::Zero());
    std::vector<double> wm(nm, 0);
    for (unsigned y = 0; y < VY_LOCAL::superSize; ++y)
        for (unsigned x = 0; x < VY_LOCAL::superSize; ++x) {
            size_t i = size_t(y) * VY_LOCAL::superSize + x,
                   j = size_t(y) * VY_LOCAL::superSize + (VY_LOCAL::superSize - 1 - x);
            size_t o = size_t(y / 2) * VY_LOCAL::mapSize + x / 2;
            col[o] += acc[i] + acc[j];
            wm[o] += accW[i] + accW[j];
        }
    // Normalise so that a texel seen well by the photos has weight 1.
    for (size_t i = 0; i < nm; ++i) {
        if (wm[i] > 0)
            col[i] /= wm[i];
        double k = std::min(1.0, wm[i] / 0.8);
        col[i] *= k;
        wm[i] = k;
    }
    std::vector<VY_LOCAL::V3> filled = VY_LOCAL::pushPullFill(col, wm, VY_LOCAL::mapSize);
    // The skin's fine texture would come from whichever photo sees a texel best: the old
    // woman's wrinkles in the lower face, the filled-in forehead smooth. The mean keeps
    // the skin's colour at the scale of a few millimetres and up, the same everywhere: a
    // Gaussian of 2.5 texels over the skin texels (the features keep their detail).
    {
        std::vector<VY_LOCAL::V3> const raw = filled;
        std::vector<VY_LOCAL::V3> pre(nm, VY_LOCAL::V3::Zero()), v;
        std::vector<double> w0(nm, 0), vw;
        for (size_t i = 0; i < nm; ++i)
            if (skin256[i] || eyeSkin[i]) {
                pre[i] = filled[i];
                w0[i] = 1;
            }
        VY_LOCAL::smoothWeighted(pre, w0, VY_LOCAL::mapSize, 2.5, v, vw);
        for (size_t i = 0; i < nm; ++i)
            if (nearEye[i] && vw[i] > 1e-3)
                filled[i] = featureW[i] * filled[i] + (1 - featureW[i]) * v[i] / vw[i];
            else if (skin256[i] && vw[i] > 0)
                filled[i] = v[i] / vw[i];
        // The brow zone takes the processed skin round it, filled into the zone (push-pull
        // from the skin texels, so that it equals the skin at the zone's edge), times its
        // own colour relative to its local mean (a Gaussian of 4 texels over the zone's own
        // texels), per channel, no lighter than that skin: the brows keep their darkness
        // and hue, the skin beside them the skin's tone (the local mean takes in the brow,
        // so the skin beside it is lighter than the mean, which drew a pale line along the
        // brow). The relative part fades in from the zone's edge (over the blurred feature
        // mask), so that the zone meets the skin without a step.
        std::vector<VY_LOCAL::V3> zoneLevel, zone(nm, VY_LOCAL::V3::Zero());
        std::vector<double> zoneLevelW, zoneW(nm, 0);
        for (size_t i = 0; i < nm; ++i) {
            pre[i] = w0[i] > 0 ? filled[i] : VY_LOCAL::V3::Zero();
            if (browZone[i]) {
                zone[i] = raw[i];
                zoneW[i] = 1;
            }
        }
        std::vector<VY_LOCAL::V3> const skinLevel = VY_LOCAL::pushPullFill(pre, w0, VY_LOCAL::mapSize);
        VY_LOCAL::smoothWeighted(zone, zoneW, VY_LOCAL::mapSize, 4.0, zoneLevel, zoneLevelW);
        for (size_t i = 0; i < nm; ++i) {
            if (!browZone[i] || zoneLevelW[i] < 1e-3)
                continue;
            double const f = std::clamp((featureW[i] - 0.5) / 0.5, 0.0, 1.0);
            double const k = f * f * (3 - 2 * f);
            VY_LOCAL::V3 const local = (zoneLevel[i] / zoneLevelW[i]).cwiseMax(1.0);
            VY_LOCAL::V3 const rel = raw[i].cwiseQuotient(local).cwiseMax(1e-3).cwiseMin(1.0);
            filled[i] = skinLevel[i].cwiseProduct(VY_LOCAL::V3(rel.array().pow(k)));
        }
        // The astronaut's brows are faint against an adult's (about half as dark as the
        // skin over them): over the brows (from a fifth of the pupil distance under the
        // line of the brow vertices, their upper edge, to a tenth over it, fading in over a
        // sixteenth, and between the brows' ends) every texel darker than the skin filled
        // into it gets its density against that skin scaled by browGain; from a tenth
        // under the line up, a texel lighter than that skin is taken to it (the photo's
        // highlight along her brows). Where a texel is as light as the skin nothing
        // changes, so the brows' outline stays as soft as it was.
        {
            std::vector<VY_LOCAL::V2> brow;
            for (int b = 17; b < 27; ++b)
                brow.push_back(m.pos[size_t(fm.vtx68[size_t(b)])].head<2>());
            std::sort(brow.begin(), brow.end(), [](auto const & a, auto const & b) { return a.x() < b.x(); });
            double const pupils = (eyeC[0] - eyeC[1]).norm();
            auto browLineY = [&](double x) {
                if (x <= brow.front().x())
                    return brow.front().y();
                for (size_t j = 1; j < brow.size(); ++j)
                    if (x <= brow[j].x()) {
                        double const t = (x - brow[j - 1].x()) / std::max(brow[j].x() - brow[j - 1].x(), 1e-9);
                        return brow[j - 1].y() + t * (brow[j].y() - brow[j - 1].y());
                    }
                return brow.back().y();
            };
            auto ramp = [](double t) {
                t = std::clamp(t, 0.0, 1.0);
                return t * t * (3 - 2 * t);
            };
            forEachUvTexel(m, VY_LOCAL::mapSize, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
                size_t const i = size_t(y) * VY_LOCAL::mapSize + x;
                if (skin256[i])
                    return;
                auto const & tri = m.tris[t];
                VY_LOCAL::V3 const p =
                    w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])];
                double const ax = std::abs(p.x());
                double const wx = ramp((ax - (brow[5].x() - 0.05 * pupils)) / (0.05 * pupils)) *
                                  ramp((brow.back().x() + 0.05 * pupils - ax) / (0.05 * pupils));
                double const line = browLineY(ax);
                double const top = ramp((line + 0.1 * pupils - p.y()) / (0.04 * pupils));
                double const wb = wx * top * ramp((p.y() - (line - 0.2 * pupils)) / (0.06 * pupils));
                double const wl = wx * top * ramp((p.y() - (line - 0.1 * pupils)) / (0.05 * pupils));
                if (wb <= 0)
                    return;
                VY_LOCAL::V3 const level = skinLevel[i].cwiseMax(1.0);
                VY_LOCAL::V3 const rel = filled[i].cwiseQuotient(level).cwiseMax(1e-3);
                VY_LOCAL::V3 const dark = rel.cwiseMin(1.0), light = rel.cwiseMax(1.0);
                filled[i] = level.cwiseProduct(VY_LOCAL::V3(dark.array().pow(1 + (VY_LOCAL::browGain - 1) * wb))
                                                   .cwiseProduct(VY_LOCAL::V3(light.array().pow(1 - wl))));
            });
        }
        // A fit's detail texture can brighten the model colour about four times at most:
        // where a photo's eyelid covers the place of the model's pupil (narrower or
        // half-shut eyes), a pupil darker than that against the skin leaves the eyelid
        // drawn dark. No channel round the eyes is darker than half the skin round
        // them (the skin filled into the eyes): after the colour map's tone curve and the
        // colour modes' changes the skin stays within the detail's reach.
        for (size_t i = 0; i < nm; ++i)
            if (nearEye[i])
                filled[i] = filled[i].cwiseMax(skinLevel[i] / 2);
        // Under the eyes the skin takes the brightness of the skin round it: the local mean
        // (Gaussian of 6 texels over the skin texels) is scaled to the wider one (16
        // texels), fully in the middle of the under-eye zone and fading out at its edges.
        std::vector<VY_LOCAL::V3> narrow, wide;
        std::vector<double> narrowW, wideW;
        for (size_t i = 0; i < nm; ++i)
            pre[i] = w0[i] > 0 ? filled[i] : VY_LOCAL::V3::Zero();
        VY_LOCAL::smoothWeighted(pre, w0, VY_LOCAL::mapSize, 6.0, narrow, narrowW);
        VY_LOCAL::smoothWeighted(pre, w0, VY_LOCAL::mapSize, 16.0, wide, wideW);
        std::vector<double> under(nm, 0);
        forEachUvTexel(m, VY_LOCAL::mapSize, [&](unsigned x, unsigned y, size_t t, VY_LOCAL::V3 const & w) {
            auto const & tri = m.tris[t];
            under[size_t(y) * VY_LOCAL::mapSize + x] =
                underEye(w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])]);
        });
        for (size_t i = 0; i < nm; ++i)
            if (under[i] > 0 && narrowW[i] > 1e-3 && wideW[i] > 1e-3) {
                double const ratio = (wide[i].sum() / wideW[i]) / std::max(narrow[i].sum() / narrowW[i], 1.0);
                filled[i] *= std::pow(ratio, under[i] * (1 - featureW[i]));
            }
    }
    cm.mean = ImgRgba8(VY_LOCAL::mapSize, VY_LOCAL::mapSize, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < VY_LOCAL::mapSize; ++y)
        for (unsigned x = 0; x < VY_LOCAL::mapSize; ++x) {
            VY_LOCAL::V3 c = filled[size_t(y) * VY_LOCAL::mapSize + x];
            cm.mean.xy(x, y) = Rgba8((unsigned char)std::lround(std::clamp(c.x(), 0.0, 255.0)),
                                     (unsigned char)std::lround(std::clamp(c.y(), 0.0, 255.0)),
                                     (unsigned char)std::lround(std::clamp(c.z(), 0.0, 255.0)), 255);
        }

    // Colour modes: smooth, mirror-symmetric, faded to zero at the border of their region.
    auto window = [](unsigned x, unsigned y) {
        if (x < colourModeCol0 || x > colourModeCol1 || y < colourModeRow0 || y > colourModeRow1)
            return 0.0;
        double d = std::min({double(x - colourModeCol0), double(colourModeCol1 - x), double(y - colourModeRow0),
                             double(colourModeRow1 - y)});
        double t = std::clamp(d / 10.0, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    auto meanAt = [&](unsigned x, unsigned y) {
        Rgba8 p = cm.mean.xy(x, y);
        return VY_LOCAL::V3(p.r(), p.g(), p.b());
    };
    auto addMode = [&](std::string const & name, auto && f) {
        Img<Vec3F> img(VY_LOCAL::mapSize, VY_LOCAL::mapSize, Vec3F(0.0f));
        for (unsigned y = 0; y < VY_LOCAL::mapSize; ++y)
            for (unsigned x = 0; x < VY_LOCAL::mapSize; ++x) {
                double w = window(x, y);
                if (w <= 0)
                    continue;
                // Average with the mirror texel so that the mode is exactly symmetric.
                VY_LOCAL::V3 v = 0.5 * w * (f(x, y) + f(VY_LOCAL::mapSize - 1 - x, y));
                img.xy(x, y) = Vec3F(float(v.x()), float(v.y()), float(v.z()));
            }
        cm.modes.push_back(img);
        cm.modeNames.push_back(name);
    };
    // Every mode changes the optical density of the mean colour map along one axis of skin
    // colour (melanin, haemoglobin, or luminance and shading), times a smooth weight over
    // the map: in colour steps, to first order, d colour = -colour * d density. So any mix
    // of modes keeps the mean's features and stays on the colours that skin takes.
    VY_LOCAL::SkinAxes const ax = VY_LOCAL::skinAxes(odSamples);
    // The samples' spreads are those within two faces. People differ more than one face
    // does, so the whole-face absorber modes get twice that spread (within the cap below);
    // the overall luminance half of the skin's luminance spread (the rest is shading by the
    // face's shape, which the shading modes carry); the regional modes less, falling with
    // their frequency.
    double const between = 2.0, kLum = 0.5, kShade = 0.3, kReg = 0.3, decay = 0.8, capShare = 0.4;
    // Each texel's content of the two absorbers: its chromatic density split between the
    // two axes. The absorber modes scale with it (a concentration varies in proportion to
    // itself), so pale skin varies less in hue than deeply coloured skin, and no mix of the
    // whole-face modes at 3 SD takes away more than capShare of an absorber.
    Eigen::Matrix2d split;
    split << ax.melanin.dot(VY_LOCAL::chromaU), ax.haemoglobin.dot(VY_LOCAL::chromaU),
        ax.melanin.dot(VY_LOCAL::chromaV), ax.haemoglobin.dot(VY_LOCAL::chromaV);
    Eigen::Matrix2d const unsplit = split.inverse();
    std::vector<Eigen::Vector2d> content(nm);
    Eigen::Vector2d meanContent = Eigen::Vector2d::Zero();
    double nSkin = 0;
    for (unsigned y = 0; y < VY_LOCAL::mapSize; ++y)
        for (unsigned x = 0; x < VY_LOCAL::mapSize; ++x) {
            size_t const i = size_t(y) * VY_LOCAL::mapSize + x;
            VY_LOCAL::V3 const od = VY_LOCAL::opticalDensity(meanAt(x, y));
            content[i] =
                (unsplit * Eigen::Vector2d(od.dot(VY_LOCAL::chromaU), od.dot(VY_LOCAL::chromaV))).cwiseMax(0.0);
            if (skin256[i]) {
                meanContent += content[i];
                nSkin += 1;
            }
        }
    meanContent /= std::max(nSkin, 1.0);
    // Spread per SD as a share of the content.
    double const relMel = std::min(between * ax.sdMelanin / std::max(meanContent[0], 1e-3), capShare / 3);
    double const relHb = std::min(between * ax.sdHaemoglobin / std::max(meanContent[1], 1e-3), capShare / 3);
    // Luminance and shading brighten a texel only as far as its headroom below 250 allows
    // once the absorber modes have taken their share away at -3 SD: brighter texels are
    // highlights, which do not follow the skin's tone.
    double const sdLum = kLum * ax.sdLuminance, sdShade = kShade * ax.sdLuminance;
    std::vector<double> lumScale(nm, 1.0);
    for (unsigned y = 0; y < VY_LOCAL::mapSize; ++y)
        for (unsigned x = 0; x < VY_LOCAL::mapSize; ++x) {
            size_t const i = size_t(y) * VY_LOCAL::mapSize + x;
            VY_LOCAL::V3 const od = 3 * (relMel * content[i][0] * ax.melanin + relHb * content[i][1] * ax.haemoglobin);
            double const bright = meanAt(x, y).cwiseProduct(VY_LOCAL::V3::Ones() + od).maxCoeff();
            double const headroom = (250 / std::max(bright, 1.0) - 1) / 3;
            lumScale[i] = std::clamp(headroom / (sdLum + 3 * sdShade), 0.0, 1.0);
        }
    auto mel = [&](unsigned x, unsigned y) {
        return VY_LOCAL::V3(relMel * content[size_t(y) * VY_LOCAL::mapSize + x][0] * ax.melanin);
    };
    auto hb = [&](unsigned x, unsigned y) {
        return VY_LOCAL::V3(relHb * content[size_t(y) * VY_LOCAL::mapSize + x][1] * ax.haemoglobin);
    };
    auto lum = [&](unsigned x, unsigned y) {
        return VY_LOCAL::V3(sdLum * lumScale[size_t(y) * VY_LOCAL::mapSize + x] * VY_LOCAL::V3::Ones());
    };
    auto shade = [&](unsigned x, unsigned y) {
        return VY_LOCAL::V3(sdShade * lumScale[size_t(y) * VY_LOCAL::mapSize + x] * VY_LOCAL::V3::Ones());
    };
    // A mode: the density change od(x, y) at one SD times a smooth weight w(x, y).
    auto densityMode = [&](std::string const & name, auto && od, auto && w) {
        addMode(name,
                [&](unsigned x, unsigned y) { return VY_LOCAL::V3(-w(x, y) * meanAt(x, y).cwiseProduct(od(x, y))); });
    };
    auto u = [](unsigned x) { return (x + 0.5 - 128.0) / 192.0; };
    auto v = [](unsigned y) { return (y + 0.5 - 134.0) / 191.0; };
    auto one = [](unsigned, unsigned) { return 1.0; };
    densityMode("melanin", mel, one);
    densityMode("haemoglobin", hb, one);
    densityMode("luminance", lum, one);
    densityMode("shading top to bottom", shade, [&](unsigned, unsigned y) { return 2 * v(y); });
    densityMode("shading centre to sides", shade, [&](unsigned x, unsigned) { return -std::cos(M_PI * u(x)); });
    densityMode("shading forehead and chin", shade, [&](unsigned, unsigned y) { return -std::cos(M_PI * v(y)); });
    // Regional modes: smooth cosine patterns over the map along each axis, with spreads
    // falling with their frequency.
    std::function<VY_LOCAL::V3(unsigned, unsigned)> const axes[3] = {mel, hb, lum};
    char const * axisNames[3] = {"melanin", "haemoglobin", "luminance"};
    int j = 0;
    for (int order = 1; order <= 8 && cm.modes.size() < 49; ++order)
        for (int a = 0; a <= order && cm.modes.size() < 49; ++a) {
            int b = order - a;
            for (int d = 0; d < 3 && cm.modes.size() < 49; ++d, ++j) {
                double const sd = kReg * std::pow(double(j / 3 + 1), -decay);
                densityMode("regional " + std::string(axisNames[d]) + " " + std::to_string(a) + "," + std::to_string(b),
                            axes[d], [&, a, b, sd](unsigned x, unsigned y) {
                                return sd * 1.4142 * std::cos(M_PI * a * u(x)) * std::cos(M_PI * b * v(y));
                            });
            }
        }
    // The last mode scales the skin's fine texture (the mean's colour less its Gaussian of
    // 2 texels over the skin): with age the skin gets more of it, less even. It fades in
    // from the edge of the skin texels (the skin mask blurred by a Gaussian of 2.5 texels,
    // 0 at its half-way line), or any mix of it draws the outline of the skin texels round
    // the brows, eyes and mouth: the Gaussian there sees only one side of a feature's edge.
    {
        std::vector<VY_LOCAL::V3> c(nm, VY_LOCAL::V3::Zero()), low, sk;
        std::vector<double> w(nm, 0), lowW, skW;
        for (size_t i = 0; i < nm; ++i)
            if (skin256[i]) {
                c[i] = meanAt(unsigned(i % VY_LOCAL::mapSize), unsigned(i / VY_LOCAL::mapSize));
                w[i] = 1;
            }
        VY_LOCAL::smoothWeighted(c, w, VY_LOCAL::mapSize, 2.0, low, lowW);
        std::vector<VY_LOCAL::V3> skinMask(nm);
        for (size_t i = 0; i < nm; ++i)
            skinMask[i] = VY_LOCAL::V3::Constant(w[i]);
        VY_LOCAL::smoothWeighted(skinMask, std::vector<double>(nm, 1.0), VY_LOCAL::mapSize, 2.5, sk, skW);
        addMode("fine texture", [&](unsigned x, unsigned y) {
            size_t const i = size_t(y) * VY_LOCAL::mapSize + x;
            double const f = std::clamp((sk[i].x() / skW[i] - 0.5) / 0.5, 0.0, 1.0);
            return skin256[i] && lowW[i] > 0 ? VY_LOCAL::V3(f * f * (3 - 2 * f) * (c[i] - low[i] / lowW[i]))
                                             : VY_LOCAL::V3(VY_LOCAL::V3::Zero());
        });
    }
    std::cout << "datagen: skin content " << meanContent.transpose() << ", per SD " << relMel << ", " << relHb
              << "; luminance sd " << sdLum << ", shading sd " << sdShade << std::endl;
    std::cout << "datagen: skin axes in optical density: melanin (" << ax.melanin.transpose() << ") sd " << ax.sdMelanin
              << ", haemoglobin (" << ax.haemoglobin.transpose() << ") sd " << ax.sdHaemoglobin << ", luminance sd "
              << ax.sdLuminance << " from " << odSamples.size() << " samples" << std::endl;
    return cm;
}

}
