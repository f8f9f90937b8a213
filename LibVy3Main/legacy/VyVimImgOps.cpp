/*
 * Implements per-pixel and resampling operations on vimImg images. The per-pixel ones mostly hand
 * a small lambda to shared traversal helpers such as vimSrcToDst and vimInPlace, while
 * enlargement, halving, smoothing and region resampling walk the pixels themselves. Enlargement by
 * more than 1, halving and region resampling build their result in a separate image and move it
 * into the destination last, so the destination may be the source. Several compositing steps work
 * on colour already weighted by alpha / 255, and vimUnpremultiply takes an image out of that form.
 */
#include "legacy/VyVimImgOps.hpp"
#include "core/VyScratchPool.hpp"

#include "legacy/VyIntLog2.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr float fixedToFloat = 1.0f / 262144.0f; // 2^-18
constexpr float inv255 = 1.0f / 255.0f;

bool isZeroOrNan(float v) { return v == 0.0f || std::isnan(v); }

// The low byte of the int truncation of v; values beyond the int range are held to it.
unsigned char lowByteOfInt(float v)
{
    if (std::isnan(v))
        return 0;
    // Converting a float outside the int range is undefined, hence the limits; the upper one is
    // 2^31 - 128, the largest float below 2^31.
    float const held = std::clamp(v, -2147483648.0f, 2147483520.0f);
    return static_cast<unsigned char>(static_cast<uint32_t>(static_cast<int32_t>(held)));
}

// Channel access shared by the byte and colour instances of the resampling templates.
template<class T>
struct PixelChannels;

// The templates loop to count and go through get and set, so another pixel type needs only another
// specialisation. Since set takes a byte, callers must round and limit beforehand.
template<>
struct PixelChannels<unsigned char>
{
    static constexpr size_t count = 1;
    static float get(unsigned char const & px, size_t) { return px; }
    static void set(unsigned char & px, size_t, unsigned char v) { px = v; }
};

template<>
struct PixelChannels<Rgba8>
{
    static constexpr size_t count = 4;
    static float get(Rgba8 const & px, size_t c) { return px.m_c[c]; }
    static void set(Rgba8 & px, size_t c, unsigned char v) { px.m_c[c] = v; }
};

template<>
struct PixelChannels<Vec4F>
{
    static constexpr size_t count = 4;
    static float get(Vec4F const & px, size_t c) { return px[c]; }
    // A byte result stored as its float value.
    static void set(Vec4F & px, size_t c, unsigned char v) { px[c] = v; }
};

// Where one axis of the interpolated block of vimExpandPow2 lies, and the source index
// and phase of each output index in it.
struct ExpandAxis
{
    int begin; // first output index of the block
    int end;   // one past its last
    int half;  // factor / 2
    int factor;
    int srcLast; // last source index

    // The block covers the outputs whose centres lie between the first and last source centres.
    // With factor 4 and 3 source pixels, half is 2 and the block is [2, 10); output 5 has source 0
    // and phase 3, output 6 has source 1 and phase 0.
    ExpandAxis(int factorIn, int srcSize) : half(factorIn / 2), factor(factorIn), srcLast(srcSize - 1)
    {
        if (srcSize >= 2) {
            begin = half;
            end = factor * srcSize - half;
        } else {
            // One source pixel: every output index interpolates it with itself.
            begin = 0;
            end = factor;
        }
    }
    int src0(int out) const { return srcLast == 0 ? 0 : (out - half) / factor; }
    // The limit matters only for a single source pixel; otherwise the last output of the block has
    // srcLast - 1 as its first source.
    int src1(int out) const { return std::min(src0(out) + 1, srcLast); }
    int phase(int out) const { return srcLast == 0 ? out % factor : (out - half) % factor; }
};

