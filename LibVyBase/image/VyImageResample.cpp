#include "image/VyImageResample.hpp"

#include "core/VyRowBands.hpp"
#include "image/VyImageHalve.hpp"
#include "image/VyImageText.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vy {

namespace {
namespace VY_LOCAL {

// The bilinear neighbours of every index along one axis of an output image, where output
// index i is taken to unit coordinates by the float map i * scale + offset and sampled
// in an image of n pixels along this axis. Caching them per axis gives exactly the
// per-pixel arithmetic of bilinearCornersUnit at a fraction of its cost.
struct AxisTaps
{
    std::vector<unsigned> lo;
    std::vector<unsigned> hi;
    std::vector<double> frac;

    AxisTaps(size_t count, unsigned n, float scale, float offset)
    {
        lo.resize(count);
        hi.resize(count);
        frac.resize(count);
        for (size_t i = 0; i < count; ++i) {
            float const unit = static_cast<float>(i) * scale + offset;
            double const p = double(unit) * double(n) - 0.5;
            double const p0 = std::floor(p);
            frac[i] = p - p0;
            lo[i] = clampPixelIndex(p0, n);
            hi[i] = clampPixelIndex(p0 + 1.0, n);
        }
    }
};

// The factor of a map value m at strength k / 256, in 64ths: 64 keeps the image value.
inline uint32_t modulationFactor(int m, int k)
{
    int64_t const f = (int64_t(m - 64) * k) / 256 + 64;
    return f < 0 ? 0 : static_cast<uint32_t>(f);
}

// The modulated channel for every map value m (high byte of the index) and image value
// i (low byte) at one strength: (f(m) i) >> 6 held at 255, with the product taken as an
// unsigned 32-bit value. Built once per call and shared read-only by the row workers.
std::vector<unsigned char> modulationTable(int k)
{
    std::vector<unsigned char> table(256 * 256);
    for (int m = 0; m < 256; ++m) {
        uint32_t const f = modulationFactor(m, k);
        for (uint32_t i = 0; i < 256; ++i)
            table[size_t(m) * 256 + i] = static_cast<unsigned char>(std::min<uint32_t>((f * i) >> 6, 255));
    }
    return table;
}

// True when the taps land exactly on pixel i with weight 1 for every i: the sample then
// equals the pixel, which is what equal power-of-two sizes give.
bool isIdentity(AxisTaps const & taps)
{
    for (size_t i = 0; i < taps.lo.size(); ++i)
        if (taps.lo[i] != i || taps.frac[i] != 0.0)
            return false;
    return true;
}

int strengthToK(float strength)
{
    float const kf = strength * 256.0f + 0.5f;
    if (!std::isfinite(kf))
        return 0;
    // Beyond these bounds every channel is already 0 or 255.
    return static_cast<int>(std::clamp(kf, -16777216.0f, 16777216.0f));
}

// Below this many source pixels a resize runs on the calling thread whatever is asked:
// starting workers would cost more than they save.
constexpr size_t minPixelsForBands = size_t(1) << 16;

// Rows in bands for kernels limited by memory traffic: eight bands per thread, taken in
// turn by whichever thread is free, so a thread the system holds back, or one that
// starts late, delays the end by less than with one band per thread.
void runShortBands(size_t rows, bool multithread, RowBandWork const & work)
{
    size_t const n = multithread ? std::min(rows, 8 * numRowBandThreads(rows)) : 1;
    runRowBands(rowBandsProportional(rows, n), work, multithread);
}

}
}

ImgRgba8 imgFillRowsMt(Vec2UI dims, ImgRowKernel const & kernel, bool multithread)
{
    ImgRgba8 out(dims[0], dims[1], Rgba8{});
    if (dims[1] == 0) {
        kernel(out, 0, 0);
        return out;
    }
    runRowBands(dims[1], multithread, [&](size_t begin, size_t end) { kernel(out, begin, end); });
    return out;
}

