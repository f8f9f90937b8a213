// VmoSynthModelC: the generative model of one photo fit. It holds everything that
// explains the prepared photos (the face coordinate, the detail-texture coefficients, and
// per photo the camera pose, imaging response and lighting; the camera intrinsics are
// shared), each free quantity as a prior parameter, and lists those parameters for the
// two stages of the fit: the landmark stage (camera and shape) and the image stage
// (everything). SynthPhoto is the read-only record of one prepared photo.
//
// Ownership: the model owns its coefficients, priors and parameter sets by value; the
// appearance model and the photo list are borrowed and must outlive it. A copy is deep
// except for those two pointers; the coefficient priors of a copy are re-bound to the
// copy's own coefficients by every operation that reads them (bindCoeffPriors), so copies
// are safe to use through these operations.
//
// Threads: the evaluation graph runs the merits on worker threads, each on its own copy;
// the photo list and the appearance model are only read while a fit runs. The texture
// reconstruction starts and joins its own workers.
//
// Units: photo points in pixels of the 512 x 512 prepared photo (pixel centres, integer
// plus 0.5); clip coordinates -1..1 with +y up; colours on the 0..255 scale.
#ifndef VMO_SYNTH_MODEL_HPP
#define VMO_SYNTH_MODEL_HPP

#include "face/Vy3Face.hpp"
#include "face/VyBootPoints.hpp"
#include "legacy/VyVimImg.hpp"
#include "math/VyMatrixV.hpp"
#include "model/VmoSynthParams.hpp"
#include "model/Vy3PfSam.hpp"
#include "photofit/VmoSynthMemo.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vy {

// The side of a prepared photo and the number of pyramid levels (512, 256, 128, 64).
inline constexpr int32_t synthPhotoSide = 512;
inline constexpr size_t synthPyramidLevels = 4;

struct SynthPhoto
{
    vimImg<Rgba8> photo;                                         // exactly 512 x 512
    std::vector<Vec2F> points;                                   // 31, in boot-feature order
    BootPoints boot;                                             // presence flags and view kind
    std::vector<std::vector<uint32_t>> meshLandmarks;            // 31 lists of fit-mesh landmark indices
    std::array<vimImg<Vec4F>, synthPyramidLevels> pyramid;       // not fully opaque pixels cleared
    std::array<vimImg<Vec4F>, synthPyramidLevels> smoothPyramid; // smoothed twice, unpremultiplied
    bool landmarksOnly = false;                                  // the image merit skips the photo

    // Builds the record: the pyramids, and for each present feature the fit-mesh
    // landmarks of the same name. A photo other than 512 x 512 or a point list other than
    // 31 entries is an internal error. A present feature that no fit-mesh landmark is named
    // after raises "The fit mesh has no landmark named" with the feature's name.
    SynthPhoto(vimImg<Rgba8> photo, std::vector<Vec2F> points, BootPoints const & boot, Vy3PfSam const & sam,
               bool landmarksOnly);
};

using SynthPhotoPoints = std::vector<std::vector<Vec2F>>; // per photo, clip coordinates
using SynthPhotoImages = std::vector<vimImg<Vec4F>>;      // per photo, 4-float renderings

// Detail basis of a photo's view: 1 frontal, 2 profile.
inline constexpr int32_t synthBasisFrontal = 1;
inline constexpr int32_t synthBasisProfile = 2;

