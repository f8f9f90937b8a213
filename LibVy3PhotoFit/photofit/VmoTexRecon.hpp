// The pieces of the texture reconstruction (VmoSynthModelC::reconstructPhotoTextures):
// the worker count and its row split, the per-texel reconstruction of one photo's rows,
// the weight maps of a photo's clipped and not-skin parts, and the masking of profile
// textures.
//
// One photo's reconstruction reads a TexReconView (the fit mesh with the fitted vertices,
// both triangle grids, the photo's crop, its shading and visibility-weight renders, its
// weight maps, the feature zones and its imaging response; all borrowed, read-only) from several workers at once, each writing
// only its own rows of the texture. Colours are on the 0..255 scale; the texture is
// premultiplied by its alpha, which holds the confidence (0: nothing known).
#ifndef VMO_TEX_RECON_HPP
#define VMO_TEX_RECON_HPP

#include "core/VyRowBands.hpp"
#include "image/VyImage.hpp"
#include "legacy/VyVimImg.hpp"
#include "model/VanSurfTopology.hpp"
#include "model/VmoSynthParams.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vy {

// The number of workers: 'threads', or the hardware threads when it is 0, and at least
// one (a platform that reports no hardware threads gets one worker).
uint32_t texReconWorkerCount(uint32_t threads, uint32_t hardwareThreads);

// The rows of each of n workers (n at least 1): r = ceil(rows / n), worker k takes rows
// k r up to min(rows, (k + 1) r); trailing workers may get none.
std::vector<RowBand> texReconRowBands(size_t rows, uint32_t n);

// The parts of a face where the photo may show what is not skin and still be the face (eyes,
// brows, lips): capsules in texture space (v from the top) along the fit mesh's labelled eye
// corners, the same line moved up to each brow's point, and the mouth corners, sized by the
// distance between the eye centres. Empty when the mesh lacks those labels.
struct TexReconFeatureZones
{
    struct Capsule
    {
        Vec2F a, b;
        float radius = 0.0f;
    };
    std::vector<Capsule> capsules;
    float falloff = 0.0f;     // beyond a capsule's radius the zone fades out over this distance
    float eyeDistance = 0.0f; // between the eye centres, in texture units (0: zones unknown)

    // 1 inside a capsule, falling smoothly to 0 at 'falloff' beyond the nearest one.
    float inside(Vec2F const & uv) const;
};

// The zones of the mesh's face (any thread).
TexReconFeatureZones texReconFeatureZones(VanSurface const & mesh);

struct TexReconView
{
    VanSurface const * mesh = nullptr;
    std::vector<Vec3F> const * verts = nullptr;     // fitted vertices, one per mesh vertex
    TriGrid const * texGrid = nullptr;              // buildTexGrid of the mesh
    TriGrid const * clipGrid = nullptr;             // buildClipGrid of 'projected'
    std::vector<Vec3F> const * projected = nullptr; // projectForPick(clip, verts)
    Mat44F clip;                                    // the photo's clip transform
    vimImg<Rgba8> const * crop = nullptr;           // the photo at texture resolution, clip square
    vimImg<Vec4F> const * shading = nullptr;        // render at grey 128 and the fitted lighting
    vimImg<Vec4F> const * weight = nullptr;         // render of white lit from the camera
    vimImg<Vec4F> const * clipWeight = nullptr;     // nearClipWeightMap of the crop
    vimImg<Vec4F> const * skinWeight = nullptr;     // skinWeightMap of the crop
    TexReconFeatureZones const * zones = nullptr;   // where skinWeight is not applied
    ImageParams const * imaging = nullptr;
};