ImgRgba8 imgModulate(ImgRgba8 const & imgIn, ImgRgba8 const & modMap, float strength, bool multithread)
{
    if (modMap.empty())
        return imgIn;
    // Nothing to modulate; sampling an empty image would read nothing valid.
    if (imgIn.empty())
        return ImgRgba8{};
    if (uint64_t(modMap.height()) * imgIn.width() != uint64_t(imgIn.height()) * modMap.width())
        throw VyException("Aspect ratio mismatch between imgIn and modulation maps",
                          imgDimsText(imgIn.dims()) + " !~ " + imgDimsText(modMap.dims()));
    int const k = VY_LOCAL::strengthToK(strength);

    // The wider image gives the result's size and is read pixel by pixel; the other is
    // sampled at the matching unit coordinates.
    bool const mapWider = modMap.width() > imgIn.width();
    ImgRgba8 const & direct = mapWider ? modMap : imgIn;
    ImgRgba8 const & sampled = mapWider ? imgIn : modMap;
    AxisAffine const toUnit = pixelToUnit(direct.dims());
    VY_LOCAL::AxisTaps const xs(direct.width(), sampled.width(), float(toUnit.scale[0]), float(toUnit.offset[0]));
    VY_LOCAL::AxisTaps const ys(direct.height(), sampled.height(), float(toUnit.scale[1]), float(toUnit.offset[1]));

    std::vector<unsigned char> const table = VY_LOCAL::modulationTable(k);
    bool const identity = sampled.dims() == direct.dims() && VY_LOCAL::isIdentity(xs) && VY_LOCAL::isIdentity(ys);

    auto kernel = [&](ImgRgba8 & out, size_t rowBegin, size_t rowEnd) {
        size_t const width = direct.width();
        // The table takes the map value as high byte and the image value as low byte.
        size_t const sampledShift = mapWider ? 0 : 8, directShift = mapWider ? 8 : 0;
        unsigned char const * lut = table.data();
        for (size_t y = rowBegin; y < rowEnd; ++y) {
            Rgba8 const * directRow = direct.rowPtr(y);
            Rgba8 * outRow = out.rowPtr(y);
            if (identity) {
                Rgba8 const * sampledRow = sampled.rowPtr(y);
                for (size_t x = 0; x < width; ++x)
                    for (size_t c = 0; c < 3; ++c)
                        outRow[x].m_c[c] = lut[(size_t(sampledRow[x].m_c[c]) << sampledShift) |
                                               (size_t(directRow[x].m_c[c]) << directShift)];
            } else {
                double const fy = ys.frac[y], gy = 1.0 - fy;
                Rgba8 const * row0 = sampled.rowPtr(ys.lo[y]);
                Rgba8 const * row1 = sampled.rowPtr(ys.hi[y]);
                for (size_t x = 0; x < width; ++x) {
                    double const fx = xs.frac[x], gx = 1.0 - fx;
                    float const w0 = float(gx * gy), w1 = float(fx * gy), w2 = float(gx * fy), w3 = float(fx * fy);
                    Rgba8 const & p0 = row0[xs.lo[x]];
                    Rgba8 const & p1 = row0[xs.hi[x]];
                    Rgba8 const & p2 = row1[xs.lo[x]];
                    Rgba8 const & p3 = row1[xs.hi[x]];
                    for (size_t c = 0; c < 3; ++c) {
                        float acc = w0 * float(p0.m_c[c]);
                        acc += w1 * float(p1.m_c[c]);
                        acc += w2 * float(p2.m_c[c]);
                        acc += w3 * float(p3.m_c[c]);
                        size_t const s = size_t(std::min(static_cast<int>(acc), 255));
                        outRow[x].m_c[c] = lut[(s << sampledShift) | (size_t(directRow[x].m_c[c]) << directShift)];
                    }
                }
            }
            for (size_t x = 0; x < width; ++x)
                outRow[x].m_c[3] = 255;
        }
    };
    // A map wider than the image is the export's large colour map: always spread it.
    return imgFillRowsMt(direct.dims(), kernel, mapWider || multithread);
}

