#include "face/Vy3Scm.hpp"

#include "core/VyOut.hpp"
#include "core/VyRowBands.hpp"
#include "face/Vy3Vim.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "image/VyImageResample.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vy {

Scm3 loadScm3(String8 const & baseName)
{
    Scm3 ret;
    std::vector<String8> const exts = findFileExts(baseName, imgFileExtensions());
    if (exts.empty())
        return ret;
    ret.base = loadImage(baseName + "." + exts.front());
    uint64_t const baseW = ret.base.width(), baseH = ret.base.height();
    String8 const egtPath = baseName + ".egt";
    if (pathExists(egtPath)) {
        EgtModes egt = loadEgt(egtPath);
        if (!egt.symm.empty() && uint64_t(egt.dims[1]) * baseW != uint64_t(egt.dims[0]) * baseH)
            throw VyException("Aspect ratio of base image and EGT does not match", baseName);
        ret.modes = std::move(egt.symm);
    }
    String8 const vimPath = baseName + ".vim";
    if (pathExists(vimPath)) {
        ret.vim = loadVim(vimPath);
        if (uint64_t(ret.vim.height()) * baseW != baseH * uint64_t(ret.vim.width()))
            throw VyException("Aspect ratio of base and VIM images do not match", baseName);
    }
    return ret;
}

// ---- Mode sum ----

Img<Vec3F> scmMac(std::vector<ScmMode> const & modes, std::vector<float> const & coeffs, bool threads)
{
    if (modes.empty())
        return Img<Vec3F>();
    if (modes.size() != coeffs.size())
        throw VyException("scmMac modes.size() != coeffs.size()", toStr(modes.size()) + "," + toStr(coeffs.size()));
    Vec2UI const dims = modes.front().image.dims();
    std::vector<float> factors(modes.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        VY_ASSERT_M(modes[i].image.dims() == dims && modes[i].image.countMatches(), "scmMac: mode of another size");
        factors[i] = coeffs[i] * modes[i].scale;
    }
    Img<Vec3F> ret(dims[0], dims[1], Vec3F());
    static_assert(sizeof(Vec3F) == 12 && sizeof(Vec3SC) == 3);
    size_t const width = dims[0];
    // Blocks of rows keep a slice of the sum in the cache while every mode is added to it,
    // mode by mode in order, so each value is summed in the same order as mode by mode.
    auto band = [&](size_t rowBegin, size_t rowEnd) {
        constexpr size_t blockVals = 4096;
        float * const out = reinterpret_cast<float *>(ret.m_data.data());
        size_t const end = rowEnd * width * 3;
        for (size_t b0 = rowBegin * width * 3; b0 < end; b0 += blockVals) {
            size_t const b1 = std::min(end, b0 + blockVals);
            for (size_t i = 0; i < modes.size(); ++i) {
                float const f = factors[i];
                int8_t const * const m = reinterpret_cast<int8_t const *>(modes[i].image.m_data.data());
                for (size_t j = b0; j < b1; ++j)
                    out[j] += f * float(m[j]);
            }
        }
    };
    size_t const rows = dims[1];
    runRowBands(rowBandsProportional(rows, threads ? numRowBandThreads(rows) : 1), band, threads);
    return ret;
}

// ---- Colour map ----

namespace {
namespace VY_LOCAL {

// The tone curve f(v) = trunc(powf(v k, e) x 255 + 0.5) of the colour map, for v in
// [0, 255], without a power per pixel: f is non-decreasing, so it is given exactly by the
// smallest v of each output level (found by bisection over the floats). [0, 255] is cut
// into cells of 1/sub so fine that no cell holds more than one such threshold; a cell
// keeps f at its start and the next threshold, and a level is one comparison.
struct ToneCurve
{
    struct Cell
    {
        float next;    // the smallest v of level base + 1 (inf when none)
        uint32_t base; // f at the start of the cell
    };
    float e = 0.0f;
    float sub = 0.0f;        // cells per unit of v
    std::vector<Cell> cells; // one look-up reads both values from one place