// D is T, or Vec4F for the byte values of an Rgba8 enlargement as floats.
template<class T, class D>
bool expandPow2(int factor, vimImg<T> const & src, vimImg<D> & dst)
{
    using Ch = PixelChannels<T>;
    using ChD = PixelChannels<D>;
    // Channel ch of the source is written to channel ch of the result, so both types need the same
    // number.
    static_assert(Ch::count == ChD::count);
    if (factor == 1) {
        if constexpr (std::is_same_v<T, D>)
            vimCopy(src, dst);
        else
            vimByteToFloat(src, dst);
        return true;
    }
    // The test for factor < 1 comes first because log2FloorInt raises an internal error on 0. A
    // factor that is no power of two returns false with dst untouched.
    if (factor < 1 || log2FloorInt(factor) != log2CeilInt(factor))
        return false;
    VY_ASSERT_M(!src.empty(), "vimExpandPow2: empty source");
    VY_ASSERT_M(int64_t(src.width) * factor <= INT_MAX && int64_t(src.height) * factor <= INT_MAX,
                "vimExpandPow2: too large");
    int const outW = factor * src.width, outH = factor * src.height;
    vimImg<D> out;
    out.resize(outW, outH);

    // Weights of phase (c, r), denominator 4 a^2: top-left, top-right, bottom-left, bottom-right.
    int const a = factor;
    // Phase c sits (2c + 1) / (2a) of the way from one source centre to the next. For a = 2 and
    // phase (0, 0) the four weights are 9/16, 3/16, 3/16 and 1/16; each phase's weights sum to 1.
    double const denom = 4.0 * a * a;
    std::vector<std::array<double, 4>> weights(size_t(a) * a);
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < a; ++c)
            weights[size_t(r) * a + c] = {(2 * a - 1 - 2 * c) * (2 * a - 1 - 2 * r) / denom,
                                          (2 * c + 1) * (2 * a - 1 - 2 * r) / denom,
                                          (2 * a - 1 - 2 * c) * (2 * r + 1) / denom, (2 * c + 1) * (2 * r + 1) / denom};

    ExpandAxis const ax(a, src.width), ay(a, src.height);
    for (int y = ay.begin; y < ay.end; ++y) {
        int const y0 = ay.src0(y), y1 = ay.src1(y), r = ay.phase(y);
        for (int x = ax.begin; x < ax.end; ++x) {
            int const x0 = ax.src0(x), x1 = ax.src1(x), c = ax.phase(x);
            std::array<double, 4> const & w = weights[size_t(r) * a + c];
            T const & p00 = src.xy(x0, y0);
            T const & p10 = src.xy(x1, y0);
            T const & p01 = src.xy(x0, y1);
            T const & p11 = src.xy(x1, y1);
            D & o = out.xy(x, y);
            for (size_t ch = 0; ch < Ch::count; ++ch) {
                double const v = w[0] * Ch::get(p00, ch) + w[1] * Ch::get(p10, ch) + w[2] * Ch::get(p01, ch) +
                                 w[3] * Ch::get(p11, ch);
                // Adding 0.5 makes the cast round to nearest. The limit comes before the cast, as
                // 255.5 is reached for full channels and weights may round slightly upwards.
                ChD::set(o, ch, static_cast<unsigned char>(std::min(v + 0.5, 255.0)));
            }
        }
    }
    // The frame repeats the nearest interpolated rows, then the nearest columns.
    for (int y = 0; y < outH; ++y) {
        if (y >= ay.begin && y < ay.end)
            continue;
        int const from = (y < ay.begin) ? ay.begin : ay.end - 1;
        std::copy_n(&out.xy(0, from), outW, &out.xy(0, y));
    }
    // Covers all rows, the frame's included, since the rows copied above still lack their left and
    // right margins.
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < ax.begin; ++x)
            out.xy(x, y) = out.xy(ax.begin, y);
        for (int x = ax.end; x < outW; ++x)
            out.xy(x, y) = out.xy(ax.end - 1, y);
    }
    dst = std::move(out);
    return true;
}

