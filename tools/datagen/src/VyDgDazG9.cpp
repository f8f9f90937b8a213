#include "VyDgDazG9.hpp"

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

[[noreturn]] void g9Fail(std::string const & what, std::string const & file)
{
    throwVyException("Daz Genesis 9 data: " + what, file);
}

Vec3F labelPos(Mesh const & mesh, std::vector<Vec3F> const & verts, String8 const & label)
{
    for (Surf const & s : mesh.surfaces)
        for (SurfPoint const & sp : s.surfPoints)
            if (sp.label == label)
                return s.surfPointPos(verts, sp);
    g9Fail("the face model has no point " + label.as_utf8(), "photofit/ko.tri");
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

std::vector<Vec3F> pick(std::vector<Vec3F> const & v, std::vector<uint32_t> const & idx)
{
    std::vector<Vec3F> r;
    for (uint32_t i : idx)
        r.push_back(v[i]);
    return r;
}

std::vector<SsmMode> pickModes(std::vector<SsmMode> const & modes, std::vector<uint32_t> const & idx)
{
    std::vector<SsmMode> r;
    for (SsmMode const & m : modes)
        r.push_back(pick(m, idx));
    return r;
}

Mesh vertsMesh(std::vector<Vec3F> verts)
{
    Mesh m;
    m.verts = std::move(verts);
    return m;
}

// A ring of 8 points of radius r around c in the figure's x-y plane, with one joint at c.
Mesh eyeMesh(Vec3F c, float r, char const * joint)
{
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        double const a = i * 3.14159265358979 / 4;
        m.verts.push_back(c + Vec3F(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f));
    }
    Joint j;
    j.name = joint;
    j.centre = c;
    for (uint32_t i = 0; i < 8; ++i)
        j.vertWeights.push_back({i, 1.0f});
    m.joints.push_back(j);
    return m;
}

// A grey-blue iris ring with a dark pupil on a white eyeball, and the mask of the ring.
ImgRgba8 g9EyeImage(unsigned size, bool mask)
{
    ImgRgba8 img(size, size, mask ? Rgba8(0, 0, 0, 255) : Rgba8(238, 234, 230, 255));
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const r = std::sqrt(u * u + v * v);
            if (mask) {
                if (r >= 0.09 && r < 0.21)
                    img.xy(x, y) = Rgba8(255, 255, 255, 255);
            } else if (r < 0.08)
                img.xy(x, y) = Rgba8(12, 10, 10, 255);
            else if (r < 0.22)
                img.xy(x, y) = Rgba8(90, 110, 130, 255);
        }
    return img;
}

ImgRgba8 g9FadeMask(unsigned size)
{
    ImgRgba8 img(size, size, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const w = std::clamp((std::sqrt(u * u + v * v) - 0.36) / 0.1, 0.0, 1.0);
            uint8_t const g = uint8_t(std::lround(255 * w));
            img.xy(x, y) = Rgba8(g, g, g, 255);
        }
    return img;
}

std::vector<SsmMode> scaled(std::vector<SsmMode> modes, double s)
{
    for (SsmMode & m : modes)
        for (Vec3F & d : m)
            d *= float(s);
    return modes;
}

}

