// Fit-quality tool: fits real photos and renders of known model faces through the
// program's own photo-fit path (face localisation, the wizard's 11 points, the landmark
// stage, the image stages, the detail texture) and reports per face how good the result
// is, with a contact sheet to look at. Not part of the program; scripts/fit-quality.sh
// fetches the photos and runs it.
//
// Usage: VyFitQuality DATA_DIR VTX68_FILE OUT_DIR RENDERS [--roll=DEGREES]... [--pose=YAW,PITCH]... [--colour]
//                     [--check] [--jaw-renders=N] [--no-brightened] [NAME=PHOTO | NAME*=PHOTO]...
//   VTX68_FILE: the 68 fit-mesh vertex indices of the iBUG 68-point layout, whitespace
//   separated, or the data generator's sources.json (its "vtx68" list). RENDERS: how many
//   renders of random model faces to fit (seeds 1..n).
//   NAME=PHOTO fits the photo as the program does (its largest face); NAME*=PHOTO, a
//   group photo, fits each face the frontal detector finds in a square crop about it
//   (NAME-1, NAME-2, ... from left to right). Each --roll also fits every real face
//   turned by that many degrees in the picture plane (NAME@rDEGREES), as a tilted head gives.
//   Every real face is also fitted brightened 1.6 times with clipping (NAME@b1.6), unless
//   --no-brightened. --colour also fits the colour renders of VyFitQualityColour.hpp (model
//   faces across the skin axes under lights of other levels and colours, a face turned 20
//   and 30 degrees before a blue background with hair).
//   Each --pose also fits every render at that head pose (degrees turned to the side and
//   up or down) and every real face's fit, with its detail texture, turned so
//   (NAME@yYAWpPITCH). --check: the exit code is 1 when a face was not found or not fitted.
//   --jaw-renders=N: the jaw map is calibrated on N renders and judged on N others (12
//   unless given; fewer make a quick run, as the test command's, that still exercises it).
//
// Per face one line of OUT_DIR/fit-quality.tsv: folded triangles (front-facing on the
// mean shape, facing away on the fitted one), nose protrusion (nose tip in front of the
// outer eye corners over their distance), the largest shape coefficient in standard
// deviations, the distance to the 68 points dlib finds of the full fit and of the landmark
// stage alone (RMS, a fraction of the pupil distance of the detected points), over the 51
// inner points (brows, eyes, nose, mouth) and beside it over the 17 of the jaw (the map's
// jaw points calibrated against dlib on renders of the model, see calibrateJaw, and
// written to OUT_DIR/vtx68-calibrated.txt), the fit's seconds and, for renders, the RMS
// shape error in mm and both distances of the true shape. A face not fitted says why (a
// refused fit with its landmark merit and the limit). OUT_DIR/NAME.png is the face's
// contact sheet: the prepared photo, the fit over it, the fitted face frontal and turned
// in the model's colour (top) and with the detail texture (bottom). OUT_DIR/fit-groups.tsv
// splits the 68-point errors by point group (jaw, brows, nose, eyes, mouth).
// OUT_DIR/fit-colour.tsv holds the colour measures (fqWriteColourTable) and
// OUT_DIR/NAME-view.png shows the face as the program shows it (FqColour::viewSheet).
#include "VyFitMeasures.hpp"
#include "VyFitQualityColour.hpp"
#include "app/VyAppPhotoFit.hpp"
#include "app/VyAppPhotofitEngine.hpp"
#include "core/VyException.hpp"
#include "core/VyTime.hpp"
#include "image/VyImageIoStb.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "localize/VyFaceLocalization.hpp"
#include "photofit/Vy3Photofit.hpp"
#include "render/Vy3SoftRender.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

constexpr int32_t side = 512;

struct Shape
{
    std::vector<Vec3F> verts, normals;
    // A render's own 68 points (its shape's 68-point vertices seen by its camera), every
    // vertex seen so, in pixels of the render, and whether each vertex faces its camera;
    // empty for a fitted shape.
    std::vector<Vec2F> points68, pixels;
    std::vector<bool> facing;
};

Shape shapeOf(Vy3PfSam const & sam, VmoSynthModelC const & s)
{
    Shape out;
    sam.synthShape(s.coord.part(0), s.coord.part(1), out.verts, out.normals);
    return out;
}

