// The per-texel work of the texture reconstruction, the worker split and the profile
// masks (photofit/VmoTexRecon.hpp), and the inverse imaging response.
#include "core/VyOut.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "photofit/VmoTexRecon.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The black level a texture undoes: the fitted one, limited to the prior's mean +-
// inverseImagingBlackLimitSd deviations.
double undoneBlackLevel(VmoPPNormDC const & black)
{
    double const sd = std::clamp(black.getStd(), -inverseImagingBlackLimitSd, inverseImagingBlackLimitSd);
    return black.mean + sd / black.invSd;
}

}
}

Vec4F inverseImaging(ImageParams const & params, Vec4F pixel)
{
    float const a = pixel[3];
    if (a == 0.0f || std::isnan(a))
        return pixel;
    float const black = float(VY_LOCAL::undoneBlackLevel(params.blackLevel));
    float const gain = float(std::exp(params.lnGain.get()));
    float const invGamma = float(1.0 / std::exp(params.lnGammaPost.get()));
    float const k = (black * 255.0f) * a / 255.0f;
    Vec4F out = pixel;
    for (size_t c = 0; c < 3; ++c) {
        float const x = std::max(0.0f, (pixel[c] + k) / gain);
        out[c] = a * std::pow(std::min(a, x) / a, invGamma);
    }
    return out;
}

uint32_t texReconWorkerCount(uint32_t threads, uint32_t hardwareThreads)
{
    return std::max(threads == 0 ? hardwareThreads : threads, 1u);
}

std::vector<RowBand> texReconRowBands(size_t rows, uint32_t n)
{
    n = std::max(n, 1u);
    size_t const per = rows / n + (rows % n != 0 ? 1 : 0);
    std::vector<RowBand> bands(n);
    for (size_t k = 0; k < n; ++k) {
        size_t const begin = std::min(rows, k * per);
        bands[k] = {begin, std::min(rows, begin + per)};
    }
    return bands;
}

namespace {
namespace VY_LOCAL {

// The weight of one photo pixel by its brightest channel: 1 up to 245, a tenth at 255
// (a clipped channel says little of the true colour, one just below it little more).
float nearClipWeight(Rgba8 const & p)
{
    return 1.0f - 0.9f * texReconSmoothStep(245.0f, 255.0f, float(std::max({p[0], p[1], p[2]})));
}

}
}

vimImg<Vec4F> nearClipWeightMap(vimImg<Rgba8> const & crop)
{
    VY_ASSERT_M(!crop.empty(), "nearClipWeightMap: empty photo");
    int32_t const w = std::min(crop.width, int32_t(texReconClipMapSide)),
                  h = std::min(crop.height, int32_t(texReconClipMapSide));
    vimImg<Vec4F> boxes;
    boxes.resize(w, h, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t y = 0; y < crop.height; ++y) {
        int32_t const by = int32_t(int64_t(y) * h / crop.height);
        for (int32_t x = 0; x < crop.width; ++x) {
            Vec4F & box = boxes.xy(int32_t(int64_t(x) * w / crop.width), by);
            box[0] += VY_LOCAL::nearClipWeight(crop.xy(x, y));
            box[3] += 1.0f;
        }
    }
    for (Vec4F & box : boxes.pixels) {
        float const mean = box[3] > 0.0f ? box[0] / box[3] : 1.0f;
        box = Vec4F(mean, mean, mean, 1.0f);
    }
    if (w < 2 || h < 2)
        return boxes;
    vimImg<Vec4F> smooth;
    vimSmooth(boxes, smooth);
    vimSmooth(smooth, boxes);
    return boxes;
}