template<class T>
Vec4F sampleBilinear(vimImg<T> const & img, float x, float y)
{
    using Ch = PixelChannels<T>;
    VY_ASSERT_M(!img.empty(), "vimSampleBilinear: empty image");
    // x and y run from -1 to 1 across the image, with y pointing up, and whole values of px and py
    // are pixel centres. With width 4, x = 0 gives px = 1.5, halfway between pixels 1 and 2.
    float const px = (x + 1.0f) * float(img.width) * 0.5f - 0.5f;
    float const py = (1.0f - y) * float(img.height) * 0.5f - 0.5f;
    float const x0 = std::floor(px), y0 = std::floor(py);
    float const fx = px - x0, fy = py - y0;
    float const xs[2] = {x0, x0 + 1.0f}, ys[2] = {y0, y0 + 1.0f};
    float const wxs[2] = {1.0f - fx, fx}, wys[2] = {1.0f - fy, fy};
    Vec4F ret;
    for (int j = 0; j < 2; ++j) {
        // Outside the image (or not a number) weighs nothing.
        if (!(ys[j] >= 0.0f && ys[j] <= float(img.height - 1)))
            continue;
        for (int i = 0; i < 2; ++i) {
            // Tested as floats before the conversion to size_t, which is undefined for negative or
            // NaN values. The remaining weights are not rescaled, so samples fade at the border: x
            // = -1 gives px = -0.5 and half of column 0.
            if (!(xs[i] >= 0.0f && xs[i] <= float(img.width - 1)))
                continue;
            float const w = wxs[i] * wys[j];
            T const & p = img.xy(size_t(xs[i]), size_t(ys[j]));
            for (size_t c = 0; c < Ch::count; ++c)
                ret[c] += w * Ch::get(p, c);
        }
    }
    return ret;
}

// Along one axis, the box [b0, b1) of an output index: source index k covers [k, k + 1).
struct BoxAxis
{
    float b0;
    float b1;
};

// lo is measured with whole numbers at pixel centres, while boxes are measured from pixel edges,
// hence the shift by 0.5. Shrinking uses boxes as wide as the step, which meet without gaps.
// Enlarging keeps the box one pixel wide around the output's centre, which blends two neighbours.
// With lo = -0.5 and step 2, output 1 gets [2, 4).
BoxAxis boxOf(unsigned idx, float step, float lo)
{
    if (step > 1.0f) {
        float const b0 = float(idx) * step + lo + 0.5f;
        return {b0, b0 + step};
    }
    float const b0 = (float(idx) + 0.5f) * step + lo;
    return {b0, b0 + 1.0f};
}

// The weight the box gives source index k whose floor range is [k0, k1].
float boxWeight(BoxAxis const & box, double k, double k0, double k1)
{
    if (k0 == k1)
        return box.b1 - box.b0;
    if (k == k0)
        return float(k0 + 1.0 - box.b0);
    if (k == k1)
        return float(box.b1 - k1);
    return 1.0f;
}

}
}

void vimAccumulateFixed(vimImg<int32_t> const & s, vimImg<float> & d)
{
    // The sum is kept in float units: a fixed-point value of 262144 adds 1.0.
    vimSrcToDst(s, d, [](int32_t sv, float & dv) { dv += float(sv) * VY_LOCAL::fixedToFloat; });
}

void vimAddFixed(vimImg<float> const & a, vimImg<int32_t> const & b, vimImg<float> & d)
{
    vimTwoToDst(a, b, d, [](float av, int32_t bv, float & dv) { dv = av + float(bv) * VY_LOCAL::fixedToFloat; });
}

void vimMapToChannel(VimChannelMap const & rule, vimImg<float> const & s, vimImg<Vec4F> & d)
{
    VY_ASSERT_M(rule.channel < 4, "vimMapToChannel: channel beyond 3");
    vimSrcToDst(s, d, [&rule](float v, Vec4F & dv) {
        // Held just below 255 so that i is at most 254 and table[i + 1] at most entry 255; the
        // table therefore needs 256 entries. Negative and NaN values fail the comparison and use
        // entry 0. The lambda writes only the chosen channel.
        float const c = (v > 0.0f) ? std::min(v, 254.999f) : 0.0f;
        size_t const i = size_t(c);
        float const f = c - float(i);
        dv[rule.channel] = (1.0f - f) * rule.table[i] + f * rule.table[i + 1];
    });
}