Vec3F triNormal(std::vector<Vec3F> const & v, Vec3UI const & t)
{
    Vec3F const a = v[t[1]] - v[t[0]], b = v[t[2]] - v[t[0]];
    return Vec3F(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Folded triangles: those facing the frontal camera (+z) on the mean shape that face away
// from it on 'verts' ('away') and those of them turned over, their normal more than 90
// degrees from the mean shape's ('flipped'; a face turned or widened at its sides moves
// triangles near its outline past the side view without folding them).
struct Folds
{
    size_t away = 0, flipped = 0;
};

Folds foldedTriangles(VanSurface const & mesh, std::vector<Vec3F> const & verts)
{
    Folds n;
    for (Vec3UI const & t : mesh.tris) {
        Vec3F const a = triNormal(mesh.verts, t), b = triNormal(verts, t);
        if (!(a[2] > 0.0f))
            continue;
        n.away += b[2] < 0.0f;
        n.flipped += a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 0.0f;
    }
    return n;
}

double largestCoefficient(VmoSynthModelC const & s)
{
    double m = 0.0;
    for (size_t k = 0; k < 2; ++k)
        for (float c : s.coord.part(k))
            m = std::max(m, std::abs(double(c)));
    return m;
}

// The 68-point layout's groups: jaw, brows, nose, eyes, mouth (first point of each, and the end).
// The jaw's are an outline (see calibrateJaw); the headline error is over the 51 inner points.
constexpr std::array<size_t, 6> groupStart{0, fit68Inner, 27, 36, 48, 68};
constexpr size_t groupCount = groupStart.size() - 1;
constexpr std::array<char const *, groupCount> groupNames{"jaw", "brows", "nose", "eyes", "mouth"};

ImgRgba8 over(vimImg<Vec4F> const & render, Rgba8 background)
{
    ImgRgba8 out(unsigned(render.width), unsigned(render.height), background);
    for (size_t i = 0; i < render.pixels.size(); ++i) {
        Vec4F const & p = render.pixels[i];
        Rgba8 & o = out.xy(i % size_t(render.width), i / size_t(render.width));
        for (size_t c = 0; c < 3; ++c)
            o[c] = (unsigned char)std::clamp(p[c] + (1.0f - p[3] / 255.0f) * float(o[c]) + 0.5f, 0.0f, 255.0f);
        o[3] = 255;
    }
    return out;
}

vimImg<Vec4F> plainColour(Vy3PfSam const & sam, std::vector<float> const & coeffs)
{
    FixedPlanes none;
    for (vimImg<int32_t> & p : none)
        p.resize(int32_t(pfColourSide), int32_t(pfColourSide));
    return sam.modelColourNoGlobal(sam.synthColour(coeffs), none);
}

// The model colour enlarged to the detail texture's size and modulated by it (64 neutral),
// in the fit's colour terms.
vimImg<Vec4F> withDetail(vimImg<Vec4F> const & colour, ImgRgba8 const & detail)
{
    vimImg<Vec4F> out;
    out.resize(int32_t(detail.width()), int32_t(detail.height()));
    unsigned const k = std::max(1u, detail.width() / unsigned(colour.width));
    for (unsigned y = 0; y < detail.height(); ++y)
        for (unsigned x = 0; x < detail.width(); ++x) {
            Vec4F v = colour.xy(int32_t(x / k), int32_t(y / k));
            for (size_t c = 0; c < 3; ++c)
                v[c] *= photofitDetailFactor(detail.xy(x, y)[c]);
            out.xy(int32_t(x), int32_t(y)) = v;
        }
    return out;
}

// The face alone, frontal (pan 0) or turned, at the fit's distance under a plain light.
ImgRgba8 portrait(Vy3PfSam const & sam, Shape const & sh, vimImg<Vec4F> const & albedo, double pan)
{
    CamExtParams ext;
    ext.setDistance(appPhotofitCameraDistance);
    ext.pan.set(pan);
    CamIntParams in;
    in.setFieldOfView(appPhotofitCameraDistance);
    LightingParams light;
    light.setupLights();
    vimImg<Vec4F> render;
    renderFitFull(0, sam.mesh, sh.verts, sh.normals, albedo, toFloat(modelViewMatrix(ext.pose())),
                  toFloat(in.projection(ext)), light.lighting(), render);
    return over(render, Rgba8(40, 40, 40, 255));
}

// A panel of the sheet, resampled to side x side pixels (nearest pixel).
void paste(ImgRgba8 & sheet, ImgRgba8 const & panel, unsigned col, unsigned row)
{
    for (unsigned y = 0; y < unsigned(side); ++y)
        for (unsigned x = 0; x < unsigned(side); ++x) {
            Rgba8 & o = sheet.xy(col * side + x, row * side + y);
            o = panel.xy(x * panel.width() / side, y * panel.height() / side);
            o[3] = 255;
        }
}

ImgRgba8 contactSheet(Photofit const & fit, ImgRgba8 const & detail)
{
    VmoSynthModelC const & s = fit.synth;
    Shape const sh = shapeOf(fit.sam, s);
    vimImg<Vec4F> const plain = plainColour(fit.sam, s.coord.part(2));
    vimImg<Vec4F> const detailed = withDetail(plain, detail);
    ImgRgba8 const photo{unsigned(side), unsigned(side), fit.photos[0].photo.pixels};
    vimImg<Vec4F> render;
    renderFitFull(0, fit.sam.mesh, sh.verts, sh.normals, plain, toFloat(modelViewMatrix(s.extrinsics[0].pose())),
                  toFloat(s.intrinsics.projection(s.extrinsics[0])), s.lightings[0].lighting(), render);
    ImgRgba8 sheet(4 * side, 2 * side, Rgba8(0, 0, 0, 255));
    paste(sheet, photo, 0, 0);
    ImgRgba8 fitted = photo;
    for (size_t i = 0; i < render.pixels.size(); ++i) {
        Vec4F const & p = render.pixels[i];
        Rgba8 & o = fitted.xy(i % side, i / side);
        for (size_t c = 0; c < 3; ++c)
            o[c] = (unsigned char)std::clamp(p[c] + (1.0f - p[3] / 255.0f) * float(o[c]) + 0.5f, 0.0f, 255.0f);
    }
    paste(sheet, fitted, 1, 0);
    paste(sheet, portrait(fit.sam, sh, plain, 0.0), 2, 0);
    paste(sheet, portrait(fit.sam, sh, plain, 0.6), 3, 0);
    paste(sheet, detail, 1, 1);
    paste(sheet, portrait(fit.sam, sh, detailed, 0.0), 2, 1);
    paste(sheet, portrait(fit.sam, sh, detailed, 0.6), 3, 1);
    return sheet;
}

struct Row
{
    std::string name;
    bool found = false;
    std::string failure; // why the program's path gave no face, if it did not
    Folds folds, landmarkFolds;
    double nose = 0.0, landmarkNose = 0.0, coef = 0.0, landmarkCoef = 0.0;
    // The error over the 51 inner points and over the jaw's 17, full fit and landmark stage.
    double err = 0.0, landmarkErr = 0.0, jaw = 0.0, landmarkJaw = 0.0;
    double seconds = 0.0, shapeMm = -1.0, meanShapeMm = -1.0;
    // A render's true shape's errors against the points detected on it (inner points, jaw):
    // the measure's floor, what a perfect fit would score; -1 for a photo.
    double truthErr = -1.0, truthJaw = -1.0;
    std::array<double, groupCount> groupErr{}, landmarkGroupErr{}, truthGroupErr{}; // error68 per point group
    FqColourRow colour;
};

struct Context
{
    String8 dataDir;
    std::vector<uint32_t> vtx68;
    std::string outDir;
    float mmPerUnit = 1.0f;
    FqColour const * colour = nullptr;
};

std::string fixed(double v, int digits)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

// A head pose of a turned face: yaw (turned to the side) and pitch (up or down), degrees.
struct Pose
{
    double yaw = 0.0, pitch = 0.0;
    std::string name() const { return "@y" + fixed(yaw, 0) + "p" + fixed(pitch, 0); }
};

// What is done with a successful fit before it is dropped.
using AfterFit = std::function<void(Photofit const & fit, Face3 const & face)>;

// Fits one face photo as the program does; truth: the known shape of a render, or null.
Row fitFace(Context const & cx, std::string const & name, ImgRgba8 const & img, Shape const * truth,
            FqTruth const * colourTruth = nullptr, AfterFit const & after = {})
{
    Row row;
    row.name = name;
    FaceLocalization const loc = localizeFaceResult(0, img);
    FaceShape68 const detected = detectShape68(img);
    if (loc.from != LocalizedFrom::detectedFace || !detected.found)
        return row;
    row.found = true;
    PhotofitRequest const request =
        photofitRequest({PhotoValues{FaceView::front, std::make_shared<ImgRgba8 const>(img), loc.points}}, false);
    if (request.stop) {
        row.failure = "the set-up refused the points";
        return row;
    }
    std::vector<PhotofitInput> const inputs = photofitInputs(request.photos);
    auto fit = std::make_unique<Photofit>();
    fit->loadFitModel(cx.dataDir + "photofit/");
    fit->setupPhotos(uint32_t(inputs.size()), inputs.data());
    TimeStamp const start = timeNow();
    int32_t const code = fit->fitPhotos(appPhotofitCameraDistance, {}, 0, 0);
    if (code != photofitOk) {
        row.failure = "the fit failed with code " + std::to_string(code) + " (landmark merit " +
                      fixed(fit->landmarkMerit, 1) + ", limit " + fixed(photofitMaxLandmarkMerit, 0) + ")";
        return row;
    }
    Face3 const face = fit->makeResult(true, true, false, 0);
    row.seconds = elapsedSeconds(start);

    Shape const full = shapeOf(fit->sam, fit->synth), landmarks = shapeOf(fit->sam, fit->landmarkFit);
    row.folds = foldedTriangles(fit->sam.mesh, full.verts);
    row.landmarkFolds = foldedTriangles(fit->sam.mesh, landmarks.verts);
    row.nose = fitNoseProtrusion(full.verts, cx.vtx68);
    row.landmarkNose = fitNoseProtrusion(landmarks.verts, cx.vtx68);
    row.coef = largestCoefficient(fit->synth);
    row.landmarkCoef = largestCoefficient(fit->landmarkFit);
    std::vector<Vec2F> const fullPoints = fitProjected68(*fit, fit->synth, cx.vtx68);
    std::vector<Vec2F> const landmarkPoints = fitProjected68(*fit, fit->landmarkFit, cx.vtx68);
    row.err = fitError68(fullPoints, detected, fit68Inner, 68);
    row.landmarkErr = fitError68(landmarkPoints, detected, fit68Inner, 68);
    row.jaw = fitError68(fullPoints, detected, 0, fit68Inner);
    row.landmarkJaw = fitError68(landmarkPoints, detected, 0, fit68Inner);
    for (size_t g = 0; g < groupCount; ++g) {
        row.groupErr[g] = fitError68(fullPoints, detected, groupStart[g], groupStart[g + 1]);
        row.landmarkGroupErr[g] = fitError68(landmarkPoints, detected, groupStart[g], groupStart[g + 1]);
    }
    if (truth != nullptr) {
        auto rms = [&](std::vector<Vec3F> const & v) {
            double sq = 0.0;
            for (size_t i = 0; i < v.size(); ++i)
                sq += double(fitVertexDistance(v[i], truth->verts[i])) * fitVertexDistance(v[i], truth->verts[i]);
            return std::sqrt(sq / double(v.size())) * cx.mmPerUnit;
        };
        row.shapeMm = rms(full.verts);
        row.meanShapeMm = rms(fit->sam.mesh.verts);
        row.truthErr = fitError68(truth->points68, detected, fit68Inner, 68);
        row.truthJaw = fitError68(truth->points68, detected, 0, fit68Inner);
        for (size_t g = 0; g < groupCount; ++g)
            row.truthGroupErr[g] = fitError68(truth->points68, detected, groupStart[g], groupStart[g + 1]);
    }
    saveImage(contactSheet(*fit, decodeJfif(face.detail)), String8(cx.outDir + "/" + name + ".png"));
    row.colour = cx.colour->measure(*fit, face, colourTruth);
    saveImage(cx.colour->viewSheet(*fit, face, colourTruth), String8(cx.outDir + "/" + name + "-view.png"));
    if (after)
        after(*fit, face);
    return row;
}

// The fitted face with its detail texture, turned to the pose, under the default light
// before a grey background: the person of a frontal photo seen turned, for the fit to
// find and fit again.
ImgRgba8 turnedFace(Photofit const & fit, Face3 const & face, Pose const & pose)
{
    double const toRad = 3.14159265358979323846 / 180.0;
    Shape const sh = shapeOf(fit.sam, fit.synth);
    vimImg<Vec4F> const albedo = withDetail(plainColour(fit.sam, fit.synth.coord.part(2)), decodeJfif(face.detail));
    CamExtParams ext;
    ext.setDistance(appPhotofitCameraDistance);
    ext.pan.set(pose.yaw * toRad);
    ext.tilt.set(pose.pitch * toRad);
    CamIntParams in;
    in.setFieldOfView(appPhotofitCameraDistance);
    LightingParams light;
    light.setupLights();
    vimImg<Vec4F> render;
    renderFitFull(0, fit.sam.mesh, sh.verts, sh.normals, albedo, toFloat(modelViewMatrix(ext.pose())),
                  toFloat(in.projection(ext)), light.lighting(), render);
    return over(render, Rgba8(110, 120, 130, 255));
}

// The face photo turned by 'degrees' (counter-clockwise on screen) about its centre, on a
// square canvas that holds the whole turned photo (grey outside it), sampled bilinearly.
ImgRgba8 rolledPhoto(ImgRgba8 const & img, double degrees)
{
    double const a = degrees * 3.14159265358979323846 / 180.0, ca = std::cos(a), sa = std::sin(a);
    double const cx = 0.5 * img.width(), cy = 0.5 * img.height();
    unsigned const n = unsigned(std::ceil(std::hypot(double(img.width()), double(img.height()))));
    ImgRgba8 out(n, n, Rgba8(128, 128, 128, 255));
    auto const at = [&](long x, long y, size_t k) {
        x = std::clamp(x, 0L, long(img.width()) - 1);
        y = std::clamp(y, 0L, long(img.height()) - 1);
        return double(img.xy(size_t(x), size_t(y))[k]);
    };
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            double const u = x + 0.5 - 0.5 * n, v = y + 0.5 - 0.5 * n;
            double const px = ca * u - sa * v + cx - 0.5, py = sa * u + ca * v + cy - 0.5;
            if (px < -0.5 || py < -0.5 || px > img.width() - 0.5 || py > img.height() - 0.5)
                continue;
            long const x0 = long(std::floor(px)), y0 = long(std::floor(py));
            double const fx = px - double(x0), fy = py - double(y0);
            Rgba8 & o = out.xy(x, y);
            for (size_t k = 0; k < 3; ++k)
                o[k] = (unsigned char)std::lround((at(x0, y0, k) * (1 - fx) + at(x0 + 1, y0, k) * fx) * (1 - fy) +
                                                  (at(x0, y0 + 1, k) * (1 - fx) + at(x0 + 1, y0 + 1, k) * fx) * fy);
        }
    return out;
}

// A random model face (symmetric shape coefficients at 0.7 SD, the first ten asymmetric
// at 0.5 SD, colour at 0.5 SD) rendered 512 x 512 in a slightly turned pose; truth gets
// its shape and its own 68 points (vtx68: the fit mesh's 68-point vertex indices).
ImgRgba8 renderRandomFace(Photofit & fit, uint32_t seed, std::vector<uint32_t> const & vtx68, Shape & truth,
                          Pose const * pose = nullptr)
{
    std::vector<Vec2I> guide;
    // Any valid front points set the photo record up; the render's own points come later.
    for (auto [x, y] : {std::pair{200, 220},
                        {312, 220},
                        {230, 300},
                        {282, 300},
                        {220, 350},
                        {292, 350},
                        {256, 420},
                        {160, 340},
                        {352, 340},
                        {170, 260},
                        {342, 260}})
        guide.emplace_back(x, y);
    PhotofitInput const in = photofitInput(nullptr, side, side, guide);
    fit.setupPhotos(1, &in);
    VmoSynthModelC face;
    face.setup(fit.sam, fit.photos, appPhotofitCameraDistance);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    fqDrawShape(face, rng, normal, 0.7f, 0.5f);
    for (float & c : face.coord.part(2))
        c = 0.5f * normal(rng);
    CamExtParams & ext = face.extrinsics[0];
    ext.pan.set(0.15 * normal(rng));
    ext.tilt.set(0.05 * normal(rng));
    ext.roll.set(0.03 * normal(rng));
    if (pose != nullptr) {
        ext.pan.set(pose->yaw * 3.14159265358979323846 / 180.0);
        ext.tilt.set(pose->pitch * 3.14159265358979323846 / 180.0);
    }
    truth = shapeOf(fit.sam, face);
    Mat44F const view = toFloat(modelViewMatrix(ext.pose()));
    Mat44F const clip = toFloat(face.intrinsics.projection(ext)) * view;
    for (size_t i = 0; i < truth.verts.size(); ++i) {
        Vec2F const c = projectToClip(clip, truth.verts[i]);
        truth.pixels.emplace_back((c[0] + 1.0f) * 0.5f * float(side) - 0.5f, (1.0f - c[1]) * 0.5f * float(side) - 0.5f);
        // Facing the camera (at the origin of the camera's frame): the normal turned by the
        // view points back toward it.
        Vec3F const & v = truth.verts[i];
        Vec3F const & n = truth.normals[i];
        float toward = 0.0f;
        for (size_t r = 0; r < 3; ++r) {
            float const p = view.rc(r, 0) * v[0] + view.rc(r, 1) * v[1] + view.rc(r, 2) * v[2] + view.rc(r, 3);
            float const m = view.rc(r, 0) * n[0] + view.rc(r, 1) * n[1] + view.rc(r, 2) * n[2];
            toward -= p * m;
        }
        truth.facing.push_back(toward > 0.0f);
    }
    for (uint32_t v : vtx68)
        truth.points68.push_back(truth.pixels[v]);
    vimImg<Vec4F> lit, render;
    renderFitFull(0, fit.sam.mesh, truth.verts, truth.normals, plainColour(fit.sam, face.coord.part(2)),
                  toFloat(modelViewMatrix(ext.pose())), toFloat(face.intrinsics.projection(ext)),
                  face.lightings[0].lighting(), lit);
    // Through the camera response a photo has and the fit models (its prior's means).
    std::array<float, 3> const response = face.imaging[0].response();
    vimApplyImaging(response[0], response[1], response[2], lit, render);
    return over(render, Rgba8(110, 120, 130, 255));
}

// The 68-point map with its jaw points (0-16) on the fit-mesh vertices that lie where
// dlib marks the jaw outline on renders of the model's own faces. The jaw points are an
// outline, not anatomical points, and the packaged map puts them lower and narrower than
// dlib's outline: on renders of known faces the true shape itself was 0.10-0.18 of the
// pupil distance from dlib's jaw points, more than the fits, so the map scored a fit's
// jaw by where the map is wrong. Each jaw point takes the vertex whose projection is
// nearest dlib's point in the mean over 'count' calibration renders (seeds from 1001, none
// of the table's), among the vertices that face the camera in every one of them (a vertex under
// the chin or behind the cheek can project near the outline without being on it); the
// two sides are calibrated as mirror pairs (point i and 16 - i on mirror-image vertices,
// their costs summed) and the chin on a vertex of the mirror plane, so that the map stays
// symmetric as the mesh is. heldOut* are the true shapes' jaw errors on 'count' other
// renders (medians), with the given map and with the calibrated one.
struct JawCalibration
{
    std::vector<uint32_t> vtx68;
    double heldOutGiven = 0.0, heldOutCalibrated = 0.0;
};

// Each fit-mesh vertex's mirror image across the model's mirror plane (x = 0): the vertex
// nearest the reflected position (the mesh is made mirror-symmetric).
std::vector<uint32_t> mirrorVertices(std::vector<Vec3F> const & verts)
{
    std::vector<uint32_t> out(verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        Vec3F const m(-verts[i][0], verts[i][1], verts[i][2]);
        float best = std::numeric_limits<float>::max();
        for (size_t j = 0; j < verts.size(); ++j)
            if (float const d = fitVertexDistance(m, verts[j]); d < best) {
                best = d;
                out[i] = uint32_t(j);
            }
    }
    return out;
}

JawCalibration calibrateJaw(Vy3PfSam const & sam, std::vector<uint32_t> const & vtx68, uint32_t count)
{
    constexpr uint32_t firstSeed = 1001;
    size_t const nv = sam.mesh.verts.size();
    std::vector<std::vector<double>> cost(17, std::vector<double>(nv, 0.0));
    std::vector<bool> facing(nv, true);
    std::vector<std::pair<Shape, FaceShape68>> heldOut;
    for (uint32_t seed = firstSeed; seed < firstSeed + 2 * count; ++seed) {
        Photofit fit;
        fit.sam = sam;
        Shape truth;
        ImgRgba8 const img = renderRandomFace(fit, seed, vtx68, truth);
        FaceShape68 const detected = detectShape68(img);
        if (!detected.found)
            throw VyException("No face found on a calibration render", String8(std::to_string(seed)));
        if (seed >= firstSeed + count) {
            heldOut.emplace_back(std::move(truth), detected);
            continue;
        }
        // Squared distances over the squared pupil distance.
        double const pupils = fitPupilDistance(detected), pupils2 = pupils * pupils;
        for (size_t v = 0; v < nv; ++v)
            facing[v] = facing[v] && truth.facing[v];
        for (size_t i = 0; i < 17; ++i)
            for (size_t v = 0; v < nv; ++v) {
                Vec2F const e = truth.pixels[v] - detected.parts[i];
                cost[i][v] += (double(e[0]) * e[0] + double(e[1]) * e[1]) / pupils2;
            }
    }
    std::vector<uint32_t> const mirror = mirrorVertices(sam.mesh.verts);
    JawCalibration out;
    out.vtx68 = vtx68;
    for (size_t i = 0; i <= 8; ++i) {
        size_t const k = 16 - i; // the mirror point (8, the chin, is its own)
        double best = std::numeric_limits<double>::max();
        for (size_t v = 0; v < nv; ++v) {
            uint32_t const m = mirror[v];
            if (!facing[v] || !facing[m] || (i == k && m != v))
                continue;
            if (double const c = cost[i][v] + cost[k][m]; c < best) {
                best = c;
                out.vtx68[i] = uint32_t(v);
                out.vtx68[k] = m;
            }
        }
        if (best == std::numeric_limits<double>::max())
            throw VyException("No front-facing vertex for a jaw point", String8(std::to_string(i)));
    }
    auto const median = [&](std::vector<uint32_t> const & map) {
        std::vector<double> e;
        for (auto const & [truth, detected] : heldOut) {
            std::vector<Vec2F> points;
            for (uint32_t v : map)
                points.push_back(truth.pixels[v]);
            e.push_back(fitError68(points, detected, 0, fit68Inner));
        }
        std::nth_element(e.begin(), e.begin() + std::ptrdiff_t(e.size() / 2), e.end());
        return e[e.size() / 2];
    };
    out.heldOutGiven = median(vtx68);
    out.heldOutCalibrated = median(out.vtx68);
    return out;
}

// The command line (see the head of this file).
struct Options
{
    String8 dataDir; // ends with '/'
    std::string vtx68Path, outDir;
    int renders = 0;
    std::vector<double> rolls;
    std::vector<Pose> poses;
    bool check = false, colourRenders = false, brightened = true;
    uint32_t jawRenders = 12;
    std::vector<std::string> photos; // NAME=PHOTO and NAME*=PHOTO, in order
};

Options parseOptions(int argc, char ** argv)
{
    Options o;
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '/')
        dir += "/";
    o.dataDir = String8(dir);
    o.vtx68Path = argv[2];
    o.outDir = argv[3];
    o.renders = std::stoi(argv[4]);
    for (int i = 5; i < argc; ++i)
        if (std::string const arg = argv[i]; arg.rfind("--roll=", 0) == 0) {
            o.rolls.push_back(std::stod(arg.substr(7)));
        } else if (arg.rfind("--pose=", 0) == 0) {
            size_t const comma = arg.find(',');
            if (comma == std::string::npos)
                throw VyException("Expected --pose=YAW,PITCH", String8(arg));
            o.poses.push_back({std::stod(arg.substr(7, comma - 7)), std::stod(arg.substr(comma + 1))});
        } else if (arg.rfind("--jaw-renders=", 0) == 0) {
            int const n = std::stoi(arg.substr(14));
            if (n < 1 || n > 100)
                throw VyException("Expected --jaw-renders=N, N from 1 to 100", String8(arg));
            o.jawRenders = uint32_t(n);
        } else if (arg.rfind("--", 0) == 0) {
            o.check = o.check || arg == "--check";
            o.colourRenders = o.colourRenders || arg == "--colour";
            o.brightened = o.brightened && arg != "--no-brightened";
        } else {
            o.photos.push_back(arg);
        }
    return o;
}

