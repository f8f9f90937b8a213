#include "VyDgDaz.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <cmath>

namespace Vy {

namespace {

[[noreturn]] void dazFail(std::string const & what, std::string const & file)
{
    throwVyException("Daz figure data: " + what, file);
}

// Figure frame: eyes 6.3 cm apart (a little more for the male figures), the eye midpoint
// at the figure's eye height, 1 cm behind the figure origin's front.
struct FigureFrame
{
    double scale;  // centimetres per display unit
    Vec3F eyeMid;  // display frame
    Vec3F origin;  // figure frame position of the eye midpoint
    Vec3F stretch; // base shape = eye midpoint + stretch x (fit - eye midpoint)
    Vec3F toFig(Vec3F p) const { return (p - eyeMid) * float(scale) + origin; }
};

Vec3F mulElems(Vec3F a, Vec3F b) { return Vec3F(a[0] * b[0], a[1] * b[1], a[2] * b[2]); }

Vec3F labelPos(Mesh const & mesh, std::vector<Vec3F> const & verts, String8 const & label)
{
    for (Surf const & s : mesh.surfaces)
        for (SurfPoint const & sp : s.surfPoints)
            if (sp.label == label)
                return s.surfPointPos(verts, sp);
    dazFail("the face model has no point " + label.as_utf8(), "photofit/ko.tri");
}

std::vector<SsmMode> scaled(std::vector<SsmMode> modes, double s)
{
    for (SsmMode & m : modes)
        for (Vec3F & d : m)
            d *= float(s);
    return modes;
}

Mesh pointMesh(std::vector<Vec3F> verts)
{
    Mesh m;
    m.verts = std::move(verts);
    return m;
}

// A smooth skin-toned image with a gentle vertical shading, distinct per part.
ImgRgba8 skinImage(unsigned size, Rgba8 tone, int seed)
{
    ImgRgba8 img(size, size, tone);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const t = 0.9 + 0.1 * std::sin((x + 3.0 * seed) * 0.05) * std::cos(y * 0.04);
            Rgba8 & p = img.xy(x, y);
            p.r() = uint8_t(std::min(255.0, tone.r() * t));
            p.g() = uint8_t(std::min(255.0, tone.g() * t));
            p.b() = uint8_t(std::min(255.0, tone.b() * t));
        }
    return img;
}

// White where the figure's own map is kept (the border of the face layout), black over
// the face, with a soft ramp between.
ImgRgba8 fadeMask(unsigned size)
{
    ImgRgba8 img(size, size, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const r = std::sqrt(u * u + v * v);
            double const w = std::clamp((r - 0.36) / 0.1, 0.0, 1.0);
            uint8_t const g = uint8_t(std::lround(255 * w));
            img.xy(x, y) = Rgba8(g, g, g, 255);
        }
    return img;
}

// A brown iris with a dark pupil on a white eyeball.
ImgRgba8 eyeImage(unsigned size)
{
    ImgRgba8 img(size, size, Rgba8(235, 230, 225, 255));
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            double const u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            double const r = std::sqrt(u * u + v * v);
            if (r < 0.08)
                img.xy(x, y) = Rgba8(15, 10, 8, 255);
            else if (r < 0.22)
                img.xy(x, y) = Rgba8(110, 70, 35, 255);
        }
    return img;
}

}

std::vector<DgDazFigure> const & dgDazFigures()
{
    static std::vector<DgDazFigure> const figures = [] {
        std::vector<DgDazFigure> r;
        auto both = [&](std::string const & v, std::vector<std::string> const & parts) {
            r.push_back({"Genesis" + v + "F", parts});
            r.push_back({"Genesis" + v + "M", parts});
        };
        both("1", {"limbs", "torso"});
        both("2", {"limbs", "torso"});
        both("3", {"arms", "legs", "torso"});
        both("8", {"arms", "legs", "torso"});
        both("81", {"arms", "body", "head", "legs"});
        return r;
    }();
    return figures;
}

