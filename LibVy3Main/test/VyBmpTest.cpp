/*
 * Builds BMP files in memory, byte by byte, saves them and checks what loadBmp and loadBmpGrey
 * make of them. makeBmp supplies the headers, and many refusal cases overwrite single header
 * fields through putLe before the file is saved. Files that load are compared by pixel values,
 * which covers channel order, row order and padding. Where loadBmp must fail, the image starts as
 * the sentinel and has to equal it afterwards.
 */
#include "legacy/VyBmp.hpp"

#include "VyTestSupport.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

// The directory is made once, at the first call, and the static keeps its path for later ones. It
// ends in a slash so that the name can be appended.
String8 scratch(char const * name)
{
    static String8 const dir = [] {
        String8 const made = String8(VY_BUILD_DIR) + "/scratch/VyBmpTest/";
        std::filesystem::create_directories(toFsPath(made));
        return made;
    }();
    return dir + name;
}

// Overwrites n bytes in place, lowest first, whatever the byte order of the machine: 40 in 4 bytes
// becomes 28 00 00 00 in hex. n may be at most 4, as a larger shift of a 32-bit value is
// undefined, and b must already reach at + n.
void putLe(Bytes & b, size_t at, uint32_t v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The two headers of an uncompressed BMP, followed by 'gap' (palette) and 'pixels'.
Bytes makeBmp(int32_t width, int32_t height, uint16_t bits, Bytes const & gap, Bytes const & pixels)
{
    // 54 is the 14-byte file header plus the 40-byte info header. Zero filling also sets the
    // fields that stay unwritten, such as compression at 30 and the colour count at 46, where 0
    // means uncompressed and the full table.
    Bytes b(54 + gap.size() + pixels.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, uint32_t(54 + gap.size() + pixels.size()), 4);
    // The pixel offset grows with the palette: 256 entries of 4 bytes give 54 + 1024 = 1078.
    putLe(b, 10, uint32_t(54 + gap.size()), 4);
    putLe(b, 14, 40, 4);
    putLe(b, 18, uint32_t(width), 4);
    putLe(b, 22, uint32_t(height), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, bits, 2);
    std::copy(gap.begin(), gap.end(), b.begin() + 54);
    std::copy(pixels.begin(), pixels.end(), b.begin() + 54 + std::ptrdiff_t(gap.size()));
    return b;
}

Bytes greyPalette(size_t entries)
{
    Bytes p;
    for (size_t i = 0; i < entries; ++i)
        p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return p;
}

String8 written(char const * name, Bytes const & bytes)
{
    String8 const path = scratch(name);
    saveRaw(bytes, path, false);
    return path;
}

vimImg<Rgba8> sentinel()
{
    vimImg<Rgba8> img;
    img.resize(1, 1, Rgba8(7, 7, 7, 7));
    return img;
}

}
}

TEST(VyBmp, ThirtyTwoBitRowsAreStoredBottomUp)
{
    // 1 x 2: the first row in the file is the bottom row of the picture.
    VY_LOCAL::Bytes const pixels{1, 2, 3, 4, 10, 20, 30, 40};
    vimImg<Rgba8> img;
    ASSERT_TRUE(loadBmp(VY_LOCAL::written("bgra.bmp", VY_LOCAL::makeBmp(1, 2, 32, {}, pixels)), img));
    ASSERT_EQ(img.width, 1);
    ASSERT_EQ(img.height, 2);
    // File bytes are blue, green, red, alpha, hence 1, 2, 3, 4 reads as (3, 2, 1, 4).
    EXPECT_EQ(img.xy(0, 1), Rgba8(3, 2, 1, 4));
    EXPECT_EQ(img.xy(0, 0), Rgba8(30, 20, 10, 40));
}

TEST(VyBmp, TwentyFourBitRowsArePadded)
{
    // 3 pixels of 3 bytes and 3 padding bytes per row; the second row starts at byte 12.
    VY_LOCAL::Bytes pixels(24, 0xEE);
    // Each byte encodes its place: row 1, pixel 1, channel 2 holds 112. Padding stays 0xEE, a
    // value that no channel has, so a wrong row length would show.
    for (size_t row = 0; row < 2; ++row)
        for (size_t x = 0; x < 3; ++x)
            for (size_t c = 0; c < 3; ++c)
                pixels[row * 12 + x * 3 + c] = uint8_t(100 * row + 10 * x + c);
    vimImg<Rgba8> img;
    ASSERT_TRUE(loadBmp(VY_LOCAL::written("rgb.bmp", VY_LOCAL::makeBmp(3, 2, 24, {}, pixels)), img));
    EXPECT_EQ(img.xy(0, 1), Rgba8(2, 1, 0, 255));
    EXPECT_EQ(img.xy(2, 1), Rgba8(22, 21, 20, 255));
    EXPECT_EQ(img.xy(1, 0), Rgba8(112, 111, 110, 255));
}

