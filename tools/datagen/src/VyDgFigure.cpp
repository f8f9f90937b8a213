/*
 * Turns the face model into the shapes, modes and images that the figure writers save. Loading
 * comes first and yields a source with its mean and modes in the display frame; a frame is then
 * computed from that source's eye centres, and the shapes from source and frame together. Labelled
 * points are found through the mesh surfaces but evaluated on whichever vertex list the caller
 * passes, so one lookup serves means, mapped shapes and modes. The colour and ring functions do
 * not use the frame.
 */
#include "VyDgFigure.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Scm.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

[[noreturn]] void figureFail(std::string const & what, std::string const & msg, std::string const & file)
{
    throwVyException(what + ": " + msg, file);
}

// Modes are offsets, not positions, so they take the scale but neither the eye midpoint nor the
// origin.
std::vector<SsmMode> scaled(std::vector<SsmMode> modes, double s)
{
    for (SsmMode & m : modes)
        for (Vec3F & d : m)
            d *= float(s);
    return modes;
}

// Black over the face, white at the border, a soft ramp between.
ImgRgba8 fadeMask(unsigned size)
{
    ImgRgba8 img(size, size, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const r = std::sqrt(u * u + v * v);
            // Black up to a radius of 0.36 of the side and white from 0.46. At 0.385 the weight is
            // 0.25, which gives a grey of 64.
            double const w = std::clamp((r - 0.36) / 0.1, 0.0, 1.0);
            uint8_t const g = uint8_t(std::lround(255 * w));
            img.xy(x, y) = Rgba8(g, g, g, 255);
        }
    return img;
}

}
}

DgFaceSource loadDgFaceSource(std::string const & dir, std::string const & what)
{
    DgFaceSource src;
    src.what = what;
    src.ko = dir + "photofit/ko";
    src.mesh = loadTri(src.ko + ".tri");
    src.ssm = loadSsm3(src.ko);
    // Moves the mean and modes only; src.mesh keeps the vertices it was read with. Positions must
    // therefore be taken from ssm.meanVerts, and this step must come before the eye centres are
    // measured.
    src.ssm.transform(modelXform());
    src.eyeL = dgLabelPos(src, src.ssm.meanVerts, "EYE_LEFT_CENTRE");
    src.eyeR = dgLabelPos(src, src.ssm.meanVerts, "EYE_RIGHT_CENTRE");
    // Written as a negated test so that a NaN distance fails too. dgFigureFrame divides by this
    // distance.
    if (!((src.eyeL - src.eyeR).len() > 0))
        VY_LOCAL::figureFail(what, "the eye centres coincide", "photofit/ko.tri");
    return src;
}

// Returns the first point with this label, searching the surfaces in order, and throws if there is
// none. The vertex list must be in the face model's order, since the surface point refers to
// vertices by index.
Vec3F dgLabelPos(DgFaceSource const & src, std::vector<Vec3F> const & verts, String8 const & label)
{
    for (Surf const & s : src.mesh.surfaces)
        for (SurfPoint const & sp : s.surfPoints)
            if (sp.label == label)
                return s.surfPointPos(verts, sp);
    VY_LOCAL::figureFail(src.what, "the face model has no point " + label.as_utf8(), "photofit/ko.tri");
}

std::vector<SsmMode> dgLabelModes(DgFaceSource const & src, std::vector<SsmMode> const & modes,
                                  std::vector<String8> const & labels)
{
    std::vector<SsmMode> r;
    for (SsmMode const & m : modes) {
        SsmMode points;
        // A mode can stand in for the vertices because a barycentric mix of vertex offsets is the
        // offset of the mixed point.
        for (String8 const & label : labels)
            points.push_back(dgLabelPos(src, m, label));
        r.push_back(points);
    }
    return r;
}

DgFigureFrame dgFigureFrame(DgFaceSource const & src, double eyeDistance, Vec3F origin, Vec3F stretch)
{
    DgFigureFrame fr;
    // If the eyes were 62 display units apart, a distance of 6.2 cm would give a scale of 0.1.
    fr.scale = eyeDistance / (src.eyeL - src.eyeR).len();
    fr.eyeMid = (src.eyeL + src.eyeR) * 0.5f;
    fr.origin = origin;
    fr.stretch = stretch;
    return fr;
}

DgFigureShape dgFigureShape(DgFaceSource const & src, DgFigureFrame const & frame)
{
    DgFigureShape shape;
    for (Vec3F const & p : src.ssm.meanVerts) {
        shape.fit.push_back(frame.toFig(p));
        // The base is made from the fit point, not from the mean. With the origin at a height of
        // 154 and a vertical stretch of 0.995, a fit point at 144 moves to 154 - 9.95 = 144.05.
        shape.base.push_back(frame.toBase(shape.fit.back()));
    }
    // The stretch is left out of the modes, so they belong to the fit shape.
    shape.symm = VY_LOCAL::scaled(src.ssm.symmModes, frame.scale);
    shape.asym = VY_LOCAL::scaled(src.ssm.asymModes, frame.scale);
    return shape;
}

Mesh dgPointMesh(std::vector<Vec3F> verts)
{
    Mesh m;
    m.verts = std::move(verts);
    return m;
}

void writeDgFaceColour(DgFaceSource const & src, String8 const & stem)
{
    // The image is re-encoded as PNG, while the modes and warp map are copied as files.
    saveImage(loadImage(src.ko + ".bmp"), stem + ".png");
    copyFile(src.ko + ".egt", stem + ".egt", true);
    copyFile(src.ko + ".vim", stem + ".vim", true);
    saveImage(VY_LOCAL::fadeMask(256), stem + "_fade.jpg");
}

void checkDgFaceColour(String8 const & stem, std::string const & what, std::string const & name)
{
    Scm3 const scm = loadScm3(stem);
    // A missing part shows up as empty data or a wrong mode count, so the three are tested
    // together.
    if (scm.base.m_data.empty() || scm.vim.m_data.empty() || scm.modes.size() != 50)
        VY_LOCAL::figureFail(what, "the " + name + " colour model needs an image, a warp map and 50 colour modes",
                             stem.as_utf8());
    loadImage(stem + "_fade.jpg");
}

ImgRgba8 dgRingImage(unsigned size, Rgba8 back, std::vector<DgRing> const & rings)
{
    ImgRgba8 img(size, size, back);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // Samples at pixel centres, so the pattern is symmetric about the middle of the image.
            // The corners lie about 0.71 from the centre, beyond a ring that ends at 0.5.
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const r = std::sqrt(u * u + v * v);
            for (DgRing const & ring : rings)
                if (r >= ring.inner && r < ring.outer) {
                    img.xy(x, y) = ring.colour;
                    // Stopping at the first match lets a small ring listed early stay visible over
                    // a larger one listed later.
                    break;
                }
        }
    return img;
}

}