// The 68 fit-mesh vertex indices: the data generator's sources.json or a plain list.
std::vector<uint32_t> readVtx68(std::string const & path, size_t meshVerts)
{
    std::vector<uint32_t> vtx68;
    if (path.ends_with(".json")) {
        vtx68 = fitSourceVtx68(path);
    } else {
        std::ifstream file(path);
        for (uint32_t v; file >> v;)
            vtx68.push_back(v);
    }
    if (vtx68.size() != 68)
        throw VyException("Expected 68 vertex indices", String8(path));
    for (uint32_t v : vtx68)
        if (v >= meshVerts)
            throw VyException("A 68-point vertex outside the fit mesh", String8(path));
    return vtx68;
}

// The nose measure of the mean face and its spread over random model faces at 1 SD.
struct NoseSpread
{
    double meanFace = 0.0, mean = 0.0, sd = 0.0;
};

NoseSpread noseSpread(Vy3PfSam const & sam, std::vector<uint32_t> const & vtx68)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    double sum = 0.0, sq = 0.0;
    int const samples = 400;
    for (int i = 0; i < samples; ++i) {
        std::vector<float> symm(sam.modeCount(0, 0)), asym(sam.modeCount(0, 1));
        for (float & c : symm)
            c = normal(rng);
        for (float & c : asym)
            c = normal(rng);
        Shape sh;
        sam.synthShape(symm, asym, sh.verts, sh.normals);
        double const n = fitNoseProtrusion(sh.verts, vtx68);
        sum += n;
        sq += n * n;
    }
    NoseSpread out;
    out.mean = sum / samples;
    out.sd = std::sqrt(sq / samples - out.mean * out.mean);
    out.meanFace = fitNoseProtrusion(sam.mesh.verts, vtx68);
    return out;
}

