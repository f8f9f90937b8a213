#include "localize/VyFaceLocalization.hpp"

#include "core/VyException.hpp"
#include "face/VyGuidePoints.hpp"
#include "image/VyImageResample.hpp"
#include "io/VyDataDir.hpp"
#include "platform/VyFileSys.hpp"

#include <dlib/array2d.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The detector and predictor of the process, made at the first detection. A failed
// set-up leaves them unmade, so the next call tries again.
struct Localizer
{
    dlib::frontal_face_detector detector;
    dlib::shape_predictor predictor;
};

std::mutex & localizerMutex()
{
    static std::mutex m;
    return m;
}

// dlib's reading error (an std::exception) as ours, naming the file.
[[noreturn]] void throwLocalizerError(String8 const & path, std::exception const & e)
{
    VyException exc("std::exception", String8(e.what()));
    exc.addContext("Unable to read the face localizer", path);
    throw exc;
}

void readPredictor(String8 const & path, dlib::shape_predictor & sp)
{
    std::ifstream in(toFsPath(path), std::ios::binary);
    if (!in)
        throwVyException("Unable to read the face localizer: the file cannot be opened", path);
    try {
        dlib::deserialize(sp, in);
    }
    catch (std::exception const & e) {
        throwLocalizerError(path, e);
    }
    // A predictor of another layout cannot place the points that are read below.
    if (sp.num_parts() != 68)
        throwVyException("Unable to read the face localizer: it places " + toStr(uint64_t(sp.num_parts())) +
                             " points, not 68",
                         path);
}

// Held under localizerMutex().
Localizer & localizer()
{
    static std::unique_ptr<Localizer> made;
    if (!made) {
        auto l = std::make_unique<Localizer>();
        l->detector = dlib::get_frontal_face_detector();
        readPredictor(dataDir() + "photofit/localizer", l->predictor);
        made = std::move(l);
    }
    return *made;
}

// The copy that the detector searches: the photo itself, or a copy whose longer side is
// faceSearchMaxSide, so that a large photo costs no more than a normal one. Landmark
// positions are normalised, so they map back through unit coordinates.
ImgRgba8 searchCopy(ImgRgba8 const & image)
{
    unsigned const side = std::max(image.width(), image.height());
    if (side <= faceSearchMaxSide)
        return image;
    double const s = double(faceSearchMaxSide) / side;
    unsigned const w = std::max(1u, unsigned(image.width() * s + 0.5));
    unsigned const h = std::max(1u, unsigned(image.height() * s + 0.5));
    ImgRgba8 small(w, h, Rgba8());
    imgResize(image, small);
    return small;
}

dlib::array2d<dlib::rgb_pixel> toRgb(ImgRgba8 const & img)
{
    dlib::array2d<dlib::rgb_pixel> rgb(long(img.height()), long(img.width()));
    for (unsigned y = 0; y < img.height(); ++y) {
        Rgba8 const * row = img.rowPtr(y);
        for (unsigned x = 0; x < img.width(); ++x)
            rgb[long(y)][long(x)] = dlib::rgb_pixel(row[x].r(), row[x].g(), row[x].b());
    }
    return rgb;
}

// The predictor's 68 integer points on the largest face of the searched copy.
struct RawShape
{
    bool found = false;
    dlib::rectangle rect;
    std::array<dlib::point, 68> parts{};
    Vec2UI dims;
};

// The angle of the line from the subject's right eye to the left one (image x to the
// right, y down), in radians: 0 on an upright face, positive when the head is turned
// clockwise on screen.
double eyeLineAngle(std::array<dlib::dpoint, 68> const & parts)
{
    dlib::dpoint right, left;
    for (size_t i = 36; i < 42; ++i) {
        right += parts[i] / 6.0;
        left += parts[i + 6] / 6.0;
    }
    return std::atan2(left.y() - right.y(), left.x() - right.x());
}

