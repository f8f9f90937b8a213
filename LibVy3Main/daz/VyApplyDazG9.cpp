/*
 * Writes the face's shape for Genesis 9 as two morph files, and its colours as JPEG textures with
 * a material preset and thumbnail. The two exports are independent and share only the fit folder
 * and the path rules for group and name. For the shape, each target mesh is subtracted from a face
 * synthesised in its own vertex order, and fitted landmarks supply the eye movement. For the
 * colours, the head map has to come first, because the shift it returns tints arms, body and legs.
 * The preset is saved after the textures it names, so a cancel on the way writes no new preset.
 */
#include "daz/VyApplyDazG9.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyParse.hpp"
#include "core/VyTime.hpp"
#include "daz/VyDazColourMaps.hpp"
#include "daz/VyDsfMorph.hpp"
#include "daz/VyDufPreset.hpp"
#include "face/Vy3Sam.hpp"
#include "face/VyAnthropometry.hpp"
#include "face/VyApply.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "view3d/VySoftRender.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 g9FitDir() { return dataDir() + "tavrin/daz/Genesis9/"; }

// The non-zero offsets of the first target.size() synthesised vertices from the target.
std::vector<DsfDelta> registeredDeltas(String8 const & modelBase, std::vector<Vec3F> const & target,
                                       Sam3Coord const & coord)
{
    std::vector<Vec3F> face;
    loadSsm3(modelBase).synthVerts(coord, face);
    // Extra model vertices beyond the target's are ignored, but a shorter model would make the
    // loop read past the end of face.
    VY_ASSERT_M(face.size() >= target.size(), "registration model has fewer vertices than its target mesh");
    std::vector<DsfDelta> deltas;
    for (size_t i = 0; i < target.size(); ++i) {
        Vec3F const d = face[i] - target[i];
        // The squares are summed in double so that a tiny offset still counts: 1e-30 squared is
        // 1e-60, which a float would round to zero. A NaN offset fails the comparison and is left
        // out.
        if (double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2] > 0)
            deltas.push_back({uint32_t(i), d});
    }
    return deltas;
}

// Gives the rest centre of one eye, the point its bone offset is measured from. Only the first
// joint is read.
Vec3F eyePivot(String8 const & path)
{
    Mesh const eye = loadMesh(path);
    if (eye.joints.empty())
        throwVyException("Genesis 9 eye mesh has no joint", path);
    return eye.joints[0].centre;
}

}
}

std::vector<String8> const & dazG9Parts()
{
    static std::vector<String8> const parts{"Head", "Arms", "Body", "Legs", "Eyes"};
    return parts;
}

// Group "/Me/Faces" and name "Ann" give "Runtime/Textures/Veyrane/Genesis9/Me/Faces/Ann/"; the
// default group gives ".../Genesis9/Ann/". The size test comes before substr(1), which drops the
// leading slash and could not start inside an empty group.
String8 dazG9TextureFolder(String8 const & group, String8 const & name)
{
    String8 folder = "Runtime/Textures/Veyrane/Genesis9/";
    if (group != dazDefaultGroup && group.size() > 1)
        folder += String8(group.as_utf8().substr(1)) + "/";
    return folder + name + "/";
}

// Unlike the texture folder, this path keeps the default group: "/Veyrane" and "Ann" give
// "People/Genesis 9/Materials/Veyrane/Ann". The group brings its own leading slash.
String8 dazG9PresetPath(String8 const & group, String8 const & name)
{
    return "People/Genesis 9/Materials" + group + "/" + name;
}