// One NAME=PHOTO (or NAME*=PHOTO) argument: each of its faces as taken, then turned to
// each pose, rolled by each roll and brightened.
void fitPhotoArgument(Context const & cx, Options const & o, std::string const & arg, std::vector<Row> & rows)
{
    size_t const eq = arg.find('=');
    if (eq == std::string::npos)
        throw VyException("Expected NAME=PHOTO", String8(arg));
    bool const group = eq > 0 && arg[eq - 1] == '*';
    std::string const name = arg.substr(0, group ? eq - 1 : eq);
    ImgRgba8 const photo = loadImage(String8(arg.substr(eq + 1)));
    std::vector<ImgRgba8> const faces = group ? groupPhotoFaces(photo) : std::vector<ImgRgba8>{photo};
    for (size_t f = 0; f < faces.size(); ++f) {
        std::string const faceName = group ? name + "-" + std::to_string(f + 1) : name;
        std::vector<ImgRgba8> turned;
        rows.push_back(fitFace(cx, faceName, faces[f], nullptr, nullptr, [&](Photofit const & fit, Face3 const & face) {
            for (Pose const & pose : o.poses)
                turned.push_back(turnedFace(fit, face, pose));
        }));
        std::cerr << faceName << " done\n";
        for (size_t k = 0; k < turned.size(); ++k) {
            std::string const turnedName = faceName + o.poses[k].name();
            saveImage(turned[k], String8(cx.outDir + "/" + turnedName + "-photo.png"));
            rows.push_back(fitFace(cx, turnedName, turned[k], nullptr));
            std::cerr << turnedName << " done\n";
        }
        for (double r : o.rolls) {
            std::string const rolledName = faceName + "@r" + fixed(r, 0);
            rows.push_back(fitFace(cx, rolledName, rolledPhoto(faces[f], r), nullptr));
            std::cerr << rolledName << " done\n";
        }
        // Brightened with clipping: the detail texture must not draw the clipped areas'
        // outlines.
        if (o.brightened) {
            std::string const brightName = faceName + "@b1.6";
            rows.push_back(fitFace(cx, brightName, fqBrightened(faces[f], 1.6f), nullptr));
            std::cerr << brightName << " done\n";
        }
    }
}

