// The summary text of a colour image: its dimensions and the byte bounds of each
// channel, as the log and the test output show it.
#ifndef VY_IMAGE_TEXT_HPP
#define VY_IMAGE_TEXT_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"

#include <array>
#include <ostream>

namespace Vy {

// "[" width "," height "]".
String8 imgDimsText(Vec2UI dims);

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
