#include "view3d/VySampler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A cached sample holds no value while its red channel is the largest finite float.
constexpr float emptyMark = std::numeric_limits<float>::max();

struct Sample
{
    RgbaF c{emptyMark, 0.0f, 0.0f, 0.0f};

    bool valid() const { return c[0] != emptyMark; }
    void clear() { c[0] = emptyMark; }
};

RgbaF add(RgbaF const & a, RgbaF const & b) { return RgbaF(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]); }

RgbaF scale(RgbaF const & a, float s) { return RgbaF(a[0] * s, a[1] * s, a[2] * s, a[3] * s); }

// Whether every channel of a lies within t of s. A channel that is not a number counts as
// within, so a broken colour never forces subdivision.
bool within(RgbaF const & a, RgbaF const & s, float t)
{
    for (size_t ch = 0; ch < 4; ++ch)
        if (std::abs(a[ch] - s[ch]) > t)
            return false;
    return true;
}

struct Sampler
{
    SampleFn const & fn;
    uint32_t depthLimit; // no subdivision at this depth or deeper

    RgbaF at(float x, float y) const { return fn(Vec2F(x, y)); }

    // The value of the cell (x0, y0)-(x1, y1) with corners tl, tr, bl, br at threshold t.
    // 'left' carries the left edge midpoint in and the right one out, 'top' the top edge
    // midpoint in and the bottom one out (both cleared when the cell does not subdivide).
    RgbaF cell(float x0, float y0, float x1, float y1, RgbaF const & tl, RgbaF const & tr, RgbaF const & bl,
               RgbaF const & br, float t, uint32_t depth, Sample & left, Sample & top) const
    {
        float const cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
        RgbaF const s = at(cx, cy);
        bool const flat = within(tl, s, t) && within(tr, s, t) && within(bl, s, t) && within(br, s, t);
        if (flat || depth >= depthLimit) {
            left.clear();
            top.clear();
            return add(scale(s, 0.5f), scale(add(add(tl, tr), add(bl, br)), 0.125f));
        }
        RgbaF const ml = left.valid() ? left.c : at(x0, cy);
        RgbaF const mr = at(x1, cy);
        RgbaF const mt = top.valid() ? top.c : at(cx, y0);
        RgbaF const mb = at(cx, y1);
        // A: left edge of the right column, B: top edge of the bottom row (left column),
        // C: the same for the right column, D: left edge of the bottom-right quarter.
        Sample a, b, c, d;
        float const t2 = 2.0f * t;
        uint32_t const next = depth + 1;
        RgbaF sum = cell(x0, y0, cx, cy, tl, mt, ml, s, t2, next, a, b);
        sum = add(sum, cell(cx, y0, x1, cy, mt, tr, s, mr, t2, next, a, c));
        sum = add(sum, cell(x0, cy, cx, y1, ml, s, bl, mb, t2, next, d, b));
        sum = add(sum, cell(cx, cy, x1, y1, s, mr, mb, br, t2, next, d, c));
        left.c = mr;
        top.c = mb;
        return scale(sum, 0.25f);
    }
};

}
}

ImgRgbaF sampleImage(Vec2UI size, SampleFn const & fn, float threshold, uint32_t maxDepth)
{
    uint64_t const w = size[0], h = size[1];
    VY_ASSERT_M(w * h != 0, "sampleImage: no pixels");
    VY_ASSERT_M(bool(fn), "sampleImage: no function");
    VY_ASSERT_M(maxDepth >= 1 && maxDepth <= 16, "sampleImage: maxDepth " + toStr(maxDepth));
    float const t0 = threshold / float(uint32_t(1) << maxDepth);
    VY_LOCAL::Sampler const sampler{fn, maxDepth + 8};
    ImgRgbaF img(size[0], size[1], RgbaF());
    std::vector<RgbaF> upper(w + 1), lower(w + 1);
    for (uint64_t k = 0; k <= w; ++k)
        upper[k] = sampler.at(float(k), 0.0f);
    std::vector<VY_LOCAL::Sample> columnCache(w);
    for (uint64_t j = 0; j < h; ++j) {
        float const y0 = float(j), y1 = float(j + 1);
        for (uint64_t k = 0; k <= w; ++k)
            lower[k] = sampler.at(float(k), y1);
        VY_LOCAL::Sample leftCarry;
        RgbaF * row = img.rowPtr(j);
        for (uint64_t k = 0; k < w; ++k)
            row[k] = sampler.cell(float(k), y0, float(k + 1), y1, upper[k], upper[k + 1], lower[k], lower[k + 1], t0, 0,
                                  leftCarry, columnCache[k]);
        std::swap(upper, lower);
    }
    return img;
}

}