    static uint8_t direct(float v, float e)
    {
        float const k = 0.003921569f;
        return static_cast<uint8_t>(std::min(std::trunc(std::pow(v * k, e) * 255.0f + 0.5f), 255.0f));
    }

    explicit ToneCurve(float exponent) : e(exponent)
    {
        float const inf = std::numeric_limits<float>::infinity();
        std::array<float, 258> thr{}; // thr[n]: smallest v with f(v) >= n
        thr.fill(inf);
        thr[0] = 0.0f;
        uint8_t const top = direct(255.0f, e);
        for (size_t n = 1; n <= top; ++n) {
            uint32_t lo = std::bit_cast<uint32_t>(0.0f), hi = std::bit_cast<uint32_t>(255.0f);
            while (lo < hi) {
                uint32_t const mid = lo + (hi - lo) / 2;
                if (direct(std::bit_cast<float>(mid), e) >= n)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            thr[n] = std::bit_cast<float>(lo);
        }
        for (sub = 8.0f;; sub *= 2.0f) {
            cells.resize(size_t(255.0f * sub) + 1);
            bool fine = true;
            for (size_t i = 0; i < cells.size(); ++i) {
                float const start = float(i) / sub, end = float(i + 1) / sub;
                uint8_t const level = direct(start, e);
                cells[i] = {thr[level + 1], level};
                fine = fine && thr[level + 2] >= end;
            }
            // Powers of two keep v x sub exact; the curve's slope bounds the cells needed.
            if (fine)
                break;
            VY_ASSERT_M(sub < 1024.0f, "tone curve too steep for its table");
        }
    }

    // v in [0, 255].
    uint8_t operator()(float v) const
    {
        Cell const & cell = cells[static_cast<size_t>(v * sub)];
        return static_cast<uint8_t>(cell.base + (v >= cell.next ? 1u : 0u));
    }
};

std::shared_ptr<ToneCurve const> toneCurve(float e)
{
    // Models share one gamma; the curve of the last exponent asked for is kept, and
    // every caller holds its own reference while it uses it.
    static std::mutex mutex;
    static std::shared_ptr<ToneCurve const> last;
    std::lock_guard<std::mutex> lock(mutex);
    if (!last || last->e != e)
        last = std::make_shared<ToneCurve const>(e);
    return last;
}

// Per output pixel along one axis: the two source indices and the fractions of the
// bilinear sample at the pixel's unit position (as bilinearCornersUnit computes them).
struct AxisSample
{
    std::vector<uint32_t> lo, hi;
    std::vector<double> frac, rest; // fraction above the floor, and 1 - fraction
};

AxisSample axisSample(size_t outSize, double unitScale, double unitOffset, uint32_t srcSize)
{
    AxisSample ret;
    ret.lo.resize(outSize);
    ret.hi.resize(outSize);
    ret.frac.resize(outSize);
    ret.rest.resize(outSize);
    double const maxIdx = double(srcSize) - 1.0;
    for (size_t i = 0; i < outSize; ++i) {
        double const u = double(i) * unitScale + unitOffset;
        double const p = u * double(srcSize) - 0.5;
        double const p0 = std::floor(p);
        ret.frac[i] = p - p0;
        ret.rest[i] = 1.0 - ret.frac[i];
        ret.lo[i] = static_cast<uint32_t>(std::clamp(p0, 0.0, maxIdx));
        ret.hi[i] = static_cast<uint32_t>(std::clamp(p0 + 1.0, 0.0, maxIdx));
    }
    return ret;
}

}
}

namespace {
namespace VY_LOCAL {

// One row of the colour map: out = tone(clamp(in + sum, 0, 255)) for R, G, B, and the
// input's alpha; 'sum' holds three floats per pixel. The clamp keeps a value that is not
// a number as 0 (v > 0 ? v : 0, then v < 255 ? v : 255), in the vector and scalar forms.
void toneRow(ToneCurve const & tone, uint8_t const * in, float const * sum, uint8_t * out, size_t width)
{
    ToneCurve::Cell const * const cells = tone.cells.data();
    auto level = [cells](float v, int32_t i) {
        ToneCurve::Cell const & cell = cells[i];
        return cell.base + (v >= cell.next ? 1u : 0u);
    };
    size_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the sums (RGB RGB RGB RGB) regrouped per pixel beside the
    // widened bytes, added, clamped and scaled to cell indices in vectors; then one table
    // read per channel.
    __m128 const zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), sub = _mm_set1_ps(tone.sub);
    __m128i const zeroI = _mm_setzero_si128();
    alignas(16) int32_t idx[16];
    __m128i const alphaMask = _mm_set1_epi32(int32_t(0xff000000u));
    for (; x + 4 <= width; x += 4) {
        __m128i const px = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + x * 4));
        __m128i const lo = _mm_unpacklo_epi8(px, zeroI), hi = _mm_unpackhi_epi8(px, zeroI);
        __m128 const c[4] = {
            _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zeroI)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zeroI)),
            _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zeroI)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zeroI))};
        __m128 const a = _mm_loadu_ps(sum + x * 3), b = _mm_loadu_ps(sum + x * 3 + 4),
                     d = _mm_loadu_ps(sum + x * 3 + 8);
        __m128 const ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 3)); // a3 a3 b0 b1
        __m128 const s[4] = {a, _mm_shuffle_ps(ab, ab, _MM_SHUFFLE(3, 3, 2, 0)),
                             _mm_shuffle_ps(b, d, _MM_SHUFFLE(1, 0, 3, 2)),
                             _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 3, 2, 1))};
        __m128 v[4];
        for (size_t k = 0; k < 4; ++k) {
            // Lane 3 (alpha plus a neighbour's sum) is looked up too, in range, and dropped.
            v[k] = _mm_min_ps(_mm_max_ps(_mm_add_ps(c[k], s[k]), zero), top);
            _mm_store_si128(reinterpret_cast<__m128i *>(idx + 4 * k), _mm_cvttps_epi32(_mm_mul_ps(v[k], sub)));
        }
        __m128i levels[4];
        for (size_t k = 0; k < 4; ++k) {
            // The four cells (next, base) of a pixel regrouped into a vector of each.
            auto cell = [&](size_t lane) {
                return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const *>(cells + idx[4 * k + lane])));
            };
            __m128 const c01 = _mm_unpacklo_ps(cell(0), cell(1)); // n0 n1 b0 b1
            __m128 const c23 = _mm_unpacklo_ps(cell(2), cell(3)); // n2 n3 b2 b3
            __m128 const next = _mm_movelh_ps(c01, c23);
            __m128i const lvl = _mm_castps_si128(_mm_movehl_ps(c23, c01));
            // base + 1 where v >= next: the mask is -1 there.
            levels[k] = _mm_sub_epi32(lvl, _mm_castps_si128(_mm_cmpge_ps(v[k], next)));
        }
        __m128i const bytes =
            _mm_packus_epi16(_mm_packs_epi32(levels[0], levels[1]), _mm_packs_epi32(levels[2], levels[3]));
        __m128i const res = _mm_or_si128(_mm_andnot_si128(alphaMask, bytes), _mm_and_si128(alphaMask, px));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4), res);
    }