void vimChannelToFloat(size_t channel, vimImg<Rgba8> const & s, vimImg<float> & d)
{
    VY_ASSERT_M(channel < 4, "vimChannelToFloat: channel beyond 3");
    vimSrcToDst(s, d, [channel](Rgba8 const & sv, float & dv) { dv = sv.m_c[channel]; });
}

void vimByteToFloat(vimImg<Rgba8> const & s, vimImg<Vec4F> & d)
{
    vimSrcToDst(s, d, [](Rgba8 const & sv, Vec4F & dv) {
        for (size_t c = 0; c < 4; ++c)
            dv[c] = sv.m_c[c];
    });
}

void vimToBytes(vimImg<Vec4F> const & s, vimImg<Rgba8> & d)
{
    // Rounds by adding 0.5 but does not limit to 255: the low byte is kept, so 256 becomes 0.
    // Values must be in 0..255 beforehand for a faithful result.
    vimSrcToDst(s, d, [](Vec4F const & sv, Rgba8 & dv) {
        for (size_t c = 0; c < 4; ++c)
            dv.m_c[c] = VY_LOCAL::lowByteOfInt(sv[c] + 0.5f);
    });
}

void vimApplyMask(vimImg<unsigned char> const & mask, vimImg<Rgba8> & d)
{
    vimSrcToDst(mask, d, [](unsigned char m, Rgba8 & dv) {
        if (m == 255)
            return;
        // Adding 127 rounds the division to nearest: 200 under mask 128 gives 25727 / 255 = 100.
        // Alpha is scaled along with the colours, which keeps weighted colour consistent.
        for (size_t c = 0; c < 4; ++c)
            dv.m_c[c] = static_cast<unsigned char>((unsigned(dv.m_c[c]) * m + 127) / 255);
    });
}

void vimClampAlpha(vimImg<unsigned char> const & mask, vimImg<Vec4F> & d)
{
    vimSrcToDst(mask, d, [](unsigned char m, Vec4F & dv) {
        // All channels shrink by one factor, so the colour stays matched to its alpha: alpha 200
        // under mask 100 halves the pixel.
        if (dv[3] > float(m) || std::isnan(dv[3]))
            dv *= float(m) / dv[3];
    });
}

void vimAccumulate(vimImg<Vec4F> & a, vimImg<Vec4F> & b)
{
    VY_ASSERT_M(!a.empty(), "vimAccumulate: empty image");
    // Changes b as well: it takes a's dimensions, and pixels it gains are zero and add nothing.
    b.resize(a.width, a.height);
    for (size_t i = 0; i < a.pixels.size(); ++i)
        a.pixels[i] += b.pixels[i];
}

double vimSsdRgb(double start, vimImg<Vec4F> const & a, vimImg<Vec4F> const & b)
{
    // Alpha takes no part. The differences are summed in double on top of start, so a caller can
    // chain several image pairs.
    return vimReduce2(a, b, start, [](double acc, Vec4F const & av, Vec4F const & bv) {
        for (size_t c = 0; c < 3; ++c) {
            double const diff = double(av[c]) - double(bv[c]);
            acc += diff * diff;
        }
        return acc;
    });
}

float vimMaxAlpha(float start, vimImg<Vec4F> const & img)
{
    // start is captured by reference and serves as the running maximum. A NaN alpha never replaces
    // it, because std::max keeps its first argument when the comparison fails.
    vimInPlaceRead(img, [&start](Vec4F const & px) { start = std::max(start, px[3]); });
    return start;
}

void vimScale(vimImg<Vec4F> & img, float factor)
{
    vimInPlace(img, [factor](Vec4F & px) { px *= factor; });
}