// The image stages' prior on the shape coefficients: the standard normal's curvature
// times a weight, and a steep penalty beyond +-the cap (standard deviations). The weight
// follows the evidence of the stage's photos (synthShapePriorWeight). The pixels of a real
// photo hold much the model cannot draw (hair, brows, glasses, baked shading, more than
// one light); under the plain prior the image stages fitted it with shape, driving
// coefficients to 6-9 SD (inflated noses, folds) and the face away from its landmarks.
// Views of a face the model draws fully (renders of a model face, or photos fitted by
// their points alone) need no more than the plain prior: held harder, three views of a
// known face ended 0.0293 eye distances from it instead of 0.0194. The landmark stage
// keeps the standard normal prior.
inline constexpr double synthImageShapeCap = 3.0;
// The image term's noise (squared RGB difference per pixel the face covers) on a face the
// model draws fully, at 64-pixel renderings: renders of model faces fitted by the image
// stages leave 540-1060 there, the fitting renderer's coarse samples and outline against
// the full renderer's; it halves with each finer level (280-520 at 128 pixels), as the
// outline's share of the pixels does. Real photos leave 1.4 to 13 times as much.
inline constexpr double synthImageNoiseFloor = 1000.0;
// Where between the plain prior and the stage's cap the weight lies, from the noise over
// the floor: the plain prior up to synthImageNoiseDrawn times the floor, the cap from
// synthImageNoiseUndrawn times it, linear between. The noise beyond the floor is not
// pixel noise that averages out but what the model cannot draw, which the shape fits
// unless it is held; weighted in proportion to the noise, real faces folded more, turned
// noses went past the model's range and fits ended farther from their points than the
// landmark stage.
inline constexpr double synthImageNoiseDrawn = 1.25;
inline constexpr double synthImageNoiseUndrawn = 1.75;
// The shape prior weight of an image stage (0 to 2) at a level (0..3) of a fit of 'views'
// photos, from the noise at the stage's start: 1 where the model draws the photos, up to
// 8 in the coarse stages and 4 in the finest where it does not (the weights real photos
// were found to need: with 3 throughout, the coarse stages raised the brows of real faces,
// lowered the jaw over the neck and flattened or inflated the nose). The cap always in the
// first stage, which starts from the landmark stage with colour and light not yet fitted,
// so that its noise says nothing of what the model can draw; and the cap in every stage
// of a fit of one photo, whose depth only its shading tells, which the fit trades with the
// light, the colour and the camera's tilt: weighted by the noise, renders of known faces
// turned 20 to 30 degrees ended 1.1 to 1.8 times farther from their shapes and with noses
// beyond the model's range, while a frontal view gained little (one known face 0.57 of
// the mean face's distance instead of 0.61).
inline constexpr std::array<double, 3> synthImageShapePriorCaps{8.0, 8.0, 4.0};
double synthShapePriorWeight(double noise, int32_t level, size_t stage, size_t views);
// The image stages' prior on the colour coefficients: the standard normal's curvature
// times this weight, and the same steep penalty beyond +-the cap. The colour modes scale
// the mean colour region by region; without a cap a real photo's lighting, hair and brows
// drove them to 3.5-6.5 SD, and the shape followed the colour: the brows ended 0.1-0.2 of
// the pupil distance above the person's own, the jaw below them over the neck. (A
// narrower prior, as the shape's, made the renders of known faces fit worse.)
inline constexpr double synthImageColourPriorWeight = 1.0;
inline constexpr double synthImageColourCap = 3.0;

// What the image merit of one fit remembers (see SynthMemo): per photo its model colour
// (the albedo it renders with) and its composite with that composite's sum of squared
// differences to the smoothed photo and the count of pixels the face covers. Made for one appearance model and photo list.
struct SynthMerits
{
    struct Composite
    {
        vimImg<Vec4F> image;
        double ssd = 0.0;
        double covered = 0.0; // pixels the face covers
    };
    Vy3PfSam const * model = nullptr;
    std::vector<SynthPhoto> const * photos = nullptr;
    SynthMemo<vimImg<Vec4F>> colour;
    SynthMemo<Composite> composite;
};

class VmoSynthModelC
{
public:
    Vy3PfSam const * model = nullptr;                 // borrowed
    std::vector<SynthPhoto> const * photos = nullptr; // borrowed, 1 to 4 entries