namespace {
namespace VY_LOCAL {

// Per destination index along one axis of an area resize: the first source index and
// the weights of the source indices its footprint touches (the covered fraction at the
// cut ends). A zero weight at the far end is dropped: it adds nothing to the sums.
struct ResizeSpan
{
    unsigned first;
    unsigned count;
    size_t weightsAt;
};

std::vector<ResizeSpan> resizeSpans(unsigned dstN, unsigned srcN, float step, std::vector<float> & weights)
{
    std::vector<ResizeSpan> ret(dstN);
    for (unsigned i = 0; i < dstN; ++i) {
        float const f0 = float(i) * step, f1 = f0 + step;
        // Float rounding must never take an index outside the source.
        unsigned const i0 = std::min(static_cast<unsigned>(f0), srcN - 1);
        unsigned i1 = std::max(i0, static_cast<unsigned>(std::min(f1, float(srcN))));
        if (i1 >= srcN)
            i1 = srcN - 1;
        ret[i] = ResizeSpan{i0, 0, weights.size()};
        for (unsigned s = i0; s <= i1; ++s) {
            float w = 1.0f;
            if (s == i0)
                w = 1.0f - (f0 - float(i0));
            if (s == i1)
                w -= float(i1 + 1) - f1;
            if (w == 0.0f && s == i1 && s > i0)
                break;
            weights.push_back(w);
            ++ret[i].count;
        }
    }
    return ret;
}

// Whether every span covers 'count' whole source pixels, each of weight 1, one after
// the other from index 0.
bool wholeBlocks(std::vector<ResizeSpan> const & spans, std::vector<float> const & weights, unsigned count)
{
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].count != count || spans[i].first != i * count)
            return false;
    return std::all_of(weights.begin(), weights.end(), [](float w) { return w == 1.0f; });
}

#if defined(__SSE2__)
// The four channels of a pixel as floats.
inline __m128 pixelFloats(Rgba8 const * px)
{
    int32_t bits;
    std::memcpy(&bits, px->m_c.data(), 4);
    __m128i const zero = _mm_setzero_si128();
    __m128i const w16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w16, zero));
}

// toByteClamped on four floats that are not NaN, stored as one pixel.
inline void storeClamped(__m128 v, Rgba8 * out)
{
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i const i32 = _mm_cvttps_epi32(v);
    __m128i const i16 = _mm_packs_epi32(i32, i32);
    int32_t const bits = _mm_cvtsi128_si32(_mm_packus_epi16(i16, i16));
    std::memcpy(out->m_c.data(), &bits, 4);
}
#endif

}
}

