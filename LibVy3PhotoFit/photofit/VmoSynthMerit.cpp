// The synthesis model's merits: the landmark term of every photo, the landmark-stage merit
// and the image-stage merit with its renderings.
#include "core/VyScratchPool.hpp"
#include "photofit/VmoSynthModel.hpp"

#include "core/VyException.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VmoLandmarkTerm.hpp"
#include "render/Vy3SoftRender.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Minus the sum of the log-priors, accumulated in list order.
double minusLnPrior(PriorParamList const & list)
{
    double sum = 0.0;
    for (VmoPriorParamC const * p : list)
        sum += p->lnPrior();
    return -sum;
}

// The mesh vertices the landmark term reads: the corners of the surface points matched to
// the present features of every photo.
std::vector<uint32_t> landmarkVertices(VanSurface const & mesh, std::vector<SynthPhoto> const & photos)
{
    std::vector<uint32_t> out;
    for (SynthPhoto const & ph : photos)
        for (size_t k = 0; k < ph.meshLandmarks.size() && k < ph.boot.present.size(); ++k) {
            if (!ph.boot.present[k])
                continue;
            for (uint32_t const j : ph.meshLandmarks[k]) {
                VY_ASSERT_M(j < mesh.points.size() && mesh.points[j].tri < mesh.tris.size(),
                            "landmarkVertices: a landmark outside the mesh");
                for (uint32_t const v : mesh.tris[mesh.points[j].tri].m)
                    out.push_back(v);
            }
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void appendKey(SynthMemoKey & key, std::vector<float> const & values)
{
    Vy::appendKey(key, values.data(), values.size());
}

template<size_t R, size_t C>
void appendKey(SynthMemoKey & key, Mat<float, R, C> const & m)
{
    Vy::appendKey(key, m.m.data(), m.m.size());
}

void appendKey(SynthMemoKey & key, SynthLighting const & l)
{
    appendKey(key, l.ambient);
    for (SynthLight const & light : l.lights) {
        key.push_back(light.on ? 1.0f : 0.0f);
        appendKey(key, light.colour);
        appendKey(key, light.position);
    }
}

// Images of the evaluation, kept between evaluations: allocating and freeing them each
// time cost more than some of the work done on them. Every step overwrites every pixel
// of its output.
struct MeritScratch
{
    FloatPlanes colour; // the colour map and the common detail are the same for every photo
    FixedPlanes common;
    bool haveColour = false;
    FixedPlanes view;
    vimImg<Vec4F> albedo, R, mapped, B, C, S;
};

// What synthColour, synthBasisDelta and modelColour read for a photo's model colour.
SynthMemoKey colourInputs(VmoSynthModelC const & m, size_t photo)
{
    SynthMemoKey key;
    appendKey(key, m.coord.part(2));
    appendKey(key, m.detailCoeffs.pixels);
    key.push_back(float(m.photoBasis[photo]));
    appendKey(key, m.photoDetailCoeffs[photo].pixels);
    return key;
}

// The photo's model colour: from the memo when it holds the inputs (the entry is held
// in 'held'), else made (the colour map and common detail once per evaluation) and added.
vimImg<Vec4F> const & photoColour(VmoSynthModelC const & m, SynthMerits * memo, size_t photo,
                                  SynthMemoKey const & inputs, SynthMemo<vimImg<Vec4F>>::EntryPtr & held,
                                  MeritScratch & scratch)
{
    if (memo != nullptr && (held = memo->colour.find(photo, inputs)))
        return held->value;
    if (!scratch.haveColour) {
        m.model->synthColour(m.coord.part(2), scratch.colour);
        m.model->synthBasisDelta(0, m.detailCoeffs.pixels, scratch.common);
        scratch.haveColour = true;
    }
    m.model->synthBasisDelta(uint32_t(m.photoBasis[photo]), m.photoDetailCoeffs[photo].pixels, scratch.view);
    if (memo == nullptr) {
        m.model->modelColour(scratch.colour, scratch.common, scratch.view, scratch.albedo);
        return scratch.albedo;
    }
    vimImg<Vec4F> albedo;
    m.model->modelColour(scratch.colour, scratch.common, scratch.view, albedo);
    held = memo->colour.add(photo, inputs, std::move(albedo));
    return held->value;
}

// Renders the model, lit and through the photo's imaging response, and composites it over
// the photo at its pyramid level: the smoothed composite goes to scratch.S, the count of
// pixels the face covers to 'covered', and its sum of squared differences to the smoothed
// photo is returned.
double compositePhoto(VanSurface const & mesh, std::vector<Vec3F> const & verts, std::vector<Vec3F> const & normals,
                      vimImg<Vec4F> const & albedo, SynthPhoto const & ph, int32_t level, Mat44F const & modelView,
                      Mat44F const & projection, SynthLighting const & lighting, std::array<float, 3> const & response,
                      MeritScratch & scratch, double & covered)
{
    vimImg<Vec4F> & R = scratch.R;
    renderFitFast(uint32_t(level), mesh, verts, normals, albedo, modelView, projection, lighting, R);
    covered = double(std::count_if(R.pixels.begin(), R.pixels.end(), [](Vec4F const & p) { return p[3] > 0.0f; }));
    vimImg<Vec4F> & mapped = scratch.mapped;
    vimApplyImaging(response[0], response[1], response[2], R, mapped);

    vimImg<Vec4F> const & L = ph.pyramid[size_t(level)];
    VY_ASSERT_M(mapped.height == L.height && mapped.width == L.width,
                "VmoSynthModelC::imageMerit: rendering and photo level differ in size");

    // The photo where the face is absent, smoothed, fills the partly covered pixels.
    vimImg<Vec4F> & B = scratch.B;
    B.resize(L.width, L.height);
    for (size_t p = 0; p < B.pixels.size(); ++p)
        B.pixels[p] = mapped.pixels[p][3] == 0.0f ? L.pixels[p] : Vec4F(0.0f, 0.0f, 0.0f, 0.0f);
    vimSmooth(B, B);
    vimSmooth(B, B);
    vimImg<Vec4F> & C = scratch.C;
    vimFillPartial(mapped, B, C);
    vimImg<Vec4F> & S = scratch.S;
    vimOverOpaque(L, C, S);
    vimSmooth(S, S);
    vimSmooth(S, S);

    vimImg<Vec4F> const & target = ph.smoothPyramid[size_t(level)];
    VY_ASSERT_M(S.width == target.width, "VmoSynthModelC::imageMerit: composite and smoothed photo widths differ");
    VY_ASSERT_M(S.height == target.height, "VmoSynthModelC::imageMerit: composite and smoothed photo heights differ");
    return vimSsdRgb(0.0, S, target);
}

// Everything a photo's composite is made from: the level, the shape, the model colour's
// inputs, the camera, the light and the imaging response.
SynthMemoKey compositeInputs(VmoSynthModelC const & m, int32_t level, SynthMemoKey const & colourKey,
                             Mat44F const & modelView, Mat44F const & projection, SynthLighting const & lighting,
                             std::array<float, 3> const & response)
{
    SynthMemoKey key{float(level)};
    appendKey(key, m.coord.part(0));
    appendKey(key, m.coord.part(1));
    appendKey(key, colourKey);
    appendKey(key, modelView);
    appendKey(key, projection);
    appendKey(key, lighting);
    Vy::appendKey(key, response.data(), response.size());
    return key;
}

}
}