    Sam3Coord coord;                              // shape symm, shape asym, colour symm, colour asym
    vimImg<float> detailCoeffs;                   // n x 1, common detail basis
    std::vector<vimImg<float>> photoDetailCoeffs; // per photo, m x 1, its view's detail basis
    std::vector<int32_t> photoBasis;              // per photo: synthBasisFrontal or synthBasisProfile
    std::array<std::vector<VmoPPNormStdPFC>, 4> coordPriors;
    std::vector<VmoPPNormStdPFC> detailPriors;
    std::vector<std::vector<VmoPPNormStdPFC>> photoDetailPriors;
    CamIntParams intrinsics;
    std::vector<CamExtParams> extrinsics;
    // Whether photo i's camera came so close that its near clipping plane was moved,
    // already warned of: one warning per photo and fit, shared by the copies of this
    // model that the fit's evaluations make (on any thread); a new model starts afresh.
    std::shared_ptr<std::array<std::atomic<bool>, 4>> nearPlaneWarned =
        std::make_shared<std::array<std::atomic<bool>, 4>>();
    std::vector<ImageParams> imaging;
    std::vector<LightingParams> lightings;
    // The image merit's memo, shared by the copies of this model that a fit's evaluations
    // make; setup starts a new one, forgetMerits drops it. Used only while it was made for
    // this model's appearance model and photo list, whose contents must not change while
    // it lives (set up again after changing a photo).
    std::shared_ptr<SynthMerits> merits;
    // The image stages' shape prior weight (see synthShapePriorWeight); the fit sets it
    // for each stage.
    double imageShapePriorWeight = 1.0;

    VmoSynthModelC();

    // Prepares a fit of the photos with the expected camera distance d (the photo fit
    // passes 53): coefficient lists sized to the model's mode counts and zeroed, each
    // photo's pose at its view's starting pan, the roll of its points' face frame (prior
    // means too) and the distance, one light per photo, the
    // field of view for d, an empty memo of the image merit. Returns true; a photo count
    // outside 1..4 or an unknown view kind is an internal error.
    bool setup(Vy3PfSam const & appearance, std::vector<SynthPhoto> const & photoList, float d);

    // Lets go of the image merit's memo (this copy's share of it): a fit calls it on the
    // models it keeps once it ends, so that an idle program does not hold its renderings.
    void forgetMerits() { merits.reset(); }

    // Re-creates the coefficient priors and binds them to this object's coefficients; the
    // shape coefficients' priors get shapePriorWeight times the standard normal's
    // curvature and the cap shapeCap (0: none), the colour coefficients' colourPriorWeight
    // and colourCap; the detail coefficients' stay standard normal.
    void bindCoeffPriors(double shapePriorWeight = 1.0, double shapeCap = 0.0, double colourPriorWeight = 1.0,
                         double colourCap = 0.0);

    // The parameters of the two stages (non-owning; valid until this object changes
    // shape or moves). Landmark stage: the log field of view, each photo's six pose
    // priors, the symmetric then asymmetric shape coefficients. Image stage: the three
    // intrinsics; per photo its pose, lighting and imaging priors; the four coordinate
    // lists (under the image stages' narrower, capped priors, the shape's of weight
    // imageShapePriorWeight); the common detail
    // coefficients; each photo's view detail coefficients.
    PriorParamList landmarkParams();
    PriorParamList imageParams();
    uint32_t numLandmarkParams();
    uint32_t numImageParams();
    // Values in prior standard deviations, in list order (n x 1).
    MatV<double> landmarkParamValues();
    MatV<double> imageParamValues();
    // Sets the values from an n x 1 matrix; another row count is an internal error.
    void setLandmarkParamValues(MatV<double> const & v);
    void setImageParamValues(MatV<double> const & v);

    // Photo i's model-view and perspective matrices, and their single-precision product.
    // The first time a photo's near clipping plane has to be moved, one warning is logged.
    Mat44F modelView(size_t photo) const;
    Mat44F projection(size_t photo) const;
    Mat44F clipTransform(size_t photo) const;