void vimUnpremultiply(vimImg<Vec4F> & img)
{
    vimInPlace(img, [](Vec4F & px) {
        // Pixels at least about half covered become opaque: red 100 at alpha 200 turns into 127.5
        // at alpha 255. The rest, NaN alpha included, are cleared, which also keeps the division
        // away from zero.
        if (px[3] >= 128.0f) {
            float const inv = 1.0f / px[3];
            for (size_t c = 0; c < 3; ++c)
                px[c] = px[c] * 255.0f * inv;
            px[3] = 255.0f;
        } else
            px = Vec4F();
    });
}

void vimClearPartial(vimImg<Vec4F> & img)
{
    vimInPlace(img, [](Vec4F & px) {
        if (px[3] < 255.0f)
            px = Vec4F();
    });
}

void vimFillPartial(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & d)
{
    // av and bv are copies, so writing dv cannot disturb them even when d is one of the sources.
    vimTwoToDst(a, b, d, [](Vec4F av, Vec4F bv, Vec4F & dv) {
        float const alphaA = av[3], alphaB = bv[3];
        if (VY_LOCAL::isZeroOrNan(alphaA) || alphaA >= 254.999f || VY_LOCAL::isZeroOrNan(alphaB)) {
            dv = av;
            return;
        }
        // b's colour is freed of its own alpha and fills what a leaves uncovered, then the sum is
        // weighted by a's alpha again. With a = 50 at alpha 127.5 and b = 200 at alpha 255, this
        // gives (100 + 50) * 0.5 = 75.
        for (size_t c = 0; c < 3; ++c)
            dv[c] = ((255.0f - alphaA) * bv[c] / alphaB + av[c]) * alphaA * VY_LOCAL::inv255;
        dv[3] = alphaA;
    });
}

void vimOverOpaque(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & d)
{
    vimTwoToDst(a, b, d, [](Vec4F av, Vec4F bv, Vec4F & dv) {
        if (VY_LOCAL::isZeroOrNan(bv[3]) || VY_LOCAL::isZeroOrNan(av[3])) {
            dv = av;
            return;
        }
        // Lays b over a, treating a as opaque whatever its nonzero alpha: a = 100 under b = 30 at
        // alpha 51 gives 204 * 100 / 255 + 30 = 110.
        for (size_t c = 0; c < 3; ++c)
            dv[c] = (255.0f - bv[3]) * av[c] * VY_LOCAL::inv255 + bv[c];
        dv[3] = 255.0f;
    });
}

void vimApplyTable(ApproxTable const & table, vimImg<Vec4F> const & s, vimImg<Vec4F> & d)
{
    vimSrcToDst(s, d, [&table](Vec4F const & sv, Vec4F & dv) {
        float const f = sv[3];
        if (!(f > 0.0f)) {
            dv = sv;
            return;
        }
        float const inv = 1.0f / f;
        // Dividing weighted colour by alpha gives a table position in 0..1, and multiplying by
        // alpha restores the weighting. Red 51 at alpha 127.5 looks up 0.4; a table value of 0.5
        // then stores 63.75.
        for (size_t c = 0; c < 3; ++c)
            dv[c] = std::min(table.lookup(sv[c] * inv) * f, 255.0f);
        dv[3] = f;
    });
}

void vimApplyImaging(float gamma, float blackLevel, float gain, vimImg<Vec4F> const & s, vimImg<Vec4F> & d)
{
    VY_ASSERT_M(!s.empty(), "vimApplyImaging: empty image");
    // blackLevel is given in 0..255 units and brought to the table's 0..1 scale, on which the
    // curve subtracts it.
    ApproxTable const table = vimApproxTable(gamma, blackLevel * VY_LOCAL::inv255, gain, 0.0f, 1.0f, 256);
    vimApplyTable(table, s, d);
}

bool vimExpandPow2(int factor, vimImg<unsigned char> const & src, vimImg<unsigned char> & dst)
{
    return VY_LOCAL::expandPow2(factor, src, dst);
}

