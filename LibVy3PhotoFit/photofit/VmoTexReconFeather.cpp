// The softening of steps in a photo's texture weights (photofit/VmoTexRecon.hpp): where the
// photo stops seeing the surface, or sees a weight map's edge at a slant, the texture's weight
// falls to the low side's over a band in texture space instead of stepping.
#include "core/VyException.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoTexRecon.hpp"
#include "photofit/VmoTexReconSkinGrid.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The side of the weight grid over texture space.
constexpr int32_t weightGridSide = 256;

}
}

float TexReconFeather::meanWeightAt(float u, float v) const
{
    if (weights.empty())
        return -1.0f;
    Vec4F const p = vimSampleBilinear(weights, 2.0f * u - 1.0f, 1.0f - 2.0f * v);
    return p[3] > 1e-4f ? p[0] / p[3] : -1.0f;
}

TexReconFeather texReconFeather(vimImg<Rgba8> const & texture, vimImg<unsigned char> const & onSurface,
                                TexReconFeatureZones const & zones, float sigma)
{
    VY_ASSERT_M(!texture.empty(), "texReconFeather: empty texture");
    VY_ASSERT_M(onSurface.width == texture.width && onSurface.height == texture.height,
                "texReconFeather: surface map and texture sizes differ");
    TexReconFeather out;
    out.zones = &zones;
    if (!(sigma > 0.0f))
        return out;
    // Per cell: the sampled surface texels' weight (channel 0) and their number (channel 3),
    // each texel counted as far as it lies outside the feature zones.
    vimImg<Vec4F> cells;
    cells.resize(VY_LOCAL::weightGridSide, VY_LOCAL::weightGridSide, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    int32_t const W = texture.width, H = texture.height;
    int32_t const sx = std::max(1, W / texReconGridSampleSide), sy = std::max(1, H / texReconGridSampleSide);
    for (int32_t i = sy / 2; i < H; i += sy)
        for (int32_t j = sx / 2; j < W; j += sx) {
            if (onSurface.xy(j, i) == 0)
                continue;
            int32_t const cx = int32_t(int64_t(j) * VY_LOCAL::weightGridSide / W),
                          cy = int32_t(int64_t(i) * VY_LOCAL::weightGridSide / H);
            float const share = 1.0f - zones.inside(Vec2F((float(j) + 0.5f) / float(W), (float(i) + 0.5f) / float(H)));
            Vec4F & cell = cells.xy(cx, cy);
            cell[0] += share * float(texture.xy(j, i)[3]) / 255.0f;
            cell[3] += share;
        }
    out.weights = texReconGaussianBlur(cells, sigma * float(VY_LOCAL::weightGridSide));
    return out;
}

void featherTexelRows(TexReconFeather const & feather, size_t rowBegin, size_t rowEnd, vimImg<Rgba8> & texture)
{
    size_t const W = size_t(texture.width), H = size_t(texture.height);
    VY_ASSERT_M(rowEnd <= H, "featherTexelRows: rows beyond the texture");
    if (feather.weights.empty())
        return;
    VY_ASSERT_M(feather.zones, "featherTexelRows: no feature zones");
    for (size_t i = rowBegin; i < rowEnd; ++i)
        for (size_t j = 0; j < W; ++j) {
            Rgba8 & t = texture.xy(j, i);
            if (t[3] == 0)
                continue;
            float const u = float((double(j) + 0.5) / double(W)), v = float((double(i) + 0.5) / double(H));
            float const m = feather.meanWeightAt(u, v);
            float const a = float(t[3]) / 255.0f;
            if (!(m >= 0.0f) || 2.0f * m - a >= a)
                continue;
            float const inside = feather.zones->inside(Vec2F(u, v));
            float const keep = inside + (1.0f - inside) * std::max(0.0f, 2.0f * m - a) / a;
            for (size_t c = 0; c < 4; ++c)
                t.m_c[c] = static_cast<unsigned char>(float(t[c]) * keep + 0.5f);
        }
}

}
