/*
 * Brings the bytes of a detail image into the form of a square JPEG with a power-of-two side. The
 * header test runs first, so data already in that form is returned without a lossy second
 * encoding; the rest is decoded, resized to the chosen side, which may change its proportions, and
 * encoded again.
 */
#include "face/VyDetailTexture.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImageResample.hpp"

#include <algorithm>
#include <bit>
#include <optional>

namespace Vy {

bool isUsableDetailJpeg(std::vector<uint8_t> const & bytes)
{
    std::optional<ImgHeader> const header = imageHeader(bytes);
    // has_single_bit is false for 0, so a stated size of 0 x 0 fails too.
    return header && header->jpeg && header->width == header->height && std::has_single_bit(header->width);
}

uint32_t detailSideFor(uint32_t width, uint32_t height)
{
    // 1500 x 1000 gives larger 1500 and below 1024; 3000 < 3072, so the side is 1024, while 1536
    // reaches 2048. The lower clamp keeps a zero size from yielding side 0.
    uint32_t const larger = std::clamp(std::max(width, height), 1u, maxDetailSide);
    uint32_t const below = std::bit_floor(larger);
    // Nearest on the linear scale: above 1.5 times the lower power, the upper one.
    return (uint64_t(larger) * 2 >= uint64_t(below) * 3) ? std::min(below * 2, maxDetailSide) : below;
}

std::vector<uint8_t> usableDetailJpeg(std::vector<uint8_t> bytes, String8 const & name)
{
    if (bytes.empty() || isUsableDetailJpeg(bytes))
        return bytes;
    ImgRgba8 decoded;
    try {
        decoded = decodeJfif(bytes);
    }
    catch (VyException const & exc) {
        VyExceptionUserError err("Detail texture is not a readable image", name);
        // The decoder's contexts go in front, so the cause is listed before this message.
        err.contexts.insert(err.contexts.begin(), exc.contexts.begin(), exc.contexts.end());
        throw err;
    }
    uint32_t const side = detailSideFor(decoded.width(), decoded.height());
    ImgRgba8 square(side, side, Rgba8(0, 0, 0, 255));
    imgResize(decoded, square);
    return encodeJpeg(square, 90);
}

}