bool vimExpandPow2(int factor, vimImg<Rgba8> const & src, vimImg<Rgba8> & dst)
{
    return VY_LOCAL::expandPow2(factor, src, dst);
}

bool vimExpandPow2(int factor, vimImg<Rgba8> const & src, vimImg<Vec4F> & dst)
{
    return VY_LOCAL::expandPow2(factor, src, dst);
}

void vimShrink2(vimImg<Vec4F> const & src, vimImg<Vec4F> & dst)
{
    VY_ASSERT_M(!src.empty(), "vimShrink2: empty source");
    vimImg<Vec4F> out;
    // An odd last column or row is dropped, and a source only one pixel wide or high fails the
    // size check in resize.
    out.resize(src.width / 2, src.height / 2);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            size_t const sx = 2 * size_t(x), sy = 2 * size_t(y);
            out.xy(x, y) = (src.xy(sx, sy) + src.xy(sx + 1, sy) + src.xy(sx, sy + 1) + src.xy(sx + 1, sy + 1)) * 0.25f;
        }
    dst = std::move(out);
}

void vimSmooth(vimImg<Vec4F> const & src, vimImg<Vec4F> & dst)
{
    VY_ASSERT_M(src.width >= 2 && src.height >= 2, "vimSmooth: fewer than 2 x 2 pixels");
    size_t const w = size_t(src.width), h = size_t(src.height);
    // Along x first, into a separate image, so dst may be src. The fit smooths several
    // large images per evaluation: the row images are kept between calls.
    static ScratchPool<vimImg<Vec4F>> pool;
    ScratchPool<vimImg<Vec4F>>::Lease const lease = pool.lease();
    vimImg<Vec4F> & rows = *lease;
    rows.resize(src.width, src.height);
    for (size_t y = 0; y < h; ++y) {
        Vec4F const * in = &src.xy(0, y);
        Vec4F * out = &rows.xy(0, y);
        // Each pass weighs 1, 2, 1 with the border pixel repeated outside the image, hence the 3
        // at the ends. Both passes have weights summing to 4, so one division by 16 after the
        // second is enough. The leased image may hold old pixels; this loop overwrites all of
        // them.
        out[0] = in[0] * 3.0f + in[1];
        for (size_t x = 1; x + 1 < w; ++x)
            out[x] = in[x - 1] + in[x] * 2.0f + in[x + 1];
        out[w - 1] = in[w - 1] * 3.0f + in[w - 2];
    }
    float const sixteenth = 1.0f / 16.0f;
    dst.resize(src.width, src.height);
    for (size_t x = 0; x < w; ++x) {
        dst.xy(x, 0) = (rows.xy(x, 0) * 3.0f + rows.xy(x, 1)) * sixteenth;
        dst.xy(x, h - 1) = (rows.xy(x, h - 2) + rows.xy(x, h - 1) * 3.0f) * sixteenth;
    }
    for (size_t y = 1; y + 1 < h; ++y)
        for (size_t x = 0; x < w; ++x)
            dst.xy(x, y) = (rows.xy(x, y - 1) + rows.xy(x, y) * 2.0f + rows.xy(x, y + 1)) * sixteenth;
}

void vimAddMirror(vimImg<Vec4F> & img)
{
    size_t const w = size_t(img.width);
    for (size_t y = 0; y < size_t(img.height); ++y)
        for (size_t x = 0; x < w / 2; ++x) {
            // The sum is taken before either pixel is written, as both sides need the old values.
            // The middle column of an odd width is left as it was.
            Vec4F const sum = img.xy(x, y) + img.xy(w - 1 - x, y);
            img.xy(x, y) = sum;
            img.xy(w - 1 - x, y) = sum;
        }
}

Vec4F vimSampleBilinear(vimImg<Rgba8> const & img, float x, float y) { return VY_LOCAL::sampleBilinear(img, x, y); }

Vec4F vimSampleBilinear(vimImg<Vec4F> const & img, float x, float y) { return VY_LOCAL::sampleBilinear(img, x, y); }

