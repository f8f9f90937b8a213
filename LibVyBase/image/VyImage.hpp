// Img<T>, the image type of the base library, its pixel type Rgba<T>, and the pixel and
// unit coordinate conventions with bilinear sampling. The operations on images live
// beside it: VyImageResample (sizes and modulation), VyImagePaint (same-size
// conversions and painting), VyImageText (the summary text).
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

// ---- Helpers shared by the image operations ----

// An index into [0, n - 1]; below 0 (or not a number) gives 0, beyond the end the last.
inline unsigned clampPixelIndex(double v, unsigned n)
{
    if (!(v >= 0.0) || n == 0)
        return 0;
    if (v >= double(n - 1))
        return n - 1;
    return static_cast<unsigned>(v);
}

// Low byte of the int truncation, with values outside [0, 255] held at the ends.
inline unsigned char toByteClamped(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

}

#endif