void imgResize(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread)
{
    VY_ASSERT_M(!src.empty(), "imgResize: empty source");
    VY_ASSERT_M(!dst.empty(), "imgResize: empty destination");
    if (src.dims() == dst.dims()) {
        dst = src;
        return;
    }
    bool const bands = multithread && src.numPixels() >= VY_LOCAL::minPixelsForBands;
    if (src.dims() == dst.dims() * 2u && dst.width() < (1u << 24) && dst.height() < (1u << 24)) {
        // Exactly half. The path below would find steps of exactly 2.0f and, with float
        // indices exact below 2^24, whole 2 x 2 blocks of weight 1 and the exact inverse
        // area 0.25: its float sum * 0.25 + 0.5, truncated, is (sum + 2) >> 2.
        VY_LOCAL::runShortBands(dst.height(), bands,
                                [&](size_t rowBegin, size_t rowEnd) { halveRows(src, dst, rowBegin, rowEnd, 2); });
        return;
    }
    float const sx = 1.0f / (float(dst.width()) / float(src.width()));
    float const sy = 1.0f / (float(dst.height()) / float(src.height()));
    float const norm = 1.0f / (sy * sx);

    std::vector<float> wxs, wys;
    std::vector<VY_LOCAL::ResizeSpan> const xSpans = VY_LOCAL::resizeSpans(dst.width(), src.width(), sx, wxs);
    std::vector<VY_LOCAL::ResizeSpan> const ySpans = VY_LOCAL::resizeSpans(dst.height(), src.height(), sy, wys);

    // Every output channel is the sum over the footprint's rows, and within a row over
    // its columns, of (x weight * value) * y weight, then times norm, plus 0.5, held to
    // [0, 255] and truncated. The paths below keep exactly these float operations in
    // this order, so they give the same bytes; they differ only in speed.
    unsigned const bx = xSpans[0].count, by = ySpans[0].count;
    if (VY_LOCAL::wholeBlocks(xSpans, wxs, bx) && VY_LOCAL::wholeBlocks(ySpans, wys, by) &&
        uint64_t(bx) * by * 255 < (1u << 24)) {
        // Whole blocks of weight 1: the float sums are sums of small integers, which are
        // exact, so integer sums give the same value.
#if defined(__SSE2__)
        // When the block area is a power of two (2 x 2, 4 x 4, 2 x 1, ...) the inverse
        // area is exact too, and sum * norm + 0.5, truncated, is (sum + area / 2) >> k.
        // For blocks 1, 2 or 4 pixels wide with sums that fit 16 bits, whole rows go four
        // source pixels at a time.
        unsigned const area = bx * by;
        if ((bx == 1 || bx == 2 || bx == 4) && (area & (area - 1)) == 0 && area * 255 <= 65535 &&
            norm == 1.0f / float(area)) {
            int const shift = std::countr_zero(area);
            __m128i const half = _mm_set1_epi16(static_cast<int16_t>(area / 2));
            size_t const dstWidth = dst.width();
            runRowBands(dst.height(), bands, [&](size_t rowBegin, size_t rowEnd) {
                std::vector<Rgba8 const *> rows(by);
                __m128i const zero = _mm_setzero_si128();
                for (size_t y = rowBegin; y < rowEnd; ++y) {
                    for (unsigned r = 0; r < by; ++r)
                        rows[r] = src.rowPtr(y * by + r);
                    Rgba8 * outRow = dst.rowPtr(y);
                    // The channel sums over the block rows of four source pixels from sx.
                    auto columnSums = [&](size_t sx, __m128i & lo, __m128i & hi) {
                        if (by == 2) { // the common halving, without the loop
                            __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const *>(rows[0] + sx));
                            __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const *>(rows[1] + sx));
                            lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
                            hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                            return;
                        }
                        lo = hi = zero;
                        for (unsigned r = 0; r < by; ++r) {
                            __m128i const px = _mm_loadu_si128(reinterpret_cast<__m128i const *>(rows[r] + sx));
                            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(px, zero));
                            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(px, zero));
                        }
                    };
                    auto rounded = [&](__m128i sums) { return _mm_srli_epi16(_mm_add_epi16(sums, half), shift); };
                    size_t x = 0; // output pixel
                    if (bx == 1) {
                        for (; x + 4 <= dstWidth; x += 4) {
                            __m128i lo, hi;
                            columnSums(x, lo, hi);
                            _mm_storeu_si128(reinterpret_cast<__m128i *>(outRow + x),
                                             _mm_packus_epi16(rounded(lo), rounded(hi)));
                        }
                    } else if (bx == 2) {
                        for (; x + 4 <= dstWidth; x += 4) {
                            __m128i lo0, hi0, lo1, hi1;
                            columnSums(2 * x, lo0, hi0);
                            columnSums(2 * x + 4, lo1, hi1);
                            __m128i const s0 =
                                _mm_add_epi16(_mm_unpacklo_epi64(lo0, hi0), _mm_unpackhi_epi64(lo0, hi0));
                            __m128i const s1 =
                                _mm_add_epi16(_mm_unpacklo_epi64(lo1, hi1), _mm_unpackhi_epi64(lo1, hi1));
                            _mm_storeu_si128(reinterpret_cast<__m128i *>(outRow + x),
                                             _mm_packus_epi16(rounded(s0), rounded(s1)));
                        }
                    } else {
                        for (; x + 2 <= dstWidth; x += 2) {
                            __m128i lo0, hi0, lo1, hi1;
                            columnSums(4 * x, lo0, hi0);
                            columnSums(4 * x + 4, lo1, hi1);
                            __m128i const a = _mm_add_epi16(lo0, hi0), b = _mm_add_epi16(lo1, hi1);
                            __m128i const s = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
                            __m128i const out = rounded(s);
                            _mm_storel_epi64(reinterpret_cast<__m128i *>(outRow + x), _mm_packus_epi16(out, out));
                        }
                    }
                    for (; x < dstWidth; ++x)
                        for (size_t ch = 0; ch < 4; ++ch) {
                            unsigned sum = 0;
                            for (unsigned r = 0; r < by; ++r)
                                for (unsigned c = 0; c < bx; ++c)
                                    sum += rows[r][x * bx + c].m_c[ch];
                            outRow[x].m_c[ch] = static_cast<unsigned char>((sum + area / 2) >> shift);
                        }
                }
            });
            return;
        }
