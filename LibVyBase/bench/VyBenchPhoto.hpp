// A photo-like test image for the image benchmarks: smooth gradients with fine noise
// (its JPEG is about a byte a pixel). Deterministic for a seed.
#pragma once

#include "image/VyImage.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace Vy {

inline ImgRgba8 benchPhotoLike(unsigned w, unsigned h, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::uniform_int_distribution<int> noise{-12, 12};
    ImgRgba8 img(w, h, Rgba8{});
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            float const fx = float(x) / float(w), fy = float(y) / float(h);
            auto const chan = [&](float v) {
                return static_cast<unsigned char>(std::clamp(int(v * 230.0f) + 12 + noise(rng), 0, 255));
            };
            img.xy(x, y) = Rgba8(chan(fx), chan(fy), chan(0.5f + 0.5f * std::sin(6.0f * fx * fy)), 255);
        }
    return img;
}

}