#endif
    for (; x < width; ++x) {
        for (size_t c = 0; c < 3; ++c) {
            float v = float(in[x * 4 + c]) + sum[x * 3 + c];
            v = v > 0.0f ? v : 0.0f;
            v = v < 255.0f ? v : 255.0f;
            out[x * 4 + c] = static_cast<uint8_t>(level(v, static_cast<int32_t>(v * tone.sub)));
        }
        out[x * 4 + 3] = in[x * 4 + 3];
    }
}

// Per-thread row scratch, kept between calls so that a colour map allocates nothing but
// its output.
std::vector<float> & rowScratch(size_t size)
{
    thread_local std::vector<float> scratch;
    if (scratch.size() < size)
        scratch.resize(size);
    return scratch;
}

}
}

ImgRgba8 scmColorMap(ImgRgba8 const & base, Img<Vec3F> const & modeSum, float gamma, bool threads)
{
    ImgRgba8 out;
    scmColorMap(base, modeSum, gamma, out, threads);
    return out;
}

void scmColorMap(ImgRgba8 const & base, Img<Vec3F> const & modeSum, float gamma, ImgRgba8 & out, bool threads)
{
    if (base.empty()) {
        out = ImgRgba8();
        return;
    }
    static_assert(sizeof(Rgba8) == 4 && sizeof(Vec3F) == 12);
    float const e = float(scmColourTone) / gamma;
    std::shared_ptr<VY_LOCAL::ToneCurve const> const curve = VY_LOCAL::toneCurve(e);
    VY_LOCAL::ToneCurve const & tone = *curve;
    size_t const width = base.width(), rows = base.height();
    // Every pixel is written below, so storage of the right size is reused as it is.
    if (out.dims() != base.dims() || !out.countMatches())
        out = ImgRgba8(base.width(), base.height(), Rgba8());
    bool const withSum = !modeSum.empty();
    VY_LOCAL::AxisSample xs, ys;
    if (withSum) {
        AxisAffine const toUnit = pixelToUnit(base.dims());
        xs = VY_LOCAL::axisSample(width, toUnit.scale[0], toUnit.offset[0], modeSum.width());
        ys = VY_LOCAL::axisSample(rows, toUnit.scale[1], toUnit.offset[1], modeSum.height());
    }
    // A mode sum of the base's size whose texel centres meet the pixels' exactly (as for
    // sizes that are powers of two) gives the weights 1, 0, 0, 0: the sum's own texel, read
    // in place.
    auto isIdentity = [](VY_LOCAL::AxisSample const & a) {
        for (size_t i = 0; i < a.lo.size(); ++i)
            if (a.lo[i] != i || a.frac[i] != 0.0)
                return false;
        return true;
    };
    bool const identity = withSum && modeSum.dims() == base.dims() && isIdentity(xs) && isIdentity(ys);
    auto band = [&](size_t rowBegin, size_t rowEnd) {
        // Without a sum the row adds zeros (c + 0 is c); otherwise the bilinear sample of
        // each pixel is made first, in the same float steps as always.
        std::vector<float> & scratch = VY_LOCAL::rowScratch(identity ? 0 : width * 3);
        if (!withSum)
            std::fill(scratch.begin(), scratch.begin() + ptrdiff_t(width * 3), 0.0f);
        for (size_t y = rowBegin; y < rowEnd; ++y) {
            uint8_t const * in = reinterpret_cast<uint8_t const *>(base.rowPtr(y));
            uint8_t * o = reinterpret_cast<uint8_t *>(out.rowPtr(y));
            if (identity) {
                VY_LOCAL::toneRow(tone, in, reinterpret_cast<float const *>(modeSum.rowPtr(y)), o, width);
                continue;
            }
            float * sum = scratch.data();
            if (withSum) {
                Vec3F const * row0 = modeSum.rowPtr(ys.lo[y]);
                Vec3F const * row1 = modeSum.rowPtr(ys.hi[y]);
                double const fy = ys.frac[y], gy = ys.rest[y];
                for (size_t x = 0; x < width; ++x) {
                    double const fx = xs.frac[x], gx = xs.rest[x];
                    float const w0 = float(gx * gy), w1 = float(fx * gy), w2 = float(gx * fy), w3 = float(fx * fy);
                    Vec3F const & s0 = row0[xs.lo[x]];
                    Vec3F const & s1 = row0[xs.hi[x]];
                    Vec3F const & s2 = row1[xs.lo[x]];
                    Vec3F const & s3 = row1[xs.hi[x]];
                    for (size_t c = 0; c < 3; ++c) {
                        float s = w0 * s0[c];
                        s += w1 * s1[c];
                        s += w2 * s2[c];
                        s += w3 * s3[c];
                        sum[x * 3 + c] = s;
                    }
                }
            }
            VY_LOCAL::toneRow(tone, in, sum, o, width);
        }
    };
    runRowBands(rowBandsProportional(rows, threads ? numRowBandThreads(rows) : 1), band, threads);
}