double VmoSynthModelC::landmarkError(std::vector<Vec3F> const & vertices, SynthPhotoPoints & projections) const
{
    VY_ASSERT_M(model != nullptr && photos != nullptr, "VmoSynthModelC::landmarkError: the model is not set up");
    std::vector<SynthPhoto> const & list = *photos;
    VY_ASSERT_M(extrinsics.size() == list.size(), "VmoSynthModelC::landmarkError: pose count differs from photos");
    projections.resize(list.size());
    double E = 0.0;
    LandmarkPhotoInput in;
    for (size_t i = 0; i < list.size(); ++i) {
        SynthPhoto const & ph = list[i];
        in.points = ph.points;
        in.present.assign(ph.boot.present.begin(), ph.boot.present.end());
        in.meshMatches = ph.meshLandmarks;
        in.width = uint32_t(ph.photo.width);
        in.height = uint32_t(ph.photo.height);
        E += landmarkErrorPhoto(model->mesh, vertices, clipTransform(i), in, projections[i]);
    }
    return E;
}

double VmoSynthModelC::landmarkMerit(SynthPhotoPoints & projections, double & landmarkOut)
{
    VY_ASSERT_M(model != nullptr, "VmoSynthModelC::landmarkMerit: the model is not set up");
    double const P = VY_LOCAL::minusLnPrior(landmarkParams());
    // Only the vertices the landmark term reads are deformed.
    VY_ASSERT_M(photos != nullptr, "VmoSynthModelC::landmarkMerit: the model is not set up");
    std::vector<Vec3F> verts;
    model->synthVerts(coord.part(0), coord.part(1), VY_LOCAL::landmarkVertices(model->mesh, *photos), verts);
    double const E = landmarkError(verts, projections);
    landmarkOut = E;
    return E + P;
}