// Texel (j, i) of rows rowBegin..rowEnd - 1 of 'texture' (already sized and zeroed):
// the surface point at ((j + 0.5) / W, 1 - (i + 0.5) / H), kept only where it is the
// visible surface of the photo at its projection and the crop there is opaque; the crop
// sample times its weight in clipWeight (a tenth where the photo is clipped), its weight
// in skinWeight (a twentieth where it is far from skin; 1 inside the feature zones where
// the photo sees them squarely, and at their edges the larger of the two, unless the photo
// sees the texel's mirror image more squarely and shows it as skin) and the
// visibility weight, with the imaging response undone and the shading divided out. Writes
// one "." to the log after each row whose index is a multiple of 100. 'clipKept', when
// given (the texture's size), gets the same rows: each seen texel's clipWeight x 255 (255
// where the photo is not clipped), 0 elsewhere;
// 'onSurface', when given (the texture's size), 255 where the texel is a point of the mesh's
// surface, seen or not, 0 where the texture layout has no surface; 'skinKept', when given (the
// texture's size), each seen texel's skin weight as applied x 255, 255 elsewhere.
void reconstructTexelRows(TexReconView const & view, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture,
                          vimImg<unsigned char> * clipKept = nullptr, vimImg<unsigned char> * onSurface = nullptr,
                          vimImg<unsigned char> * skinKept = nullptr);

