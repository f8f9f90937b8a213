// The fill of a photo's clipped texels and of those covered by what is not skin
// (photofit/VmoTexRecon.hpp): the weight the photo's clipping or the skin weight took from a
// texel goes to the tone of its mirror image's neighbourhood across the face, where that is
// seen unclipped on skin, or to the model colour in the skin's own tone, instead of to the
// bare model colour.
#include "core/VyException.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoTexRecon.hpp"
#include "photofit/VmoTexReconSkinGrid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The share of the skin's weight seen unclipped from which its tone is known in full, and
// below which it is not known at all (the model colour's own tone is kept). Where much of the
// face is clipped, what is left unclipped is its shaded rim, whose colour ratio (darker, more
// saturated, through the fitted response's dark end) says little of the skin's tone.
constexpr float toneKnownFrom = 0.95f, toneUnknownBelow = 0.75f;
// The most the skin's tone moves the model colour: a factor of e^0.7 (about 2) either way.
constexpr float largestLogTone = 0.7f;
// A clip weight from which a texel counts as unclipped, and below which as clipped.
constexpr float unclippedFrom = 0.9f, clippedBelow = 0.6f;
// How well the mirror image's neighbourhood must be seen unclipped, its mean weight over the
// weight the texel would have had unclipped: from the first it serves in full, below the
// second not at all (a cheek seen whole at a slant, or partly clipped, still tells the tone).
constexpr float mirrorSeenFrom = 0.55f, mirrorSeenBelow = 0.25f;
// A clipped texel's mirror image serves whatever light falls on it (a side light clips one
// cheek and shades the other, and the shaded cheek's weight is low by its shading alone) by
// the share of its neighbourhood's skin seen unclipped: from the first in full, below the
// second not at all (a cheek half clipped shows only its darker texels unclipped, a darker,
// more saturated tone than its skin's).
constexpr float mirrorUnclippedFrom = 0.9f, mirrorUnclippedBelow = 0.7f;
// The side of the grid over texture space on which the unclipped skin's tone is averaged
// locally, and the passes of [1 2 1] smoothing over it: the mirror image lends its
// neighbourhood's tone, not its texels' fine detail, which would draw blotches of its own.
constexpr int32_t toneGridSide = 64, toneGridSmoothing = 3;
// The further passes of [1 2 1] smoothing over the share seen unclipped: the mirror image
// serves over a cheek at once, not in patches that stand out beside the skin's tone.
constexpr int32_t unclippedShareSmoothing = 8;
// The least clip weight a texel's unclipped weight is reckoned from (the clip weight's floor),
// and the least skin weight (the skin-weight map's floor).
constexpr float leastKept = 0.1f, leastSkinKept = 0.05f;

// The unclipped skin of a texture, over the texels sampled outside the feature zones (a texel
// counts as unclipped by its clip weight times its skin weight, so hair lends no tone).
struct UnclippedSkin
{
    double seen = 0.0, unclipped = 0.0; // the weight seen, and seen unclipped
    double logRatios[3] = {};           // the log ratios weighted by the latter
    vimImg<Vec4F> cells; // per cell of the tone grid: the same sums (channel 3 the weight) per texel seen
    // per cell: the weight the texels would have had unclipped on skin (channel 3) per texel seen
    vimImg<Vec4F> restoredCells;
};

// A texel's skin weight (0..1), 1 without a map.
float skinKeptAt(vimImg<unsigned char> const * skinKept, size_t j, size_t i)
{
    return skinKept ? float(skinKept->xy(j, i)) / 255.0f : 1.0f;
}

// The alpha (0..255) texel (j, i) of alpha a would have had unclipped and, as far as it is
// 'open' (outside the feature zones, whose skin weight keeps what the photo shows), on skin.
float restoredAlpha(float a, vimImg<unsigned char> const & clipKept, vimImg<unsigned char> const * skinKept, size_t j,
                    size_t i, float open)
{
    float const k = std::max(float(clipKept.xy(j, i)) / 255.0f, leastKept);
    float const skin = 1.0f - open * (1.0f - std::max(skinKeptAt(skinKept, j, i), leastSkinKept));
    return std::min(255.0f, a / (k * skin));
}

