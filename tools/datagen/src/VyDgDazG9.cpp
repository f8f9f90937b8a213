/*
 * Writes and checks the Genesis 9 folder. The writer maps the face model into one figure frame and
 * cuts its targets from that: the whole figure, the mouth, the landmarks and the eyes. The first
 * three are saved as a pair, a target mesh in the stretched base shape and an "nrr-" registration
 * model of the unstretched fit with its modes, and the two must list their points in the same
 * order. The checker loads the pairs again and compares their sizes, then tests the eye meshes,
 * the colour model and the iris mask.
 */
#include "VyDgDazG9.hpp"

#include "VyDgFigure.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"
#include "face/VyAnthropometry.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

[[noreturn]] void g9Fail(std::string const & what, std::string const & file)
{
    throwVyException("Daz Genesis 9 data: " + what, file);
}

// Landmark name <- the face model's point (both on the subject's sides).
struct LmSource
{
    char const * landmark;
    char const * point;
};
LmSource const lmSources[] = {
    {"EndocanthionL", "EYE_LEFT_INNER"},
    {"EndocanthionR", "EYE_RIGHT_INNER"},
    {"ExocanthionL", "EYE_LEFT_OUTER"},
    {"ExocanthionR", "EYE_RIGHT_OUTER"},
    {"LidLowerCentreL", "EYE_LID_LOWER_LEFT"},
    {"LidLowerCentreR", "EYE_LID_LOWER_RIGHT"},
    {"LidUpperCentreL", "EYE_LID_UPPER_LEFT"},
    {"LidUpperCentreR", "EYE_LID_UPPER_RIGHT"},
    {"Sellion", "SELLION"},
    {"NoseTip", "NOSE_TIP"},
    {"MouthCornerL", "MOUTH_LEFT"},
    {"MouthCornerR", "MOUTH_RIGHT"},
};

// The result follows the order of idx. Indices are not range-checked, so they must come from a
// list of the same vertex order as v.
std::vector<Vec3F> pick(std::vector<Vec3F> const & v, std::vector<uint32_t> const & idx)
{
    std::vector<Vec3F> r;
    for (uint32_t i : idx)
        r.push_back(v[i]);
    return r;
}

// A mode holds one offset per vertex, so picking with the indices used for the mesh keeps offsets
// and points in step.
std::vector<SsmMode> pickModes(std::vector<SsmMode> const & modes, std::vector<uint32_t> const & idx)
{
    std::vector<SsmMode> r;
    for (SsmMode const & m : modes)
        r.push_back(pick(m, idx));
    return r;
}

// A ring of 8 points of radius r around c in the figure's x-y plane, with one joint at c.
Mesh eyeMesh(Vec3F c, float r, char const * joint)
{
    Mesh m;
    // Points lie 45 degrees apart: i = 0 is at c + (r, 0, 0) and i = 2 at c + (0, r, 0).
    for (int i = 0; i < 8; ++i) {
        double const a = i * 3.14159265358979 / 4;
        m.verts.push_back(c + Vec3F(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f));
    }
    Joint j;
    j.name = joint;
    j.centre = c;
    // All eight points hang on the one joint with full weight, so they follow it rigidly.
    for (uint32_t i = 0; i < 8; ++i)
        j.vertWeights.push_back({i, 1.0f});
    m.joints.push_back(j);
    return m;
}

}
}

