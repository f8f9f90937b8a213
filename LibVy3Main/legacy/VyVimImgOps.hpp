// Per-pixel operations, resampling and filters of the legacy image vimImg.
//
// Every per-pixel operation is one of four traversals with its rule inlined:
//   in place over one image (which must have pixels);
//   source to destination: the destination is resized to the source (as vimImg::resize,
//     keeping its pixels) and the rule applied to each pair;
//   two same-size sources into a value;
//   two same-size sources to a destination, which is resized to the first source.
// Failures are internal checks, raised before any pixel is written.
#ifndef VIM_IMG_OPS_HPP
#define VIM_IMG_OPS_HPP

#include "image/VyImage.hpp"
#include "legacy/VyApproxFunc.hpp"
#include "legacy/VyVimImg.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vy {

// ---- Traversals ----

template<class T, class Rule>
void vimInPlace(vimImg<T> & img, Rule rule)
{
    VY_ASSERT_M(!img.empty(), "vimImg traversal: empty image");
    for (T & px : img.pixels)
        rule(px);
}

template<class T, class Rule>
void vimInPlaceRead(vimImg<T> const & img, Rule rule)
{
    VY_ASSERT_M(!img.empty(), "vimImg traversal: empty image");
    for (T const & px : img.pixels)
        rule(px);
}

template<class S, class D, class Rule>
void vimSrcToDst(vimImg<S> const & src, vimImg<D> & dst, Rule rule)
{
    VY_ASSERT_M(!src.empty(), "vimImg traversal: empty source");
    dst.resize(src.width, src.height);
    for (size_t i = 0; i < src.pixels.size(); ++i)
        rule(src.pixels[i], dst.pixels[i]);
}

template<class A, class B>
void vimCheckSameSize(vimImg<A> const & a, vimImg<B> const & b)
{
    VY_ASSERT_M(!a.empty(), "vimImg traversal: empty first image");
    VY_ASSERT_M(!b.empty(), "vimImg traversal: empty second image");
    VY_ASSERT_M(a.width == b.width, "vimImg traversal: widths differ");
    VY_ASSERT_M(a.height == b.height, "vimImg traversal: heights differ");
}

template<class A, class B, class V, class Rule>
V vimReduce2(vimImg<A> const & a, vimImg<B> const & b, V start, Rule rule)
{
    vimCheckSameSize(a, b);
    for (size_t i = 0; i < a.pixels.size(); ++i)
        start = rule(start, a.pixels[i], b.pixels[i]);
    return start;
}

// The rule gets the two source pixels by value, so the destination may be a source.
template<class A, class B, class D, class Rule>
void vimTwoToDst(vimImg<A> const & a, vimImg<B> const & b, vimImg<D> & dst, Rule rule)
{
    vimCheckSameSize(a, b);
    dst.resize(a.width, a.height);
    for (size_t i = 0; i < a.pixels.size(); ++i)
        rule(A(a.pixels[i]), B(b.pixels[i]), dst.pixels[i]);
}

// ---- Per-pixel operations ----

// d += s x 2^-18.
void vimAccumulateFixed(vimImg<int32_t> const & s, vimImg<float> & d);
// d = a + b x 2^-18.
void vimAddFixed(vimImg<float> const & a, vimImg<int32_t> const & b, vimImg<float> & d);

// One channel of a Vec4F image from a float image through a 256-value table.
struct VimChannelMap
{
    size_t channel; // 0 to 3
    std::array<float, 256> table;
};
// Channel k of d = the table interpolated at s limited to [0, 254.999]; other channels
// of d are left as they are.
void vimMapToChannel(VimChannelMap const & rule, vimImg<float> const & s, vimImg<Vec4F> & d);

void vimChannelToFloat(size_t channel, vimImg<Rgba8> const & s, vimImg<float> & d);
void vimByteToFloat(vimImg<Rgba8> const & s, vimImg<Vec4F> & d);
// Each channel int(v + 0.5) stored as its low byte.
void vimToBytes(vimImg<Vec4F> const & s, vimImg<Rgba8> & d);