// ---- Detail map ----

std::array<uint8_t, 256> detailToneTable(float gamma)
{
    double const g = scmDetailTone / double(gamma);
    std::array<uint8_t, 256> ret{};
    for (size_t i = 0; i < 256; ++i)
        ret[i] = static_cast<uint8_t>(std::trunc(std::min(std::pow(double(i) * 0.015625, g) * 64.0 + 0.5, 255.0)));
    return ret;
}

void warpDetailByVim(Img<Vec2F> const & vim, ImgRgba8 const & detail, ImgRgba8 & out, bool threads)
{
    VY_ASSERT_M(!vim.empty() && vim.countMatches(), "warpDetailByVim: empty warp map");
    VY_ASSERT_M(!detail.empty() && detail.width() == detail.height(), "warpDetailByVim: detail image not square");
    uint32_t const side = detail.width();
    uint32_t const f = std::clamp<uint32_t>(side / 256, 1, 8);
    Vec2UI const outDims(vim.width() * f, vim.height() * f);
    out = ImgRgba8(outDims[0], outDims[1], Rgba8());
    AxisAffine const toUnit = pixelToUnit(outDims);
    VY_LOCAL::AxisSample const xs = VY_LOCAL::axisSample(outDims[0], toUnit.scale[0], toUnit.offset[0], vim.width());
    VY_LOCAL::AxisSample const ys = VY_LOCAL::axisSample(outDims[1], toUnit.scale[1], toUnit.offset[1], vim.height());
    double const d = side, maxIdx = double(side) - 1.0;
    auto sourceAxis = [maxIdx](double p, size_t & i0, size_t & i1, double & frac) {
        double const p0 = std::floor(p);
        frac = p - p0;
        // Clamped in double, so any finite position gives valid indices.
        i0 = static_cast<size_t>(std::clamp(p0, 0.0, maxIdx));
        i1 = static_cast<size_t>(std::clamp(p0 + 1.0, 0.0, maxIdx));
    };
    auto band = [&](size_t rowBegin, size_t rowEnd) {
        for (size_t y = rowBegin; y < rowEnd; ++y) {
            Vec2F const * row0 = vim.rowPtr(ys.lo[y]);
            Vec2F const * row1 = vim.rowPtr(ys.hi[y]);
            double const fy = ys.frac[y], gy = ys.rest[y];
            Rgba8 * dst = out.rowPtr(y);
            for (size_t x = 0; x < outDims[0]; ++x) {
                double const fx = xs.frac[x], gx = xs.rest[x];
                Vec2F const * corners[4] = {&row0[xs.lo[x]], &row0[xs.hi[x]], &row1[xs.lo[x]], &row1[xs.hi[x]]};
                float const weights[4] = {float(gx * gy), float(fx * gy), float(gx * fy), float(fx * fy)};
                float su = 0.0f, sv = 0.0f, sw = 0.0f;
                for (size_t k = 0; k < 4; ++k) {
                    Vec2F const & e = *corners[k];
                    if (e[0] == -1.0f && e[1] == -1.0f)
                        continue;
                    su += weights[k] * e[0];
                    sv += weights[k] * e[1];
                    sw += weights[k];
                }
                if (!(sw >= 0.9f)) {
                    dst[x] = Rgba8(64, 64, 64, 255);
                    continue;
                }
                su /= sw;
                sv /= sw;
                size_t i0, i1, j0, j1;
                double tx, ty;
                sourceAxis(double(su) * d - 0.5, i0, i1, tx);
                sourceAxis((1.0 - double(sv)) * d - 0.5, j0, j1, ty);
                Rgba8 const & p00 = detail.xy(i0, j0);
                Rgba8 const & p10 = detail.xy(i1, j0);
                Rgba8 const & p01 = detail.xy(i0, j1);
                Rgba8 const & p11 = detail.xy(i1, j1);
                double const w00 = (1.0 - tx) * (1.0 - ty), w10 = tx * (1.0 - ty), w01 = (1.0 - tx) * ty, w11 = tx * ty;
                Rgba8 px;
                for (size_t c = 0; c < 4; ++c) {
                    double const v = p00.m_c[c] * w00 + p10.m_c[c] * w10 + p01.m_c[c] * w01 + p11.m_c[c] * w11;
                    px.m_c[c] = static_cast<uint8_t>(std::clamp(std::trunc(v + 0.5), 0.0, 255.0));
                }
                dst[x] = px;
            }
        }
    };
    size_t const rows = outDims[1];
    runRowBands(rowBandsRemainderFirst(rows, threads ? numRowBandThreads(rows) : 1), band, threads);
}