void writeDgDazG9(std::string const & dir)
{
    DgFaceSource const src = loadDgFaceSource(dir, "Daz Genesis 9 data");
    // Eyes 6.3 cm apart, their midpoint at 158 cm height and 8 cm in front.
    DgFigureFrame const fr = dgFigureFrame(src, 6.3, Vec3F(0.0f, 158.0f, 8.0f), Vec3F(1.015f, 0.99f, 1.01f));
    String8 const out = dir + "tavrin/daz/Genesis9/";
    createPath(out);
    DgFigureShape const shape = dgFigureShape(src, fr);
    std::vector<Vec3F> const & fit = shape.fit;

    // Base figure and its registration.
    Mesh baseMesh = src.mesh;
    baseMesh.verts = shape.base;
    // Clears the copy only. The labelled points are still looked up through the surfaces of
    // src.mesh below.
    baseMesh.surfaces.clear();
    saveVymesh(out + "base.vymesh", baseMesh);
    saveVymesh(out + "nrr-base.vymesh", dgPointMesh(fit));
    saveEgm(shape.symm, shape.asym, out + "nrr-base.egm");

    // Mouth: the face's vertices within 0.7 mouth widths of the mouth's centre.
    Vec3F const mouthL = dgLabelPos(src, fit, "MOUTH_LEFT"), mouthR = dgLabelPos(src, fit, "MOUTH_RIGHT");
    Vec3F const mouthC = (mouthL + mouthR) * 0.5f;
    // The mouth corners lie 0.5 widths from the centre, so they are inside the radius with 0.2
    // widths to spare. A mouth 5 cm wide gives a radius of 3.5 cm.
    double const radius = 0.7 * (mouthL - mouthR).len();
    // One ascending index list selects the base points, the fit points and the mode offsets; using
    // it for all three is what makes entry i the same vertex in each file.
    std::vector<uint32_t> mouthIdx;
    for (uint32_t i = 0; i < fit.size(); ++i)
        if ((fit[i] - mouthC).len() < radius)
            mouthIdx.push_back(i);
    std::vector<Vec3F> mouthBase;
    // Selection is done on the fit shape and the stretch applied afterwards, which gives the same
    // points as shape.base at these indices.
    for (Vec3F const & p : VY_LOCAL::pick(fit, mouthIdx))
        mouthBase.push_back(fr.toBase(p));
    saveVymesh(out + "mouth.vymesh", dgPointMesh(mouthBase));
    saveVymesh(out + "nrr-mouth.vymesh", dgPointMesh(VY_LOCAL::pick(fit, mouthIdx)));
    saveEgm(VY_LOCAL::pickModes(shape.symm, mouthIdx), VY_LOCAL::pickModes(shape.asym, mouthIdx),
            out + "nrr-mouth.egm");

    // Landmarks of the figure, and where they lie on a synthesised face.
    Mesh lms;
    std::vector<Vec3F> lmFit;
    std::vector<String8> lmPoints;
    for (VY_LOCAL::LmSource const & s : VY_LOCAL::lmSources) {
        Vec3F const p = dgLabelPos(src, fit, s.point);
        lmFit.push_back(p);
        lmPoints.push_back(s.point);
        // The index is read before the vertex is pushed, so it is the index the new vertex will
        // get.
        lms.markedVerts.push_back({uint32_t(lms.verts.size()), s.landmark});
        lms.verts.push_back(fr.toBase(p));
    }
    saveVymesh(out + "lms.vymesh", lms);
    saveVymesh(out + "nrr-lms.vymesh", dgPointMesh(lmFit));
    saveEgm(dgLabelModes(src, shape.symm, lmPoints), dgLabelModes(src, shape.asym, lmPoints), out + "nrr-lms.egm");

    // Eyes: the base figure's eye centres as joint pivots.
    float const eyeRadius = float(0.18 * 6.3);
    saveVymesh(out + "eyeL.vymesh",
               VY_LOCAL::eyeMesh(fr.toBase(dgLabelPos(src, fit, "EYE_LEFT_CENTRE")), eyeRadius, "l_eye"));
    saveVymesh(out + "eyeR.vymesh",
               VY_LOCAL::eyeMesh(fr.toBase(dgLabelPos(src, fit, "EYE_RIGHT_CENTRE")), eyeRadius, "r_eye"));

    // Head colour model in the face model's layout with its fade mask; the eye map, a
    // grey-blue iris with a dark pupil on a white eyeball, and the mask of its iris ring.
    writeDgFaceColour(src, out + "nrr-head");
    saveImage(dgRingImage(256, Rgba8(238, 234, 230, 255),
                          {{0.0, 0.08, Rgba8(12, 10, 10, 255)}, {0.0, 0.22, Rgba8(90, 110, 130, 255)}}),
              out + "G9_Eyes03_D.jpg");
    // The white ring from 0.09 to 0.21 lies inside the painted iris, which runs from 0.08 to 0.22,
    // and so leaves out the pupil and the outer edge. PNG is lossless, which matters because the
    // check looks for pixels of exactly 255.
    saveImage(dgRingImage(256, Rgba8(0, 0, 0, 255), {{0.09, 0.21, Rgba8(255, 255, 255, 255)}}),
              out + "eyes-iris-region.png");
}

