/*
 * Makes the face map and carries its skin tone over to the body maps. createFaceMap measures how
 * far the base map's skin is from the synthesised face, corrects the base map by that amount
 * before blending, and returns the correction for exportDazBodyMaps, so that both get the same
 * tint. createFaceMapSimple needs no base map and skips the measuring and blending.
 */
#include "daz/VyDazColourMaps.hpp"

#include "core/VyOut.hpp"
#include "core/VyPath.hpp"
#include "core/VyTime.hpp"
#include "daz/VyDazTables.hpp"
#include "face/Vy3Scm.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "image/VyImageResample.hpp"

#include <cmath>

namespace Vy {

Vec3D createFaceMap(String8 const & modelBase, String8 const & baseFaceMap, String8 const & outBase,
                    Sam3Coord const & coord, std::vector<uint8_t> const & detail, Vec3D gains, bool threads)
{
    OutIndentScope const scope("createFaceMap");
    TimeStamp stamp = timeNow();
    Scm3 const model = loadScm3(modelBase);
    ImgUC const fade = imgToGrey(loadImage(modelBase + "_fade.jpg"));
    reportElapsed(stamp, "SCM load");
    ImgRgba8 face = model.base;
    // A model without modes keeps its base colours, whatever the coefficients.
    if (!model.modes.empty())
        face = scmColorMap(model.base, scmMac(model.modes, coord.crd[2], threads), model.gamma, threads);
    reportElapsed(stamp, "SCM apply");
    ImgRgba8 const base = loadImage(baseFaceMap);
    reportElapsed(stamp, "Base image load");
    ImgRgba8 const detailMap = model.xformDetail(detail, threads);
    reportElapsed(stamp, "Detail transform");
    Vec3D gain(1.0, 1.0, 1.0);
    // Measured on the face before detail and gains are applied, so that the gains enter the shift
    // just once, below.
    if (!base.m_data.empty())
        gain = colorGainUnderMask(base, face, loadSkinSample(model.vim));
    Vec3D shift;
    // A measured gain of 1.25 with a requested 1.2 gives 1.5; a NaN or infinite measurement counts
    // as 1 and gives 1.2.
    for (size_t c = 0; c < 3; ++c)
        shift[c] = (std::isfinite(gain[c]) ? gain[c] : 1.0) * gains[c];
    // The face takes the gains and the base map takes the full shift, so both sides of the fade
    // meet at one level: face 125 and base 100 with gain 1.2 both reach 150.
    ImgRgba8 const modulated = scaleRgb(imgModulate(face, detailMap, 1.0f, threads), gains);
    reportElapsed(stamp, "Detail modulation");
    ImgRgba8 const blended = imgBlendByMask(modulated, scaleRgb(base, shift), fade);
    reportElapsed(stamp, "Shift and blend");
    saveImage(blended, outBase + ".jpg");
    reportElapsed(stamp, "Save image");
    return shift;
}

void exportDazBodyMaps(String8 const & baseBodyMap, Vec3D colorShift, String8 const & outBase, int32_t formatId)
{
    OutIndentScope const scope(pathToName(baseBodyMap));
    TimeStamp stamp = timeNow();
    ImgRgba8 const shifted = scaleRgb(loadImage(baseBodyMap), colorShift);
    saveImage(shifted, outBase + "." + imgFileFormatById(formatId).extensions.at(0));
    reportElapsed(stamp, "Body load, shift, save");
}

void createFaceMapSimple(String8 const & modelBase, String8 const & outBase, Sam3Coord const & coord,
                         std::vector<uint8_t> const & detail, int32_t formatId, bool threads)
{
    OutIndentScope const scope(pathToName(modelBase));
    TimeStamp stamp = timeNow();
    Scm3 const model = loadScm3(modelBase);
    reportElapsed(stamp, "SCM load");
    ImgRgba8 const detailMap = model.xformDetail(detail, threads);
    reportElapsed(stamp, "Detail transform");
    ImgRgba8 const map = applyScm(model, coord, detailMap, 1.0f, threads);
    reportElapsed(stamp, "SCM application");
    saveImage(map, outBase + "." + imgFileFormatById(formatId).extensions.at(0));
    reportElapsed(stamp, "Save image");
}

}