double VmoSynthModelC::imageMerit(int32_t level, double variance, SynthPhotoPoints & projections,
                                  SynthPhotoImages & images, double & meanOut, double * faceNoiseOut)
{
    VY_ASSERT_M(model != nullptr && photos != nullptr, "VmoSynthModelC::imageMerit: the model is not set up");
    // The level is checked before anything is rendered or written.
    VY_ASSERT_M(uint32_t(level) < synthPyramidLevels, "VmoSynthModelC::imageMerit: pyramid level outside 0..3");
    VY_ASSERT_M(std::isfinite(variance) && variance > 0.0, "VmoSynthModelC::imageMerit: variance must be above 0");
    double const P = VY_LOCAL::minusLnPrior(imageParams());
    std::vector<Vec3F> verts, normals;
    model->synthShape(coord.part(0), coord.part(1), verts, normals);

    std::vector<SynthPhoto> const & list = *photos;
    VY_ASSERT_M(photoBasis.size() == list.size() && photoDetailCoeffs.size() == list.size() &&
                    lightings.size() == list.size() && imaging.size() == list.size(),
                "VmoSynthModelC::imageMerit: per-photo state differs from the photo count");
    images.resize(list.size());
    meanOut = 0.0;
    double T = 0.0, faceSsd = 0.0, facePixels = 0.0;
    int32_t const d = synthPhotoSide >> level;
    SynthMerits * const memo = merits && merits->model == model && merits->photos == photos ? merits.get() : nullptr;

    static ScratchPool<VY_LOCAL::MeritScratch> pool;
    ScratchPool<VY_LOCAL::MeritScratch>::Lease const lease = pool.lease();
    VY_LOCAL::MeritScratch & scratch = *lease;
    scratch.haveColour = false;

    for (size_t i = 0; i < list.size(); ++i) {
        SynthPhoto const & ph = list[i];
        if (ph.landmarksOnly) {
            images[i].resize(d, d);
            std::fill(images[i].pixels.begin(), images[i].pixels.end(), Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
            continue;
        }
        SynthMemoKey const colourKey = VY_LOCAL::colourInputs(*this, i);
        Mat44F const mv = modelView(i);
        Mat44F const pr = projection(i);
        SynthLighting const lighting = lightings[i].lighting();
        std::array<float, 3> const response = imaging[i].response();
        SynthMemoKey key = VY_LOCAL::compositeInputs(*this, level, colourKey, mv, pr, lighting, response);

        double D = 0.0, covered = 0.0;
        if (SynthMemo<SynthMerits::Composite>::EntryPtr const known =
                memo != nullptr ? memo->composite.find(i, key) : nullptr) {
            images[i] = known->value.image;
            D = known->value.ssd;
            covered = known->value.covered;
        } else {
            SynthMemo<vimImg<Vec4F>>::EntryPtr heldColour;
            vimImg<Vec4F> const & albedo = VY_LOCAL::photoColour(*this, memo, i, colourKey, heldColour, scratch);
            D = VY_LOCAL::compositePhoto(model->mesh, verts, normals, albedo, ph, level, mv, pr, lighting, response,
                                         scratch, covered);
            if (memo != nullptr)
                memo->composite.add(i, std::move(key), SynthMerits::Composite{scratch.S, D, covered});
            // The caller's old image becomes the next evaluation's composite buffer.
            std::swap(images[i], scratch.S);
        }
        if (faceNoiseOut != nullptr) {
            faceSsd += D;
            facePixels += covered;
        }
        meanOut += D / (double(images[i].width) * double(images[i].height));
        T += 0.5 / variance * D;
    }

    if (faceNoiseOut != nullptr)
        *faceNoiseOut = facePixels > 0.0 ? faceSsd / facePixels : 0.0;
    double const E = landmarkError(verts, projections);
    return E + P + T;
}

double VmoSynthModelC::imageNoise(int32_t level)
{
    SynthPhotoPoints projections;
    SynthPhotoImages images;
    double mean = 0.0, noise = 0.0;
    imageMerit(level, 1.0, projections, images, mean, &noise);
    return noise;
}

}