void checkDgDazG9(std::string const & dir)
{
    String8 const d = dir + "tavrin/daz/Genesis9/";
    std::vector<LabelledVert> const lms = loadMesh(d + "lms.vymesh").markedVertPositions();
    // One flag per eye landmark id; a label may set its flag more than once, but an id that no
    // label names leaves it false and fails below.
    std::vector<bool> eyeIds(8, false);
    for (LabelledVert const & lv : lms) {
        bool known = false;
        for (Landmark const & l : landmarkNames())
            if (l.name == lv.label) {
                known = true;
                if (l.id < 8)
                    eyeIds[size_t(l.id)] = true;
            }
        if (!known)
            VY_LOCAL::g9Fail("a marked vertex is not a landmark name: " + lv.label.as_utf8(),
                             (d + "lms.vymesh").as_utf8());
    }
    for (bool b : eyeIds)
        if (!b)
            VY_LOCAL::g9Fail("the eight eye landmarks (ids 0 to 7) are needed", (d + "lms.vymesh").as_utf8());
    // Loads a registration model and compares its point count with its target's. With 100 target
    // points, 99 fails and 120 passes, unless exact is set, when only 100 passes. The landmarks
    // use exact; the base and mouth models may carry extra points.
    auto model = [&](char const * name, size_t atLeast, bool exact) {
        Ssm3 const m = loadSsm3(d + name);
        if (m.meanVerts.size() < atLeast || (exact && m.meanVerts.size() != atLeast))
            VY_LOCAL::g9Fail("the registration model does not cover its target's points", (d + name).as_utf8());
        if (m.symmModes.size() != 50 || m.asymModes.size() != 30)
            VY_LOCAL::g9Fail("expected 50 symmetric and 30 antisymmetric modes", (d + name + ".egm").as_utf8());
        return m;
    };
    model("nrr-lms", lms.size(), true);
    for (char const * eye : {"eyeL.vymesh", "eyeR.vymesh"})
        if (loadMesh(d + eye).joints.empty())
            VY_LOCAL::g9Fail("the eye mesh needs a joint at its pivot", (d + eye).as_utf8());
    std::vector<Vec3F> const base = loadMesh(d + "base.vymesh").verts;
    // Must come before the comparison below: an empty range compares equal and would be reported
    // as a base that matches the mean.
    if (base.empty())
        VY_LOCAL::g9Fail("the base figure has no vertex", (d + "base.vymesh").as_utf8());
    Ssm3 const nrrBase = model("nrr-base", base.size(), false);
    // Reads base.size() points from the model's mean, which is within bounds because model() has
    // already required at least that many.
    if (std::equal(base.begin(), base.end(), nrrBase.meanVerts.begin()))
        VY_LOCAL::g9Fail("the base shape equals the registration mean, so a mean face gives no morph",
                         (d + "base.vymesh").as_utf8());
    std::vector<Vec3F> const mouth = loadMesh(d + "mouth.vymesh").verts;
    if (mouth.empty())
        VY_LOCAL::g9Fail("the mouth mesh has no vertex", (d + "mouth.vymesh").as_utf8());
    model("nrr-mouth", mouth.size(), false);
    checkDgFaceColour(d + "nrr-head", "Daz Genesis 9 data", "head");
    ImgRgba8 const eyes = loadImage(d + "G9_Eyes03_D.jpg");
    ImgUC const iris = imgToGrey(loadImage(d + "eyes-iris-region.png"));
    // Compares aspects by cross-multiplying, which avoids the rounding of a division; 64 bits keep
    // the products from overflowing. A 256 x 256 mask suits a 512 x 512 map, as both products are
    // 131072.
    if (uint64_t(iris.width()) * eyes.height() != uint64_t(iris.height()) * eyes.width())
        VY_LOCAL::g9Fail("the iris-region mask must have the eye map's aspect", (d + "eyes-iris-region.png").as_utf8());
    if (std::find(iris.m_data.begin(), iris.m_data.end(), uint8_t(255)) == iris.m_data.end())
        VY_LOCAL::g9Fail("the iris-region mask has no pixel of 255", (d + "eyes-iris-region.png").as_utf8());
}

}