// Renders of random model faces (seeds 1..renders), each also at every pose.
void fitRenders(Context const & cx, Vy3PfSam const & sam, Options const & o, std::vector<Row> & rows)
{
    for (int r = 1; r <= o.renders; ++r) {
        Photofit fit;
        fit.sam = sam;
        Shape truth;
        ImgRgba8 const img = renderRandomFace(fit, uint32_t(r), cx.vtx68, truth);
        std::string const name = "render-" + std::to_string(r);
        saveImage(img, String8(cx.outDir + "/" + name + "-photo.png"));
        rows.push_back(fitFace(cx, name, img, &truth));
        std::cerr << name << " done\n";
        for (Pose const & pose : o.poses) {
            ImgRgba8 const turned = renderRandomFace(fit, uint32_t(r), cx.vtx68, truth, &pose);
            std::string const turnedName = name + pose.name();
            saveImage(turned, String8(cx.outDir + "/" + turnedName + "-photo.png"));
            rows.push_back(fitFace(cx, turnedName, turned, &truth));
            std::cerr << turnedName << " done\n";
        }
    }
}

// The colour renders: turned faces before a background, then the skin range under other
// lights (VY_FIT_QUALITY_ONLY, when set, keeps those whose name starts with it).
void fitColourRenders(Context const & cx, Vy3PfSam const & sam, std::vector<Row> & rows)
{
    std::vector<FqRender> cases = fqTurnedRenders(sam);
    for (FqRender & r : fqSkinRenders(sam))
        cases.push_back(std::move(r));
    for (FqRender const & r : cases) {
        if (char const * only = std::getenv("VY_FIT_QUALITY_ONLY"); only != nullptr && r.name.find(only) != 0)
            continue;
        saveImage(r.image, String8(cx.outDir + "/" + r.name + "-photo.png"));
        rows.push_back(fitFace(cx, r.name, r.image, nullptr, &r.truth));
        std::cerr << r.name << " done\n";
    }
}

