#include "image/VyImageHalve.hpp"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_HALVE_X86 1
#endif

namespace Vy {

namespace {
namespace VY_LOCAL {

using Byte = unsigned char;

// One output row of w pixels from the source rows r0 and r1 (bytes r, g, b, a per pixel),
// from output column x on, one value at a time.
void halveRowScalar(Byte const * r0, Byte const * r1, Byte * out, size_t x, size_t w, unsigned bias)
{
    for (; x < w; ++x)
        for (size_t c = 0; c < 4; ++c) {
            size_t const i = 8 * x + c;
            out[4 * x + c] = static_cast<Byte>((unsigned(r0[i]) + r0[i + 4] + r1[i] + r1[i + 4] + bias) >> 2);
        }
}

#if defined(__SSE2__)
// Four output pixels at a time from two rows of eight source pixels: both rows widened to
// 16 bits and added, then the two pixels of each pair added, plus bias, shifted by 2.
void halveRowSse2(Byte const * r0, Byte const * r1, Byte * out, size_t x, size_t w, unsigned bias)
{
    __m128i const zero = _mm_setzero_si128(), b16 = _mm_set1_epi16(static_cast<int16_t>(bias));
    for (; x + 4 <= w; x += 4) {
        __m128i sums[2];
        for (size_t k = 0; k < 2; ++k) {
            __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const *>(r0 + 8 * x + 16 * k));
            __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const *>(r1 + 8 * x + 16 * k));
            // Pixels 0, 1 and 2, 3 of both rows; then the halves of lo + hi hold the pairs.
            __m128i const lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            __m128i const hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            __m128i const s = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
            sums[k] = _mm_srli_epi16(_mm_add_epi16(s, b16), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(sums[0], sums[1]));
    }
    halveRowScalar(r0, r1, out, x, w, bias);
}
#else
void halveRowSse2(Byte const * r0, Byte const * r1, Byte * out, size_t x, size_t w, unsigned bias)
{
    halveRowScalar(r0, r1, out, x, w, bias);
}
#endif

#if VY_HALVE_X86
// The byte order that puts each channel of pixels 0 and 1 (and of 2 and 3) side by side
// within every 16 bytes, so that one multiply-add with ones sums the horizontal pairs.
#define VY_PAIR_BYTES 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15

// Eight output pixels at a time: rows of 32 bytes reordered, their horizontal pairs summed
// to 16 bits by a multiply-add with ones, the two rows added. Packing works per 128-bit
// half, so the 64-bit quarters are put back in order afterwards.
__attribute__((target("avx2"))) void halveRowAvx2(Byte const * r0, Byte const * r1, Byte * out, size_t w, unsigned bias)
{
    __m256i const pairs = _mm256_setr_epi8(VY_PAIR_BYTES, VY_PAIR_BYTES);
    __m256i const ones = _mm256_set1_epi8(1), b16 = _mm256_set1_epi16(static_cast<int16_t>(bias));
    size_t x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256i sums[2];
        for (size_t k = 0; k < 2; ++k) {
            __m256i const a = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r0 + 8 * x + 32 * k));
            __m256i const b = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(r1 + 8 * x + 32 * k));
            __m256i const s = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(a, pairs), ones),
                                               _mm256_maddubs_epi16(_mm256_shuffle_epi8(b, pairs), ones));
            sums[k] = _mm256_srli_epi16(_mm256_add_epi16(s, b16), 2);
        }
        __m256i const packed = _mm256_packus_epi16(sums[0], sums[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    halveRowSse2(r0, r1, out, x, w, bias);
}

// Sixteen output pixels, in order, from the 128 bytes at r0 and at r1, of which the bytes
// outside the masks m0 (first 64) and m1 (last 64) are neither read nor used.
__attribute__((target("avx512bw"))) inline __m512i halve16(Byte const * r0, Byte const * r1, __mmask64 m0, __mmask64 m1,
                                                           unsigned bias)
{
    // (The masked forms with every lane set keep GCC from warning about the unmasked
    // forms' undefined pass-through operand.)
    __m512i const pairs = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(VY_PAIR_BYTES));
    __m512i const ones = _mm512_set1_epi8(1), b16 = _mm512_set1_epi16(static_cast<int16_t>(bias));
    __m512i const a0 = _mm512_maskz_loadu_epi8(m0, r0), a1 = _mm512_maskz_loadu_epi8(m1, r0 + 64);
    __m512i const b0 = _mm512_maskz_loadu_epi8(m0, r1), b1 = _mm512_maskz_loadu_epi8(m1, r1 + 64);
    __m512i const s0 = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_shuffle_epi8(a0, pairs), ones),
                                        _mm512_maddubs_epi16(_mm512_shuffle_epi8(b0, pairs), ones));
    __m512i const s1 = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_shuffle_epi8(a1, pairs), ones),
                                        _mm512_maddubs_epi16(_mm512_shuffle_epi8(b1, pairs), ones));
    __m512i const packed = _mm512_packus_epi16(_mm512_srli_epi16(_mm512_add_epi16(s0, b16), 2),
                                               _mm512_srli_epi16(_mm512_add_epi16(s1, b16), 2));
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
}

