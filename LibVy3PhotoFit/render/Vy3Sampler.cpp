/*
 * Fills an image from a point sampler, pixel by pixel from the top row down. sampleGrid keeps two
 * rows of corner samples and passes each pixel's rectangle with its four corner colours to cell.
 * That function returns a blend if the rectangle is even enough, and otherwise the mean of four
 * recursive calls on its quarters. Samples already taken are handed down as corners, so a quarter
 * starts with only its centre unknown.
 */
#include "render/Vy3Sampler.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr uint32_t maxSplitDepth = 12;

// Judges by the largest channel difference, alpha included, so a silhouette splits even where the
// colours match.
bool within(Vec4F const & a, Vec4F const & b, float t)
{
    float d = 0.0f;
    for (size_t c = 0; c < 4; ++c)
        d = std::max(d, std::fabs(a[c] - b[c]));
    return d <= t;
}

struct Corners
{
    Vec4F tl, tr, bl, br;
};

Vec4F cell(Vy3Sample & s, float x0, float y0, float x1, float y1, Corners const & k, float t, uint32_t depth)
{
    float const cx = (x0 + x1) * 0.5f;
    float const cy = (y0 + y1) * 0.5f;
    Vec4F const S = s.shade(Vec2F(cx, cy));
    bool const calm = within(k.tl, S, t) && within(k.tr, S, t) && within(k.bl, S, t) && within(k.br, S, t);
    // The weights add up to 1: a centre of 100 with corners 100, 100, 100 and 104 gives 50 + 50.5
    // = 100.5.
    if (calm || depth >= maxSplitDepth)
        return S * 0.5f + (k.tl + k.tr + k.bl + k.br) * 0.125f;
    Vec4F const bottom = s.shade(Vec2F(cx, y1));
    Vec4F const right = s.shade(Vec2F(x1, cy));
    Vec4F const left = s.shade(Vec2F(x0, cy));
    Vec4F const top = s.shade(Vec2F(cx, y0));
    // Doubling ends the recursion early: from 32 it reaches 256 at depth 3, which samples within
    // 0..255 cannot exceed.
    float const t2 = 2.0f * t;
    Vec4F sum = cell(s, x0, y0, cx, cy, {k.tl, top, left, S}, t2, depth + 1);
    sum += cell(s, cx, y0, x1, cy, {top, k.tr, S, right}, t2, depth + 1);
    sum += cell(s, x0, cy, cx, y1, {left, S, k.bl, bottom}, t2, depth + 1);
    sum += cell(s, cx, cy, x1, y1, {S, right, bottom, k.br}, t2, depth + 1);
    return sum * 0.25f;
}

}
}

void sampleGrid(Vy3Sample & sampler, vimImg<Vec4F> & image, uint32_t subdivision)
{
    VY_ASSERT_M(image.width >= 2 && image.height >= 2, "sampleGrid: image smaller than 2 x 2");
    VY_ASSERT_M(subdivision >= 1 && subdivision <= 8, "sampleGrid: subdivision outside 1..8");
    // Subdivision 4 gives 2^5 = 32, and 8 gives 2.
    float const t0 = std::ldexp(1.0f, int(9 - subdivision));
    size_t const w = size_t(image.width);
    size_t const h = size_t(image.height);
    std::vector<Vec4F> upper(w + 1), lower(w + 1);
    auto sampleRow = [&](std::vector<Vec4F> & row, size_t r) {
        float const y = float(r) / float(h);
        for (size_t i = 0; i <= w; ++i)
            row[i] = sampler.shade(Vec2F(float(i) / float(w), y));
    };
    sampleRow(upper, 0);
    for (size_t r = 0; r < h; ++r) {
        sampleRow(lower, r + 1);
        float const y0 = float(r) / float(h);
        float const y1 = float(r + 1) / float(h);
        for (size_t j = 0; j < w; ++j) {
            VY_LOCAL::Corners const k{upper[j], upper[j + 1], lower[j], lower[j + 1]};
            image.xy(j, r) = VY_LOCAL::cell(sampler, float(j) / float(w), y0, float(j + 1) / float(w), y1, k, t0, 0);
        }
        // The lower corners of this row are the upper ones of the next, so sampleGrid shades each
        // pixel corner once.
        std::swap(upper, lower);
    }
}

}