UnclippedSkin measureUnclippedSkin(vimImg<Rgba8> const & texture, vimImg<unsigned char> const & clipKept,
                                   vimImg<Vec4F> const & albedo, TexReconFeatureZones const & zones,
                                   vimImg<unsigned char> const * skinKept)
{
    UnclippedSkin out;
    auto const add = [&](Rgba8 const & t, int32_t j, int32_t i, float u, float v, Vec4F & local) {
        float const w = float(t[3]) / 255.0f * (1.0f - zones.inside(Vec2F(u, v)));
        float const k =
            texReconSmoothStep(clippedBelow, unclippedFrom,
                               float(clipKept.xy(j, i)) / 255.0f * skinKeptAt(skinKept, size_t(j), size_t(i)));
        out.seen += double(w);
        if (!(w * k > 0.0f))
            return;
        out.unclipped += double(w * k);
        Vec4F const & model = texReconModelColourAt(albedo, u, v);
        for (size_t c = 0; c < 3; ++c) {
            float const l = texReconLogRatio(t, model, c);
            out.logRatios[c] += double(w * k * l);
            local[c] += w * k * l;
        }
        local[3] += w * k;
    };
    out.cells = texReconSampledGrid(texture, toneGridSide, TexReconGridMean::perSeen, add);
    auto const addRestored = [&](Rgba8 const & t, int32_t j, int32_t i, float u, float v, Vec4F & local) {
        float const restored = restoredAlpha(float(t[3]), clipKept, skinKept, size_t(j), size_t(i), 1.0f);
        local[3] += restored / 255.0f * (1.0f - zones.inside(Vec2F(u, v)));
    };
    out.restoredCells = texReconSampledGrid(texture, toneGridSide, TexReconGridMean::perSeen, addRestored);
    return out;
}

// Each cell's share of the skin seen unclipped (channel 3): the tone grid's weight over the
// weight restored, both smoothed alike, then smoothed further.
vimImg<Vec4F> unclippedShare(vimImg<Vec4F> const & toneCells, vimImg<Vec4F> const & restoredCells)
{
    vimImg<Vec4F> share;
    share.resize(toneCells.width, toneCells.height, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    for (size_t n = 0; n < share.pixels.size(); ++n)
        if (float const restored = restoredCells.pixels[n][3]; restored > 1e-4f)
            share.pixels[n][3] = std::min(1.0f, toneCells.pixels[n][3] / restored);
    for (int pass = 0; pass < unclippedShareSmoothing; ++pass) {
        vimImg<Vec4F> smooth;
        vimSmooth(share, smooth);
        share = std::move(smooth);
    }
    return share;
}

}
}

TexReconClipFill texReconClipFill(vimImg<Rgba8> const & texture, vimImg<unsigned char> const & clipKept,
                                  vimImg<Vec4F> const & albedo, TexReconFeatureZones const & zones,
                                  vimImg<unsigned char> const * skinKept)
{
    VY_ASSERT_M(!texture.empty() && !albedo.empty(), "texReconClipFill: empty texture or model colour");
    VY_ASSERT_M(clipKept.width == texture.width && clipKept.height == texture.height,
                "texReconClipFill: clip weights and texture sizes differ");
    TexReconClipFill fill;
    fill.clipKept = &clipKept;
    fill.skinKept = skinKept;
    fill.albedo = &albedo;
    fill.zones = &zones;
    VY_LOCAL::UnclippedSkin skin = VY_LOCAL::measureUnclippedSkin(texture, clipKept, albedo, zones, skinKept);
    for (int pass = 0; pass < VY_LOCAL::toneGridSmoothing; ++pass) {
        vimImg<Vec4F> smooth;
        vimSmooth(skin.cells, smooth);
        skin.cells = std::move(smooth);
        vimSmooth(skin.restoredCells, smooth);
        skin.restoredCells = std::move(smooth);
    }
    fill.unclippedShare = VY_LOCAL::unclippedShare(skin.cells, skin.restoredCells);
    fill.localTone = std::move(skin.cells);
    if (!(skin.unclipped > 0.0))
        return fill;
    float const known =
        texReconSmoothStep(VY_LOCAL::toneUnknownBelow, VY_LOCAL::toneKnownFrom, float(skin.unclipped / skin.seen));
    for (size_t c = 0; c < 3; ++c) {
        float const l =
            std::clamp(float(skin.logRatios[c] / skin.unclipped), -VY_LOCAL::largestLogTone, VY_LOCAL::largestLogTone);
        fill.skinRatio[c] = std::exp(known * l);
    }
    return fill;
}