#endif
        runRowBands(dst.height(), bands, [&](size_t rowBegin, size_t rowEnd) {
            std::vector<uint32_t> colSums(size_t(src.width()) * 4);
            for (size_t y = rowBegin; y < rowEnd; ++y) {
                std::fill(colSums.begin(), colSums.end(), 0u);
                for (unsigned r = 0; r < by; ++r) {
                    unsigned char const * row = &src.rowPtr(y * by + r)->m_c[0];
                    for (size_t i = 0; i < colSums.size(); ++i)
                        colSums[i] += row[i];
                }
                Rgba8 * outRow = dst.rowPtr(y);
                for (unsigned x = 0; x < dst.width(); ++x) {
                    uint32_t sum[4] = {0, 0, 0, 0};
                    uint32_t const * block = colSums.data() + size_t(x) * bx * 4;
                    for (unsigned c = 0; c < bx; ++c)
                        for (size_t ch = 0; ch < 4; ++ch)
                            sum[ch] += block[c * 4 + ch];
                    for (size_t ch = 0; ch < 4; ++ch)
                        outRow[x].m_c[ch] = toByteClamped(float(sum[ch]) * norm + 0.5f);
                }
            }
        });
        return;
    }

#if defined(__SSE2__)
    // Each x weight spread over the four lanes, so the inner loop only loads it.
    struct alignas(16) Lanes
    {
        float v[4];
    };
    std::vector<Lanes> wx4(wxs.size());
    for (size_t i = 0; i < wxs.size(); ++i)
        wx4[i] = Lanes{{wxs[i], wxs[i], wxs[i], wxs[i]}};
#endif
    runRowBands(dst.height(), bands, [&](size_t rowBegin, size_t rowEnd) {
        for (size_t y = rowBegin; y < rowEnd; ++y) {
            VY_LOCAL::ResizeSpan const & ys = ySpans[y];
            Rgba8 * outRow = dst.rowPtr(y);
            for (unsigned x = 0; x < dst.width(); ++x) {
                VY_LOCAL::ResizeSpan const & xs = xSpans[x];
#if defined(__SSE2__)
                Lanes const * wx = &wx4[xs.weightsAt];
                __m128 acc = _mm_setzero_ps();
                for (unsigned r = 0; r < ys.count; ++r) {
                    __m128 const wy = _mm_set1_ps(wys[ys.weightsAt + r]);
                    Rgba8 const * srcPix = src.rowPtr(ys.first + r) + xs.first;
                    for (unsigned c = 0; c < xs.count; ++c)
                        acc = _mm_add_ps(
                            acc, _mm_mul_ps(_mm_mul_ps(_mm_load_ps(wx[c].v), VY_LOCAL::pixelFloats(srcPix + c)), wy));
                }
                VY_LOCAL::storeClamped(_mm_add_ps(_mm_mul_ps(acc, _mm_set1_ps(norm)), _mm_set1_ps(0.5f)), outRow + x);
#else
                float const * wx = &wxs[xs.weightsAt];
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (unsigned r = 0; r < ys.count; ++r) {
                    float const wy = wys[ys.weightsAt + r];
                    Rgba8 const * srcPix = src.rowPtr(ys.first + r) + xs.first;
                    for (unsigned c = 0; c < xs.count; ++c)
                        for (size_t ch = 0; ch < 4; ++ch)
                            acc[ch] += wx[c] * float(srcPix[c].m_c[ch]) * wy;
                }
                for (size_t ch = 0; ch < 4; ++ch)
                    outRow[x].m_c[ch] = toByteClamped(acc[ch] * norm + 0.5f);
#endif
            }
        }
    });
}