namespace {
namespace VY_LOCAL {

// A channel value rounded to a byte: trunc(v + 0.5) limited to 0..255 (not a number: 0).
unsigned char roundedByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return static_cast<unsigned char>(std::min(v + 0.5f, 255.0f));
}

// How far a texel keeps its weight whatever its colour: inside the feature zones where the
// photo sees it squarely (the cosine towards the camera from 0.8 on, none below 0.5), so
// that hair over a brow or an eye turned away from the camera goes the way of other hair.
float featureTolerance(TexReconFeatureZones const & zones, Vec2F const & uv, float facing)
{
    return texReconSmoothStep(0.5f, 0.8f, facing) * zones.inside(Vec2F(uv[0], 1.0f - uv[1]));
}

// A texture point as the photo shows it: where (the crop's clip space) and the crop's
// sample there.
struct PhotoSample
{
    Vec2F xy;
    Vec4F colour;
};

// Texture point 'uv' (v from the bottom) as the photo shows it, or none where 'uv' is not a
// point of the mesh's surface ('surface', when given, tells which), another triangle hides
// it there or the crop there is not opaque.
std::optional<PhotoSample> photoSampleOf(TexReconView const & view, Vec2F const & uv, bool * surface = nullptr)
{
    uint32_t tri = 0, seen = 0;
    Vec3F pos;
    bool const onSurface = pickTriangleUv(*view.mesh, *view.verts, *view.texGrid, uv, tri, pos);
    if (surface)
        *surface = onSurface;
    if (!onSurface)
        return std::nullopt;
    Vec2F const xy = projectToClip(view.clip, pos);
    // The photo sees the point only where its own triangle is the nearest one there.
    if (!pickTriangleClipProjected(*view.mesh, *view.projected, *view.clipGrid, xy, seen) || seen != tri)
        return std::nullopt;
    Vec4F const colour = vimSampleBilinear(*view.crop, xy[0], xy[1]);
    if (!(colour[3] >= 254.0f))
        return std::nullopt;
    return PhotoSample{xy, colour};
}

// What the photo shows of the mirror image of texture point 'uv' (u -> 1 - u; v from the
// bottom): its skin weight and how squarely the photo sees it (the cosine towards the camera).
struct MirrorSeen
{
    float skin = 1.0f;
    float facing = 0.0f;
};

// The mirror image as the photo shows it, or none where the photo does not see it.
std::optional<MirrorSeen> mirrorSeen(TexReconView const & view, Vec2F const & uv)
{
    std::optional<PhotoSample> const seen = photoSampleOf(view, Vec2F(1.0f - uv[0], uv[1]));
    if (!seen)
        return std::nullopt;
    Vec2F const & xy = seen->xy;
    return MirrorSeen{vimSampleBilinear(*view.skinWeight, xy[0], xy[1])[0],
                      vimSampleBilinear(*view.weight, xy[0], xy[1])[0] / 255.0f};
}

// The skin weight applied to a texel of the given skin weight: inside the feature zones its
// feature tolerance, where that is larger, unless the photo sees the texel at more of a
// slant than its mirror image and shows that as skin: eyes, brows and lips differ from the
// skin on both sides, while hair lying over the tail of a turned face's far eye or brow
// differs on that side alone.
float appliedSkinWeight(TexReconView const & view, Vec2F const & uv, float facing, float skin)
{
    // The mirror image counts from 0.1 more squarely seen (full from 0.25); no point can be
    // seen more squarely than face on, so a texel seen from 0.9 on needs no look at it.
    constexpr float slantFrom = 0.1f, slantFull = 0.25f;
    float tolerance = featureTolerance(*view.zones, uv, facing);
    if (tolerance > skin && facing < 1.0f - slantFrom)
        if (std::optional<MirrorSeen> const mirror = mirrorSeen(view, uv))
            tolerance *= 1.0f - mirror->skin * texReconSmoothStep(slantFrom, slantFull, mirror->facing - facing);
    return std::max(skin, tolerance);
}

// Texel (j, i), or all zero when the photo tells nothing of it; 'kept' gets the clip weight
// of a seen texel (0..1), 'surface' whether the texel is a point of the mesh's surface.
Rgba8 reconstructTexel(TexReconView const & view, size_t j, size_t i, size_t W, size_t H, float & kept,
                       float & skinKept, bool & surface)
{
    Rgba8 const none(0, 0, 0, 0);
    // The texture point, v from the bottom.
    Vec2F const uv(float((double(j) + 0.5) / double(W)), float(1.0 - (double(i) + 0.5) / double(H)));
    std::optional<PhotoSample> const seen = photoSampleOf(view, uv, &surface);
    if (!seen)
        return none;
    Vec2F const & xy = seen->xy;
    Vec4F P = seen->colour;
    kept = vimSampleBilinear(*view.clipWeight, xy[0], xy[1])[0];
    P *= kept;
    float const facing = vimSampleBilinear(*view.weight, xy[0], xy[1])[0] / 255.0f;
    if (float const skin = vimSampleBilinear(*view.skinWeight, xy[0], xy[1])[0]; skin < 1.0f) {
        skinKept = VY_LOCAL::appliedSkinWeight(view, uv, facing, skin);
        P *= skinKept;
    }
    P *= facing;
    Vec4F const S = inverseImaging(*view.imaging, P);
    Vec4F const shade = vimSampleBilinear(*view.shading, xy[0], xy[1]);
    float const s[3] = {shade[0] / 128.0f, shade[1] / 128.0f, shade[2] / 128.0f};
    float const Y = std::min({s[0], s[1], s[2]});
    if (!(Y > 0.0f))
        return none;
    float colour[3];
    for (size_t c = 0; c < 3; ++c)
        colour[c] = Y * (S[c] / s[c]);
    float a = Y * S[3];
    if (a > 255.0f) {
        float const f = 255.0f / a;
        for (float & c : colour)
            c *= f;
        a *= f;
    }
    Rgba8 out;
    for (size_t c = 0; c < 3; ++c)
        out.m_c[c] = roundedByte(std::min(std::max(colour[c], 0.0f), a));
    out.m_c[3] = roundedByte(a);
    return out;
}

}
}