void exportDazG9Shape(Sam3Coord const & coord, String8 const & contentDir, String8 const & group, String8 const & name)
{
    String8 const fit = VY_LOCAL::g9FitDir();
    std::vector<IdVec3F> landmarks;
    for (LabelledVert const & lv : loadMesh(fit + "lms.vymesh").markedVertPositions())
        landmarks.push_back({landmarkId(lv.label), lv.pos});
    std::vector<Vec3F> faceLandmarks;
    loadSsm3(fit + "nrr-lms").synthVerts(coord, faceLandmarks);
    std::array<EyeXform, 2> const xf = fitEyeXforms(landmarks, faceLandmarks);
    Vec3F eyeOffsets[2];
    Vec2F eyeScales;
    char const * const eyeFiles[2] = {"eyeL.vymesh", "eyeR.vymesh"};
    for (size_t e = 0; e < 2; ++e) {
        Vec3F const c = VY_LOCAL::eyePivot(fit + eyeFiles[e]);
        // The fit scales about the origin and then translates, so the bone's offset is the moved
        // centre minus the rest centre. On one axis, centre 3, scale 1.1 and translation 0.2 give
        // 3.3 + 0.2 - 3 = 0.5. The scale is stored as its change from 1, here 0.1, so an unchanged
        // eye gives zeros.
        eyeOffsets[e] = c * xf[e].scale + xf[e].trans - c;
        eyeScales[e] = xf[e].scale - 1.0f;
    }

    std::vector<Vec3F> const base = loadMesh(fit + "base.vymesh").verts;
    std::vector<DsfDelta> const head = VY_LOCAL::registeredDeltas(fit + "nrr-base", base, coord);
    String8 const headDir = dazCanonicalFolder(contentDir, dazG9BaseMorphFolder);
    createPath(contentDir + headDir);
    saveDsfMorphG9(contentDir, headDir, name, "/data/Daz%203D/Genesis%209/Base/Genesis9.dsf#Genesis9-1", base.size(),
                   head, group, eyeOffsets, eyeScales);

    std::vector<Vec3F> const mouth = loadMesh(fit + "mouth.vymesh").verts;
    std::vector<DsfDelta> const mouthDeltas = VY_LOCAL::registeredDeltas(fit + "nrr-mouth", mouth, coord);
    String8 const mouthDir = dazCanonicalFolder(contentDir, dazG9MouthMorphFolder);
    createPath(contentDir + mouthDir);
    // The eye bones are moved by the base morph alone, so the mouth morph passes zero offsets and
    // zero scale changes.
    Vec3F const noOffsets[2] = {Vec3F(0, 0, 0), Vec3F(0, 0, 0)};
    saveDsfMorphG9(contentDir, mouthDir, name,
                   "/data/Daz%203D/Genesis%209/Genesis%209%20Mouth/Genesis9Mouth.dsf#Genesis9Mouth-1", mouth.size(),
                   mouthDeltas, group, noOffsets, Vec2F(0, 0));
}

