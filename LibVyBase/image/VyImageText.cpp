/*
 * Summarises an image as stream text: one pass over the pixels gathers the channel bounds, which
 * the stream operator prints below the dimensions.
 */
#include "image/VyImageText.hpp"

#include "core/VyOut.hpp"

#include <algorithm>

namespace Vy {

String8 imgDimsText(Vec2UI dims) { return "[" + toStr(dims[0]) + "," + toStr(dims[1]) + "]"; }

std::array<ChannelBounds, 4> imgChannelBounds(ImgRgba8 const & img)
{
    std::array<ChannelBounds, 4> ret;
    for (Rgba8 const & px : img.m_data) {
        for (size_t c = 0; c < 4; ++c) {
            // Bounds start inverted, so the first pixel sets both; bytes 10, 200, 40 end as lo 10,
            // hi 200.
            ret[c].lo = std::min(ret[c].lo, px.m_c[c]);
            ret[c].hi = std::max(ret[c].hi, px.m_c[c]);
        }
    }
    return ret;
}

std::ostream & operator<<(std::ostream & os, ImgRgba8 const & img)
{
    if (img.empty())
        return os << "Empty image";
    os << "Dimensions: " << imgDimsText(img.dims()) << outEndl << "Channel bounds: " << outPush;
    std::ios_base::fmtflags const oldFlags = os.flags();
    std::streamsize const oldPrecision = os.precision();
    // Replaces all format flags, so a stream left in hex still prints decimal bounds.
    os.flags(std::ios_base::dec);
    for (ChannelBounds const & bounds : imgChannelBounds(img))
        os << outEndl << "[ " << unsigned(bounds.lo) << "  " << unsigned(bounds.hi) << "  "
           << "]";
    os.flags(oldFlags);
    os.precision(oldPrecision);
    return os << outPop;
}

}
