/*
 * Writes and checks ten figure folders that are all made from one face model. The writer loads the
 * face source once, then for each figure builds a frame, derives the fit and base shapes and their
 * modes from it, and saves meshes, modes, eye points and images. The figure list drives this: the
 * folder's last letter selects the male settings, and the place in the list selects the
 * generation's stretch. The checker reads the same paths back and throws at the first mismatch.
 * The face model files must be in the data folder before writing starts.
 */
#include "VyDgDaz.hpp"

#include "VyDgFigure.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Egm.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshTri.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Does not return, so the code after a failed check can rely on what that check tested.
[[noreturn]] void dazFail(std::string const & what, std::string const & file)
{
    throwVyException("Daz figure data: " + what, file);
}

// A smooth skin-toned image with a gentle vertical shading, distinct per part.
ImgRgba8 skinImage(unsigned size, Rgba8 tone, int seed)
{
    ImgRgba8 img(size, size, tone);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // The factor t stays between 0.8 and 1.0, so a tone of 225 varies from 180 to 225. The
            // seed shifts the sine by 3 pixels per step, which is what makes the parts differ.
            // Alpha keeps the value it had from the fill.
            double const t = 0.9 + 0.1 * std::sin((x + 3.0 * seed) * 0.05) * std::cos(y * 0.04);
            Rgba8 & p = img.xy(x, y);
            p.r() = uint8_t(std::min(255.0, tone.r() * t));
            p.g() = uint8_t(std::min(255.0, tone.g() * t));
            p.b() = uint8_t(std::min(255.0, tone.b() * t));
        }
    return img;
}

}
}

