// Images for the image tests: one colour everywhere, or seeded random bytes.
#ifndef VY_IMAGE_TEST_UTIL_HPP
#define VY_IMAGE_TEST_UTIL_HPP

#include "image/VyImage.hpp"

#include <cstdint>
#include <random>

namespace Vy {

inline ImgRgba8 constImg(unsigned w, unsigned h, Rgba8 px) { return ImgRgba8(w, h, px); }

// Every channel a random byte from a seeded engine; alpha 255 when 'opaque'.
inline ImgRgba8 randomImg(unsigned w, unsigned h, uint32_t seed, bool opaque = false)
{
    std::mt19937 rng{seed};
    std::uniform_int_distribution<int> byte{0, 255};
    ImgRgba8 img(w, h, Rgba8{});
    for (Rgba8 & px : img.m_data) {
        for (size_t c = 0; c < 4; ++c)
            px.m_c[c] = static_cast<unsigned char>(byte(rng));
        if (opaque)
            px.a() = 255;
    }
    return img;
}

}

#endif