void vimResampleRegion(Vec2F lo, Vec2F hi, unsigned outWidth, unsigned outHeight, vimImg<Rgba8> const & src,
                       vimImg<Rgba8> & dst)
{
    VY_ASSERT_M(!src.empty(), "vimResampleRegion: empty source");
    VY_ASSERT_M(hi[0] > lo[0], "vimResampleRegion: empty x range");
    VY_ASSERT_M(hi[1] > lo[1], "vimResampleRegion: empty y range");
    VY_ASSERT_M(outWidth > 0, "vimResampleRegion: zero output width");
    VY_ASSERT_M(outHeight > 0, "vimResampleRegion: zero output height");
    VY_ASSERT_M(outWidth <= unsigned(INT_MAX) && outHeight <= unsigned(INT_MAX), "vimResampleRegion: output too large");
    float const stepX = (hi[0] - lo[0]) / float(outWidth), stepY = (hi[1] - lo[1]) / float(outHeight);
    vimImg<Rgba8> out;
    out.resize(int32_t(outWidth), int32_t(outHeight));
    // Kept as double so that the loops below limit box positions to the image before any
    // conversion to an index; a box wholly outside runs no iteration.
    double const lastX = src.width - 1, lastY = src.height - 1;
    for (unsigned j = 0; j < outHeight; ++j) {
        VY_LOCAL::BoxAxis const by = VY_LOCAL::boxOf(j, stepY, lo[1]);
        double const r0 = std::floor(double(by.b0)), r1 = std::floor(double(by.b1));
        for (unsigned i = 0; i < outWidth; ++i) {
            VY_LOCAL::BoxAxis const bx = VY_LOCAL::boxOf(i, stepX, lo[0]);
            double const k0 = std::floor(double(bx.b0)), k1 = std::floor(double(bx.b1));
            // The whole box's weight, pixels outside the image included: the sum of the
            // row weights times the sum of the column weights.
            auto const spanWeight = [](VY_LOCAL::BoxAxis const & box, double f0, double f1) {
                return (f0 == f1) ? double(box.b1 - box.b0) : (f0 + 1.0 - box.b0) + (box.b1 - f1) + (f1 - f0 - 1.0);
            };
            double const total = spanWeight(by, r0, r1) * spanWeight(bx, k0, k1);
            double sumA = 0.0, sumR = 0.0, sumG = 0.0, sumB = 0.0;
            // Only the pixels inside the image carry colour.
            for (double r = std::max(r0, 0.0); r <= std::min(r1, lastY); r += 1.0) {
                float const wr = VY_LOCAL::boxWeight(by, r, r0, r1);
                for (double k = std::max(k0, 0.0); k <= std::min(k1, lastX); k += 1.0) {
                    Rgba8 const & px = src.xy(size_t(k), size_t(r));
                    // Colour is weighted by alpha as well as by area, so fully transparent pixels
                    // do not tint the average.
                    double const q = double(wr * VY_LOCAL::boxWeight(bx, k, k0, k1)) * px.a();
                    sumA += q;
                    sumR += px.r() * q;
                    sumG += px.g() * q;
                    sumB += px.b() * q;
                }
            }
            Rgba8 & o = out.xy(i, j);
            // Colour is divided by the summed alpha, but alpha by the whole box's weight, so parts
            // outside the image count as transparent. An opaque source filling half a box of
            // weight 1 keeps its colour and gets alpha 127.5 + 0.5 = 128. Without any alpha the
            // pixel stays zero.
            if (sumA != 0.0) {
                double const inv = 1.0 / sumA;
                o = Rgba8(static_cast<unsigned char>(int(sumR * inv + 0.5)),
                          static_cast<unsigned char>(int(sumG * inv + 0.5)),
                          static_cast<unsigned char>(int(sumB * inv + 0.5)),
                          static_cast<unsigned char>(std::min(int(sumA / total + 0.5), 255)));
            }
        }
    }
    dst = std::move(out);
}

}