ImgRgba8 Scm3::xformDetail(std::vector<uint8_t> const & detail, bool threads) const
{
    if (detail.empty() || vim.empty())
        return ImgRgba8();
    ImgRgba8 decoded;
    try {
        decoded = decodeJfif(detail);
    }
    catch (VyException const &) {
        outStreams << outEndl << "WARNING: JFIF error.";
        return ImgRgba8();
    }
    uint32_t const side = decoded.width();
    if (side == 0 || decoded.height() != side || !std::has_single_bit(side))
        throw VyException("Detail texture has unexpected dimensions");
    ImgRgba8 out;
    warpDetailByVim(vim, decoded, out, threads);
    std::array<uint8_t, 256> const table = detailToneTable(gamma);
    for (Rgba8 & px : out.m_data)
        for (size_t c = 0; c < 3; ++c)
            px.m_c[c] = table[px.m_c[c]];
    return out;
}

ImgRgba8 applyScm(Scm3 const & model, Sam3Coord const & coord, ImgRgba8 const & detail, float strength, bool threads)
{
    Img<Vec3F> const sum = scmMac(model.modes, coord.crd[2], threads);
    ImgRgba8 const map = scmColorMap(model.base, sum, model.gamma, threads);
    return imgModulate(map, detail, strength, threads);
}

