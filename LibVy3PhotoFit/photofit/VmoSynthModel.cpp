// The synthesis model's photo records, set-up, coefficient priors, parameter lists and
// camera matrices. The merits are in VmoSynthMerit.cpp.
#include "photofit/VmoSynthModel.hpp"

#include "core/VyException.hpp"
#include "core/VyGlobals.hpp"
#include "core/VyOut.hpp"
#include "legacy/VyVimImgOps.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vy {

SynthPhoto::SynthPhoto(vimImg<Rgba8> photoIn, std::vector<Vec2F> pointsIn, BootPoints const & bootIn,
                       Vy3PfSam const & sam, bool landmarksOnlyIn)
    : photo(std::move(photoIn)), points(std::move(pointsIn)), boot(bootIn), landmarksOnly(landmarksOnlyIn)
{
    VY_ASSERT_M(photo.width == synthPhotoSide && photo.height == synthPhotoSide && !photo.empty(),
                "SynthPhoto: the prepared photo must be 512 x 512 pixels");
    VY_ASSERT_M(points.size() == bootFeatureCount, "SynthPhoto: the point list must hold 31 entries");

    // Every coarser level averages the uncleared finer one, so all levels are made before
    // any is cleared: a 2 x 2 block on the edge of the opaque area is cleared at its own level.
    vimByteToFloat(photo, pyramid[0]);
    for (size_t l = 1; l < synthPyramidLevels; ++l)
        vimShrink2(pyramid[l - 1], pyramid[l]);
    for (size_t l = 0; l < synthPyramidLevels; ++l) {
        vimClearPartial(pyramid[l]);
        vimSmooth(pyramid[l], smoothPyramid[l]);
        vimSmooth(smoothPyramid[l], smoothPyramid[l]);
        vimUnpremultiply(smoothPyramid[l]);
    }

    // The fit-mesh landmarks of each present feature, by exact name. A present feature the
    // mesh lacks is refused here, with its name, rather than failing inside the fit.
    auto const & names = landmarkEnumNames();
    meshLandmarks.assign(bootFeatureCount, {});
    for (size_t i = 0; i < bootFeatureCount; ++i) {
        if (!boot.present[i])
            continue;
        for (uint32_t j = 0; j < sam.mesh.points.size(); ++j)
            if (sam.mesh.points[j].label == names[i])
                meshLandmarks[i].push_back(j);
        if (meshLandmarks[i].empty())
            throw VyException("The fit mesh has no landmark named", names[i]);
    }
}

VmoSynthModelC::VmoSynthModelC() = default;

bool VmoSynthModelC::setup(Vy3PfSam const & appearance, std::vector<SynthPhoto> const & photoList, float d)
{
    model = &appearance;
    photos = &photoList;
    merits = std::make_shared<SynthMerits>();
    merits->model = &appearance;
    merits->photos = &photoList;
    for (uint32_t k = 0; k < 4; ++k)
        coord.part(k).resize(appearance.modeCount(k / 2, k % 2));
    size_t const n = photoList.size();
    VY_ASSERT_M(n >= 1 && n <= 4, "VmoSynthModelC::setup: the photo count must be 1 to 4");

    // New entries take their construction priors; existing entries keep their state.
    extrinsics.resize(n);
    lightings.resize(n);
    imaging.resize(n);
    for (size_t i = 0; i < n; ++i) {
        extrinsics[i].setPan(double(bootPan(photoList[i].boot.viewKind)));
        // The roll prior is centred on the face frame of the user's points, so that a head
        // tilted in the picture is not pulled upright: with a mean of 0 its 5 degree
        // deviation outweighs the points of a head rolled by 30 degrees or more.
        extrinsics[i].setRoll(bootRoll(photoList[i].boot));
        extrinsics[i].setDistance(d);
        lightings[i].setupLights();
    }
    intrinsics.setFieldOfView(d);

    for (uint32_t k = 0; k < 4; ++k)
        std::fill(coord.part(k).begin(), coord.part(k).end(), 0.0f);

    // Coefficient images are one row high; a basis without modes leaves its image empty.
    auto zeros = [](size_t count) {
        vimImg<float> img;
        if (count > 0)
            img.resize(int32_t(count), 1, 0.0f);
        return img;
    };
    detailCoeffs = zeros(appearance.colourBases[0].size());
    photoDetailCoeffs.resize(n);
    photoBasis.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t const kind = photoList[i].boot.viewKind;
        bool const frontal = kind == bootViewFront11 || kind == bootViewFront5;
        bool const profile = kind == bootViewProfileL9 || kind == bootViewProfileR9 || kind == bootViewProfileL6 ||
                             kind == bootViewProfileR6;
        VY_ASSERT_M(frontal || profile, "VmoSynthModelC::setup: a photo's view kind is unknown");
        photoBasis[i] = frontal ? synthBasisFrontal : synthBasisProfile;
        photoDetailCoeffs[i] = zeros(appearance.colourBases[size_t(photoBasis[i])].size());
    }
    return true;
}

double synthShapePriorWeight(double noise, int32_t level, size_t stage, size_t views)
{
    VY_ASSERT_M(level >= 0 && uint32_t(level) < synthPyramidLevels, "synthShapePriorWeight: level outside 0..3");
    VY_ASSERT_M(stage < synthImageShapePriorCaps.size(), "synthShapePriorWeight: image stage outside 0..2");
    double const cap = synthImageShapePriorCaps[stage];
    // One view constrains the depth only by its shading, which the fit trades with light
    // and colour, and the first stage starts from the landmark stage, with colour and light
    // not fitted yet: its residual tells nothing of what the model can draw. A noise that
    // is not a number (never expected) gives the firmest prior too.
    if (views < 2 || stage == 0 || !(noise >= 0.0))
        return cap;
    double const floor = synthImageNoiseFloor * std::ldexp(1.0, level - int32_t(synthPyramidLevels) + 1);
    double const undrawn =
        std::clamp((noise / floor - synthImageNoiseDrawn) / (synthImageNoiseUndrawn - synthImageNoiseDrawn), 0.0, 1.0);
    return 1.0 + (cap - 1.0) * undrawn;
}