void imgShrink2(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread)
{
    VY_ASSERT_M(!src.empty(), "imgShrink2: empty source");
    unsigned const w = src.width() / 2, h = src.height() / 2;
    if (dst.dims() != Vec2UI(w, h))
        dst = ImgRgba8(w, h, Rgba8{});
    VY_LOCAL::runShortBands(h, multithread && src.numPixels() >= VY_LOCAL::minPixelsForBands,
                            [&](size_t rowBegin, size_t rowEnd) { halveRows(src, dst, rowBegin, rowEnd, 1); });
}

ImgRgba8 imgShrink2(ImgRgba8 const & src)
{
    ImgRgba8 ret;
    imgShrink2(src, ret);
    return ret;
}

ImgRgba8 resampleImg(ImgRgba8 const & src, Vec2UI dims)
{
    AxisAffine const toSrc =
        mapBoxToBox(Vec2D(-0.5, -0.5), Vec2D(double(dims[0]) - 0.5, double(dims[1]) - 0.5), Vec2D(-0.5, -0.5),
                    Vec2D(double(src.width()) - 0.5, double(src.height()) - 0.5));
    ImgRgba8 ret(dims[0], dims[1], Rgba8{});
    VY_ASSERT_M(ret.empty() || !src.empty(), "resampleImg: empty source");
    for (unsigned y = 0; y < dims[1]; ++y) {
        for (unsigned x = 0; x < dims[0]; ++x) {
            auto const corners = bilinearCorners(src.dims(), toSrc * Vec2D(x, y));
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (CornerWeight const & cw : corners) {
                Rgba8 const & px = src.xy(cw.pixel[0], cw.pixel[1]);
                for (size_t c = 0; c < 4; ++c)
                    acc[c] += cw.weight * float(px.m_c[c]);
            }
            for (size_t c = 0; c < 4; ++c)
                ret.xy(x, y).m_c[c] = toByteClamped(acc[c] + 0.5f);
        }
    }
    return ret;
}

ImgRgba8 imgResampleRegion(ImgRgba8 const & src, Vec2F pos, float size, unsigned n,
                           std::vector<ImgRgba8> const * halved)
{
    VY_ASSERT_M(!src.empty(), "imgResampleRegion: empty source");
    VY_ASSERT_M(size > 0.0f, "imgResampleRegion: size must be positive");
    VY_ASSERT_M(n > 0, "imgResampleRegion: no output pixels");
    for (size_t i = 0; i < 2; ++i) {
        VY_ASSERT_M(pos[i] < float(src.dims()[i]), "imgResampleRegion: region beyond the image");
        VY_ASSERT_M(pos[i] + size > 0.0f, "imgResampleRegion: region before the image");
    }
    // The halvings the whole image would get; they stop at an image of 2 pixels on a side:
    // halving further would leave nothing.
    unsigned halvings = 0;
    Vec2UI levelDims = src.dims();
    while ((1.0f / float(n)) * size > 1.3333f && levelDims[0] >= 2 && levelDims[1] >= 2) {
        levelDims = Vec2UI(levelDims[0] / 2, levelDims[1] / 2);
        pos *= 0.5f;
        size *= 0.5f;
        ++halvings;
    }
    // Only the part under the region is halved, with a margin of two pixels of the last
    // level so that no sample reaches the cut: a region of a large photo costs its own
    // pixels, not the photo's. The cut lies on multiples of 2^halvings (or on the image's
    // edge), so its halvings hold the same pixels as the whole image's.
    uint64_t const step = uint64_t(1) << halvings;
    Vec2UI lo, hi;
    for (size_t i = 0; i < 2; ++i) {
        double const first = std::floor(double(pos[i])) - 2.0, last = std::ceil(double(pos[i] + size)) + 2.0;
        lo[i] = first <= 0.0 ? 0u : unsigned(std::min(double(levelDims[i]), first)) * unsigned(step);
        hi[i] = unsigned(std::min(double(src.dims()[i]), std::max(0.0, last) * double(step)));
    }
    ImgRgba8 level;
    if (halvings > 0 && halved != nullptr && halved->size() >= halvings) {
        // The same pixels, cut from the halvings made beforehand: halving the cut drops
        // an odd last row or column of it only where the whole image's halvings do.
        ImgRgba8 const & made = (*halved)[halvings - 1];
        VY_ASSERT_M(made.dims() == levelDims, "imgResampleRegion: halvings of another image");
        Vec2UI const from(lo[0] / unsigned(step), lo[1] / unsigned(step));
        Vec2UI const to(from[0] + (hi[0] - lo[0]) / unsigned(step), from[1] + (hi[1] - lo[1]) / unsigned(step));
        level = ImgRgba8(to[0] - from[0], to[1] - from[1], Rgba8{});
        for (unsigned y = from[1]; y < to[1]; ++y)
            std::copy(made.rowPtr(y) + from[0], made.rowPtr(y) + to[0], level.rowPtr(y - from[1]));
    } else {
        level = ImgRgba8(hi[0] - lo[0], hi[1] - lo[1], Rgba8{});
        for (unsigned y = lo[1]; y < hi[1]; ++y)
            std::copy(src.rowPtr(y) + lo[0], src.rowPtr(y) + hi[0], level.rowPtr(y - lo[1]));
        for (unsigned k = 0; k < halvings; ++k)
            level = imgShrink2(level);
    }
    double const scale = (1.0f / float(n)) * size;
    Vec2D const offset(double(pos[0]) - double(lo[0] / step), double(pos[1]) - double(lo[1] / step));
    return imgSampleRegion(level, Vec2UI(n, n), AxisAffine(Vec2D(scale, scale), offset));
}

