// The texture reconstruction of a fitted synthesis model: every photo mapped back onto
// texture space (the per-texel work is in VmoTexReconTexel.cpp), then the residual of
// those textures against the model's own colour.
#include "photofit/VmoTexRecon.hpp"
#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "core/VyUsableCores.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VanTriGrids.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "render/Vy3SoftRender.hpp"

#include <algorithm>
#include <thread>

namespace Vy {

namespace {
namespace VY_LOCAL {

vimImg<Vec4F> constantAlbedo(float grey)
{
    vimImg<Vec4F> img;
    img.resize(4, 4, Vec4F(grey, grey, grey, 255.0f));
    return img;
}

// Black ambient and one white light at the camera's centre: the red channel of a render
// of white is then 255 x the cosine towards the camera x the coverage.
SynthLighting cameraLight() { return greyLightAtCamera(0.0f, 1.0f); }

std::vector<float> coeffList(vimImg<float> const & coeffs) { return coeffs.pixels; }

}
}

void VmoSynthModelC::reconstructPhotoTextures(vimImg<unsigned char> const & mask,
                                              std::vector<vimImg<Rgba8>> const & crops,
                                              std::vector<vimImg<Rgba8>> & textures, uint32_t threads)
{
    VY_ASSERT_M(model != nullptr && photos != nullptr, "reconstructPhotoTextures: model not set up");
    VY_ASSERT_M(!photos->empty(), "reconstructPhotoTextures: no photo");
    VY_ASSERT_M(crops.size() == photos->size(), "reconstructPhotoTextures: one crop per photo");
    VY_ASSERT_M(!mask.empty(), "reconstructPhotoTextures: empty mask");
    VY_ASSERT_M(imaging.size() == photos->size() && lightings.size() == photos->size(),
                "reconstructPhotoTextures: model not set up for its photos");
    VanSurface const & mesh = model->mesh;
    TriGrid const texGrid = buildTexGrid(mesh);
    // A line of its own: the fit's time ("Fitting time: 52.28s") ends the line before.
    outStreams << outEndl << "Reconstructing texture maps ";

    std::vector<Vec3F> verts, normals;
    model->synthShape(coord.crd[0], coord.crd[1], verts, normals);
    TexReconFeatureZones const zones = texReconFeatureZones(mesh);

    vimImg<Vec4F> const grey = VY_LOCAL::constantAlbedo(128.0f), white = VY_LOCAL::constantAlbedo(255.0f);
    FloatPlanes const planes = model->synthColour(coord.crd[2]);
    FixedPlanes const common = model->synthBasisDelta(0, VY_LOCAL::coeffList(detailCoeffs));
    uint32_t const n = texReconWorkerCount(threads, usableCoreCount());
    // Workers beyond the row count would get no rows.
    std::vector<RowBand> const bands = texReconRowBands(size_t(mask.height), std::min(n, uint32_t(mask.height)));

    textures.resize(photos->size());
    for (size_t f = 0; f < photos->size(); ++f) {
        VY_ASSERT_M(!crops[f].empty(), "reconstructPhotoTextures: empty crop");
        vimImg<Rgba8> & tex = textures[f];
        tex = vimImg<Rgba8>();
        tex.resize(mask.width, mask.height);
        Mat44F const mv = modelView(f), proj = projection(f);
        VY_ASSERT_M(f < photoBasis.size() && f < photoDetailCoeffs.size(),
                    "reconstructPhotoTextures: model not set up for its photos");
        FixedPlanes const viewMap =
            model->synthBasisDelta(uint32_t(photoBasis[f]), VY_LOCAL::coeffList(photoDetailCoeffs[f]));
        vimImg<Vec4F> const fittedColour = model->modelColour(planes, common, viewMap);
        // Three independent renders, side by side on the workers as three bands of one row:
        // the fitted shading, the cosine towards the camera, and the fit's own explanation of
        // the photo (against which its skin is told from the rest).
        vimImg<Vec4F> shading, weight, fitted;
        runRowBands(
            rowBandsProportional(3, 3),
            [&](size_t render, size_t) {
                if (render == 0)
                    renderFitFull(0, mesh, verts, normals, grey, mv, proj, lightings[f].lighting(), shading);
                else if (render == 1)
                    renderFitFull(0, mesh, verts, normals, white, mv, proj, VY_LOCAL::cameraLight(), weight);
                else
                    renderFitFull(0, mesh, verts, normals, fittedColour, mv, proj, lightings[f].lighting(), fitted);
            },
            n > 1);

        TexReconView view;
        view.clip = clipTransform(f);
        std::vector<Vec3F> const projected = projectForPick(view.clip, verts);
        TriGrid const clipGrid = buildClipGrid(mesh, projected);
        view.mesh = &mesh;
        view.verts = &verts;
        view.texGrid = &texGrid;
        view.clipGrid = &clipGrid;
        view.projected = &projected;
        view.crop = &crops[f];
        view.shading = &shading;
        view.weight = &weight;
        vimImg<Vec4F> const clipWeight = nearClipWeightMap(crops[f]);
        view.clipWeight = &clipWeight;
        vimImg<Vec4F> const skinWeight = skinWeightMap(crops[f], fitted, weight, imaging[f], n > 1);
        view.skinWeight = &skinWeight;
        view.zones = &zones;
        view.imaging = &imaging[f];
        vimImg<unsigned char> clipKept, onSurface, skinKept;
        clipKept.resize(tex.width, tex.height, 0);
        onSurface.resize(tex.width, tex.height, 0);
        skinKept.resize(tex.width, tex.height, 255);
        // Each band writes only its own rows; everything else is read.
        runRowBands(
            bands,
            [&](size_t begin, size_t end) {
                reconstructTexelRows(view, begin, end, tex, &clipKept, &onSurface, &skinKept);
            },
            n > 1);
        // What the fitted light leaves of the photo's shading is taken out before the view
        // lights the face again, against the colour the program's detail is a ratio to (the
        // model colour without the common detail map, which the result does not keep).
        vimImg<Vec4F> const albedo = model->modelColourNoGlobal(planes, viewMap);
        TexReconBroadShading const broad =
            texReconBroadShading(tex, albedo, zones, texReconBroadShadingScale * zones.eyeDistance);
        runRowBands(
            bands, [&](size_t begin, size_t end) { flattenBroadShadingRows(broad, begin, end, tex); }, n > 1);
        // What the photo's clipping left unknown is filled from the mirror image or the skin's tone.
        TexReconClipFill const fill = texReconClipFill(tex, clipKept, albedo, zones, &skinKept);
        runRowBands(
            bands, [&](size_t begin, size_t end) { fillClippedTexelRows(fill, begin, end, tex); }, n > 1);
        // Where the weights step (the surface hidden from the photo, an edge seen at a slant)
        // the view would draw the step as a contour: it is softened over texture space.
        TexReconFeather const feather =
            texReconFeather(tex, onSurface, zones, texReconFeatherScale * zones.eyeDistance);
        runRowBands(
            bands, [&](size_t begin, size_t end) { featherTexelRows(feather, begin, end, tex); }, n > 1);

        maskProfileTexture((*photos)[f].boot.viewKind, mask, tex);
    }
    outStreams << " done.";
}

void VmoSynthModelC::reconstructTexture(vimImg<unsigned char> const & mask, std::vector<vimImg<Rgba8>> const & crops,
                                        vimImg<Rgba8> & colourOut, vimImg<Vec4F> & residualOut, bool withoutGlobalBasis,
                                        bool firstPhotoOnly, bool mirrorSecond, uint32_t threads)
{
    std::vector<vimImg<Rgba8>> textures;
    reconstructPhotoTextures(mask, crops, textures, threads);
    textureResidual(std::move(textures), colourOut, residualOut, withoutGlobalBasis, firstPhotoOnly, mirrorSecond);
}

void VmoSynthModelC::textureResidual(std::vector<vimImg<Rgba8>> textures, vimImg<Rgba8> & colourOut,
                                     vimImg<Vec4F> & residualOut, bool withoutGlobalBasis, bool firstPhotoOnly,
                                     bool mirrorSecond)
{
    VY_ASSERT_M(!textures.empty(), "textureResidual: no texture");
    FloatPlanes const planes = model->synthColour(coord.crd[2]);
    FixedPlanes const common = model->synthBasisDelta(0, VY_LOCAL::coeffList(detailCoeffs));
    // At the largest texture each texture is 64 MB and each residual 256 MB: a texture is
    // freed once its residual is made, and the first residual becomes the sum itself (0 + r
    // is r), so that no more than one of each is held at a time.
    int32_t const side = textures[0].width;
    residualOut = vimImg<Vec4F>();

    size_t const count = firstPhotoOnly ? 1 : textures.size();
    for (size_t i = count; i < textures.size(); ++i)
        textures[i] = vimImg<Rgba8>();
    for (size_t i = 0; i < count; ++i) {
        VY_ASSERT_M(i < photoBasis.size() && i < photoDetailCoeffs.size(),
                    "reconstructTexture: model not set up for its photos");
        FixedPlanes const viewMap =
            model->synthBasisDelta(uint32_t(photoBasis[i]), VY_LOCAL::coeffList(photoDetailCoeffs[i]));
        vimImg<Vec4F> const albedo = withoutGlobalBasis ? model->modelColourNoGlobal(planes, viewMap)
                                                        : model->modelColour(planes, common, viewMap);
        vimToBytes(albedo, colourOut);
        vimImg<Vec4F> residual = photoResidual(planes, common, colourOut, textures[i], withoutGlobalBasis);
        textures[i] = vimImg<Rgba8>();
        if (mirrorSecond && count == 2 && i == 1)
            mirrorLeftRight(residual);
        if (residualOut.empty() && residual.width == side && residual.height == side) {
            residualOut = std::move(residual);
            continue;
        }
        if (residualOut.empty())
            residualOut.resize(side, side);
        vimAccumulate(residualOut, residual);
    }
}

}
