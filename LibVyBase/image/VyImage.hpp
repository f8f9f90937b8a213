// Img<T>, the image type of the base library, its pixel type Rgba<T>, the pixel and
// unit coordinate conventions, and the image operations that work on them.
//
// Coordinates: pixel (i, j) has its centre at (i, j) and covers [i-0.5, i+0.5] x
// [j-0.5, j+0.5]; row 0 is the top row. Unit coordinates cover the whole image with
// [0, 1] x [0, 1] whatever its size: u = (x + 0.5) / width, v = (y + 0.5) / height.
// Images of different sizes are matched through unit coordinates. Texture coordinates
// of meshes have v upwards; the operations that sample at them flip v.
//
// Byte results are either truncated or rounded by adding 0.5 before truncation, as
// each operation says; the two are not interchangeable.
#ifndef VY_IMAGE_HPP
#define VY_IMAGE_HPP

#include "core/VyException.hpp"
#include "io/VyRecord.hpp"
#include "math/VyMatrixC.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace Vy {

// One pixel of four channels r, g, b, a, stored in that order.
template<class T>
struct Rgba
{
    std::array<T, 4> m_c{};

    constexpr Rgba() = default;
    // All four channels set to the value.
    constexpr explicit Rgba(T value) : m_c{value, value, value, value} {}
    constexpr Rgba(T r, T g, T b, T a) : m_c{r, g, b, a} {}

    constexpr T & r() { return m_c[0]; }
    constexpr T & g() { return m_c[1]; }
    constexpr T & b() { return m_c[2]; }
    constexpr T & a() { return m_c[3]; }
    constexpr T r() const { return m_c[0]; }
    constexpr T g() const { return m_c[1]; }
    constexpr T b() const { return m_c[2]; }
    constexpr T a() const { return m_c[3]; }
    constexpr T & operator[](size_t i) { return m_c[i]; }
    constexpr T operator[](size_t i) const { return m_c[i]; }

    constexpr bool operator==(Rgba const &) const = default;
};

template<class T>
auto vyRecordFields(Rgba<T> const *)
{
    VY_RECORD_FIELDS(m_c)
}

// Alpha 255 is opaque. As a little-endian 32-bit word, red is the lowest byte.
using Rgba8 = Rgba<unsigned char>;
using RgbaF = Rgba<float>;
static_assert(sizeof(Rgba8) == 4);

template<class T>
std::ostream & operator<<(std::ostream & os, Rgba<T> const & px)
{
    os << "(";
    for (size_t c = 0; c < 4; ++c)
        os << (c > 0 ? "," : "") << +px.m_c[c];
    return os << ")";
}

// An image that owns its pixels. Invariant: the pixel count is width x height. An image
// without pixels is empty; operations test emptiness on the pixels, not on the dimensions.
template<class T>
struct Img
{
    Vec2UI m_dims;         // width, height
    std::vector<T> m_data; // row by row from the top; pixel (x, y) at y * width + x

    Img() = default;
    // A pixel count other than width x height is an internal error.
    Img(unsigned width, unsigned height, std::vector<T> data) : m_dims(width, height), m_data(std::move(data))
    {
        VY_ASSERT_M(countMatches(), "Img: pixel count does not match the dimensions");
    }
    Img(Vec2UI dims, std::vector<T> data) : m_dims(dims), m_data(std::move(data))
    {
        VY_ASSERT_M(countMatches(), "Img: pixel count does not match the dimensions");
    }
    // Every pixel set to 'fill'.
    Img(unsigned width, unsigned height, T const & fill) : m_dims(width, height), m_data(size_t(width) * height, fill)
    {}