void writeDgDazG9(std::string const & dir)
{
    String8 const ko = dir + "photofit/ko";
    Mesh const koMesh = loadTri(ko + ".tri");
    Ssm3 ssm = loadSsm3(ko);
    ssm.transform(modelXform());
    Vec3F const eyeL = labelPos(koMesh, ssm.meanVerts, "EYE_LEFT_CENTRE");
    Vec3F const eyeR = labelPos(koMesh, ssm.meanVerts, "EYE_RIGHT_CENTRE");
    double const ipd = (eyeL - eyeR).len();
    if (!(ipd > 0))
        g9Fail("the eye centres coincide", "photofit/ko.tri");
    double const scale = 6.3 / ipd;
    Vec3F const eyeMid = (eyeL + eyeR) * 0.5f;
    Vec3F const origin(0.0f, 158.0f, 8.0f);
    Vec3F const stretch(1.015f, 0.99f, 1.01f);
    auto toFig = [&](Vec3F p) { return (p - eyeMid) * float(scale) + origin; };
    auto toBase = [&](Vec3F q) {
        Vec3F const d = q - origin;
        return origin + Vec3F(d[0] * stretch[0], d[1] * stretch[1], d[2] * stretch[2]);
    };
    String8 const out = dir + "tavrin/daz/Genesis9/";
    createPath(out);

    std::vector<Vec3F> fit, base;
    for (Vec3F const & p : ssm.meanVerts) {
        fit.push_back(toFig(p));
        base.push_back(toBase(fit.back()));
    }
    std::vector<SsmMode> const symm = scaled(ssm.symmModes, scale), asym = scaled(ssm.asymModes, scale);

    // Base figure and its registration.
    Mesh baseMesh = koMesh;
    baseMesh.verts = base;
    baseMesh.surfaces.clear();
    saveVymesh(out + "base.vymesh", baseMesh);
    saveVymesh(out + "nrr-base.vymesh", vertsMesh(fit));
    saveEgm(symm, asym, out + "nrr-base.egm");

    // Mouth: the face's vertices within 0.7 mouth widths of the mouth's centre.
    Vec3F const mouthL = labelPos(koMesh, fit, "MOUTH_LEFT"), mouthR = labelPos(koMesh, fit, "MOUTH_RIGHT");
    Vec3F const mouthC = (mouthL + mouthR) * 0.5f;
    double const radius = 0.7 * (mouthL - mouthR).len();
    std::vector<uint32_t> mouthIdx;
    for (uint32_t i = 0; i < fit.size(); ++i)
        if ((fit[i] - mouthC).len() < radius)
            mouthIdx.push_back(i);
    std::vector<Vec3F> mouthBase;
    for (Vec3F const & p : pick(fit, mouthIdx))
        mouthBase.push_back(toBase(p));
    saveVymesh(out + "mouth.vymesh", vertsMesh(mouthBase));
    saveVymesh(out + "nrr-mouth.vymesh", vertsMesh(pick(fit, mouthIdx)));
    saveEgm(pickModes(symm, mouthIdx), pickModes(asym, mouthIdx), out + "nrr-mouth.egm");

    // Landmarks of the figure, and where they lie on a synthesised face.
    Mesh lms;
    std::vector<Vec3F> lmFit;
    for (LmSource const & s : lmSources) {
        Vec3F const p = labelPos(koMesh, fit, s.point);
        lmFit.push_back(p);
        lms.markedVerts.push_back({uint32_t(lms.verts.size()), s.landmark});
        lms.verts.push_back(toBase(p));
    }
    saveVymesh(out + "lms.vymesh", lms);
    saveVymesh(out + "nrr-lms.vymesh", vertsMesh(lmFit));
    auto lmModes = [&](std::vector<SsmMode> const & modes) {
        std::vector<SsmMode> r;
        for (SsmMode const & m : modes) {
            SsmMode lm;
            for (LmSource const & s : lmSources)
                lm.push_back(labelPos(koMesh, m, s.point));
            r.push_back(lm);
        }
        return r;
    };
    saveEgm(lmModes(symm), lmModes(asym), out + "nrr-lms.egm");

    // Eyes: the base figure's eye centres as joint pivots.
    float const eyeRadius = float(0.18 * 6.3);
    saveVymesh(out + "eyeL.vymesh", eyeMesh(toBase(labelPos(koMesh, fit, "EYE_LEFT_CENTRE")), eyeRadius, "l_eye"));
    saveVymesh(out + "eyeR.vymesh", eyeMesh(toBase(labelPos(koMesh, fit, "EYE_RIGHT_CENTRE")), eyeRadius, "r_eye"));

    // Head colour model in the face model's layout, fade mask, eye map and its iris mask.
    saveImage(loadImage(ko + ".bmp"), out + "nrr-head.png");
    copyFile(ko + ".egt", out + "nrr-head.egt", true);
    copyFile(ko + ".vim", out + "nrr-head.vim", true);
    saveImage(g9FadeMask(256), out + "nrr-head_fade.jpg");
    saveImage(g9EyeImage(256, false), out + "G9_Eyes03_D.jpg");
    saveImage(g9EyeImage(256, true), out + "eyes-iris-region.png");
}

void checkDgDazG9(std::string const & dir)
{
    String8 const d = dir + "tavrin/daz/Genesis9/";
    std::vector<LabelledVert> const lms = loadMesh(d + "lms.vymesh").markedVertPositions();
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
            g9Fail("a marked vertex is not a landmark name: " + lv.label.as_utf8(), (d + "lms.vymesh").as_utf8());
    }
    for (bool b : eyeIds)
        if (!b)
            g9Fail("the eight eye landmarks (ids 0 to 7) are needed", (d + "lms.vymesh").as_utf8());
    auto model = [&](char const * name, size_t atLeast, bool exact) {
        Ssm3 const m = loadSsm3(d + name);
        if (m.meanVerts.size() < atLeast || (exact && m.meanVerts.size() != atLeast))
            g9Fail("the registration model does not cover its target's points", (d + name).as_utf8());
        if (m.symmModes.size() != 50 || m.asymModes.size() != 30)
            g9Fail("expected 50 symmetric and 30 antisymmetric modes", (d + name + ".egm").as_utf8());
        return m;
    };
    model("nrr-lms", lms.size(), true);
    for (char const * eye : {"eyeL.vymesh", "eyeR.vymesh"})
        if (loadMesh(d + eye).joints.empty())
            g9Fail("the eye mesh needs a joint at its pivot", (d + eye).as_utf8());
    std::vector<Vec3F> const base = loadMesh(d + "base.vymesh").verts;
    if (base.empty())
        g9Fail("the base figure has no vertex", (d + "base.vymesh").as_utf8());
    Ssm3 const nrrBase = model("nrr-base", base.size(), false);
    if (std::equal(base.begin(), base.end(), nrrBase.meanVerts.begin()))
        g9Fail("the base shape equals the registration mean, so a mean face gives no morph",
               (d + "base.vymesh").as_utf8());
    std::vector<Vec3F> const mouth = loadMesh(d + "mouth.vymesh").verts;
    if (mouth.empty())
        g9Fail("the mouth mesh has no vertex", (d + "mouth.vymesh").as_utf8());
    model("nrr-mouth", mouth.size(), false);
    Scm3 const head = loadScm3(d + "nrr-head");
    if (head.base.m_data.empty() || head.vim.m_data.empty() || head.modes.size() != 50)
        g9Fail("the head colour model needs an image, a warp map and 50 colour modes", (d + "nrr-head").as_utf8());
    loadImage(d + "nrr-head_fade.jpg");
    ImgRgba8 const eyes = loadImage(d + "G9_Eyes03_D.jpg");
    ImgUC const iris = imgToGrey(loadImage(d + "eyes-iris-region.png"));
    if (uint64_t(iris.width()) * eyes.height() != uint64_t(iris.height()) * eyes.width())
        g9Fail("the iris-region mask must have the eye map's aspect", (d + "eyes-iris-region.png").as_utf8());
    if (std::find(iris.m_data.begin(), iris.m_data.end(), uint8_t(255)) == iris.m_data.end())
        g9Fail("the iris-region mask has no pixel of 255", (d + "eyes-iris-region.png").as_utf8());
}

}
