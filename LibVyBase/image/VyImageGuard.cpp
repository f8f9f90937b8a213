#include "image/VyImageGuard.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"

#include <cstring>

namespace Vy {

namespace {

bool startsWith(uint8_t const * data, size_t size, char const * magic)
{
    size_t const n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

uint32_t le16(uint8_t const * p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(uint8_t const * p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(uint8_t const * p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

[[noreturn]] void endsEarly(uint64_t needed, uint64_t have)
{
    throw VyException("image data ends early",
                      "pixel data needs " + toStr(needed) + " bytes, the file holds " + toStr(have));
}

// Walks the marker segments of a JPEG and checks every Huffman table definition: each
// table's 16 counts must add up to at most 256 codes, and its symbols must be there.
// Entropy-coded data after a scan header is skipped to the next marker, so the tables
// between the scans of a progressive JPEG are checked too.
void checkJpeg(uint8_t const * d, size_t size)
{
    auto bad = [](char const * why) { throw VyException("JPEG Huffman table invalid", why); };
    size_t pos = 2;
    while (pos + 1 < size) {
        if (d[pos] != 0xFF) {
            ++pos; // stray byte: stb resynchronises, so do we
            continue;
        }
        uint8_t const marker = d[pos + 1];
        pos += 2;
        if (marker == 0xFF) {
            --pos; // fill byte
            continue;
        }
        if (marker == 0xD9)
            return; // end of image
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length
        if (pos + 2 > size)
            return;
        size_t const length = be16(d + pos);
        if (length < 2)
            return; // stb refuses it itself
        size_t const end = std::min(size, pos + length);
        if (marker == 0xC4) {
            size_t p = pos + 2;
            while (p < end) {
                if (p + 17 > end)
                    bad("table header cut short");
                uint32_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += d[p + i];
                if (codes > 256)
                    bad("more than 256 codes");
                p += 17 + codes;
                if (p > end)
                    bad("symbols cut short");
            }
        }
        pos += length;
        if (marker == 0xDA) {
            // Entropy-coded data: 0xFF is followed by 0x00 (a data byte) or a restart
            // marker inside it; any other marker ends it.
            while (pos + 1 < size &&
                   !(d[pos] == 0xFF && d[pos + 1] != 0x00 && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7)))
                ++pos;
        }
    }
}

struct PnmHeader
{
    unsigned channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxVal = 0;
    size_t dataStart = 0;
};

// The header of a binary PNM: "P5" or "P6", then width, height and maximum value as
// decimal numbers separated by white space and '#' comments, then one white-space byte.
// Numbers are bounded (stb's own reader overflows an int on long ones).
std::optional<PnmHeader> parsePnm(uint8_t const * d, size_t size)
{
    if (size < 2 || d[0] != 'P' || (d[1] != '5' && d[1] != '6'))
        return std::nullopt;
    auto bad = [](char const * why) { throw VyException("PNM header invalid", why); };
    auto isSpace = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    PnmHeader h;
    h.channels = d[1] == '5' ? 1 : 3;
    size_t pos = 2;
    uint32_t values[3] = {};
    for (uint32_t & value : values) {
        for (;;) {
            while (pos < size && isSpace(d[pos]))
                ++pos;
            if (pos < size && d[pos] == '#') {
                while (pos < size && d[pos] != '\n' && d[pos] != '\r')
                    ++pos;
                continue;
            }
            break;
        }
        if (pos >= size || d[pos] < '0' || d[pos] > '9')
            bad("a size or maximum value that is not a number");
        uint64_t v = 0;
        while (pos < size && d[pos] >= '0' && d[pos] <= '9') {
            v = v * 10 + (d[pos++] - '0');
            if (v > 0x7FFFFFFF)
                bad("a number too large");
        }
        value = static_cast<uint32_t>(v);
    }
    h.width = values[0];
    h.height = values[1];
    h.maxVal = values[2];
    if (h.maxVal == 0 || h.maxVal > 65535)
        bad("a maximum value outside 1..65535");
    if (pos >= size || !isSpace(d[pos]))
        bad("no white space after the maximum value");
    h.dataStart = pos + 1;
    return h;
}

uint64_t pnmDataBytes(PnmHeader const & h)
{
    return uint64_t(h.width) * h.height * h.channels * (h.maxVal > 255 ? 2 : 1);
}

void checkPnm(uint8_t const * d, size_t size)
{
    std::optional<PnmHeader> const h = parsePnm(d, size);
    if (!h)
        return;
    uint64_t const have = size - std::min(size, h->dataStart);
    if (pnmDataBytes(*h) > have)
        endsEarly(pnmDataBytes(*h), have);
}

// BMP: the rows of uncompressed pixels (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS) padded
// to 4 bytes, from the stated pixel data offset.
void checkBmp(uint8_t const * d, size_t size)
{
    if (size < 30)
        return;
    uint32_t const offset = le32(d + 10);
    uint32_t const headerSize = le32(d + 14);
    uint64_t width = 0, height = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
    } else {
        if (size < 34)
            return;
        auto const w = static_cast<int32_t>(le32(d + 18));
        auto const h = static_cast<int32_t>(le32(d + 22));
        width = w < 0 ? 0 : uint64_t(w);
        height = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
        bits = le16(d + 28);
        compression = le32(d + 30);
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return; // run-length or embedded JPEG/PNG: sized by its data
    uint64_t const needed = (width * bits + 31) / 32 * 4 * height;
    uint64_t const have = size - std::min<size_t>(size, offset);
    if (needed > have)
        endsEarly(needed, have);
}

// TGA (the format stb tries when no other signature matches): colour-mapped, true-colour
// or grey pixels after the identification field and the colour map; run-length data
// takes at least one packet (1 + pixel bytes) per 128 pixels.
void checkTga(uint8_t const * d, size_t size)
{
    if (size < 18)
        return;
    uint32_t const type = d[2];
    bool const rle = type >= 9 && type <= 11;
    if (!(type >= 1 && type <= 3) && !rle)
        return;
    uint64_t const mapBytes = d[1] == 1 ? uint64_t(le16(d + 5)) * ((d[7] + 7) / 8) : 0;
    uint64_t const start = 18 + uint64_t(d[0]) + mapBytes;
    uint64_t const pixels = uint64_t(le16(d + 12)) * le16(d + 14);
    uint64_t const pixelBytes = (uint64_t(d[16]) + 7) / 8;
    uint64_t const needed = rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    uint64_t const have = size > start ? size - start : 0;
    if (needed > have)
        endsEarly(needed, have);
}

}

void checkImageBytes(uint8_t const * data, size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        checkJpeg(data, size);
    else if (startsWith(data, size, "BM"))
        checkBmp(data, size);
    else if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
        checkPnm(data, size);
    else if (!startsWith(data, size, "\x89PNG") && !startsWith(data, size, "GIF8") && !startsWith(data, size, "8BPS") &&
             !startsWith(data, size, "#?") && !startsWith(data, size, "\x53\x80\xF6\x34"))
        checkTga(data, size);
}

std::optional<ImgRgba8> decodePnm16(uint8_t const * data, size_t size)
{
    std::optional<PnmHeader> const h = parsePnm(data, size);
    if (!h || h->maxVal <= 255)
        return std::nullopt;
    if (h->width == 0 || h->height == 0)
        throw VyException("STB invalid image dimensions", "[" + toStr(h->width) + "," + toStr(h->height) + "]");
    if (uint64_t(h->width) * h->height > maxDecodedPixels)
        throw VyException("Image dimensions too large to decode", "[" + toStr(h->width) + "," + toStr(h->height) + "]");
    checkPnm(data, size);
    std::vector<Rgba8> pixels(size_t(h->width) * h->height);
    uint8_t const * p = data + h->dataStart;
    auto sample = [&] {
        uint32_t const v = std::min(be16(p), h->maxVal);
        p += 2;
        return static_cast<uint8_t>((v * 255 + h->maxVal / 2) / h->maxVal);
    };
    for (Rgba8 & px : pixels) {
        uint8_t const r = sample();
        uint8_t const g = h->channels == 3 ? sample() : r;
        uint8_t const b = h->channels == 3 ? sample() : r;
        px = Rgba8(r, g, b, 255);
    }
    return ImgRgba8(h->width, h->height, std::move(pixels));
}

}