TEST(VyBmp, NegativeHeightIsTopRowFirst)
{
    vimImg<Rgba8> img;
    ASSERT_TRUE(loadBmp(
        VY_LOCAL::written("topdown.bmp", VY_LOCAL::makeBmp(1, -2, 32, {}, VY_LOCAL::Bytes{1, 2, 3, 4, 10, 20, 30, 40})),
        img));
    EXPECT_EQ(img.xy(0, 0), Rgba8(3, 2, 1, 4));
    EXPECT_EQ(img.xy(0, 1), Rgba8(30, 20, 10, 40));
}

TEST(VyBmp, EightBitFilesAreReadThroughTheirPalette)
{
    // A full grey table (pixel data at byte 1078) gives grey levels.
    VY_LOCAL::Bytes const indices{0, 128, 255, 0};
    vimImg<Rgba8> grey;
    ASSERT_TRUE(
        loadBmp(VY_LOCAL::written("grey8.bmp", VY_LOCAL::makeBmp(3, 1, 8, VY_LOCAL::greyPalette(256), indices)), grey));
    EXPECT_EQ(grey.pixels,
              (std::vector<Rgba8>{Rgba8(0, 0, 0, 255), Rgba8(128, 128, 128, 255), Rgba8(255, 255, 255, 255)}));

    // A colour table is honoured, and so is a shorter one stated in the header.
    VY_LOCAL::Bytes palette{255, 0, 0, 0, 0, 0, 255, 0}; // blue, red
    VY_LOCAL::Bytes bytes = VY_LOCAL::makeBmp(2, 1, 8, palette, VY_LOCAL::Bytes{1, 0, 0, 0});
    // States a table of two colours in the header, where makeBmp leaves 0.
    VY_LOCAL::putLe(bytes, 46, 2, 4);
    vimImg<Rgba8> colour;
    ASSERT_TRUE(loadBmp(VY_LOCAL::written("colour8.bmp", bytes), colour));
    EXPECT_EQ(colour.pixels, (std::vector<Rgba8>{Rgba8(255, 0, 0, 255), Rgba8(0, 0, 255, 255)}));

    vimImg<Rgba8> img = VY_LOCAL::sentinel();
    // The header count is 0 here, so only the 8 bytes between the headers and the pixel data limit
    // the table to two colours, and index 2 falls outside it.
    VyException const beyond = caught([&] {
        loadBmp(VY_LOCAL::written("index-beyond.bmp", VY_LOCAL::makeBmp(2, 1, 8, palette, VY_LOCAL::Bytes{2, 0, 0, 0})),
                img);
    });
    EXPECT_EQ(beyond.contexts.at(0).msg, "BMP pixel refers beyond the colour table");
    VyException const missing = caught([&] {
        loadBmp(VY_LOCAL::written("no-palette.bmp", VY_LOCAL::makeBmp(4, 1, 8, {}, VY_LOCAL::Bytes{1, 2, 3, 4})), img);
    });
    EXPECT_EQ(missing.contexts.at(0).msg, "BMP colour table missing");
    EXPECT_EQ(img, VY_LOCAL::sentinel());
}

TEST(VyBmp, GreyKeepsTheRedChannel)
{
    vimImg<unsigned char> grey;
    ASSERT_TRUE(loadBmpGrey(
        VY_LOCAL::written("for-grey.bmp", VY_LOCAL::makeBmp(2, 1, 32, {}, VY_LOCAL::Bytes{1, 2, 3, 4, 5, 6, 7, 8})),
        grey));
    // Red is the third byte of each pixel, so 3 and 7 remain and the other channels have no
    // influence.
    EXPECT_EQ(grey.pixels, (std::vector<unsigned char>{3, 7}));
    EXPECT_FALSE(loadBmpGrey(VY_LOCAL::scratch("no-such.bmp"), grey));
}

TEST(VyBmp, MissingFileReturnsFalse)
{
    vimImg<Rgba8> img = VY_LOCAL::sentinel();
    EXPECT_FALSE(loadBmp(VY_LOCAL::scratch("no-such.bmp"), img));
    EXPECT_EQ(img, VY_LOCAL::sentinel());
}