void exportDazG9Color(Sam3Coord const & coord, std::vector<uint8_t> const & detail, String8 const & contentDir,
                      std::vector<String8> const & baseMaps, String8 const & group, String8 const & name, bool forIray,
                      DazProgress const & progress)
{
    // Each call is also a progress tick, so adding or removing one changes the tick count. The
    // first test matters because calling an empty std::function throws.
    auto const cancelled = [&progress]() { return progress && progress(true); };
    VY_ASSERT_M(baseMaps.size() == 5, "Genesis 9 colour export needs five base maps");
    if (cancelled())
        return;
    // The canonical spelling is used both for writing the images and for the preset's references
    // to them, so the two agree on letter case.
    String8 const texRel = dazCanonicalFolder(contentDir, dazG9TextureFolder(group, name));
    String8 const tex = contentDir + texRel;
    createPath(tex);
    String8 const fit = VY_LOCAL::g9FitDir();
    VY_ASSERT_M(!baseMaps[0].empty(), "Genesis 9 head base map is empty");
    // For Iray, green and blue are raised by 1.2 and red stays. The gains reach the skin parts
    // through k and are applied to the iris colour separately below.
    double const s = forIray ? 1.2 : 1.0;
    Vec3D const gains(1.0, s, s);

    // k already contains the gains, so the body maps must not be multiplied by them again: a
    // measured blue gain of 0.9 with s = 1.2 gives 1.08.
    Vec3D const k = createFaceMap(fit + "nrr-head", baseMaps[0], tex + "Head", coord, detail, gains);
    copyFile(tex + "Head.jpg", tex + "Head-SSS.jpg", true);
    std::vector<String8> const & parts = dazG9Parts();
    // Covers arms, body and legs; index 0 was done above and index 4, the eyes, is handled by iris
    // colour instead of skin shift. baseMaps and parts share one index order.
    for (size_t p = 1; p <= 3; ++p) {
        if (cancelled())
            return;
        VY_ASSERT_M(!baseMaps[p].empty(), "Genesis 9 base map is empty: " + parts[p]);
        OutIndentScope const scope(parts[p]);
        exportDazBodyMaps(baseMaps[p], k, tex + parts[p], dazJpegFormat);
        copyFile(tex + parts[p] + ".jpg", tex + parts[p] + "-SSS.jpg", true);
    }
    if (cancelled())
        return;

    TimeStamp stamp = timeNow();
    Sam3 model = loadSam3(dataDir() + "photofit/ko");
    Similarity const sim = modelXform();
    Affine3D const aff = sim.asAffine();
    Affine3F affF;
    affF.linear = aff.linear.cast<float>();
    affF.trans = aff.trans.cast<float>();
    // Base mesh and shape model must get the same transform before synthFace, or the synthesised
    // shape would mix two coordinate frames. The thumbnail at the end renders this mesh.
    model.base.transform(affF);
    model.ssm.transform(sim);
    Face3 face;
    face.coord = coord;
    face.detail = detail;
    model.synthFace(face);
    VY_ASSERT_M(!model.base.surfaces.empty() && model.base.surfaces[0].material.albedoMap,
                "face model without a colour map");
    Vec3D const faceMean = meanColorUnderMask(*model.base.surfaces[0].material.albedoMap,
                                              imgToGrey(loadImage(dataDir() + "photofit/ko-iris-sample.png")));
    // This colour map has not been through the gains, so they are applied here: a mean of (100,
    // 80, 60) becomes (100, 96, 72) for Iray.
    Vec3D const faceIris(faceMean[0] * gains[0], faceMean[1] * gains[1], faceMean[2] * gains[2]);
    ImgRgba8 eyes = loadImage(baseMaps[4]);
    ImgUC const irisRegion = imgToGrey(loadImage(fit + "eyes-iris-region.png"));
    Vec3D const eyeIris = meanColorUnderMask(eyes, irisRegion);
    // One mask both measures the eye map's iris and limits the change. With a face iris of (100,
    // 96, 72) and a map iris of (90, 70, 50), the shift is (10, 26, 22).
    shiftColorMasked(faceIris - eyeIris, irisRegion, eyes);
    saveImage(eyes, tex + "Eyes.jpg");
    reportElapsed(stamp, "Eyes");

    String8 const preset = dazG9PresetPath(group, name);
    String8 const idPrefix = "VY-G9-" + percentEncode(name) + "-";
    std::vector<Any> images, channels;
    // Holds every image that the channels below refer to; a new texture needs an entry here as
    // well as a channel.
    for (char const * img : {"Head", "Head-SSS", "Arms", "Arms-SSS", "Body", "Body-SSS", "Legs", "Legs-SSS", "Eyes"})
        editDufImageLibrary(images, idPrefix, texRel, img);
    // Stops before "Eyes", which is a texture name and not a surface: the left and right eye
    // surfaces are set separately and share that one image.
    for (size_t p = 0; p < 4; ++p) {
        setDufMaterialImage(channels, texRel, parts[p] + ":?diffuse", parts[p]);
        setDufMaterialImage(channels, texRel,
                            parts[p] + ":?extra/studio_material_channels/channels/Translucency%20Color",
                            parts[p] + "-SSS");
    }
    setDufMaterialImage(channels, texRel, "Eye%20Left:?diffuse", "Eyes");
    setDufMaterialImage(channels, texRel, "Eye%20Right:?diffuse", "Eyes");
    saveDufPreset(contentDir, preset, images, channels);

    // The thumbnail shows the synthesised face model on opaque black, not the Daz figure with its
    // new textures. It takes the preset's path with ".png" added.
    ImgRgba8 const preview = renderSoftThumbnail(Vec2UI(91, 91), {model.base}, RgbaF(0, 0, 0, 1));
    saveImage(preview, contentDir + preset + ".png");
}

}