std::string qualityHeader(NoseSpread const & nose, uint32_t jawRenders, JawCalibration const & jaw)
{
    std::ostringstream head;
    head << "# nose protrusion: mean face " << fixed(nose.meanFace, 3) << ", model mean " << fixed(nose.mean, 3)
         << " sd " << fixed(nose.sd, 3) << " (+-2 SD: " << fixed(nose.mean - 2 * nose.sd, 3) << ".."
         << fixed(nose.mean + 2 * nose.sd, 3) << ")\n"
         << "# err51: the 51 inner points (brows, eyes, nose, mouth); jaw: the 17 jaw points, the map's "
            "calibrated on "
         << jawRenders << " renders (front-facing, symmetric): the true shapes of " << jawRenders << " others are "
         << fixed(jaw.heldOutCalibrated, 3) << " from dlib's jaw points (median; " << fixed(jaw.heldOutGiven, 3)
         << " with the given map)\n"
         << "face\tfolds\tlmFolds\taway\tlmAway\tnose\tlmNose\tmaxSD\tlmMaxSD\terr51\tlmErr51\tjaw\tlmJaw\tseconds"
            "\tshapeMm\tmeanShapeMm\ttruthErr51\ttruthJaw\n";
    return head.str();
}

std::string qualityLine(Row const & w)
{
    std::ostringstream line;
    auto const orDash = [](double v, int digits) { return v < 0 ? std::string("-") : fixed(v, digits); };
    if (!w.found)
        line << w.name << "\tno face found\n";
    else if (!w.failure.empty())
        line << w.name << "\t" << w.failure << "\n";
    else
        line << w.name << "\t" << w.folds.flipped << "\t" << w.landmarkFolds.flipped << "\t" << w.folds.away << "\t"
             << w.landmarkFolds.away << "\t" << fixed(w.nose, 3) << "\t" << fixed(w.landmarkNose, 3) << "\t"
             << fixed(w.coef, 2) << "\t" << fixed(w.landmarkCoef, 2) << "\t" << fixed(w.err, 3) << "\t"
             << fixed(w.landmarkErr, 3) << "\t" << fixed(w.jaw, 3) << "\t" << fixed(w.landmarkJaw, 3) << "\t"
             << fixed(w.seconds, 1) << "\t" << orDash(w.shapeMm, 2) << "\t" << orDash(w.meanShapeMm, 2) << "\t"
             << orDash(w.truthErr, 3) << "\t" << orDash(w.truthJaw, 3) << "\n";
    return line.str();
}