// The first n bytes of a 64-byte vector (all of them from 64 on).
inline __mmask64 firstBytes(size_t n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }

// As the AVX2 row with 64-byte vectors, sixteen output pixels at a time. The last ones
// go through masked loads and stores, which touch no byte outside the row (masked stores
// are slow on some processors, so only there).
__attribute__((target("avx512bw"))) void halveRowAvx512(Byte const * r0, Byte const * r1, Byte * out, size_t w,
                                                        unsigned bias)
{
    __mmask64 const all = ~__mmask64(0);
    size_t x = 0;
    for (; x + 16 <= w; x += 16)
        _mm512_storeu_si512(out + 4 * x, halve16(r0 + 8 * x, r1 + 8 * x, all, all, bias));
    if (x < w) {
        size_t const inBytes = 8 * (w - x);
        __m512i const v =
            halve16(r0 + 8 * x, r1 + 8 * x, firstBytes(inBytes), firstBytes(inBytes > 64 ? inBytes - 64 : 0), bias);
        _mm512_mask_storeu_epi8(out + 4 * x, firstBytes(inBytes / 2), v);
    }
}
#undef VY_PAIR_BYTES
#endif

using HalveRow = void (*)(Byte const *, Byte const *, Byte *, size_t, unsigned);

void halveRowBase(Byte const * r0, Byte const * r1, Byte * out, size_t w, unsigned bias)
{
    halveRowSse2(r0, r1, out, 0, w, bias);
}

HalveRow rowKernel(HalveIsa isa)
{
    switch (isa) {
#if VY_HALVE_X86
    case HalveIsa::avx2:
        return halveRowAvx2;
    case HalveIsa::avx512:
        return halveRowAvx512;
#endif
    default:
        return halveRowBase;
    }
}

void halveRowsWith(HalveRow kernel, ImgRgba8 const & src, ImgRgba8 & dst, size_t rowBegin, size_t rowEnd, unsigned bias)
{
    VY_ASSERT_M(bias <= 3, "halveRows: bias beyond 3");
    VY_ASSERT_M(src.width() / 2 >= dst.width() && src.height() / 2 >= rowEnd, "halveRows: source too small");
    if (dst.width() == 0)
        return;
    for (size_t y = rowBegin; y < rowEnd; ++y) {
        Byte const * r0 = src.rowPtr(2 * y)->m_c.data();
        Byte const * r1 = src.rowPtr(2 * y + 1)->m_c.data();
        kernel(r0, r1, dst.rowPtr(y)->m_c.data(), dst.width(), bias);
    }
}

}
}

bool halveIsaSupported(HalveIsa isa)
{
#if VY_HALVE_X86
    __builtin_cpu_init();
    // The checks include the operating system's support for the wider registers.
    switch (isa) {
    case HalveIsa::avx2:
        return __builtin_cpu_supports("avx2");
    case HalveIsa::avx512:
        return __builtin_cpu_supports("avx512bw");
    default:
        return true;
    }
#else
    return isa == HalveIsa::base;
#endif
}

void halveRows(ImgRgba8 const & src, ImgRgba8 & dst, size_t rowBegin, size_t rowEnd, unsigned bias, HalveIsa isa)
{
    VY_ASSERT_M(halveIsaSupported(isa), "halveRows: instruction set not supported here");
    VY_LOCAL::halveRowsWith(VY_LOCAL::rowKernel(isa), src, dst, rowBegin, rowEnd, bias);
}

void halveRows(ImgRgba8 const & src, ImgRgba8 & dst, size_t rowBegin, size_t rowEnd, unsigned bias)
{
    static VY_LOCAL::HalveRow const widest = VY_LOCAL::rowKernel(halveIsaSupported(HalveIsa::avx512) ? HalveIsa::avx512
                                                                 : halveIsaSupported(HalveIsa::avx2) ? HalveIsa::avx2
                                                                                                     : HalveIsa::base);
    VY_LOCAL::halveRowsWith(widest, src, dst, rowBegin, rowEnd, bias);
}

}