// Where the mask byte m is not 255, each channel c becomes (c m + 127) / 255.
void vimApplyMask(vimImg<unsigned char> const & mask, vimImg<Rgba8> & d);
// Where the alpha exceeds the mask byte m (or is not a number), all four channels are
// scaled by m / alpha.
void vimClampAlpha(vimImg<unsigned char> const & mask, vimImg<Vec4F> & d);
// a += b, all four channels; b is first resized to a.
void vimAccumulate(vimImg<Vec4F> & a, vimImg<Vec4F> & b);

// start + the sum of squared r, g, b differences, in double.
double vimSsdRgb(double start, vimImg<Vec4F> const & a, vimImg<Vec4F> const & b);
// The largest of start and every alpha.
float vimMaxAlpha(float start, vimImg<Vec4F> const & img);
void vimScale(vimImg<Vec4F> & img, float factor);
// Alpha 128 or more: colour divided by alpha / 255 and alpha 255; otherwise all zero.
void vimUnpremultiply(vimImg<Vec4F> & img);
// Every pixel that is not fully opaque becomes all zero.
void vimClearPartial(vimImg<Vec4F> & img);
// Fills the uncovered share of each partly covered pixel of a with the (unweighted)
// colour of b, weighted by a's alpha again.
void vimFillPartial(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & d);
// b over a for alpha-weighted colours, made opaque; pixels where either is transparent
// keep a.
void vimOverOpaque(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & d);
// The tone curve applied to colour / alpha and weighted by alpha again, limited to 255;
// pixels without alpha are copied.
void vimApplyTable(ApproxTable const & table, vimImg<Vec4F> const & s, vimImg<Vec4F> & d);
// vimApplyTable with the curve pow(x, gamma) * gain - blackLevel / 255 over [0, 1].
void vimApplyImaging(float gamma, float blackLevel, float gain, vimImg<Vec4F> const & s, vimImg<Vec4F> & d);

// ---- Resampling and filters ----

// Enlarges by a power-of-two factor with bilinear interpolation (output pixel centres at
// (x + 0.5) / factor - 0.5 in source pixels); a frame of half the factor repeats the
// nearest interpolated pixels. A factor that is not a power of two returns false and
// leaves dst alone; 1 copies. Along an axis where the source is one pixel, its pixels
// repeat.
bool vimExpandPow2(int factor, vimImg<unsigned char> const & src, vimImg<unsigned char> & dst);
bool vimExpandPow2(int factor, vimImg<Rgba8> const & src, vimImg<Rgba8> & dst);
// The same bytes as the Rgba8 enlargement, stored as floats (without the byte image).
bool vimExpandPow2(int factor, vimImg<Rgba8> const & src, vimImg<Vec4F> & dst);

// Half the size (integer division), each channel the mean of the 2x2 block.
void vimShrink2(vimImg<Vec4F> const & src, vimImg<Vec4F> & dst);
// [1 2 1] x [1 2 1] / 16 smoothing, edge pixels repeated; at least 2 x 2 pixels.
void vimSmooth(vimImg<Vec4F> const & src, vimImg<Vec4F> & dst);
// Pixel x and pixel width - 1 - x both become their sum (the middle column stays).
void vimAddMirror(vimImg<Vec4F> & img);

// Bilinear value at (x, y) in [-1, 1] (x = -1 the left edge, y = 1 the top edge);
// neighbours outside the image weigh 0, so the value fades out beyond the edges.
Vec4F vimSampleBilinear(vimImg<Rgba8> const & img, float x, float y);
Vec4F vimSampleBilinear(vimImg<Vec4F> const & img, float x, float y);

// The region [lo, hi] of src (pixel-centre coordinates) box-averaged into dst of
// outWidth x outHeight, colour weighted by alpha; the part of a box outside the image
// counts as transparent.
void vimResampleRegion(Vec2F lo, Vec2F hi, unsigned outWidth, unsigned outHeight, vimImg<Rgba8> const & src,
                       vimImg<Rgba8> & dst);

}

#endif