// fit-quality.tsv (also on the standard output).
void writeQualityTable(std::string const & path, std::string const & header, std::vector<Row> const & rows)
{
    std::ofstream tsv(path);
    tsv << header;
    std::cout << header;
    for (Row const & w : rows) {
        std::string const line = qualityLine(w);
        tsv << line;
        std::cout << line;
    }
}

// The 68-point error per point group: full fit, landmark stage alone and, for a render,
// its true shape.
void writeGroupTable(std::string const & path, std::vector<Row> const & rows)
{
    std::ofstream groups(path);
    groups << "face";
    for (char const * g : groupNames)
        groups << "\t" << g << "\tlm" << char(std::toupper(g[0])) << (g + 1) << "\ttruth" << char(std::toupper(g[0]))
               << (g + 1);
    groups << "\n";
    for (Row const & w : rows) {
        if (!w.found || !w.failure.empty())
            continue;
        groups << w.name;
        for (size_t g = 0; g < groupCount; ++g)
            groups << "\t" << fixed(w.groupErr[g], 3) << "\t" << fixed(w.landmarkGroupErr[g], 3) << "\t"
                   << (w.truthErr < 0 ? "-" : fixed(w.truthGroupErr[g], 3));
        groups << "\n";
    }
}

void writeColourTable(std::string const & path, std::vector<Row> const & rows)
{
    std::vector<std::pair<std::string, FqColourRow>> colourRows;
    for (Row const & w : rows)
        if (w.colour.measured)
            colourRows.emplace_back(w.name, w.colour);
    fqWriteColourTable(path, colourRows);
}

