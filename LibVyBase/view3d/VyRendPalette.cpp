/*
 * Makes a ring of hues in three variants and spreads items over it. The palette is built once, on
 * first use.
 */
#include "view3d/VyRendPalette.hpp"

#include <algorithm>
#include <array>

namespace Vy {

std::vector<Rgba8> paletteColours(float v, float a)
{
    using Colour = std::array<float, 4>;
    std::vector<Colour> cols = {
        {255, v, v, a}, {255, 255, v, a}, {v, 255, v, a}, {v, 255, 255, a}, {v, v, 255, a}, {255, v, 255, a},
    };
    // Each round puts the midpoint between neighbours, wrapping from last to first, so 6 colours
    // become 12, then 24. With v = 200, red and yellow give a green of 227.5, cut to 227 only in
    // the final conversion.
    for (int round = 0; round < 2; ++round) {
        std::vector<Colour> doubled;
        for (size_t ii = 0; ii < cols.size(); ++ii) {
            Colour const & c = cols[ii];
            Colour const & next = cols[(ii + 1) % cols.size()];
            doubled.push_back(c);
            doubled.push_back(
                Colour{(c[0] + next[0]) / 2, (c[1] + next[1]) / 2, (c[2] + next[2]) / 2, (c[3] + next[3]) / 2});
        }
        cols = doubled;
    }
    std::vector<Rgba8> ret;
    for (Colour const & c : cols)
        ret.emplace_back(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
    return ret;
}

std::vector<PaletteEntry> const & rendPalette()
{
    static std::vector<PaletteEntry> const palette = [] {
        std::vector<Rgba8> const pale = paletteColours(200, 255), translucent = paletteColours(200, 127),
                                 dark = paletteColours(100, 255);
        std::vector<PaletteEntry> ret;
        for (size_t ii = 0; ii < pale.size(); ++ii)
            ret.push_back(PaletteEntry{pale[ii], translucent[ii], dark[ii]});
        return ret;
    }();
    return palette;
}

// Few items are spaced widely: with a palette of 24 and n = 5 the step is 4, giving 0, 4, 8, 12,
// 16. An n of 0 counts as 1, and beyond the palette size the step is 1 and indices repeat.
uint32_t paletteIndex(uint64_t i, uint64_t n)
{
    uint64_t const step = std::max<uint64_t>(1, rendPaletteSize / std::max<uint64_t>(n, 1));
    return uint32_t((step * i) % rendPaletteSize);
}

}
