// The Gaussian over the texture reconstruction's coarse grids (photofit/VmoTexReconSkinGrid.hpp).
#include "photofit/VmoTexReconSkinGrid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// One pass of a Gaussian of 'sigma' cells along x (or y); cells beyond the grid are empty.
vimImg<Vec4F> gaussianPass(vimImg<Vec4F> const & in, float sigma, bool alongX)
{
    // Three sigma on each side holds nearly all of the Gaussian's weight: a sigma of 1.5 gives r =
    // 5 and 11 taps. Sigma must be above 0, as the weights divide by its square.
    int32_t const r = std::max(1, int32_t(std::ceil(3.0f * sigma)));
    std::vector<float> kernel(size_t(2 * r + 1));
    for (int32_t k = -r; k <= r; ++k)
        kernel[size_t(k + r)] = std::exp(-0.5f * float(k * k) / (sigma * sigma));
    vimImg<Vec4F> out;
    out.resize(in.width, in.height, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            Vec4F sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int32_t k = -r; k <= r; ++k) {
                int32_t const xx = alongX ? x + k : x, yy = alongX ? y : y + k;
                if (xx < 0 || yy < 0 || xx >= in.width || yy >= in.height)
                    continue;
                sum += in.xy(xx, yy) * kernel[size_t(k + r)];
            }
            out.xy(x, y) = sum;
        }
    float total = 0.0f;
    for (float k : kernel)
        total += k;
    // The whole kernel's total divides edge cells too: at sigma 1 an even grid of 1 keeps about
    // 0.70 in a row's first cell.
    for (Vec4F & p : out.pixels)
        p *= 1.0f / total;
    return out;
}

}
}

vimImg<Vec4F> texReconGaussianBlur(vimImg<Vec4F> const & grid, float sigma)
{
    // A Gaussian separates by axis, so two line passes give the square blur at 2 (2 r + 1) reads
    // per cell.
    return VY_LOCAL::gaussianPass(VY_LOCAL::gaussianPass(grid, sigma, true), sigma, false);
}

}