// The first face not found or not fitted, reported on the error output; false if none.
bool reportFirstFailure(std::vector<Row> const & rows)
{
    for (Row const & w : rows)
        if (!w.found || !w.failure.empty()) {
            std::cerr << "VyFitQuality: " << w.name << ": " << (w.found ? w.failure : "no face found") << "\n";
            return true;
        }
    return false;
}

int run(Options const & o)
{
    Context cx;
    cx.dataDir = o.dataDir;
    cx.outDir = o.outDir;
    std::filesystem::create_directories(cx.outDir);
    Photofit model;
    model.loadFitModel(cx.dataDir + "photofit/");
    cx.vtx68 = readVtx68(o.vtx68Path, model.sam.mesh.verts.size());
    // Lengths: the fit mesh's outer eye corners are taken as 90 mm apart (an adult's
    // mean), which fixes the millimetres of the shape errors.
    cx.mmPerUnit = 90.0f / fitVertexDistance(model.sam.mesh.verts[cx.vtx68[fit68EyeOuterLeft]],
                                             model.sam.mesh.verts[cx.vtx68[fit68EyeOuterRight]]);
    NoseSpread const nose = noseSpread(model.sam, cx.vtx68);

    // The 68-point errors below are measured with the calibrated jaw points (the eye
    // corners and the nose tip of the nose measure are not jaw points).
    JawCalibration const jaw = calibrateJaw(model.sam, cx.vtx68, o.jawRenders);
    cx.vtx68 = jaw.vtx68;
    {
        std::ofstream map(cx.outDir + "/vtx68-calibrated.txt");
        for (uint32_t v : jaw.vtx68)
            map << v << "\n";
    }
    FqColour const colour(cx.dataDir, model.sam, cx.vtx68);
    cx.colour = &colour;

    std::vector<Row> rows;
    for (std::string const & arg : o.photos)
        fitPhotoArgument(cx, o, arg, rows);
    fitRenders(cx, model.sam, o, rows);
    if (o.colourRenders)
        fitColourRenders(cx, model.sam, rows);

    writeQualityTable(cx.outDir + "/fit-quality.tsv", qualityHeader(nose, o.jawRenders, jaw), rows);
    writeColourTable(cx.outDir + "/fit-colour.tsv", rows);
    writeGroupTable(cx.outDir + "/fit-groups.tsv", rows);
    return o.check && reportFirstFailure(rows) ? 1 : 0;
}

}
}

int main(int argc, char ** argv)
{
    if (argc < 5) {
        std::cerr
            << "usage: VyFitQuality DATA_DIR VTX68_FILE OUT_DIR RENDERS [--roll=DEGREES]... [--pose=YAW,PITCH]... "
               "[--colour] [--check] [--jaw-renders=N] [--no-brightened] [NAME=PHOTO]...\n";
        return 2;
    }
    try {
        return VY_LOCAL::run(VY_LOCAL::parseOptions(argc, argv));
    }
    catch (VyException const & e) {
        std::cerr << "VyFitQuality: " << e.englishMessage() << "\n";
        return 1;
    }
    catch (std::exception const & e) {
        std::cerr << "VyFitQuality: " << e.what() << "\n";
        return 1;
    }
}