// 0 at or below 'from', 1 at or beyond 'to' (either may be the larger), and between them
// the smooth cubic 3x^2 - 2x^3 of x = (v - from) / (to - from): the weights' fall-offs.
inline float texReconSmoothStep(float from, float to, float v)
{
    float const x = std::clamp((v - from) / (to - from), 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The side of nearClipWeightMap and skinWeightMap (at most; a smaller photo keeps its own size).
constexpr uint32_t texReconClipMapSide = 128;

// How much each part of a photo's crop tells of the true colour, in channel 0 of each pixel
// (the other channels the same, alpha 1), sampled like the crop: 1 where the brightest channel
// is at most 245, falling to a tenth where it is clipped at 255; averaged over blocks of the
// crop and smoothed, so that the weight of an over-exposed patch falls off gradually around
// its edge in the photo, whatever its brightness gradient, instead of stepping (a step drew
// a contour along the edge into the texture).
vimImg<Vec4F> nearClipWeightMap(vimImg<Rgba8> const & crop);

// How much each part of a photo's crop shows the face's own skin, in channel 0 of each
// pixel (the other channels the same, alpha 1), sampled like the crop. The photo is
// compared with the fit's render of it (modelRender: the model colour under the fitted
// light, 512 x 512 over the clip square, alpha the coverage) in linear terms (the imaging
// response undone): the median and robust spread of the log ratio's brightness and hue over
// the pixels the camera sees squarely (cameraWeight: red 255 x the cosine towards the
// camera) are the skin; a pixel up to 3 spreads from them weighs 1, falling smoothly to a
// twentieth at 6 (hair, a background, a glasses' frame where the model draws skin; the
// feature zones of the texels keep the eyes, brows and lips). A highlight, white added to
// the skin's colour (brighter and greyer than the skin there), weighs as little by its
// strength, so that the view, lighting the face again, does not draw it a second time.
// Near-clipped pixels are samples of the skin (on an over-exposed photo most of them) but
// weigh 1 here: nearClipWeightMap weighs them. The weights are averaged over blocks of the
// face's pixels and smoothed, so that the texture fades into the model colour gradually
// around hair or background instead of drawing its edge; before the smoothing, a block that
// is mostly covered (mean weight under a tenth) lends its weight to the blocks within the
// smoothing's reach, so that the fall happens over the skin beside the covering and the
// covering's edge keeps no more weight than the rest of it. Too few squarely seen pixels:
// all 1. 'threads': the per-pixel work shared with the row-band workers (the map is the
// same either way).
vimImg<Vec4F> skinWeightMap(vimImg<Rgba8> const & crop, vimImg<Vec4F> const & modelRender,
                            vimImg<Vec4F> const & cameraWeight, ImageParams const & imaging, bool threads = false);

// The broad shading a photo's texture keeps that the fitted light does not explain on one
// side of the face against the other (a side light's gradient, a second light, a soft
// shadow across a cheek), as a factor per channel on a coarse grid over texture space (v
// from the top; the layout mirrors the face about u = 0.5). The texture's log ratio to the
// model colour 'albedo' (any size, same layout) is low-passed over the skin with a Gaussian
// of 'sigma' texture units (weights: the texels' alpha, none inside the feature zones, so
// that brows, eyes and lips do not darken the skin around them; each texel's pull limited
// about the skin's mean, so that hair or a background that keeps some weight counts
// little) and moved to the mean of itself and its mirror image, weighted by how much of
// each is seen, where both are seen alike (the less seen one's weight from 0.7 of the
// other's; none below 0.3). The skin's overall tone and its left-right symmetric shape (the
// cheeks against the forehead) stay, and so does every detail finer than sigma (pores,
// wrinkles, brows, eyes, lips); where only one side is seen, or at a slant (a face turned
// to one side), or the skin seen is too sparse to tell the shading, the factor is 1. 'texture' premultiplied, as reconstructTexelRows makes it.
// All factors 1 when the texture sees no skin or sigma is not positive. Any thread; reads only.
struct TexReconBroadShading
{
    vimImg<Vec4F> factor; // channels 0..2; empty: nothing to change

    // The factor at texture point (u, v) in 0..1, v from the top (bilinear, edges held).
    Vec3F at(float u, float v) const;
};
TexReconBroadShading texReconBroadShading(vimImg<Rgba8> const & texture, vimImg<Vec4F> const & albedo,
                                          TexReconFeatureZones const & zones, float sigma);

// Rows rowBegin..rowEnd - 1 of 'texture' (premultiplied) with the broad shading taken out:
// each seen texel's colour c becomes (c + 4) f - 4 for its factor f (the log ratio's offset
// of 4 levels keeps near-black channels from ruling it), limited to 0..its alpha.
void flattenBroadShadingRows(TexReconBroadShading const & shading, size_t rowBegin, size_t rowEnd,
                             vimImg<Rgba8> & texture);

// The low-pass width of the broad shading, as a fraction of the eye distance in texture units:
// broader than a cheek's features, narrower than the face's half.
constexpr float texReconBroadShadingScale = 0.2f;

// The log ratios of the texture to the model colour are taken of each channel plus this many
// levels, so that near-black channels do not rule them.
constexpr float texReconLogOffset = 4.0f;

// What a photo's clipped texels, and those it shows covered by what is not skin, are filled
// with. Where the photo is clipped a texel keeps a tenth of its weight, where hair, a
// background or a glasses' frame covers the skin a twentieth, and the detail texture would
// blend the rest into the bare model colour, often much paler than the photo's skin: one cheek
// pale beside the other in the photo's own tone, a pale patch where hair lay. The rest of the
// weight goes instead to the tone of the texel's mirror image across the face (u to 1 - u)
// where its neighbourhood is seen unclipped on skin about as well, or for a clipped texel
// where most of that skin is seen unclipped however dimly lit ('localTone': that skin's
// ratio to the model colour averaged over a few hundredths of the texture, so that it lends
// the other cheek's tone but not its fine detail, whose blotches would draw edges of their
// own), and elsewhere to the model colour times the skin's own tone ('skinRatio': the
// geometric mean ratio (c + texReconLogOffset) / (model + texReconLogOffset) over the
// unclipped skin outside the feature zones; 1 per channel when too little of the skin seen is
// unclipped, as on a face mostly clipped, whose unclipped rim tells a darker, more saturated
// tone than its skin's). The feature zones keep what the photo shows unclipped, whatever its
// skin weight. Borrowed, read-only; any thread.
struct TexReconClipFill
{
    vimImg<unsigned char> const * clipKept = nullptr; // from reconstructTexelRows, the texture's size
    vimImg<unsigned char> const * skinKept = nullptr; // from reconstructTexelRows, or none (all skin)
    vimImg<Vec4F> const * albedo = nullptr;           // the model colour (any size, the texture's layout)
    TexReconFeatureZones const * zones = nullptr;
    Vec3F skinRatio = Vec3F(1.0f, 1.0f, 1.0f);
    // A coarse grid over texture space (v from the top): the smoothed mean over the unclipped
    // skin of weight x log ratio (channels 0..2) and of the weight (channel 3).
    vimImg<Vec4F> localTone;
    // The same grid's share of the skin seen unclipped (channel 3, 0..1), smoothed further.
    vimImg<Vec4F> unclippedShare;
};

// The fill of 'texture' (premultiplied, as reconstructTexelRows makes it), its skin tone measured.
TexReconClipFill texReconClipFill(vimImg<Rgba8> const & texture, vimImg<unsigned char> const & clipKept,
                                  vimImg<Vec4F> const & albedo, TexReconFeatureZones const & zones,
                                  vimImg<unsigned char> const * skinKept = nullptr);

// Rows rowBegin..rowEnd - 1 of 'texture' filled: a seen texel of alpha a whose clip weight k
// or skin weight s is below 1 gets the weight min(255, a / (k s)) it would have had unclipped
// on skin (inside the feature zones, as far as it is inside, min(255, a / k): there only the
// clipping is undone); the colour its mirror image's tone or the skin's tone tells (blended
// smoothly by how well the mirror image's neighbourhood is seen unclipped on skin: against the
// texel's own weight or, as far as the texel is clipped, as a share of that skin however
// dimly lit) takes the weight added and, as k falls to a tenth, the texel's own weight too (a
// clipped channel is a bound, not a colour; hair keeps what little weight it has). Texels the
// photo shows unclipped on skin are left as they are. Each texel reads only itself.
void fillClippedTexelRows(TexReconClipFill const & fill, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture);

// Steps in a texture's weights, softened in texture space. A texel's weight steps where the
// photo stops seeing the surface (a turned face's far cheek hidden behind the nose, a face cut
// by the photo's edge, the underside of the jaw), and falls steeply where a weight map
// smoothed in the photo (hair, clipping) is seen at a slant, which compresses it; the view
// would draw the step between the photo's colour and the model colour as a contour. 'weights'
// holds, on a coarse grid over texture space (v from the top), the texels' weight (alpha /
// 255, 0 where the surface is not seen) x their share of the surface (channel 0) and that
// share (channel 3), each blurred by a Gaussian of 'sigma' texture units, so that channel 0
// over channel 3 is the mean weight of the surface near a point. The feature zones are no
// part of that surface and keep their weights: the eyes, brows and lips are what the photo
// shows, and their hidden folds (inside the lips, under the lids) are not a face turned away.
// Borrowed, read-only; any thread.
struct TexReconFeather
{
    vimImg<Vec4F> weights;                        // empty: nothing to change
    TexReconFeatureZones const * zones = nullptr; // what keeps its weight

    // The mean weight of the surface near texture point (u, v) in 0..1, v from the top;
    // negative where the grid holds no surface there.
    float meanWeightAt(float u, float v) const;
};
TexReconFeather texReconFeather(vimImg<Rgba8> const & texture, vimImg<unsigned char> const & onSurface,
                                TexReconFeatureZones const & zones, float sigma);

// Rows rowBegin..rowEnd - 1 of 'texture' (premultiplied) softened: a seen texel of weight a
// whose surface around has the mean weight m keeps the weight min(a, max(0, 2 m - a)) and its
// colour, inside the feature zones (as far as it is inside) its own weight. Where the weight
// varies slowly (m about a) nothing changes; at a step the high side falls to the low side's
// weight at the step itself, rising back over about two sigma; the low side keeps its own.
void featherTexelRows(TexReconFeather const & feather, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture);

// The width of that softening, as a fraction of the eye distance in texture units.
constexpr float texReconFeatherScale = 0.1f;

// Profile textures keep only the texels a profile can see: view kinds 8 and 11 (facing
// the image's right) are multiplied by the mask, 7 and 10 (facing left) by the mask
// mirrored left to right; frontal kinds are left alone. The mask has the texture's size.
void maskProfileTexture(int32_t viewKind, vimImg<unsigned char> const & mask, vimImg<Rgba8> & texture);

// Pixel x and pixel width - 1 - x swap places in every row.
template<class T>
void mirrorLeftRight(vimImg<T> & img)
{
    size_t const w = size_t(img.width);
    for (size_t y = 0; y < size_t(img.height); ++y)
        for (size_t x = 0; x < w / 2; ++x)
            std::swap(img.xy(x, y), img.xy(w - 1 - x, y));
}

}

#endif