namespace {
namespace VY_LOCAL {

// The unclipped skin's mean log ratio near texture point (u, v) (channels 0..2) and its
// weight there (channel 3, the mean weight seen unclipped per texel).
Vec4F localToneAt(TexReconClipFill const & fill, float u, float v)
{
    Vec4F const p = vimSampleBilinear(fill.localTone, 2.0f * u - 1.0f, 1.0f - 2.0f * v);
    if (!(p[3] > 1e-4f))
        return Vec4F(0.0f, 0.0f, 0.0f, 0.0f);
    return Vec4F(p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]);
}

// The colour the face tells of texel (j, i) (straight, 0..255): the tone of its mirror
// image's neighbourhood, as far as 'serves', and the skin's tone for the rest.
Vec3F toldColour(TexReconClipFill const & fill, Vec4F const & mirrorTone, float serves, float u, float v)
{
    Vec4F const & model = texReconModelColourAt(*fill.albedo, u, v);
    Vec3F out;
    for (size_t c = 0; c < 3; ++c) {
        float const l = (1.0f - serves) * std::log(fill.skinRatio[c]) + serves * mirrorTone[c];
        float const colour = (std::max(model[c], 0.0f) + texReconLogOffset) * std::exp(l) - texReconLogOffset;
        out[c] = std::clamp(colour, 0.0f, 255.0f);
    }
    return out;
}

// Texel (j, i), whose clip weight k or skin weight is below 1: it gets the weight it would
// have had unclipped on skin, the told colour taking the weight added and, as k falls to its
// floor, the texel's own weight too (a clipped channel is a bound, not a colour); the own
// colour never weighs more than it did. Inside the feature zones only the clipping is undone:
// there the skin weight keeps what the photo shows of the eyes, brows and lips, but a clipped
// lip or lid is no more a colour than a clipped cheek, and kept it would stand out as a pale
// patch in the skin filled round it.
Rgba8 filledTexel(TexReconClipFill const & fill, vimImg<Rgba8> const & texture, size_t j, size_t i)
{
    Rgba8 const t = texture.xy(j, i);
    size_t const W = size_t(texture.width);
    float const u = (float(j) + 0.5f) / float(W), v = (float(i) + 0.5f) / float(texture.height);
    float const a = float(t[3]), k = std::max(float(fill.clipKept->xy(j, i)) / 255.0f, leastKept);
    float const open = 1.0f - fill.zones->inside(Vec2F(u, v));
    float const restored = restoredAlpha(a, *fill.clipKept, fill.skinKept, j, i, open);
    float const clipped = std::clamp((1.0f - k) / (1.0f - leastKept), 0.0f, 1.0f);
    float const ownKept = 1.0f - clipped;
    float const toldWeight = restored - a + a * clipped;
    if (!(toldWeight >= 0.5f))
        return t;
    // How far the mirror image serves: its neighbourhood seen unclipped about as well as the
    // texel would be or, as far as the texel is clipped, its skin mostly seen unclipped.
    Vec4F const mirrorTone = localToneAt(fill, 1.0f - u, v);
    float const share = vimSampleBilinear(fill.unclippedShare, 2.0f * (1.0f - u) - 1.0f, 1.0f - 2.0f * v)[3];
    float const serves =
        std::max(texReconSmoothStep(mirrorSeenBelow, mirrorSeenFrom, mirrorTone[3] * 255.0f / std::max(restored, 1.0f)),
                 clipped * texReconSmoothStep(mirrorUnclippedBelow, mirrorUnclippedFrom, share));
    Vec3F const colour = toldColour(fill, mirrorTone, serves, u, v);
    float const full = a * ownKept + toldWeight;
    Rgba8 r;
    for (size_t c = 0; c < 3; ++c) {
        float const mixed = float(t[c]) * ownKept + toldWeight * colour[c] / 255.0f;
        r.m_c[c] = static_cast<unsigned char>(std::clamp(mixed + 0.5f, 0.0f, std::min(full + 0.5f, 255.0f)));
    }
    r.m_c[3] = static_cast<unsigned char>(std::min(full + 0.5f, 255.0f));
    return r;
}

}
}

void fillClippedTexelRows(TexReconClipFill const & fill, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture)
{
    VY_ASSERT_M(fill.clipKept && fill.albedo && fill.zones, "fillClippedTexelRows: fill not measured");
    VY_ASSERT_M(rowEnd <= size_t(texture.height), "fillClippedTexelRows: rows beyond the texture");
    size_t const W = size_t(texture.width);
    // Each texel reads only itself and the fill's grid: filled in place.
    for (size_t i = rowBegin; i < rowEnd; ++i)
        for (size_t j = 0; j < W; ++j)
            if (texture.xy(j, i)[3] > 0 &&
                (fill.clipKept->xy(j, i) < 255 || (fill.skinKept && fill.skinKept->xy(j, i) < 255)))
                texture.xy(j, i) = VY_LOCAL::filledTexel(fill, texture, j, i);
}

}