Vec3D colorGainUnderMask(ImgRgba8 const & imgA, ImgRgba8 const & imgB, ImgUC const & mask)
{
    VY_ASSERT_M(!imgA.empty() && !imgB.empty() && !mask.empty(), "colorGainUnderMask: empty input");
    AxisAffine const toUnit = pixelToUnit(mask.dims());
    double num[3] = {}, den[3] = {};
    for (size_t y = 0; y < mask.height(); ++y)
        for (size_t x = 0; x < mask.width(); ++x) {
            Vec2D const u = toUnit * Vec2D(double(x), double(y));
            Vec2F const uf{float(u[0]), float(u[1])};
            RgbaF const a = sampleBilinear(imgA, uf), b = sampleBilinear(imgB, uf);
            double const m = mask.xy(x, y) * 0.00392156862745098;
            for (size_t c = 0; c < 3; ++c) {
                num[c] += double(b.m_c[c]) * a.m_c[c] * m;
                den[c] += double(a.m_c[c]) * a.m_c[c] * m;
            }
        }
    Vec3D ret;
    for (size_t c = 0; c < 3; ++c)
        ret[c] = den[c] > 0.0 ? num[c] / den[c] : 1.0; // nothing to compare: leave the channel
    return ret;
}

ImgUC loadSkinSample(Img<Vec2F> const & positions)
{
    ImgUC const grey = imgToGrey(loadImage(dataDir() + "main/InternalBaseFaceSkinSample.png"));
    return imgSampleGrey(positions, grey);
}

}
