#include "image/VyImageGuard.hpp"

#include "core/VyException.hpp"
#include "image/VyImageIoStb.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool startsWith(uint8_t const * data, size_t size, char const * magic)
{
    size_t const n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

uint32_t le16(uint8_t const * p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(uint8_t const * p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(uint8_t const * p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t be32(uint8_t const * p) { return be16(p) << 16 | be16(p + 2); }

[[noreturn]] void endsEarly(uint64_t needed, uint64_t have)
{
    throw VyException("image data ends early",
                      "pixel data needs at least " + toStr(needed) + " bytes, the file holds " + toStr(have));
}

// The bytes after a header that ends at 'headerEnd' (none when it runs past the end).
uint64_t bytesAfter(size_t size, uint64_t headerEnd) { return size > headerEnd ? size - headerEnd : 0; }

void needBytes(uint64_t needed, uint64_t have)
{
    if (needed > have)
        endsEarly(needed, have);
}

// Rounded up, and without overflow for any numerator (a saturated product included).
uint64_t ceilDiv(uint64_t num, uint64_t den) { return num / den + (num % den != 0 ? 1 : 0); }

// The product of stated sizes, or the largest count when it would not fit: a size too
// large to count needs more bytes than any file holds. A product that wrapped around
// could instead come out small enough to pass.
uint64_t mulSat(uint64_t a, uint64_t b)
{
    uint64_t ret = 0;
    return __builtin_mul_overflow(a, b, &ret) ? UINT64_MAX : ret;
}

template<class... More>
uint64_t product(uint64_t first, More... more)
{
    ((first = mulSat(first, uint64_t(more))), ...);
    return first;
}

// Bytes of every fixed header read below (PIC's, the longest, ends at 104); shorter data
// is checked as padded with zeros to this length.
constexpr size_t headerPad = 128;

// Walks the marker segments of a JPEG from 'pos' (after its start-of-image marker) and
// checks every Huffman table definition: each table's 16 counts must add up to at most
// 256 codes, and its symbols must be there. Entropy-coded data after a scan header is
// skipped to the next marker, so the tables between the scans of a progressive JPEG are
// checked too (for a header, the walk ends at the first scan).
//
// For whole bytes, the entropy-coded data must also be able to cover the stated size:
// every scan codes each 8 x 8 block of its components in at least one bit (a DC
// coefficient comes first for every block, baseline or progressive), so the data bits
// must number at least the blocks of the least sampled component. stb itself decodes a
// scan whose data stops at a marker as if zero bits followed, however large the frame.
void checkJpeg(uint8_t const * d, size_t size, size_t pos, ImageBytes extent)
{
    auto bad = [](char const * why) { throw VyException("JPEG Huffman table invalid", why); };
    auto isRestart = [](uint8_t m) { return m >= 0xD0 && m <= 0xD7; };
    uint64_t minBlocks = 0;  // of the least sampled component, once a frame header is seen
    bool defined[2][4] = {}; // Huffman tables defined so far: [DC 0, AC 1][id]
    bool progressive = false;
    uint64_t dataBytes = 0; // entropy-coded bytes, restart markers left out
    auto checkData = [&] {
        if (extent == ImageBytes::whole && minBlocks > 0 && dataBytes * 8 < minBlocks)
            endsEarly(ceilDiv(minBlocks, 8), dataBytes);
    };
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
            break; // end of image
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length
        if (pos + 2 > size)
            break;
        size_t const length = be16(d + pos);
        if (length < 2)
            break; // stb refuses it, but only once it has decoded the scans before it
        size_t const end = std::min(size, pos + length);
        if (marker == 0xC4) {
            size_t p = pos + 2;
            while (p < end) {
                if (p + 17 > end)
                    bad("table header cut short");
                uint32_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += d[p + i];
                if ((d[p] >> 4) <= 1 && (d[p] & 15) <= 3)
                    defined[d[p] >> 4][d[p] & 15] = true;
                if (codes > 256)
                    bad("more than 256 codes");
                p += 17 + codes;
                if (p > end)
                    bad("symbols cut short");
            }
        }
        if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && minBlocks == 0 && pos + 8 <= end) {
            // Frame header: precision, height, width, component count, then per component
            // its id, sampling factors (horizontal high nibble) and quantisation table.
            uint64_t const height = be16(d + pos + 3), width = be16(d + pos + 5);
            size_t const count = d[pos + 7];
            if (pos + 8 + 3 * count <= end && count > 0) {
                uint32_t hMax = 1, vMax = 1;
                for (size_t c = 0; c < count; ++c) {
                    hMax = std::max<uint32_t>(hMax, d[pos + 9 + 3 * c] >> 4);
                    vMax = std::max<uint32_t>(vMax, d[pos + 9 + 3 * c] & 15);
                }
                for (size_t c = 0; c < count; ++c) {
                    uint32_t const h = d[pos + 9 + 3 * c] >> 4, v = d[pos + 9 + 3 * c] & 15;
                    uint64_t const blocks =
                        product(ceilDiv(ceilDiv(width * h, hMax), 8), ceilDiv(ceilDiv(height * v, vMax), 8));
                    minBlocks = c == 0 ? blocks : std::min(minBlocks, blocks);
                }
            }
        }
        if (marker == 0xC2)
            progressive = true;
        if (marker == 0xDA && pos + 3 <= end) {
            // A scan's components name the tables it decodes with; stb decodes with a table
            // never defined as if it were empty and reads past its code limits. Baseline
            // scans use both kinds, progressive DC scans (first pass) DC, AC scans AC.
            size_t const count = d[pos + 2];
            size_t const spectral = pos + 3 + 2 * count;
            if (spectral + 3 <= end) {
                bool const dcScan = d[spectral] == 0;
                bool const useDc = !progressive || (dcScan && (d[spectral + 2] >> 4) == 0);
                bool const useAc = !progressive || !dcScan;
                for (size_t c = 0; c < count; ++c) {
                    uint8_t const tables = d[pos + 4 + 2 * c];
                    if ((useDc && !defined[0][(tables >> 4) & 3]) || (useAc && !defined[1][tables & 3]))
                        bad("a scan uses a table that is not defined");
                }
            }
        }
        pos += length;
        if (marker == 0xDA && extent == ImageBytes::header)
            return; // the header ends at the first scan
        if (marker == 0xDA) {
            // Entropy-coded data: 0xFF is followed by 0x00 (a data byte) or a restart
            // marker inside it; any other marker ends it.
            while (pos < size) {
                if (d[pos] == 0xFF && pos + 1 < size && d[pos + 1] != 0x00) {
                    if (!isRestart(d[pos + 1]))
                        break;
                    pos += 2;
                    continue;
                }
                ++dataBytes;
                ++pos;
            }
        }
    }
    checkData();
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

uint64_t pnmDataBytes(PnmHeader const & h) { return product(h.width, h.height, h.channels, h.maxVal > 255 ? 2 : 1); }

void checkPnm(uint8_t const * d, size_t size, ImageBytes extent)
{
    std::optional<PnmHeader> const h = parsePnm(d, size);
    if (!h || extent == ImageBytes::header)
        return;
    needBytes(pnmDataBytes(*h), bytesAfter(size, h->dataStart));
}

// BMP: the rows of uncompressed pixels (BI_RGB, BI_BITFIELDS, and to stb any negative
// compression code) padded to 4 bytes, from the stated pixel data offset.
void checkBmp(uint8_t const * d, size_t size)
{
    uint32_t const offset = le32(d + 10);
    uint32_t const headerSize = le32(d + 14);
    uint64_t width = 0, height = 0, bits = 0;
    int32_t compression = 0; // stb reads it as a signed number
    if (headerSize == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
    } else {
        auto const w = static_cast<int32_t>(le32(d + 18));
        auto const h = static_cast<int32_t>(le32(d + 22));
        width = w < 0 ? 0 : uint64_t(w);
        height = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
        bits = le16(d + 28);
        compression = static_cast<int32_t>(le32(d + 30));
    }
    if (compression == 1 || compression == 2 || compression >= 4)
        return; // run-length or embedded JPEG/PNG, which stb refuses; any other is uncompressed to stb
    // A stated 0 bits per pixel (which stb refuses only after allocating the whole image)
    // still takes a 4-byte row per row.
    needBytes(product(ceilDiv(product(width, std::max<uint64_t>(bits, 1)), 32), 4, height), bytesAfter(size, offset));
}

// TGA (the format stb tries when no other signature matches): colour-mapped, true-colour
// or grey pixels after the identification field and the colour map; run-length data
// takes at least one packet (1 + pixel bytes) per 128 pixels.
void checkTga(uint8_t const * d, size_t size)
{
    uint32_t const type = d[2];
    bool const rle = type >= 9 && type <= 11;
    if (!(type >= 1 && type <= 3) && !rle)
        return;
    uint64_t const mapBytes = d[1] == 1 ? uint64_t(le16(d + 5)) * ((d[7] + 7) / 8) : 0;
    uint64_t const start = 18 + uint64_t(d[0]) + mapBytes;
    uint64_t const pixels = product(le16(d + 12), le16(d + 14));
    uint64_t const pixelBytes = ceilDiv(d[16], 8);
    uint64_t const needed = rle ? product(ceilDiv(pixels, 128), 1 + pixelBytes) : product(pixels, pixelBytes);
    uint64_t const have = size > start ? size - start : 0;
    if (needed > have)
        endsEarly(needed, have);
}

}
}

// PNG: chunks, each a length, a type, the data and a CRC, up to the end chunk. The first
// IHDR (after a CgBI chunk in Apple's variant) states size, bit depth and colour type;
// the filtered rows (a filter byte each) come deflated, and deflate makes at most 1032
// bytes of one (a 258-byte match in two bits). The first image data chunk must not be
// empty. No chunk may be 2^31 bytes or longer, as the format says: stb takes the length
// for a signed skip and, for a negative one, goes on from the end of its read buffer, so
// from there on it reads other chunks than this walk does.
void checkPng(uint8_t const * d, size_t size)
{
    bool headerSeen = false, dataSeen = false;
    for (size_t pos = 8; pos + 8 <= size;) {
        uint32_t const length = VY_LOCAL::be32(d + pos);
        if (length > 0x7FFFFFFFu)
            throw VyException("PNG chunk invalid", "a chunk length of 2^31 or more: " + toStr(length));
        uint8_t const * type = d + pos + 4;
        uint64_t const dataAt = pos + 8;
        if (std::memcmp(type, "IEND", 4) == 0)
            return;
        if (!headerSeen && std::memcmp(type, "IHDR", 4) == 0) {
            headerSeen = true;
            if (length < 13 || dataAt + 13 > size)
                return; // stb refuses it itself
            uint8_t const * h = d + dataAt;
            uint64_t const width = VY_LOCAL::be32(h);
            uint64_t const height = VY_LOCAL::be32(h + 4);
            static constexpr uint8_t channelsOf[7] = {1, 0, 3, 1, 2, 0, 4};
            uint64_t const channels = h[9] < 7 ? channelsOf[h[9]] : 0;
            uint64_t const rowBytes = 1 + VY_LOCAL::ceilDiv(VY_LOCAL::product(width, channels, h[8]), 8);
            VY_LOCAL::needBytes(VY_LOCAL::ceilDiv(VY_LOCAL::product(rowBytes, height), 1032),
                                VY_LOCAL::bytesAfter(size, dataAt + length + 4));
        }
        // stb copies a first image data chunk into a buffer it has not made yet when the
        // chunk is empty (a copy of nothing to a null pointer): such a file is refused.
        if (!dataSeen && std::memcmp(type, "IDAT", 4) == 0) {
            dataSeen = true;
            if (length == 0)
                throw VyException("PNG chunk invalid", "an empty image data chunk first");
        }
        pos = size_t(std::min<uint64_t>(size, dataAt + length + 4));
    }
}

// GIF: stb allocates and clears the logical screen (9 bytes a pixel) before it reads the
// first frame. A code of w bits makes fewer than 2^w pixels and codes are at most 12 bits
// wide (13 only with a 4096-entry start, whose strings stay shorter), so a byte of LZW
// data makes at most 8 * 4096 / 12 pixels.
void checkGif(uint8_t const * d, size_t size)
{
    uint64_t const pixels = VY_LOCAL::product(VY_LOCAL::le16(d + 6), VY_LOCAL::le16(d + 8));
    VY_LOCAL::needBytes(VY_LOCAL::ceilDiv(VY_LOCAL::product(pixels, 12), 8 * 4096), VY_LOCAL::bytesAfter(size, 13));
}

// PSD: a 26-byte header (channels, height, width, bits per sample), three sections that
// state their lengths, a compression code, then the channels one after the other: raw,
// or PackBits (a row byte count per row and channel, then at most 128 samples per 2 bytes).
// stb fills a channel that the file lacks, so at least one channel must be there.
void checkPsd(uint8_t const * d, size_t size)
{
    uint64_t const channels = std::max<uint64_t>(1, VY_LOCAL::be16(d + 12));
    uint64_t const height = VY_LOCAL::be32(d + 14);
    uint64_t const width = VY_LOCAL::be32(d + 18);
    uint64_t const sampleBytes = VY_LOCAL::be16(d + 22) == 16 ? 2 : 1;
    uint64_t pos = 26;
    for (int section = 0; section < 3 && pos + 4 <= size; ++section)
        pos += 4 + (VY_LOCAL::be32(d + pos));
    bool const raw = pos + 2 <= size && VY_LOCAL::be16(d + pos) == 0;
    uint64_t const pixels = VY_LOCAL::product(width, height);
    uint64_t const needed = raw ? VY_LOCAL::product(pixels, channels, sampleBytes)
                                : VY_LOCAL::product(channels, 2 * height + 2 * VY_LOCAL::ceilDiv(pixels, 128));
    VY_LOCAL::needBytes(needed, VY_LOCAL::bytesAfter(size, pos + 2));
}

// Softimage PIC: width and height at byte 92, packet descriptions from byte 104, then the
// rows. The shortest row of one channel is a repeat run: a count byte and a value for up
// to 255 pixels, or a count byte, a 16-bit count and a value for a whole row (4 bytes).
void checkPic(uint8_t const * d, size_t size)
{
    uint64_t const width = VY_LOCAL::be16(d + 92), height = VY_LOCAL::be16(d + 94);
    uint64_t const rowBytes = std::min({width, 2 * VY_LOCAL::ceilDiv(width, 255), uint64_t(4)});
    VY_LOCAL::needBytes(VY_LOCAL::product(height, rowBytes), VY_LOCAL::bytesAfter(size, 104));
}

// The run-length rows of a Radiance HDR from 'pos', walked as stb reads them: per row a
// 4-byte header (2, 2, then the width in 16 bits), then for each of the 4 components
// counts until the row is full: above 128 a run (one value for count - 128 pixels),
// otherwise that many values. stb reads zeros past the end of the data, and a count of 0
// takes no pixel, so data that ends inside a row would keep it reading for ever: such
// data is refused. A row header that is not a run-length one makes stb read the whole
// image again flat from there (4 bytes a pixel). Rows and counts stb refuses end the walk.
void checkHdrRuns(uint8_t const * d, size_t size, uint64_t pos, uint64_t width, uint64_t height)
{
    auto byteAt = [&](uint64_t at) {
        if (at >= size)
            VY_LOCAL::endsEarly(at + 1, size);
        return d[at];
    };
    for (uint64_t row = 0; row < height; ++row) {
        byteAt(pos + 3);
        if (d[pos] != 2 || d[pos + 1] != 2 || (d[pos + 2] & 0x80) != 0) {
            VY_LOCAL::needBytes(VY_LOCAL::product(4, width, height), size - pos);
            return;
        }
        if ((uint64_t(d[pos + 2]) << 8 | d[pos + 3]) != width)
            return; // stb refuses it itself
        pos += 4;
        for (int component = 0; component < 4; ++component) {
            for (uint64_t filled = 0; filled < width;) {
                uint64_t count = byteAt(pos++);
                bool const run = count > 128;
                if (run)
                    count -= 128;
                if (count > width - filled)
                    return;                             // stb refuses it itself
                uint64_t const bytes = run ? 1 : count; // the run's value, or the values
                if (bytes > 0)
                    byteAt(pos + bytes - 1);
                pos += bytes;
                filled += count;
            }
        }
    }
}

// Radiance HDR: text lines up to an empty one, then "-Y <height> +X <width>" (numbers as
// strtol reads them) and the rows: flat (4 bytes a pixel) for widths below 8 or from
// 32768, otherwise run-length coded per component (a 4-byte row header, then at most 127
// values per 2 bytes; walked whole by checkHdrRuns).
void checkHdr(uint8_t const * d, size_t size)
{
    uint8_t const * end = d + size;
    uint8_t const * blank = nullptr;
    for (uint8_t const * p = d; p + 1 < end && !blank; ++p)
        if (p[0] == '\n' && p[1] == '\n')
            blank = p + 2;
    if (!blank)
        return; // stb refuses it itself
    // A positive number after the prefix; none for anything stb refuses or decodes to no pixels.
    auto number = [&](uint8_t const *& p, char const * prefix) -> std::optional<uint64_t> {
        while (p < end && *p == ' ')
            ++p;
        for (; *prefix; ++prefix, ++p)
            if (p >= end || *p != uint8_t(*prefix))
                return std::nullopt;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r'))
            ++p;
        bool const negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        uint64_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            v = std::min<uint64_t>(v * 10 + (*p - '0'), uint64_t(1) << 32);
        if (negative || v == 0)
            return std::nullopt;
        return v;
    };
    uint8_t const * p = blank;
    std::optional<uint64_t> const height = number(p, "-Y ");
    std::optional<uint64_t> const width = height ? number(p, "+X ") : std::nullopt;
    if (!width)
        return; // stb refuses it itself, or decodes no pixel
    while (p < end && *p != '\n')
        ++p;
    uint64_t const dataAt = uint64_t(p - d) + 1;
    // stb allocates the whole image before it reads a row: the shortest rows (flat, or a
    // 4-byte header and at most 127 values per 2 bytes) must fit the data first.
    bool const flat = *width < 8 || *width >= 32768;
    uint64_t const rowBytes = flat ? 4 * *width : 4 + 4 * 2 * VY_LOCAL::ceilDiv(*width, 127);
    VY_LOCAL::needBytes(VY_LOCAL::product(*height, rowBytes), VY_LOCAL::bytesAfter(size, dataAt));
    if (!flat)
        checkHdrRuns(d, size, dataAt, *width, *height);
}

// The offset after a JPEG's start-of-image marker: stb takes any number of 0xFF fill
// bytes in front of it. None when the bytes do not start so.
std::optional<size_t> jpegStart(uint8_t const * d, size_t size)
{
    size_t pos = 0;
    while (pos < size && d[pos] == 0xFF)
        ++pos;
    if (pos == 0 || pos >= size || d[pos] != 0xD8)
        return std::nullopt;
    return pos + 1;
}


void checkImageBytes(uint8_t const * data, size_t size, ImageBytes extent)
{
    // stb reads a header that the data cuts short as if zeros followed (and only then
    // fails, after allocating for what it read): the fixed headers are checked the same
    // way, from a copy padded with zeros. 'size' stays the real size.
    std::array<uint8_t, VY_LOCAL::headerPad> padded{};
    if (size < padded.size()) {
        std::copy(data, data + size, padded.begin());
        data = padded.data();
    }
    bool const whole = extent == ImageBytes::whole;
    if (std::optional<size_t> const jpeg = jpegStart(data, size))
        VY_LOCAL::checkJpeg(data, size, *jpeg, extent);
    else if (VY_LOCAL::startsWith(data, size, "\x89PNG")) {
        if (whole)
            checkPng(data, size);
    } else if (VY_LOCAL::startsWith(data, size, "GIF8")) {
        if (whole)
            checkGif(data, size);
    } else if (VY_LOCAL::startsWith(data, size, "8BPS")) {
        if (whole)
            checkPsd(data, size);
    } else if (VY_LOCAL::startsWith(data, size, "\x53\x80\xF6\x34")) {
        if (whole)
            checkPic(data, size);
    } else if (VY_LOCAL::startsWith(data, size, "#?")) {
        if (whole)
            checkHdr(data, size);
    } else if (VY_LOCAL::startsWith(data, size, "BM")) {
        if (whole)
            VY_LOCAL::checkBmp(data, size);
    } else if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
        VY_LOCAL::checkPnm(data, size, extent);
    else if (whole)
        VY_LOCAL::checkTga(data, size);
}

std::optional<ImgRgba8> decodePnm16(uint8_t const * data, size_t size)
{
    std::optional<VY_LOCAL::PnmHeader> const h = VY_LOCAL::parsePnm(data, size);
    if (!h || h->maxVal <= 255)
        return std::nullopt;
    if (h->width == 0 || h->height == 0)
        throw VyException("STB invalid image dimensions", "[" + toStr(h->width) + "," + toStr(h->height) + "]");
    if (uint64_t(h->width) * h->height > maxDecodedPixels)
        throw VyException("Image dimensions too large to decode", "[" + toStr(h->width) + "," + toStr(h->height) + "]");
    VY_LOCAL::checkPnm(data, size, ImageBytes::whole);
    std::vector<Rgba8> pixels(size_t(h->width) * h->height);
    uint8_t const * p = data + h->dataStart;
    auto sample = [&] {
        uint32_t const v = std::min(VY_LOCAL::be16(p), h->maxVal);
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

std::optional<ImgRgba8> decodePsdWithAlpha(uint8_t const * data, size_t size)
{
    if (size < 26 || !VY_LOCAL::startsWith(data, size, "8BPS") || VY_LOCAL::be16(data + 4) != 1)
        return std::nullopt;
    uint32_t const channels = VY_LOCAL::be16(data + 12), height = VY_LOCAL::be32(data + 14),
                   width = VY_LOCAL::be32(data + 18);
    uint32_t const depth = VY_LOCAL::be16(data + 22);
    if (channels < 4 || channels > 16 || (depth != 8 && depth != 16) || VY_LOCAL::be16(data + 24) != 3)
        return std::nullopt;
    uint64_t pos = 26;
    for (int section = 0; section < 3 && pos + 4 <= size; ++section)
        pos += 4 + uint64_t(VY_LOCAL::be32(data + pos));
    if (pos + 2 > size)
        VY_LOCAL::endsEarly(pos + 2, size);
    uint32_t const compression = VY_LOCAL::be16(data + pos);
    if (compression > 1)
        return std::nullopt;
    pos += 2;
    if (width == 0 || height == 0)
        throw VyException("STB invalid image dimensions", "[" + toStr(width) + "," + toStr(height) + "]");
    if (uint64_t(width) * height > maxDecodedPixels)
        throw VyException("Image dimensions too large to decode", "[" + toStr(width) + "," + toStr(height) + "]");
    checkPsd(data, size);
    size_t const count = size_t(width) * height;
    auto byteAt = [&](uint64_t at) {
        if (at >= size)
            VY_LOCAL::endsEarly(at + 1, size);
        return data[at];
    };
    std::vector<Rgba8> pixels(count);
    if (compression == 1) {
        pos += uint64_t(height) * channels * 2; // the row byte counts
        for (size_t c = 0; c < 4; ++c) {
            size_t done = 0;
            while (done < count) {
                uint32_t const len = byteAt(pos++);
                if (len == 128)
                    continue;
                size_t const run = len < 128 ? len + 1 : 257 - len;
                if (run > count - done)
                    throw VyException("PSD data invalid", "a run past the end of its channel");
                for (size_t i = 0; i < run; ++i)
                    pixels[done + i].m_c[c] = byteAt(len < 128 ? pos + i : pos);
                pos += len < 128 ? run : 1;
                done += run;
            }
        }
    } else {
        uint64_t const sampleBytes = depth / 8;
        for (size_t c = 0; c < 4; ++c) {
            if (pos + count * sampleBytes > size)
                VY_LOCAL::endsEarly(pos + count * sampleBytes, size);
            for (size_t i = 0; i < count; ++i)
                pixels[i].m_c[c] = data[pos + i * sampleBytes];
            pos += count * sampleBytes;
        }
    }
    for (Rgba8 & px : pixels) {
        uint8_t const alpha = px.m_c[3];
        if (alpha == 0 || alpha == 255)
            continue;
        float const a = float(alpha) / 255.0f;
        float const ra = 1.0f / a;
        float const invA = 255.0f * (1.0f - ra);
        for (size_t c = 0; c < 3; ++c)
            px.m_c[c] = static_cast<uint8_t>(std::clamp(float(px.m_c[c]) * ra + invA, 0.0f, 255.0f));
    }
    return ImgRgba8(width, height, std::move(pixels));
}

}
