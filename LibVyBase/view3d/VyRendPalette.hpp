// The colour palette of the 3D view's renderers: 24 colours around the hue circle, used for
// the colour modes "by mesh" and "by surf" and for the points of all vertices.
#ifndef VY_REND_PALETTE_HPP
#define VY_REND_PALETTE_HPP

#include "image/VyImage.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

inline constexpr uint32_t rendPaletteSize = 24;

// 24 colours: the six (255,v,v), (255,255,v), (v,255,v), (v,255,255), (v,v,255), (255,v,255)
// with alpha a, twice doubled by putting after each colour its average with the next one
// (cyclically), then truncated to bytes.
std::vector<Rgba8> paletteColours(float v, float a);

struct PaletteEntry
{
    Rgba8 pale;        // opaque light colour: v 200, alpha 255
    Rgba8 translucent; // the same light colour with alpha 127
    Rgba8 dark;        // opaque darker colour: v 100, alpha 255
};

std::vector<PaletteEntry> const & rendPalette();

// The palette entry of item i of n items spread around the hue circle:
// (max(1, 24 / max(n, 1)) * i) mod 24.
uint32_t paletteIndex(uint64_t i, uint64_t n);

}

#endif