void reconstructTexelRows(TexReconView const & view, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture,
                          vimImg<unsigned char> * clipKept, vimImg<unsigned char> * onSurface,
                          vimImg<unsigned char> * skinKept)
{
    size_t const W = size_t(texture.width), H = size_t(texture.height);
    VY_ASSERT_M(rowEnd <= H, "reconstructTexelRows: rows beyond the texture");
    VY_ASSERT_M(!clipKept || (clipKept->width == texture.width && clipKept->height == texture.height),
                "reconstructTexelRows: clip weights and texture sizes differ");
    VY_ASSERT_M(!onSurface || (onSurface->width == texture.width && onSurface->height == texture.height),
                "reconstructTexelRows: surface map and texture sizes differ");
    for (size_t i = rowBegin; i < rowEnd; ++i) {
        for (size_t j = 0; j < W; ++j) {
            float kept = 0.0f, skin = 1.0f;
            bool surface = false;
            Rgba8 const t = VY_LOCAL::reconstructTexel(view, j, i, W, H, kept, skin, surface);
            texture.xy(j, i) = t;
            if (clipKept)
                clipKept->xy(j, i) = t[3] == 0 ? 0 : VY_LOCAL::roundedByte(255.0f * kept);
            if (onSurface)
                onSurface->xy(j, i) = surface ? 255 : 0;
            if (skinKept)
                skinKept->xy(j, i) = t[3] == 0 ? 255 : VY_LOCAL::roundedByte(255.0f * skin);
        }
        if (i % 100 == 0)
            outStreams << ".";
    }
}

void maskProfileTexture(int32_t viewKind, vimImg<unsigned char> const & mask, vimImg<Rgba8> & texture)
{
    bool const mirrored = viewKind == bootViewProfileL9 || viewKind == bootViewProfileL6;
    bool const plain = viewKind == bootViewProfileR9 || viewKind == bootViewProfileR6;
    if (!mirrored && !plain)
        return;
    VY_ASSERT_M(mask.width == texture.width && mask.height == texture.height,
                "maskProfileTexture: mask and texture sizes differ");
    if (plain) {
        vimApplyMask(mask, texture);
        return;
    }
    vimImg<unsigned char> flipped = mask;
    mirrorLeftRight(flipped);
    vimApplyMask(flipped, texture);
}

}
