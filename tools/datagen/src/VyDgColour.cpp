#include "VyDgColour.hpp"

#include "core/VyException.hpp"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <array>
#include <cmath>
#include <memory>

namespace Vy {

namespace {

using V2 = Eigen::Vector2d;
using V3 = Eigen::Vector3d;

unsigned const mapSize = 256, superSize = 512;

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
    std::vector<V2> r;
    for (unsigned i = 0; i < 68; ++i)
        r.emplace_back(shape.part(i).x() + 0.5, shape.part(i).y() + 0.5);
    return r;
}

Eigen::Vector2d DgPhotoFit::map(Eigen::Vector3d const & p) const
{
    V2 q = proj * p.homogeneous();
    // Smooth residual warp: Gaussian-weighted average of the landmark residuals.
    double sigma2 = 2 * 18.0 * 18.0, sw = 0.02;
    V2 s = V2::Zero();
    for (size_t i = 0; i < anchorsImg.size(); ++i) {
        double w = std::exp(-(q - anchorsImg[i]).squaredNorm() / sigma2);
        s += w * residuals[i];
        sw += w;
    }
    return q + s / sw;
}

DgPhotoFit fitMeshToLandmarks(DgFaceMesh const & fm, std::vector<int> const & vtx68,
                              std::vector<Eigen::Vector2d> const & lms)
{
    // Scaled orthographic camera from the inner points (17-67); the outline points only
    // steer the residual warp.
    Eigen::MatrixXd a(51, 4);
    Eigen::MatrixXd b(51, 2);
    for (int i = 17; i < 68; ++i) {
        V3 const & p = fm.fine.pos[size_t(vtx68[size_t(i)])];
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
    V2 off = V2::Zero();
    for (int i = 17; i < 68; ++i)
        off += lms[size_t(i)] - s * rot * fm.fine.pos[size_t(vtx68[size_t(i)])];
    fit.proj.col(3) = off / 51.0;
    fit.viewDir = -(V3(rot.row(0)).cross(V3(rot.row(1)))).normalized();
    for (int i = 0; i < 68; ++i) {
        V2 q = fit.proj * fm.fine.pos[size_t(vtx68[size_t(i)])].homogeneous();
        fit.anchorsImg.push_back(q);
        fit.residuals.push_back(lms[size_t(i)] - q);
    }
    return fit;
}

DgColourModel makeDgColourModel(DgSources const & src, DgFaceMesh const & fm)
{
    DgColourModel cm;
    cm.lmsAstronaut = detectLandmarks68(src.astronaut, src.localizerPath, "astronaut.png");
    cm.lmsGrace = detectLandmarks68(src.graceHopper, src.localizerPath, "grace_hopper.jpg");
    DgMesh const & m = fm.fine;
    std::vector<V3> const nrm = fineNormals(m);

    // Below this height Grace Hopper's photo shows skin; above it, glasses and a cap.
    double const lidY = surfPointPos(m, m.pos, findLabel(fm.labels, "EYE_LID_LOWER_LEFT")).y();
    // The astronaut's fringe covers the forehead above this height, and her hair the
    // temples outside the eyes' outer corners.
    double const browY = surfPointPos(m, m.pos, findLabel(fm.labels, "BROW_LEFT")).y();
    double const eyeOuterX = surfPointPos(m, m.pos, findLabel(fm.labels, "EYE_LEFT_OUTER")).x();
    struct Photo
    {
        ImgRgba8 const * img;
        DgPhotoFit fit;
        double weight;
        bool skinOnly;
        std::vector<V2> outline; // the face's outline in the photo: jaw, then above the brows
    };
    auto outlineOf = [](std::vector<V2> const & l) {
        std::vector<V2> o(l.begin(), l.begin() + 17);
        double up = 0.35 * (l[8] - 0.5 * (l[19] + l[24])).norm();
        for (int i = 26; i >= 17; --i)
            o.push_back(l[size_t(i)] + (l[size_t(i)] - l[8]).normalized() * up);
        return o;
    };
    auto inside = [](std::vector<V2> const & poly, V2 q) {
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

    size_t const n = size_t(superSize) * superSize;
    std::vector<V3> acc(n, V3::Zero());
    std::vector<double> accW(n, 0);
    forEachUvTexel(m, superSize, [&](unsigned x, unsigned y, size_t t, V3 const & w) {
        auto const & tri = m.tris[t];
        V3 p = w[0] * m.pos[size_t(tri[0])] + w[1] * m.pos[size_t(tri[1])] + w[2] * m.pos[size_t(tri[2])];
        V3 nv = (w[0] * nrm[size_t(tri[0])] + w[1] * nrm[size_t(tri[1])] + w[2] * nrm[size_t(tri[2])]).normalized();
        size_t i = size_t(y) * superSize + x;
        for (auto const & ph : photos) {
            double vis = nv.dot(ph.fit.viewDir);
            if (vis <= 0.3)
                continue;
            double wt = ph.weight * (vis - 0.3) * (vis - 0.3);
            if (ph.skinOnly)
                wt *= std::clamp((lidY - 0.9 - p.y()) / 0.5, 0.0, 1.0);
            else {
                wt *= std::clamp((browY + 0.6 - p.y()) / 0.4, 0.0, 1.0);
                if (p.y() > lidY - 0.3)
                    wt *= std::clamp((eyeOuterX + 0.5 - std::abs(p.x())) / 0.4, 0.0, 1.0);
            }
            if (wt <= 0)
                continue;
            V2 q = ph.fit.map(p);
            if (!inside(ph.outline, q))
                continue;
            acc[i] += wt * samplePhoto(*ph.img, q);
            accW[i] += wt;
        }
    });
    // Mirror average, down to the map size, then fill.
    size_t const nm = size_t(mapSize) * mapSize;
    std::vector<V3> col(nm, V3::Zero());
    std::vector<double> wm(nm, 0);
    for (unsigned y = 0; y < superSize; ++y)
        for (unsigned x = 0; x < superSize; ++x) {
            size_t i = size_t(y) * superSize + x, j = size_t(y) * superSize + (superSize - 1 - x);
            size_t o = size_t(y / 2) * mapSize + x / 2;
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
    std::vector<V3> filled = pushPullFill(col, wm, mapSize);
    cm.mean = ImgRgba8(mapSize, mapSize, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < mapSize; ++y)
        for (unsigned x = 0; x < mapSize; ++x) {
            V3 c = filled[size_t(y) * mapSize + x];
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
    // A blurred mean, for a mode that deepens the features (brows, lips, eyes).
    std::vector<V3> blurred(nm), tmp(nm);
    auto meanAt = [&](unsigned x, unsigned y) {
        Rgba8 p = cm.mean.xy(x, y);
        return V3(p.r(), p.g(), p.b());
    };
    int const rad = 6;
    for (unsigned y = 0; y < mapSize; ++y)
        for (unsigned x = 0; x < mapSize; ++x) {
            V3 s = V3::Zero();
            for (int d = -rad; d <= rad; ++d)
                s += meanAt(unsigned(std::clamp(int(x) + d, 0, int(mapSize) - 1)), y);
            tmp[size_t(y) * mapSize + x] = s / (2 * rad + 1);
        }
    for (unsigned y = 0; y < mapSize; ++y)
        for (unsigned x = 0; x < mapSize; ++x) {
            V3 s = V3::Zero();
            for (int d = -rad; d <= rad; ++d)
                s += tmp[size_t(std::clamp(int(y) + d, 0, int(mapSize) - 1)) * mapSize + x];
            blurred[size_t(y) * mapSize + x] = s / (2 * rad + 1);
        }
    auto addMode = [&](std::string const & name, auto && f) {
        Img<Vec3F> img(mapSize, mapSize, Vec3F(0.0f));
        for (unsigned y = 0; y < mapSize; ++y)
            for (unsigned x = 0; x < mapSize; ++x) {
                double w = window(x, y);
                if (w <= 0)
                    continue;
                // Average with the mirror texel so that the mode is exactly symmetric.
                V3 v = 0.5 * w * (f(x, y) + f(mapSize - 1 - x, y));
                img.xy(x, y) = Vec3F(float(v.x()), float(v.y()), float(v.z()));
            }
        cm.modes.push_back(img);
        cm.modeNames.push_back(name);
    };
    addMode("overall tone", [&](unsigned x, unsigned y) { return V3(-0.18 * blurred[size_t(y) * mapSize + x]); });
    addMode("redness", [&](unsigned, unsigned) { return V3(9, -3, -3); });
    addMode("yellowness", [&](unsigned, unsigned) { return V3(4, 3, -7); });
    addMode("feature contrast",
            [&](unsigned x, unsigned y) { return V3(0.6 * (meanAt(x, y) - blurred[size_t(y) * mapSize + x])); });
    V3 const dirs[3] = {V3(1, 1, 1).normalized(), V3(1, -1, 0).normalized(), V3(0.5, 0.5, -1).normalized()};
    char const * dirNames[3] = {"brightness", "red-green", "blue-yellow"};
    int j = 0;
    for (int order = 1; order <= 8 && cm.modes.size() < 50; ++order)
        for (int a = 0; a <= order && cm.modes.size() < 50; ++a) {
            int b = order - a;
            for (int d = 0; d < 3 && cm.modes.size() < 50; ++d, ++j) {
                // Skin varies far more in brightness than in hue: chromatic bases get less.
                double sd = (d == 0 ? 8.0 : 3.0) * std::pow(double(j / 3 + 1), -0.6);
                addMode("regional " + std::string(dirNames[d]) + " " + std::to_string(a) + "," + std::to_string(b),
                        [&, a, b, d, sd](unsigned x, unsigned y) {
                            double u = (x + 0.5 - 128.0) / 192.0, v = (y + 0.5 - 134.0) / 191.0;
                            return V3(sd * 1.4142 * std::cos(M_PI * a * u) * std::cos(M_PI * b * v) * dirs[d]);
                        });
            }
        }
    return cm;
}

}