    Vec2UI dims() const { return m_dims; }
    unsigned width() const { return m_dims[0]; }
    unsigned height() const { return m_dims[1]; }
    size_t numPixels() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }

    T & xy(size_t x, size_t y) { return m_data[y * m_dims[0] + x]; }
    T const & xy(size_t x, size_t y) const { return m_data[y * m_dims[0] + x]; }
    T * rowPtr(size_t y) { return m_data.data() + y * m_dims[0]; }
    T const * rowPtr(size_t y) const { return m_data.data() + y * m_dims[0]; }

    // The product is taken in 64 bits, so dimensions whose 32-bit product wraps round
    // cannot pass with the wrong count.
    bool countMatches() const { return m_data.size() == uint64_t(m_dims[0]) * m_dims[1]; }

    bool operator==(Img const &) const = default;
};

template<class T>
auto vyRecordFields(Img<T> const *)
{
    VY_RECORD_FIELDS(m_dims, m_data)
}

// Stored images must keep the invariant: every operation indexes pixels by the dimensions.
template<class T>
void vyRecordCheck(Img<T> const & img)
{
    checkStoredCount(img.m_data.size(), uint64_t(img.width()) * img.height(), "Img pixels");
}

using ImgRgba8 = Img<Rgba8>;
using ImgRgbaF = Img<RgbaF>;
using ImgUC = Img<unsigned char>;

// ---- Coordinates ----

// Per axis x -> x * scale + offset, in double precision.
struct AxisAffine
{
    Vec2D scale{1.0, 1.0};
    Vec2D offset;

    AxisAffine() = default;
    // A zero scale is an internal error.
    AxisAffine(Vec2D scales, Vec2D offsets);

    Vec2D operator*(Vec2D p) const { return Vec2D(p[0] * scale[0] + offset[0], p[1] * scale[1] + offset[1]); }
    bool operator==(AxisAffine const &) const = default;
};

// The map taking the box (srcLo, srcHi) onto (dstLo, dstHi), axis by axis. An axis whose
// source or destination extent is zero (or not a number) is an internal error; a
// negative extent mirrors that axis.
AxisAffine mapBoxToBox(Vec2D srcLo, Vec2D srcHi, Vec2D dstLo, Vec2D dstHi);

// Pixel coordinates to unit coordinates: unit = (pixel + 0.5) / dim. Zero dimensions fail.
AxisAffine pixelToUnit(Vec2UI dims);

struct CornerWeight
{
    Vec2UI pixel;
    float weight;
};

// The four neighbours of the pixel point p with bilinear weights (computed in double,
// stored as float), in the order (x0,y0), (x0+1,y0), (x0,y0+1), (x0+1,y0+1). Indices are
// clamped into the image, weights are not: outside the image the edge colour continues.
std::array<CornerWeight, 4> bilinearCorners(Vec2UI dims, Vec2D p);
// The same at the unit point u, that is at the pixel point (u.x w - 0.5, u.y h - 0.5).
std::array<CornerWeight, 4> bilinearCornersUnit(Vec2UI dims, Vec2D u);

// The unrounded bilinear value at the unit point u; the image must not be empty.
RgbaF sampleBilinear(ImgRgba8 const & img, Vec2F u);
float sampleBilinear(ImgUC const & img, Vec2F u);

// One-dimensional interpolation weights at x over n pixels: neighbour 'lo' gets wLo and
// lo + 1 gets wHi; a neighbour outside [0, n) gets 0, so sampling fades out beyond the
// image. n = 0 is an internal error.
struct LinearWeights
{
    int lo;
    float wLo;
    float wHi;
};
LinearWeights linearWeights(float x, unsigned n);

// ---- Resampling and modulation ----

// Allocates an image of 'dims' and has 'kernel' fill rows [rowBegin, rowEnd), every
// column. With 'multithread' the rows are cut into bands of sizes differing by at most
// one, one band per hardware thread (at most one per row), all joined before returning.
using ImgRowKernel = std::function<void(ImgRgba8 & out, size_t rowBegin, size_t rowEnd)>;
ImgRgba8 imgFillRowsMt(Vec2UI dims, ImgRowKernel const & kernel, bool multithread);

