/*
 * Loads a whole BMP file into memory, checks its headers against the number of bytes, then
 * converts the rows to RGBA pixels stored top row first. parseHeaders condenses the raw bytes into
 * a BmpLayout, and decodePixels takes offsets and row lengths from it without testing them again,
 * so a new bounds check belongs in parseHeaders. The grey variant runs the colour path and keeps
 * one channel.
 */
#include "legacy/VyBmp.hpp"

#include "core/VyException.hpp"
#include "io/VyFile.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr size_t fileHeaderSize = 14;
constexpr size_t infoHeaderSize = 40;
constexpr size_t headersSize = fileHeaderSize + infoHeaderSize;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of pos matters. The caller must ensure that pos + 3 lies inside b.
uint32_t u32At(std::vector<uint8_t> const & b, size_t pos)
{
    return uint32_t(b[pos]) | (uint32_t(b[pos + 1]) << 8) | (uint32_t(b[pos + 2]) << 16) | (uint32_t(b[pos + 3]) << 24);
}

uint16_t u16At(std::vector<uint8_t> const & b, size_t pos) { return uint16_t(b[pos] | (b[pos + 1] << 8)); }

struct BmpLayout
{
    uint32_t dataOffset;
    int64_t width;
    int64_t height; // positive; see topDown
    bool topDown;
    unsigned bitsPerPixel;
    uint64_t rowBytes; // with padding to a multiple of 4
    std::vector<Rgba8> palette;
};

BmpLayout parseHeaders(std::vector<uint8_t> const & bytes, String8 const & path)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw VyException("File is not a BMP file", path);
    // All header fields read below end before byte 54, so this one test covers every u32At and
    // u16At call.
    if (bytes.size() < headersSize)
        throw VyException("BMP file ends early", path);
    BmpLayout lay;
    lay.dataOffset = u32At(bytes, 10);
    uint32_t const headerSize = u32At(bytes, 14);
    int32_t const width = int32_t(u32At(bytes, 18));
    int32_t const height = int32_t(u32At(bytes, 22));
    uint16_t const planes = u16At(bytes, 26);
    lay.bitsPerPixel = u16At(bytes, 28);
    uint32_t const compression = u32At(bytes, 30);
    uint32_t const coloursUsed = u32At(bytes, 46);
    bool const knownDepth = lay.bitsPerPixel == 8 || lay.bitsPerPixel == 24 || lay.bitsPerPixel == 32;
    if (headerSize != infoHeaderSize || planes != 1 || !knownDepth || compression != 0)
        throw VyException("Unsupported DIB type", path);
    if (width <= 0 || height == 0)
        throw VyException("BMP image has no pixels", path);
    lay.width = width;
    lay.topDown = height < 0;
    // Widened before the sign change, because the negative of the smallest int32_t does not fit in
    // 32 bits.
    lay.height = lay.topDown ? -int64_t(height) : int64_t(height);
    // Has to precede the colour table, where dataOffset - headersSize is unsigned and would wrap
    // around.
    if (lay.dataOffset < headersSize)
        throw VyException("BMP pixel data offset inside the headers", path);
    // A 24-bit row of 5 pixels holds 15 bytes and takes 16. The size product tested below cannot
    // overflow: at most (2^33 - 4) * 2^31, which is under 2^64.
    lay.rowBytes = (uint64_t(lay.width) * lay.bitsPerPixel / 8 + 3) / 4 * 4;
    // Checked before anything is allocated for the pixels.
    if (lay.dataOffset > bytes.size() || lay.rowBytes * uint64_t(lay.height) > bytes.size() - lay.dataOffset)
        throw VyException("BMP file ends early", path);

    if (lay.bitsPerPixel == 8) {
        // The colour table lies between the headers and the pixels: as many entries as
        // the header states (0 meaning 256), 4 bytes each (blue, green, red, unused).
        if (coloursUsed > 256)
            throw VyException("Unsupported DIB type", path);
        size_t const stated = coloursUsed == 0 ? 256 : coloursUsed;
        // The pixel offset may leave room for fewer entries than stated: offset 94 gives (94 - 54)
        // / 4 = 10. Pixels that point past them are rejected in decodePixels.
        size_t const entries = std::min<size_t>(stated, (lay.dataOffset - headersSize) / 4);
        if (entries == 0)
            throw VyException("BMP colour table missing", path);
        for (size_t i = 0; i < entries; ++i) {
            size_t const at = headersSize + 4 * i;
            lay.palette.push_back(Rgba8(bytes[at + 2], bytes[at + 1], bytes[at], 255));
        }
    }
    return lay;
}

vimImg<Rgba8> decodePixels(std::vector<uint8_t> const & bytes, BmpLayout const & lay, String8 const & path)
{
    vimImg<Rgba8> img;
    img.resize(int32_t(lay.width), int32_t(lay.height));
    size_t const bytesPerPixel = lay.bitsPerPixel / 8;
    for (int64_t fileRow = 0; fileRow < lay.height; ++fileRow) {
        // With 3 rows stored bottom first, file row 0 lands in image row 2.
        int64_t const imgRow = lay.topDown ? fileRow : lay.height - 1 - fileRow;
        uint8_t const * in = bytes.data() + lay.dataOffset + size_t(fileRow) * lay.rowBytes;
        Rgba8 * out = &img.xy(0, size_t(imgRow));
        for (int64_t x = 0; x < lay.width; ++x, in += bytesPerPixel) {
            if (lay.bitsPerPixel == 8) {
                if (*in >= lay.palette.size())
                    throw VyException("BMP pixel refers beyond the colour table", path);
                out[x] = lay.palette[*in];
            } else
                out[x] = Rgba8(in[2], in[1], in[0], lay.bitsPerPixel == 32 ? in[3] : 255);
        }
    }
    return img;
}

}
}

bool loadBmp(String8 const & path, vimImg<Rgba8> & img)
{
    // A file that cannot be opened is the one failure told by the return value.
    if (!fileReadable(path))
        return false;
    std::vector<uint8_t> const bytes = loadRaw(path);
    VY_LOCAL::BmpLayout const lay = VY_LOCAL::parseHeaders(bytes, path);
    img = VY_LOCAL::decodePixels(bytes, lay, path);
    return true;
}

bool loadBmpGrey(String8 const & path, vimImg<unsigned char> & img)
{
    vimImg<Rgba8> colour;
    if (!loadBmp(path, colour))
        return false;
    vimImg<unsigned char> grey;
    grey.resize(colour.width, colour.height);
    for (size_t i = 0; i < colour.pixels.size(); ++i)
        grey.pixels[i] = colour.pixels[i].r();
    img = std::move(grey);
    return true;
}

}
