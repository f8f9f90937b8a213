// Measures of a photo fit against the face's 68 detected points, shared by the
// fit-quality tool and the whole-fit tests: the fit mesh's 68-point vertices projected by
// a fit's camera, their RMS distance to the detected points over the detected pupil
// distance, the nose protrusion of a shape, and the square crops about each face of a
// group photo. Header-only; the functions only read their arguments (any thread).
#ifndef VY_FIT_MEASURES_HPP
#define VY_FIT_MEASURES_HPP

#include "localize/VyFaceLocalization.hpp"
#include "photofit/Vy3Photofit.hpp"
#include "render/Vy3SoftRender.hpp"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace Vy {

// The fit mesh's vertices of the 68-point layout, from the data generator's sources
// (.cache/datasrc/sources.json, key "vtx68"; the fit mesh's first vertices are the
// canonical mesh's). Empty when the file or the key is missing.
inline std::vector<uint32_t> fitSourceVtx68(std::string const & sourcesJson)
{
    std::ifstream file(sourcesJson);
    std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t const at = text.find("\"vtx68\"");
    std::vector<uint32_t> out;
    if (at == std::string::npos)
        return out;
    std::istringstream list(text.substr(text.find('[', at) + 1));
    for (uint32_t v; out.size() < 68 && list >> v; list.ignore(1))
        out.push_back(v);
    return out;
}

// Indices in the 68-point layout. The jaw's 17 points (0-16) are an outline, whose place
// on the mesh depends on how a map places them; the 51 from fit68Inner on (brows, eyes,
// nose, mouth) are anatomical, and the fit's distance to the detected points is measured
// over them.
inline constexpr size_t fit68NoseTip = 30, fit68EyeOuterRight = 36, fit68EyeOuterLeft = 45;
inline constexpr size_t fit68Inner = 17;

inline float fitVertexDistance(Vec3F a, Vec3F b)
{
    Vec3F const d = a - b;
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Nose tip in front of the outer eye corners (model z toward the viewer) over the corners'
// distance; vtx68: the fit mesh's 68-point vertex indices.
inline double fitNoseProtrusion(std::vector<Vec3F> const & v, std::vector<uint32_t> const & vtx68)
{
    Vec3F const l = v[vtx68[fit68EyeOuterLeft]], r = v[vtx68[fit68EyeOuterRight]];
    return (v[vtx68[fit68NoseTip]][2] - 0.5 * (l[2] + r[2])) / fitVertexDistance(l, r);
}

// The fit mesh's 68 points of the shape of s, seen by photo 0's camera of s, in pixels of
// the photo as given to the fit.
inline std::vector<Vec2F> fitProjected68(Photofit const & fit, VmoSynthModelC const & s,
                                         std::vector<uint32_t> const & vtx68)
{
    std::vector<Vec3F> verts, normals;
    fit.sam.synthShape(s.coord.part(0), s.coord.part(1), verts, normals);
    Mat44F const clip =
        toFloat(s.intrinsics.projection(s.extrinsics[0])) * toFloat(modelViewMatrix(s.extrinsics[0].pose()));
    std::array<float, 4> const xf = fit.cropXforms[0];
    std::vector<Vec2F> out;
    for (uint32_t v : vtx68) {
        Vec2F const c = projectToClip(clip, verts[v]);
        float const u = (c[0] + 1.0f) * 0.5f, w = (1.0f - c[1]) * 0.5f;
        out.emplace_back(xf[0] * u + xf[1] - 0.5f, xf[2] * w + xf[3] - 0.5f);
    }
    return out;
}

// The detected pupil distance: between the means of the two eyes' six points, in pixels.
inline double fitPupilDistance(FaceShape68 const & detected)
{
    auto const meanOf = [&](size_t a, size_t b) {
        Vec2F s(0.0f, 0.0f);
        for (size_t i = a; i < b; ++i)
            s += detected.parts[i];
        return s * (1.0f / float(b - a));
    };
    Vec2F const pupils = meanOf(36, 42) - meanOf(42, 48);
    return std::hypot(double(pupils[0]), double(pupils[1]));
}

// RMS distance of the projected points from..to to the detected ones over the detected
// pupil distance.
inline double fitError68(std::vector<Vec2F> const & fitted, FaceShape68 const & detected, size_t from = 0,
                         size_t to = 68)
{
    double sq = 0.0;
    for (size_t i = from; i < to; ++i) {
        Vec2F const d = fitted[i] - detected.parts[i];
        sq += double(d[0]) * d[0] + double(d[1]) * d[1];
    }
    return std::sqrt(sq / double(to - from)) / fitPupilDistance(detected);
}

// Each face of a group photo, from left to right: a square crop three face-box widths
// wide about each face dlib's frontal detector finds (grey outside the photo).
inline std::vector<ImgRgba8> groupPhotoFaces(ImgRgba8 const & img)
{
    dlib::array2d<unsigned char> grey(long(img.height()), long(img.width()));
    for (unsigned y = 0; y < img.height(); ++y)
        for (unsigned x = 0; x < img.width(); ++x) {
            Rgba8 const p = img.xy(x, y);
            grey[long(y)][long(x)] = (unsigned char)((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::vector<dlib::rectangle> faces = detector(grey);
    // Left to right, so that the order stays the same from run to run.
    std::sort(faces.begin(), faces.end(),
              [](dlib::rectangle const & a, dlib::rectangle const & b) { return a.left() < b.left(); });
    std::vector<ImgRgba8> out;
    for (dlib::rectangle const & r : faces) {
        long const w = 3 * std::max(r.width(), r.height());
        long const x0 = long(r.left() + r.right()) / 2 - w / 2, y0 = long(r.top() + r.bottom()) / 2 - w / 2;
        ImgRgba8 crop{unsigned(w), unsigned(w), Rgba8(128, 128, 128, 255)};
        for (long y = 0; y < w; ++y)
            for (long x = 0; x < w; ++x)
                if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < long(img.width()) && y0 + y < long(img.height()))
                    crop.xy(size_t(x), size_t(y)) = img.xy(size_t(x0 + x), size_t(y0 + y));
        out.push_back(std::move(crop));
    }
    return out;
}

}

#endif
