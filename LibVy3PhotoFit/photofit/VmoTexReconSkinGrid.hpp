// How a photo's texture compares with the model colour over a coarse grid of texture space:
// the steps of the texture reconstruction that measure the skin's tone or shading
// (VmoTexReconBroad.cpp, VmoTexReconFill.cpp) sample the texture the same way and take the
// same log ratio, and blur their grids with the same Gaussian (as does the softening of the
// texture's weights, VmoTexReconFeather.cpp). Texture points (u, v) are in 0..1 with v from
// the top; the texture is premultiplied by its alpha, as reconstructTexelRows makes it. Any
// thread; reads only.
#ifndef VMO_TEX_RECON_SKIN_GRID_HPP
#define VMO_TEX_RECON_SKIN_GRID_HPP

#include "legacy/VyVimImg.hpp"
#include "photofit/VmoTexRecon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vy {

// The model colour (any size, the texture's layout) at texture point (u, v): its nearest texel.
inline Vec4F const & texReconModelColourAt(vimImg<Vec4F> const & albedo, float u, float v)
{
    int32_t const x = std::min(int32_t(u * float(albedo.width)), albedo.width - 1),
                  y = std::min(int32_t(v * float(albedo.height)), albedo.height - 1);
    return albedo.xy(x, y);
}

// log((c + texReconLogOffset) / (model + texReconLogOffset)) of channel c of a seen texel
// (alpha not 0), its colour taken straight.
inline float texReconLogRatio(Rgba8 const & texel, Vec4F const & model, size_t c)
{
    float const colour = float(texel[c]) * 255.0f / float(texel[3]);
    return std::log((colour + texReconLogOffset) / (std::max(model[c], 0.0f) + texReconLogOffset));
}

// The most texels the grid samples along a side of the texture.
constexpr int32_t texReconGridSampleSide = 512;

// A grid of gridSide x gridSide cells over texture space filled from the texture's texels,
// sampled at most texReconGridSampleSide per side: add(texel, j, i, u, v, cell) is called
// for each sampled texel (column j, row i) the photo sees (alpha not 0) and adds what it
// measures to its cell; then every cell is divided by the number of texels sampled in it:
// all of them (perSampled: a face's edge weighs what the face covers of the cell) or only
// the seen ones (perSeen: the cell holds the mean of what the face shows there).
enum class TexReconGridMean
{
    perSampled,
    perSeen
};
template<class Add>
vimImg<Vec4F> texReconSampledGrid(vimImg<Rgba8> const & texture, int32_t gridSide, TexReconGridMean mean, Add && add)
{
    vimImg<Vec4F> cells;
    cells.resize(gridSide, gridSide, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    std::vector<float> counts(size_t(gridSide) * size_t(gridSide), 0.0f);
    int32_t const W = texture.width, H = texture.height;
    int32_t const sx = std::max(1, W / texReconGridSampleSide), sy = std::max(1, H / texReconGridSampleSide);
    for (int32_t i = sy / 2; i < H; i += sy)
        for (int32_t j = sx / 2; j < W; j += sx) {
            float const u = (float(j) + 0.5f) / float(W), v = (float(i) + 0.5f) / float(H);
            size_t const cell =
                size_t(int32_t(v * float(gridSide))) * size_t(gridSide) + size_t(int32_t(u * float(gridSide)));
            Rgba8 const & t = texture.xy(j, i);
            if (t[3] != 0 || mean == TexReconGridMean::perSampled)
                counts[cell] += 1.0f;
            if (t[3] != 0)
                add(t, j, i, u, v, cells.pixels[cell]);
        }
    for (size_t n = 0; n < cells.pixels.size(); ++n)
        if (counts[n] > 0.0f)
            cells.pixels[n] *= 1.0f / counts[n];
    return cells;
}

// The grid blurred by a Gaussian of 'sigma' cells along x, then along y; cells beyond the
// grid are empty, so a sum fades towards its edges as its count does.
vimImg<Vec4F> texReconGaussianBlur(vimImg<Vec4F> const & grid, float sigma);

}

#endif