    // The landmark term at the given fit-mesh vertices; 'projections' gets one list per
    // photo (cleared first) with the matched projected point of each present landmark.
    double landmarkError(std::vector<Vec3F> const & vertices, SynthPhotoPoints & projections) const;
    // Landmark term at the shape of coord plus minus the log-priors of the landmark stage;
    // the term alone goes to landmarkOut.
    double landmarkMerit(SynthPhotoPoints & projections, double & landmarkOut);
    // The image-stage merit at pyramid level 0..3 (renderings of 512 >> level pixels) and
    // pixel noise variance: landmark term, minus the log-priors of the image stage, and
    // 0.5 / variance x each photo's sum of squared RGB differences between the smoothed
    // composite of rendering and photo and the smoothed photo. 'images' gets the
    // composites; meanOut the mean squared RGB error per pixel summed over photos; and
    // faceNoiseOut, when given, the squared RGB error per pixel the face covers, over the
    // photos with pixels (0 when there are none). A photo whose every input equals that of
    // a composite in the memo takes that composite (the same values as rendering it again).
    double imageMerit(int32_t level, double variance, SynthPhotoPoints & projections, SynthPhotoImages & images,
                      double & meanOut, double * faceNoiseOut = nullptr);
    // The image term's noise at the level (0..3): imageMerit's faceNoiseOut, how much the
    // photos still differ from the model's renderings of them where the face is.
    double imageNoise(int32_t level);

    // Maps every photo back onto texture space: per photo a W x H texture (W x H the
    // mask's size) with premultiplied colour and the confidence in alpha. 'crops' are
    // the photos' texture-resolution crops (one per photo); threads 0: one per hardware
    // thread. Each texture's broad shading of one side of the face against the other, which
    // the fitted light leaves, is taken out (texReconBroadShading) against the model colour
    // without the common detail map, the colour the result's detail is a ratio to.
    void reconstructPhotoTextures(vimImg<unsigned char> const & mask, std::vector<vimImg<Rgba8>> const & crops,
                                  std::vector<vimImg<Rgba8>> & textures, uint32_t threads);
    // The model colour map of the fitted coefficients (8-bit RGBA) and the residual of
    // the reconstructed textures against it (W x W, colour residual per channel with its
    // weight in alpha, 0..255 scale).
    void reconstructTexture(vimImg<unsigned char> const & mask, std::vector<vimImg<Rgba8>> const & crops,
                            vimImg<Rgba8> & colourOut, vimImg<Vec4F> & residualOut, bool withoutGlobalBasis,
                            bool firstPhotoOnly, bool mirrorSecond, uint32_t threads);
    // The second half of reconstructTexture, on textures made by reconstructPhotoTextures:
    // each texture is freed as soon as its residual is made.
    void textureResidual(std::vector<vimImg<Rgba8>> textures, vimImg<Rgba8> & colourOut, vimImg<Vec4F> & residualOut,
                         bool withoutGlobalBasis, bool firstPhotoOnly, bool mirrorSecond);
};

// The most a texture undoes of the fitted black level, in deviations of its prior (1:
// about 2.6 levels). The fitted black level is seldom the photo's own: on renders taken
// through a response whose black level is 0 the fit sets it to 2.2-2.7 deviations under
// half the default light, and on real photos up to 7 (0.072: 18 levels), darkening what the
// model cannot draw (hair, brows, beard, the shadows of folds). Undone on the skin, it draws
// the skin paler than the photo shows it: undone up to 3 deviations, renders under half the
// default light came out up to 17 levels paler than the true face, the portrait of darker
// skin 47 levels paler than the photo.
inline constexpr double inverseImagingBlackLimitSd = 1.0;

// Undoes the imaging response of a photo for one pixel (r, g, b, a on 0..255): the
// inverse of observed = a clamp(gain (c / a)^gamma - black, 0, 1), the black level limited
// to its prior's mean +- inverseImagingBlackLimitSd deviations. Alpha 0 (or NaN) returns
// the pixel unchanged.
Vec4F inverseImaging(ImageParams const & params, Vec4F pixel);

}

#endif