void VmoSynthModelC::bindCoeffPriors(double shapePriorWeight, double shapeCap, double colourPriorWeight,
                                     double colourCap)
{
    auto bind = [](std::vector<VmoPPNormStdPFC> & priors, float * values, size_t count, double weight = 1.0,
                   double cap = 0.0) {
        priors.resize(count);
        for (size_t i = 0; i < count; ++i) {
            priors[i].target = values + i;
            priors[i].invSd = std::sqrt(weight);
            priors[i].cap = cap;
        }
    };
    for (size_t k = 0; k < 4; ++k)
        bind(coordPriors[k], coord.part(k).data(), coord.part(k).size(), k < 2 ? shapePriorWeight : colourPriorWeight,
             k < 2 ? shapeCap : colourCap);
    bind(detailPriors, detailCoeffs.pixels.data(), size_t(detailCoeffs.width));
    photoDetailPriors.resize(photoDetailCoeffs.size());
    for (size_t i = 0; i < photoDetailCoeffs.size(); ++i)
        bind(photoDetailPriors[i], photoDetailCoeffs[i].pixels.data(), size_t(photoDetailCoeffs[i].width));
}

namespace {
namespace VY_LOCAL {

void append(PriorParamList & list, PriorParamList const & more) { list.insert(list.end(), more.begin(), more.end()); }

void append(PriorParamList & list, std::vector<VmoPPNormStdPFC> & priors)
{
    for (VmoPPNormStdPFC & p : priors)
        list.push_back(&p);
}

MatV<double> valuesOf(PriorParamList const & list)
{
    MatV<double> v(uint32_t(list.size()), 1);
    for (size_t i = 0; i < list.size(); ++i)
        v.data[i] = list[i]->getStd();
    return v;
}

void setValuesOf(PriorParamList const & list, MatV<double> const & v)
{
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setStd(v.data[i]);
}

}
}

PriorParamList VmoSynthModelC::landmarkParams()
{
    bindCoeffPriors();
    PriorParamList list = intrinsics.lnFovParam();
    for (CamExtParams & e : extrinsics)
        VY_LOCAL::append(list, e.params());
    VY_LOCAL::append(list, coordPriors[0]);
    VY_LOCAL::append(list, coordPriors[1]);
    return list;
}

PriorParamList VmoSynthModelC::imageParams()
{
    bindCoeffPriors(imageShapePriorWeight, synthImageShapeCap, synthImageColourPriorWeight, synthImageColourCap);
    PriorParamList list = intrinsics.params();
    VY_ASSERT_M(lightings.size() == extrinsics.size() && imaging.size() == extrinsics.size(),
                "VmoSynthModelC::imageParams: per-photo parameter sets of different counts");
    for (size_t i = 0; i < extrinsics.size(); ++i) {
        VY_LOCAL::append(list, extrinsics[i].params());
        VY_LOCAL::append(list, lightings[i].params());
        VY_LOCAL::append(list, imaging[i].params());
    }
    for (auto & priors : coordPriors)
        VY_LOCAL::append(list, priors);
    VY_LOCAL::append(list, detailPriors);
    for (auto & priors : photoDetailPriors)
        VY_LOCAL::append(list, priors);
    return list;
}

uint32_t VmoSynthModelC::numLandmarkParams() { return uint32_t(landmarkParams().size()); }

uint32_t VmoSynthModelC::numImageParams() { return uint32_t(imageParams().size()); }

MatV<double> VmoSynthModelC::landmarkParamValues() { return VY_LOCAL::valuesOf(landmarkParams()); }

MatV<double> VmoSynthModelC::imageParamValues() { return VY_LOCAL::valuesOf(imageParams()); }

void VmoSynthModelC::setLandmarkParamValues(MatV<double> const & v)
{
    PriorParamList const list = landmarkParams();
    VY_ASSERT_M(v.rows == list.size() && v.cols == 1,
                "VmoSynthModelC::setLandmarkParamValues: the vector's length differs from the parameter count");
    VY_LOCAL::setValuesOf(list, v);
}

void VmoSynthModelC::setImageParamValues(MatV<double> const & v)
{
    PriorParamList const list = imageParams();
    VY_ASSERT_M(v.rows == list.size() && v.cols == 1,
                "VmoSynthModelC::setImageParamValues: the vector's length differs from the parameter count");
    VY_LOCAL::setValuesOf(list, v);
}

Mat44F VmoSynthModelC::modelView(size_t photo) const
{
    VY_ASSERT_M(photo < extrinsics.size(), "VmoSynthModelC::modelView: photo index out of range");
    return toFloat(modelViewMatrix(extrinsics[photo].pose()));
}

Mat44F VmoSynthModelC::projection(size_t photo) const
{
    VY_ASSERT_M(photo < extrinsics.size(), "VmoSynthModelC::projection: photo index out of range");
    bool nearMoved = false;
    Mat44F const proj = toFloat(intrinsics.projection(extrinsics[photo], &nearMoved));
    if (nearMoved && photo < nearPlaneWarned->size() && !(*nearPlaneWarned)[photo].exchange(true))
        outStreams << outEndl << "WARNING: Near clipping plane too close (photo " << photo + 1
                   << "): the camera came closer than the face's depth allows; moved to a tenth of the far plane.";
    return proj;
}

Mat44F VmoSynthModelC::clipTransform(size_t photo) const { return projection(photo) * modelView(photo); }

}
