// A seeded random face for the Daz export tests and benchmarks: every coefficient of the
// three parts drawn from N(0, 0.7) by std::mt19937, the same face for the same seed.
#ifndef VY_SEEDED_FACE_HPP
#define VY_SEEDED_FACE_HPP

#include "face/Vy3Sam.hpp"

#include <random>

namespace Vy {

inline Sam3Coord randomFace(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, 0.7f);
    Sam3Coord c;
    for (size_t p = 0; p < 3; ++p)
        for (float & x : c.crd[p])
            x = n(rng);
    return c;
}

}

#endif