// Every refused file raises naming the file and leaves the image as it was.
TEST(VyBmp, RefusedFiles)
{
    VY_LOCAL::Bytes const good = VY_LOCAL::makeBmp(3, 2, 24, {}, VY_LOCAL::Bytes(24, 9));
    VY_LOCAL::Bytes sixteenBit = VY_LOCAL::makeBmp(2, 2, 16, {}, VY_LOCAL::Bytes(8, 0));
    VY_LOCAL::Bytes bigHeader = good,
                    rle = VY_LOCAL::makeBmp(2, 2, 8, VY_LOCAL::greyPalette(256), VY_LOCAL::Bytes(8, 0)), planes = good;
    VY_LOCAL::putLe(bigHeader, 14, 124, 4);
    VY_LOCAL::putLe(rle, 30, 1, 4);
    VY_LOCAL::putLe(planes, 26, 2, 2);
    VY_LOCAL::Bytes lowOffset = good;
    VY_LOCAL::putLe(lowOffset, 10, 20, 4);
    VY_LOCAL::Bytes hugeSize = good;
    // The pixels would take 3 x 2^60 bytes. That product is 0 in 32 bits, so it needs a wider type
    // to be seen as more than the file holds.
    VY_LOCAL::putLe(hugeSize, 18, 1u << 30, 4);
    VY_LOCAL::putLe(hugeSize, 22, 1u << 30, 4);
    VY_LOCAL::Bytes offsetBeyond = good;
    // 2^31 would be negative as a signed 32-bit number and must still count as far beyond the end.
    VY_LOCAL::putLe(offsetBeyond, 10, 1u << 31, 4);
    VY_LOCAL::Bytes manyColours = VY_LOCAL::makeBmp(1, 1, 8, VY_LOCAL::greyPalette(256), VY_LOCAL::Bytes(4, 0));
    VY_LOCAL::putLe(manyColours, 46, 100000, 4);

    struct Case
    {
        char const * name;
        VY_LOCAL::Bytes bytes;
        char const * msg;
    };
    // In pixels-cut.bmp the missing byte is mere padding, as a row has 9 bytes of pixels in 12,
    // yet the file is refused. header-cut.bmp stops after 30 bytes, inside the headers.
    std::vector<Case> const cases = {
        {"text.bmp", VY_LOCAL::Bytes{'h', 'e', 'l', 'l', 'o'}, "File is not a BMP file"},
        {"empty.bmp", VY_LOCAL::Bytes{}, "File is not a BMP file"},
        {"sixteen.bmp", sixteenBit, "Unsupported DIB type"},
        {"v5header.bmp", bigHeader, "Unsupported DIB type"},
        {"rle8.bmp", rle, "Unsupported DIB type"},
        {"planes.bmp", planes, "Unsupported DIB type"},
        {"many-colours.bmp", manyColours, "Unsupported DIB type"},
        {"header-cut.bmp", VY_LOCAL::Bytes(good.begin(), good.begin() + 30), "BMP file ends early"},
        {"pixels-cut.bmp", VY_LOCAL::Bytes(good.begin(), good.end() - 1), "BMP file ends early"},
        {"huge.bmp", hugeSize, "BMP file ends early"},
        {"offset-beyond.bmp", offsetBeyond, "BMP file ends early"},
        {"zero-width.bmp", VY_LOCAL::makeBmp(0, 2, 24, {}, {}), "BMP image has no pixels"},
        {"zero-height.bmp", VY_LOCAL::makeBmp(2, 0, 24, {}, {}), "BMP image has no pixels"},
        {"negative-width.bmp", VY_LOCAL::makeBmp(-2, 2, 24, {}, VY_LOCAL::Bytes(16, 0)), "BMP image has no pixels"},
        {"low-offset.bmp", lowOffset, "BMP pixel data offset inside the headers"},
    };
    for (Case const & c : cases) {
        String8 const path = VY_LOCAL::written(c.name, c.bytes);
        vimImg<Rgba8> img = VY_LOCAL::sentinel();
        VyException const exc = caught([&] { loadBmp(path, img); });
        ASSERT_FALSE(exc.contexts.empty()) << c.name;
        EXPECT_EQ(exc.contexts[0].msg, String8(c.msg)) << c.name;
        EXPECT_EQ(exc.contexts[0].data, path) << c.name;
        EXPECT_EQ(img, VY_LOCAL::sentinel()) << c.name;
        vimImg<unsigned char> grey;
        // The grey loader has to refuse the same files with the same messages.
        EXPECT_EQ(caught([&] { loadBmpGrey(path, grey); }).contexts.at(0).msg, String8(c.msg)) << c.name;
    }
}
