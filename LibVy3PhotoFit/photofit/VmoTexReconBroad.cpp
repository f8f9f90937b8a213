// The broad shading of a photo's texture (photofit/VmoTexRecon.hpp): what the fitted light
// leaves of the photo's shading on one side of the face against the other, measured against
// the model colour over the skin and taken out, so that the view's light does not light it
// a second time.
#include "core/VyException.hpp"
#include "photofit/VmoTexRecon.hpp"
#include "photofit/VmoTexReconSkinGrid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The side of the shading grid over texture space.
constexpr int32_t gridSide = 128;
// How far a texel's log ratio may pull the shading from the skin's mean: hair, a beard, a
// background or a glasses' frame that still has some weight count as no farther than this.
constexpr float logRatioBand = 0.3f;
// The blurred skin weight (the mean texel alpha near a point, 0..1) from which the shading
// there is known in full, and below which it is not known at all.
constexpr float knownFrom = 0.15f, unknownBelow = 0.02f;
// How alike both sides must be seen for their shading to be compared: the less seen side's
// blurred skin weight over the other's, from which the comparison counts in full and below
// which it does not count (a face turned to one side sees its far cheek at a slant, where
// the near cheek's shading says little of it).
constexpr float alikeFrom = 0.7f, alikeBelow = 0.3f;
// The most the broad shading changes a texel: a factor of e^0.7 (about 2) either way.
constexpr float largestLogChange = 0.7f;

// Per cell of the shading grid: the mean over the texels sampled in it of weight x log ratio
// to the model colour (channels 0..2, each limited to 'centre' +- 'band') and of the weight
// (channel 3). The weight is the texel's alpha, none inside the feature zones.
vimImg<Vec4F> skinLogRatios(vimImg<Rgba8> const & texture, vimImg<Vec4F> const & albedo,
                            TexReconFeatureZones const & zones, Vec3F const & centre, float band)
{
    auto const add = [&](Rgba8 const & t, int32_t, int32_t, float u, float v, Vec4F & cell) {
        float const w = float(t[3]) / 255.0f * (1.0f - zones.inside(Vec2F(u, v)));
        if (!(w > 0.0f))
            return;
        Vec4F const & c = texReconModelColourAt(albedo, u, v);
        for (size_t k = 0; k < 3; ++k)
            cell[k] += w * std::clamp(texReconLogRatio(t, c, k), centre[k] - band, centre[k] + band);
        cell[3] += w;
    };
    return texReconSampledGrid(texture, gridSide, TexReconGridMean::perSampled, add);
}

}
}

Vec3F TexReconBroadShading::at(float u, float v) const
{
    if (factor.empty())
        return Vec3F(1.0f, 1.0f, 1.0f);
    float const x = std::clamp(u * float(factor.width) - 0.5f, 0.0f, float(factor.width - 1));
    float const y = std::clamp(v * float(factor.height) - 0.5f, 0.0f, float(factor.height - 1));
    int32_t const x0 = std::min(int32_t(x), factor.width - 2), y0 = std::min(int32_t(y), factor.height - 2);
    float const fx = x - float(x0), fy = y - float(y0);
    Vec4F const p = (factor.xy(x0, y0) * (1.0f - fx) + factor.xy(x0 + 1, y0) * fx) * (1.0f - fy) +
                    (factor.xy(x0, y0 + 1) * (1.0f - fx) + factor.xy(x0 + 1, y0 + 1) * fx) * fy;
    return Vec3F(p[0], p[1], p[2]);
}

TexReconBroadShading texReconBroadShading(vimImg<Rgba8> const & texture, vimImg<Vec4F> const & albedo,
                                          TexReconFeatureZones const & zones, float sigma)
{
    VY_ASSERT_M(!texture.empty() && !albedo.empty(), "texReconBroadShading: empty texture or model colour");
    TexReconBroadShading out;
    if (!(sigma > 0.0f))
        return out;
    // The skin's mean log ratio, about which each texel's pull is limited.
    Vec4F mean(0.0f, 0.0f, 0.0f, 0.0f);
    float const unlimited = std::numeric_limits<float>::max();
    for (Vec4F const & s : VY_LOCAL::skinLogRatios(texture, albedo, zones, Vec3F(0, 0, 0), unlimited).pixels)
        mean += s;
    if (!(mean[3] > 0.0f))
        return out;
    mean *= 1.0f / mean[3];
    vimImg<Vec4F> const sums =
        VY_LOCAL::skinLogRatios(texture, albedo, zones, Vec3F(mean[0], mean[1], mean[2]), VY_LOCAL::logRatioBand);
    float const cells = sigma * float(VY_LOCAL::gridSide);
    vimImg<Vec4F> const blurred = texReconGaussianBlur(sums, cells);

    out.factor.resize(blurred.width, blurred.height);
    int32_t const G = blurred.width;
    for (int32_t y = 0; y < blurred.height; ++y)
        for (int32_t x = 0; x < G; ++x) {
            // The point's shading and its mirror image's, each weighted by how much of the
            // skin there is seen: their mean where both sides are seen alike, the point's own
            // where only it is, or its mirror image only at a slant.
            Vec4F const &b = blurred.xy(x, y), &m = blurred.xy(G - 1 - x, y);
            float const alike = std::min(b[3], m[3]) / std::max(std::max(b[3], m[3]), 1e-6f);
            float const known = texReconSmoothStep(VY_LOCAL::unknownBelow, VY_LOCAL::knownFrom, b[3]) *
                                texReconSmoothStep(VY_LOCAL::alikeBelow, VY_LOCAL::alikeFrom, alike);
            Vec4F & f = out.factor.xy(x, y);
            f = Vec4F(1.0f, 1.0f, 1.0f, 1.0f);
            if (!(known > 0.0f))
                continue;
            for (size_t c = 0; c < 3; ++c) {
                float const change = known * ((b[c] + m[c]) / (b[3] + m[3]) - b[c] / b[3]);
                f[c] = std::exp(std::clamp(change, -VY_LOCAL::largestLogChange, VY_LOCAL::largestLogChange));
            }
        }
    return out;
}

void flattenBroadShadingRows(TexReconBroadShading const & shading, size_t rowBegin, size_t rowEnd,
                             vimImg<Rgba8> & texture)
{
    size_t const W = size_t(texture.width), H = size_t(texture.height);
    VY_ASSERT_M(rowEnd <= H, "flattenBroadShadingRows: rows beyond the texture");
    if (shading.factor.empty())
        return;
    for (size_t i = rowBegin; i < rowEnd; ++i)
        for (size_t j = 0; j < W; ++j) {
            Rgba8 & t = texture.xy(j, i);
            if (t[3] == 0)
                continue;
            Vec3F const f = shading.at(float((double(j) + 0.5) / double(W)), float((double(i) + 0.5) / double(H)));
            float const a = float(t[3]) / 255.0f;
            for (size_t c = 0; c < 3; ++c) {
                float const colour = (float(t[c]) / a + texReconLogOffset) * f[c] - texReconLogOffset;
                t.m_c[c] = static_cast<unsigned char>(std::clamp(colour * a, 0.0f, float(t[3])) + 0.5f);
            }
        }
}

}