// The predictor follows a head rolled by up to about 25 degrees; beyond that it may give
// a shape rolled far less than the face (6 to 18 degrees for a 35 degree roll),
// squashed, with the eyes off the eyes. The shape is predicted again on a copy of the
// face turned upright by the roll of the last shape's eye line (the same box, about its
// centre) and mapped back, until the turn left is under a degree (a few passes). When
// the levelled shape's roll is within 2 degrees of the first one's, the predictor had
// the face right and the first shape stays, so that the points of faces it reads well
// (upright or moderately rolled) do not change.
void levelRolledShape(Localizer & l, dlib::array2d<dlib::rgb_pixel> const & rgb, RawShape & r)
{
    constexpr double degree = 3.14159265358979323846 / 180.0;
    std::array<dlib::dpoint, 68> parts;
    for (size_t i = 0; i < 68; ++i)
        parts[i] = r.parts[i];
    double const firstRoll = eyeLineAngle(parts);
    double roll = 0.0; // the turn of the copy the shape was predicted on
    for (int pass = 0; pass < 4; ++pass) {
        double const seen = eyeLineAngle(parts);
        if (pass > 0 && std::abs(seen - roll) < degree)
            break;
        roll = seen;
        // The chip holds twice the box about its centre, at the box's own scale.
        dlib::drectangle const box(r.rect);
        dlib::dpoint const centre = dlib::center(box);
        double const side = 2.0 * std::max(box.width(), box.height());
        dlib::chip_details const chip(dlib::centered_drect(centre, side, side),
                                      dlib::chip_dims((unsigned long)side, (unsigned long)side), roll);
        dlib::array2d<dlib::rgb_pixel> upright;
        dlib::extract_image_chip(rgb, chip, upright);
        dlib::point_transform_affine const toChip = dlib::get_mapping_to_chip(chip);
        dlib::point_transform_affine const fromChip = dlib::inv(toChip);
        dlib::rectangle const chipBox(
            dlib::centered_rect(dlib::point(toChip(centre)), r.rect.width(), r.rect.height()));
        dlib::full_object_detection const again = l.predictor(upright, chipBox);
        VY_ASSERT(again.num_parts() == 68);
        for (unsigned i = 0; i < 68; ++i)
            parts[i] = fromChip(dlib::dpoint(again.part(i)));
    }
    if (std::abs(eyeLineAngle(parts) - firstRoll) < 2.0 * degree)
        return;
    for (size_t i = 0; i < 68; ++i)
        r.parts[i] = dlib::point(std::lround(parts[i].x()), std::lround(parts[i].y()));
}

RawShape detectRaw(ImgRgba8 const & image)
{
    RawShape r;
    if (image.empty())
        return r;
    ImgRgba8 const copy = searchCopy(image);
    r.dims = copy.dims();
    dlib::array2d<dlib::rgb_pixel> const rgb = toRgb(copy);
    std::lock_guard<std::mutex> lock(localizerMutex());
    Localizer & l = localizer();
    std::vector<dlib::rectangle> const faces = l.detector(rgb, 0.0);
    if (faces.empty())
        return r;
    // The first of the largest boxes: ties keep the earlier one.
    auto area = [](dlib::rectangle const & b) {
        return b.is_empty() ? 0 : (b.right() - b.left() + 1) * (b.bottom() - b.top() + 1);
    };
    dlib::rectangle best = faces[0];
    for (dlib::rectangle const & f : faces)
        if (area(f) > area(best))
            best = f;
    dlib::full_object_detection const shape = l.predictor(rgb, best);
    VY_ASSERT(shape.num_parts() == 68);
    r.found = true;
    r.rect = best;
    for (unsigned i = 0; i < 68; ++i)
        r.parts[i] = shape.part(i);
    levelRolledShape(l, rgb, r);
    return r;
}

}
}

std::array<int32_t, photoFrontPoints> const & frontLandmarkIds()
{
    static std::array<int32_t, photoFrontPoints> const ids = [] {
        char const * const names[] = {"PupilCentreL", "PupilCentreR", "AlarOuterL", "AlarOuterR",
                                      "MouthCornerL", "MouthCornerR", "ChinBottom", "JawOuterL",
                                      "JawOuterR",    "CheekboneL",   "CheekboneR"};
        std::array<int32_t, photoFrontPoints> r{};
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = landmarkId(names[i]);
        return r;
    }();
    return ids;
}