void writeDgDazFigures(std::string const & dir)
{
    String8 const ko = dir + "photofit/ko";
    Mesh const koMesh = loadTri(ko + ".tri");
    Ssm3 ssm = loadSsm3(ko);
    ssm.transform(modelXform());
    Vec3F const eyeL = labelPos(koMesh, ssm.meanVerts, "EYE_LEFT_CENTRE");
    Vec3F const eyeR = labelPos(koMesh, ssm.meanVerts, "EYE_RIGHT_CENTRE");
    double const ipd = (eyeL - eyeR).len();
    if (!(ipd > 0))
        dazFail("the eye centres coincide", "photofit/ko.tri");
    ImgRgba8 const koImage = loadImage(ko + ".bmp");

    std::vector<DgDazFigure> const & figures = dgDazFigures();
    for (size_t f = 0; f < figures.size(); ++f) {
        bool const male = figures[f].folder.back() == 'M';
        int const variant = int(f / 2);
        FigureFrame fr;
        fr.scale = (male ? 6.5 : 6.2) / ipd;
        fr.eyeMid = (eyeL + eyeR) * 0.5f;
        fr.origin = Vec3F(0.0f, male ? 166.0f + variant : 154.0f + variant, 8.0f);
        fr.stretch = Vec3F(1.0f + 0.01f * float(1 + variant), 1.0f - 0.005f * float(1 + variant), 1.02f);
        String8 const out = dir + "tavrin/daz/" + figures[f].folder + "/";
        createPath(out);

        std::vector<Vec3F> fit, base;
        for (Vec3F const & p : ssm.meanVerts) {
            Vec3F const q = fr.toFig(p);
            fit.push_back(q);
            base.push_back(fr.origin + mulElems(fr.stretch, q - fr.origin));
        }
        Mesh fitMesh = koMesh, baseMesh = koMesh;
        fitMesh.verts = fit;
        baseMesh.verts = base;
        saveTri(out + "fit_allVerts_eyeSurfs.tri", fitMesh);
        saveTri(out + "allVerts_eyeSurfs.tri", baseMesh);
        std::vector<SsmMode> const symm = scaled(ssm.symmModes, fr.scale), asym = scaled(ssm.asymModes, fr.scale);
        saveEgm(symm, asym, out + "fit_allVerts_eyeSurfs.egm");
        saveEgm(symm, asym, out + "fit_allVerts.egm");

        // The eye centres and their modes: the same barycentric points on the fit mesh.
        Vec3F const fitL = labelPos(koMesh, fit, "EYE_LEFT_CENTRE"), fitR = labelPos(koMesh, fit, "EYE_RIGHT_CENTRE");
        saveTri(out + "fit_eyeCentres.tri", pointMesh({fitL, fitR}));
        saveTri(out + "eyeCentres.tri", pointMesh({fr.origin + mulElems(fr.stretch, fitL - fr.origin),
                                                   fr.origin + mulElems(fr.stretch, fitR - fr.origin)}));
        auto eyeModes = [&](std::vector<SsmMode> const & modes) {
            std::vector<SsmMode> r;
            for (SsmMode const & m : modes)
                r.push_back({labelPos(koMesh, m, "EYE_LEFT_CENTRE"), labelPos(koMesh, m, "EYE_RIGHT_CENTRE")});
            return r;
        };
        saveEgm(eyeModes(symm), eyeModes(asym), out + "fit_eyeCentres.egm");

        // Colour: the face model's own layout, so its modes and warp map apply unchanged.
        saveImage(koImage, out + "tex_face.png");
        copyFile(ko + ".egt", out + "tex_face.egt", true);
        copyFile(ko + ".vim", out + "tex_face.vim", true);
        saveImage(fadeMask(256), out + "tex_face_fade.jpg");
        saveImage(eyeImage(128), out + "tex_eyes.png");
        Rgba8 const tone = male ? Rgba8(200, 150, 125, 255) : Rgba8(225, 175, 150, 255);
        saveImage(skinImage(512, tone, 0), out + "daz_face.jpg");
        for (size_t k = 0; k < figures[f].parts.size(); ++k)
            saveImage(skinImage(256, tone, int(k) + 1), out + "daz_" + figures[f].parts[k] + ".jpg");
    }
}

void checkDgDazFigures(std::string const & dir)
{
    for (DgDazFigure const & fig : dgDazFigures()) {
        String8 const d = dir + "tavrin/daz/" + fig.folder + "/";
        Mesh const base = loadTri(d + "allVerts_eyeSurfs.tri");
        Mesh const fit = loadTri(d + "fit_allVerts_eyeSurfs.tri");
        if (base.verts.empty() || base.verts.size() != fit.verts.size())
            dazFail("base and fit meshes differ in vertex count or are empty", d.as_utf8());
        if (base.verts == fit.verts)
            dazFail("the base shape equals the fit mean, so a mean face gives no morph", d.as_utf8());
        for (char const * egm : {"fit_allVerts.egm", "fit_allVerts_eyeSurfs.egm"}) {
            Ssm3 const ssm(fit.verts, d + egm);
            if (ssm.symmModes.size() != 50 || ssm.asymModes.size() != 30)
                dazFail("expected 50 symmetric and 30 antisymmetric modes", (d + egm).as_utf8());
        }
        if (loadTri(d + "eyeCentres.tri").verts.size() != 2)
            dazFail("expected 2 eye centres", (d + "eyeCentres.tri").as_utf8());
        Ssm3 const eyes = loadSsm3(d + "fit_eyeCentres");
        if (eyes.meanVerts.size() != 2 || eyes.symmModes.size() != 50 || eyes.asymModes.size() != 30)
            dazFail("expected 2 eye-centre points with 50/30 modes", (d + "fit_eyeCentres").as_utf8());
        Scm3 const face = loadScm3(d + "tex_face");
        if (face.base.m_data.empty() || face.vim.m_data.empty() || face.modes.size() != 50)
            dazFail("the face colour model needs an image, a warp map and 50 colour modes", (d + "tex_face").as_utf8());
        if (loadScm3(d + "tex_eyes").base.m_data.empty())
            dazFail("the eye colour model has no image", (d + "tex_eyes").as_utf8());
        loadImage(d + "tex_face_fade.jpg");
        loadImage(d + "daz_face.jpg");
        for (std::string const & p : fig.parts)
            loadImage(d + "daz_" + p + ".jpg");
    }
}

}