std::vector<DgDazFigure> const & dgDazFigures()
{
    // Built once, on the first call; the returned reference stays valid for later callers.
    static std::vector<DgDazFigure> const figures = [] {
        std::vector<DgDazFigure> r;
        // Pushes female before male, side by side. The writer depends on this pairing, since it
        // takes the generation as index / 2; a lone entry would shift the variant of the figures
        // after it.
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
    DgFaceSource const src = loadDgFaceSource(dir, "Daz figure data");
    std::vector<String8> const eyeLabels{"EYE_LEFT_CENTRE", "EYE_RIGHT_CENTRE"};
    std::vector<DgDazFigure> const & figures = dgDazFigures();
    for (size_t f = 0; f < figures.size(); ++f) {
        // Eyes 6.2 cm apart (6.5 for the male figures), the eye midpoint at the figure's
        // eye height, 8 cm in front of the figure origin; each generation stretched a
        // little differently.
        bool const male = figures[f].folder.back() == 'M';
        int const variant = int(f / 2);
        // Worked example: Genesis8F has index 6, so variant 3, which puts its eyes at 157 cm and
        // stretches it by 1.04 across, 0.98 in height and 1.02 in depth. Genesis8M, index 7, has
        // the same stretch with its eyes at 169 cm.
        DgFigureFrame const fr =
            dgFigureFrame(src, male ? 6.5 : 6.2, Vec3F(0.0f, male ? 166.0f + variant : 154.0f + variant, 8.0f),
                          Vec3F(1.0f + 0.01f * float(1 + variant), 1.0f - 0.005f * float(1 + variant), 1.02f));
        String8 const out = dir + "tavrin/daz/" + figures[f].folder + "/";
        createPath(out);

        DgFigureShape const shape = dgFigureShape(src, fr);
        // Both meshes start as copies of the face mesh and swap only their vertices, so the
        // surfaces and labelled points still fit as long as the shapes keep the face model's
        // vertex count and order.
        Mesh fitMesh = src.mesh, baseMesh = src.mesh;
        fitMesh.verts = shape.fit;
        baseMesh.verts = shape.base;
        saveTri(out + "fit_allVerts_eyeSurfs.tri", fitMesh);
        saveTri(out + "allVerts_eyeSurfs.tri", baseMesh);
        saveEgm(shape.symm, shape.asym, out + "fit_allVerts_eyeSurfs.egm");
        saveEgm(shape.symm, shape.asym, out + "fit_allVerts.egm");

        // The eye centres and their modes: the same barycentric points on the fit mesh.
        Vec3F const fitL = dgLabelPos(src, shape.fit, eyeLabels[0]), fitR = dgLabelPos(src, shape.fit, eyeLabels[1]);
        // Mapping the two fit points with toBase gives the same result as looking them up on the
        // base shape, because a per-axis stretch about a fixed origin preserves barycentric
        // combinations.
        saveTri(out + "fit_eyeCentres.tri", dgPointMesh({fitL, fitR}));
        saveTri(out + "eyeCentres.tri", dgPointMesh({fr.toBase(fitL), fr.toBase(fitR)}));
        // The modes follow the order of eyeLabels, left then right, which must stay the order of
        // the points in fit_eyeCentres.tri.
        saveEgm(dgLabelModes(src, shape.symm, eyeLabels), dgLabelModes(src, shape.asym, eyeLabels),
                out + "fit_eyeCentres.egm");

        // Colour: the face model's own layout; a brown iris with a dark pupil on a white eyeball.
        writeDgFaceColour(src, out + "tex_face");
        // The pupil is listed before the iris because the first matching ring wins and the iris
        // ring also starts at 0. At 128 pixels the pupil reaches about 10 pixels from the centre
        // and the iris about 28.
        saveImage(dgRingImage(128, Rgba8(235, 230, 225, 255),
                              {{0.0, 0.08, Rgba8(15, 10, 8, 255)}, {0.0, 0.22, Rgba8(110, 70, 35, 255)}}),
                  out + "tex_eyes.png");
        Rgba8 const tone = male ? Rgba8(200, 150, 125, 255) : Rgba8(225, 175, 150, 255);
        saveImage(VY_LOCAL::skinImage(512, tone, 0), out + "daz_face.jpg");
        // Seeds start at 1 because the face map already uses 0.
        for (size_t k = 0; k < figures[f].parts.size(); ++k)
            saveImage(VY_LOCAL::skinImage(256, tone, int(k) + 1), out + "daz_" + figures[f].parts[k] + ".jpg");
    }
}

void checkDgDazFigures(std::string const & dir) { checkDgDazFigures(dir, dgDazFigures()); }

void checkDgDazFigures(std::string const & dir, std::vector<DgDazFigure> const & figures)
{
    for (DgDazFigure const & fig : figures) {
        String8 const d = dir + "tavrin/daz/" + fig.folder + "/";
        Mesh const base = loadTri(d + "allVerts_eyeSurfs.tri");
        Mesh const fit = loadTri(d + "fit_allVerts_eyeSurfs.tri");
        // An empty mesh is refused here, because two empty meshes would pass as equal in count.
        if (base.verts.empty() || base.verts.size() != fit.verts.size())
            VY_LOCAL::dazFail("base and fit meshes differ in vertex count or are empty", d.as_utf8());
        // An exact comparison: one vertex that differs is enough to pass.
        if (base.verts == fit.verts)
            VY_LOCAL::dazFail("the base shape equals the fit mean, so a mean face gives no morph", d.as_utf8());
        // Both mode files are loaded against the fit vertices, as they are meant to be used with
        // that mean.
        for (char const * egm : {"fit_allVerts.egm", "fit_allVerts_eyeSurfs.egm"}) {
            Ssm3 const ssm(fit.verts, d + egm);
            if (ssm.symmModes.size() != 50 || ssm.asymModes.size() != 30)
                VY_LOCAL::dazFail("expected 50 symmetric and 30 antisymmetric modes", (d + egm).as_utf8());
        }
        if (loadTri(d + "eyeCentres.tri").verts.size() != 2)
            VY_LOCAL::dazFail("expected 2 eye centres", (d + "eyeCentres.tri").as_utf8());
        Ssm3 const eyes = loadSsm3(d + "fit_eyeCentres");
        if (eyes.meanVerts.size() != 2 || eyes.symmModes.size() != 50 || eyes.asymModes.size() != 30)
            VY_LOCAL::dazFail("expected 2 eye-centre points with 50/30 modes", (d + "fit_eyeCentres").as_utf8());
        checkDgFaceColour(d + "tex_face", "Daz figure data", "face");
        if (loadScm3(d + "tex_eyes").base.m_data.empty())
            VY_LOCAL::dazFail("the eye colour model has no image", (d + "tex_eyes").as_utf8());
        // The loaded images are dropped; loading them is itself the test that they can be read.
        loadImage(d + "daz_face.jpg");
        for (std::string const & p : fig.parts)
            loadImage(d + "daz_" + p + ".jpg");
    }
}

}