FaceShape68 detectShape68(ImgRgba8 const & image)
{
    VY_LOCAL::RawShape const raw = VY_LOCAL::detectRaw(image);
    FaceShape68 s;
    if (!raw.found)
        return s;
    s.found = true;
    s.rect = {int32_t(raw.rect.left()), int32_t(raw.rect.top()), int32_t(raw.rect.right()), int32_t(raw.rect.bottom())};
    s.searchedDims = raw.dims;
    // Pixel centres map through unit coordinates: (p + 0.5) / searched size * photo size - 0.5.
    double const fx = double(image.width()) / raw.dims[0], fy = double(image.height()) / raw.dims[1];
    for (size_t i = 0; i < 68; ++i)
        s.parts[i] = Vec2F(float((raw.parts[i].x() + 0.5) * fx - 0.5), float((raw.parts[i].y() + 0.5) * fy - 0.5));
    return s;
}

std::vector<DetectedLandmark> detectLandmarks(ImgRgba8 const & image)
{
    VY_LOCAL::RawShape const raw = VY_LOCAL::detectRaw(image);
    if (!raw.found)
        return {};
    // Normalised through the searched copy's size: a pixel centre p lies at (p + 0.5) / w.
    double const w = raw.dims[0], h = raw.dims[1];
    auto const & P = raw.parts;
    auto pupil = [&](size_t a, size_t b, size_t c, size_t d, int axis) {
        double const n = axis == 0 ? w : h;
        auto v = [&](size_t i) { return axis == 0 ? P[i].x() : P[i].y(); };
        return float(0.3 * double(v(a) + v(b) + 0.5) / n + 0.2 * double(v(c) + v(d) + 0.5) / n);
    };
    auto alar = [&](int axis, double sign) {
        double const n = axis == 0 ? w : h;
        auto v = [&](size_t i) { return axis == 0 ? P[i].x() : P[i].y(); };
        double const centre = 0.2 * double(v(35) + 3 * v(30) + v(31) + 0.5) / n;
        double const offset = 0.75 * double(v(35) - v(31) + 0.5) / n;
        return float(centre + sign * offset);
    };
    auto single = [&](size_t i) {
        return std::pair<float, float>(float((P[i].x() + 0.5) / w), float((P[i].y() + 0.5) / h));
    };
    std::array<int32_t, photoFrontPoints> const & ids = frontLandmarkIds();
    std::vector<DetectedLandmark> out;
    out.push_back({ids[0], pupil(37, 38, 40, 41, 0), pupil(37, 38, 40, 41, 1)});
    out.push_back({ids[1], pupil(43, 44, 46, 47, 0), pupil(43, 44, 46, 47, 1)});
    out.push_back({ids[2], alar(0, -1), alar(1, -1)});
    out.push_back({ids[3], alar(0, 1), alar(1, 1)});
    size_t const singles[] = {48, 54, 8, 4, 12, 1, 15};
    for (size_t k = 0; k < 7; ++k) {
        auto const [x, y] = single(singles[k]);
        out.push_back({ids[4 + k], x, y});
    }
    return out;
}

FaceLocalization localizeFaceResult(int view, ImgRgba8 const & image)
{
    VY_ASSERT_M(view >= 0 && view <= 2, "face view " + toStr(view));
    if (view == 0) {
        std::vector<DetectedLandmark> const lms = detectLandmarks(image);
        if (!lms.empty()) {
            FaceLocalization r{{}, LocalizedFrom::detectedFace};
            for (DetectedLandmark const & lm : lms)
                r.points.emplace_back(lm.x, lm.y);
            return r;
        }
    }
    return {defaultPhotoPoints(FaceView(view), image.width(), image.height()),
            view == 0 ? LocalizedFrom::defaultsNoFace : LocalizedFrom::defaultsProfile};
}

std::vector<Vec2F> localizeFace(int view, ImgRgba8 const & image) { return localizeFaceResult(view, image).points; }

void checkLocalizerFile(String8 const & path)
{
    dlib::shape_predictor sp;
    VY_LOCAL::readPredictor(path, sp);
}

}