ImgRgba8 imgSampleRegion(ImgRgba8 const & src, Vec2UI dims, AxisAffine const & affine)
{
    VY_ASSERT_M(!src.empty(), "imgSampleRegion: empty source");
    float const scaleX = float(affine.scale[0]), scaleY = float(affine.scale[1]);
    float const offsetX = float(affine.offset[0]), offsetY = float(affine.offset[1]);
    ImgRgba8 ret(dims[0], dims[1], Rgba8{});
    for (unsigned y = 0; y < dims[1]; ++y) {
        LinearWeights const wy = linearWeights(float(y) * scaleY + offsetY, src.height());
        for (unsigned x = 0; x < dims[0]; ++x) {
            LinearWeights const wx = linearWeights(float(x) * scaleX + offsetX, src.width());
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float const wys[2] = {wy.wLo, wy.wHi}, wxs[2] = {wx.wLo, wx.wHi};
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    float const w = wys[i] * wxs[j];
                    // A positive weight only ever falls on a pixel inside the image.
                    if (!(w > 0.0f))
                        continue;
                    Rgba8 const & px = src.xy(size_t(wx.lo + j), size_t(wy.lo + i));
                    for (size_t c = 0; c < 4; ++c)
                        acc[c] += w * float(px.m_c[c]);
                }
            }
            for (size_t c = 0; c < 4; ++c)
                ret.xy(x, y).m_c[c] = toByteClamped(acc[c]);
        }
    }
    return ret;
}

ImgRgba8 imgBlendByMask(ImgRgba8 const & imgA, ImgRgba8 const & imgB, ImgUC const & mask)
{
    if (imgA.empty())
        return imgB;
    if (imgB.empty() || mask.empty())
        return imgA;
    Vec2UI const dims = (imgB.numPixels() >= imgA.numPixels()) ? imgB.dims() : imgA.dims();
    AxisAffine const toUnit = pixelToUnit(dims);
    float const sx = float(toUnit.scale[0]), sy = float(toUnit.scale[1]);
    float const ox = float(toUnit.offset[0]), oy = float(toUnit.offset[1]);
    float const inv255 = 1.0f / 255.0f;
    ImgRgba8 ret(dims[0], dims[1], Rgba8{});
    for (unsigned y = 0; y < dims[1]; ++y) {
        for (unsigned x = 0; x < dims[0]; ++x) {
            Vec2F const u(float(x) * sx + ox, float(y) * sy + oy);
            RgbaF const a = sampleBilinear(imgA, u), b = sampleBilinear(imgB, u);
            float const m = sampleBilinear(mask, u) * inv255;
            Rgba8 & out = ret.xy(x, y);
            for (size_t c = 0; c < 3; ++c)
                out.m_c[c] = toByteClamped(a.m_c[c] * (1.0f - m) + b.m_c[c] * m);
            out.m_c[3] = 255;
        }
    }
    return ret;
}

}
