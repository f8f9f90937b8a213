// vimImg<T>: the older image type of the photo fit and the colour synthesis. It differs
// from Img<T> in its signed dimensions and its resize checks. Pixel types in use:
// unsigned char (masks, 255 = fully inside), float, int32_t (fixed point, value x 2^-18),
// Rgba8, and Vec4F (r, g, b, a in 0..255 units, colour already weighted by alpha / 255
// in the photo fit's images).
#ifndef VIM_IMG_HPP
#define VIM_IMG_HPP

#include "core/VyException.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vy {

template<class T>
struct vimImg
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<T> pixels; // row by row from the top; pixel (x, y) at y * width + x

    bool empty() const { return pixels.empty(); }
    size_t numPixels() const { return pixels.size(); }
    T & xy(size_t x, size_t y) { return pixels[y * size_t(width) + x]; }
    T const & xy(size_t x, size_t y) const { return pixels[y * size_t(width) + x]; }

    // Sets the dimensions; pixels keep their places in the flat list and new ones are
    // zero. A width or height below 1 is an internal error.
    void resize(int32_t newWidth, int32_t newHeight)
    {
        VY_ASSERT_M(newWidth >= 1 && newHeight >= 1, "vimImg::resize: size below 1");
        width = newWidth;
        height = newHeight;
        pixels.resize(size_t(newWidth) * size_t(newHeight));
    }
    // The same with new pixels set to 'value'; existing pixels are not reset.
    void resize(int32_t newWidth, int32_t newHeight, T const & value)
    {
        VY_ASSERT_M(newWidth >= 1 && newHeight >= 1, "vimImg::resize: size below 1");
        width = newWidth;
        height = newHeight;
        pixels.resize(size_t(newWidth) * size_t(newHeight), value);
    }

    bool operator==(vimImg const &) const = default;
};

// dst takes the dimensions and the pixels of src, which must have pixels.
template<class T>
void vimCopy(vimImg<T> const & src, vimImg<T> & dst)
{
    VY_ASSERT_M(!src.empty(), "vimCopy: empty source");
    VY_ASSERT_M(src.width > 0 && src.height > 0, "vimCopy: zero size");
    if (&src == &dst)
        return;
    dst.resize(src.width, src.height);
    dst.pixels = src.pixels;
}

}

#endif