// The image times the modulation map, per colour channel, with alpha 255. A map value
// of 64 keeps the image value, 128 doubles it at strength 1, 0 makes black. The result
// has the size of the wider of the two, the other one sampled bilinearly at matching
// unit coordinates. An empty map gives a copy of the input; an empty input gives an
// empty image. Images whose aspect ratios differ raise.
ImgRgba8 imgModulate(ImgRgba8 const & imgIn, ImgRgba8 const & modMap, float strength, bool multithread = true);

// Area-weighted resize of src into dst, which already holds the target size; both must
// have pixels. All four channels are averaged. With multithread, rows of a large image
// are shared among the hardware threads (in bands, joined before returning); the result
// is the same either way.
void imgResize(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread = true);

// Half the size (an odd last row or column is dropped), each channel the mean of the
// 2x2 block: (sum + 1) >> 2. src must have pixels. dst keeps its storage when it already
// has the half size. Threads as for imgResize.
void imgShrink2(ImgRgba8 const & src, ImgRgba8 & dst, bool multithread = true);
ImgRgba8 imgShrink2(ImgRgba8 const & src);

// Bilinear resampling to 'dims' with pixel centres aligned; zero sizes fail.
ImgRgba8 resampleImg(ImgRgba8 const & src, Vec2UI dims);

// The square region at pos (source pixels) of side 'size', as an n x n image: the source
// is halved while the region is more than 1.3333 source pixels per output pixel, then
// sampled. The region must overlap the image; parts outside fade to transparent.
ImgRgba8 imgResampleRegion(ImgRgba8 src, Vec2F pos, float size, unsigned n);
// Each output pixel (x, y) sampled at affine(x, y) with weights that fade to 0 beyond the
// image; channels are truncated.
ImgRgba8 imgSampleRegion(ImgRgba8 const & src, Vec2UI dims, AxisAffine const & affine);

// imgA where the mask is 0, imgB where it is 255, blended between, alpha 255; the result
// has the size of the larger of imgA and imgB. An empty imgA gives imgB; otherwise an
// empty imgB or mask gives imgA.
ImgRgba8 imgBlendByMask(ImgRgba8 const & imgA, ImgRgba8 const & imgB, ImgUC const & mask);

// ---- Same-size conversions, painting and text ----

// imgA over imgB (equal sizes, else an internal error), in integer arithmetic; colours
// come out weighted by coverage.
ImgRgba8 imgCompositeOver(ImgRgba8 const & imgA, ImgRgba8 const & imgB);

// r, g, b times the factors, limited to 255 (a product that is not a number gives 0); alpha 255.
ImgRgba8 scaleRgb(ImgRgba8 const & img, Vec3D factors);

// Grey = 0.715 g + 0.213 r + 0.072 b, truncated.
ImgUC imgToGrey(ImgRgba8 const & img);

// Each channel v * 256, limited to [0, 255], truncated (1.0 gives 255, 0.5 gives 128).
ImgRgba8 imgToRgba8(ImgRgbaF const & img);

// The grey image sampled at each texture coordinate (v flipped), rounded; a coordinate
// whose both parts are -1 or not a number gives 0.
ImgUC imgSampleGrey(Img<Vec2F> const & coords, ImgUC const & grey);

// Whether some pixel's alpha is below 'alpha'.
bool imgAnyAlphaBelow(ImgRgba8 const & img, unsigned char alpha);

// A 9-pixel cross of 3-pixel-wide bars at pos: blue centre lines in a green border.
// Pixels outside the image are skipped.
void paintCrosshair(ImgRgba8 & img, Vec2UI pos);
// A filled square of side 2 radius + 1 centred on pos, clipped to the image.
void paintDot(ImgRgba8 & img, Vec2UI pos, Rgba8 colour, int radius);

struct ChannelBounds
{
    unsigned char lo = 255;
    unsigned char hi = 0;
};
// Per channel r, g, b, a the smallest and largest byte; an empty image keeps (255, 0).
std::array<ChannelBounds, 4> imgChannelBounds(ImgRgba8 const & img);

// "Empty image", or the dimensions and the channel bounds on indented lines.
std::ostream & operator<<(std::ostream & os, ImgRgba8 const & img);

}

#endif
