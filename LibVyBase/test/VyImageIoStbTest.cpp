#include "image/VyImageIoStb.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "image/VyImageGuard.hpp"
#include "image/VyStbOutput.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Bytes = std::vector<uint8_t>;

String8 stbScratchDir()
{
    static String8 const dir = [] {
        String8 const made = String8(VY_BUILD_DIR) + "/scratch/VyImageIoStbTest/";
        std::filesystem::create_directories(toFsPath(made));
        return made;
    }();
    return dir;
}

String8 stbScratch(char const * name) { return stbScratchDir() + name; }

// ---- A minimal PNG writer, so that tests can state any header they like ----

uint32_t crc32(Bytes const & data, size_t from, size_t to)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < to; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBe32(Bytes & out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void putChunk(Bytes & out, char const * type, Bytes const & payload)
{
    putBe32(out, uint32_t(payload.size()));
    size_t const typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    putBe32(out, crc32(out, typeAt, out.size()));
}

// Zlib stream of stored (uncompressed) blocks.
Bytes zlibStored(Bytes const & raw)
{
    Bytes out{0x78, 0x01};
    size_t pos = 0;
    do {
        size_t const len = std::min<size_t>(65535, raw.size() - pos);
        bool const last = pos + len == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(len));
        out.push_back(uint8_t(len >> 8));
        out.push_back(uint8_t(~len));
        out.push_back(uint8_t(~len >> 8));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + len));
        pos += len;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(out, (b << 16) | a);
    return out;
}

// A PNG with the stated header; 'scanlines' is the filtered image data (filter byte per row).
Bytes makePng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, Bytes const & scanlines)
{
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    putChunk(out, "IHDR", ihdr);
    putChunk(out, "IDAT", zlibStored(scanlines));
    putChunk(out, "IEND", {});
    return out;
}

void putBe16(Bytes & out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }

// An 8-bit RGB PSD of the given size and compression, with 'data' after its header.
Bytes makePsd(uint32_t width, uint32_t height, uint16_t compression, Bytes const & data)
{
    Bytes psd{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    putBe16(psd, 3); // channels
    putBe32(psd, height);
    putBe32(psd, width);
    putBe16(psd, 8);                // bits per sample
    putBe16(psd, 3);                // RGB
    psd.resize(psd.size() + 12, 0); // three empty sections
    putBe16(psd, compression);
    psd.insert(psd.end(), data.begin(), data.end());
    return psd;
}

Bytes head(Bytes const & bytes, size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(n, bytes.size())));
}

void putLe32(Bytes & bytes, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(v >> (8 * i));
}

// The offset of the first baseline or progressive frame header's height field.
size_t jpegSofHeightAt(Bytes const & jpeg)
{
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
            return i + 5;
    ADD_FAILURE() << "no frame header";
    return 0;
}

}
}

TEST(VyImageIoStb, FormatTable)
{
    EXPECT_EQ(imgFileExtensions(), (std::vector<String8>{"png", "jpg", "jpeg", "tga", "bmp"}));
    std::vector<ImgFileFormat> const & formats = imgFileFormats();
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[1].id, 1);
    EXPECT_EQ(formats[1].extensions, (std::vector<String8>{"jpg", "jpeg"}));
    EXPECT_EQ(formats[3].description, "BMP: Lossless, medium file size, no transparency");
}

TEST(VyImageIoStb, LosslessRoundTrips)
{
    for (char const * name : {"rt.png", "rt.tga", "rt-upper.PNG", "rt-mixed.Tga", "one.png", "one.tga"}) {
        bool const tiny = std::strncmp(name, "one", 3) == 0;
        ImgRgba8 const img = tiny ? ImgRgba8(1, 1, Rgba8(1, 2, 3, 4)) : randomImg(13, 7, 1);
        saveImage(img, VY_LOCAL::stbScratch(name));
        EXPECT_EQ(loadImage(VY_LOCAL::stbScratch(name)), img) << name;
    }
    // The extension picks the format whatever its case.
    VY_LOCAL::Bytes const png = loadRaw(VY_LOCAL::stbScratch("rt-upper.PNG"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
}

TEST(VyImageIoStb, BmpIs24BitOverMagenta)
{
    ImgRgba8 const opaque = randomImg(5, 3, 2, true);
    saveImage(opaque, VY_LOCAL::stbScratch("opaque.bmp"));
    EXPECT_EQ(loadImage(VY_LOCAL::stbScratch("opaque.bmp")), opaque);
    VY_LOCAL::Bytes const bytes = loadRaw(VY_LOCAL::stbScratch("opaque.bmp"));
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[28], 24);                // bits per pixel
    EXPECT_EQ(bytes.size(), 54u + 16u * 3u); // rows of 15 bytes padded to 16

    ImgRgba8 const blended(3, 1,
                           std::vector<Rgba8>{Rgba8(10, 20, 30, 0), Rgba8(0, 255, 0, 128), Rgba8(200, 100, 50, 255)});
    saveImage(blended, VY_LOCAL::stbScratch("blend.bmp"));
    ImgRgba8 const back = loadImage(VY_LOCAL::stbScratch("blend.bmp"));
    EXPECT_EQ(back.xy(0, 0), Rgba8(255, 0, 255, 255));   // transparent: magenta
    EXPECT_EQ(back.xy(1, 0), Rgba8(127, 128, 127, 255)); // 255 + (-255 * 128) / 255 = 127
    EXPECT_EQ(back.xy(2, 0), Rgba8(200, 100, 50, 255));
}

TEST(VyImageIoStb, JpegRoundTripDropsAlpha)
{
    for (char const * name : {"rt.jpg", "rt.jpeg", "rt-upper.JPG"}) {
        ImgRgba8 const img(16, 8, Rgba8(200, 100, 50, 77));
        saveImage(img, VY_LOCAL::stbScratch(name));
        ImgRgba8 const back = loadImage(VY_LOCAL::stbScratch(name));
        ASSERT_EQ(back.dims(), img.dims()) << name;
        for (Rgba8 const & px : back.m_data) {
            ASSERT_NEAR(px.r(), 200, 3) << name;
            ASSERT_NEAR(px.g(), 100, 3) << name;
            ASSERT_NEAR(px.b(), 50, 3) << name;
            ASSERT_EQ(px.a(), 255) << name;
        }
    }
    saveImage(ImgRgba8(1, 1, Rgba8(9, 9, 9, 0)), VY_LOCAL::stbScratch("one.jpg"));
    EXPECT_EQ(loadImage(VY_LOCAL::stbScratch("one.jpg")).xy(0, 0).a(), 255);
}

TEST(VyImageIoStb, SaveRefusesWhatItCannotWrite)
{
    ImgRgba8 const img(2, 2, Rgba8(1, 1, 1, 1));
    struct Case
    {
        ImgRgba8 image;
        char const * name;
        char const * msg;
    };
    Case const cases[] = {
        {ImgRgba8{}, "empty.gif", "Cannot save empty image to file"},
        {img, "picture.gif", "File extension is not a supported image output format"},
        {img, "noextension", "No image file extension specified"},
    };
    for (Case const & c : cases) {
        VyException const exc = caught([&] { saveImage(c.image, VY_LOCAL::stbScratch(c.name)); });
        EXPECT_EQ(exc.contexts.at(0).msg, c.msg);
        EXPECT_EQ(exc.contexts.at(0).data, VY_LOCAL::stbScratch(c.name));
        EXPECT_FALSE(fileReadable(VY_LOCAL::stbScratch(c.name)));
    }
    VyException const noDir = caught([&] { saveImage(img, VY_LOCAL::stbScratch("missing-dir/x.png")); });
    EXPECT_TRUE(mentions(noDir, "x.png"));
}

TEST(VyImageIoStb, FailedSaveLeavesNoPartialFile)
{
    // A directory where the file should go: the image is written to a temporary file,
    // which then cannot replace the directory.
    String8 const blocked = VY_LOCAL::stbScratch("blocked.png");
    std::filesystem::create_directories(toFsPath(blocked));
    VyException const exc = caught([&] { saveImage(randomImg(8, 8, 3), blocked); });
    EXPECT_TRUE(mentions(exc, blocked));
    EXPECT_TRUE(isDirectory(blocked));
    for (String8 const & name : listDirectory(VY_LOCAL::stbScratchDir()).filenames)
        EXPECT_EQ(name.m_str.find("vytmp"), std::string::npos) << name;
}

#ifndef _WIN32
// A real write failure: the process may not write more than a few bytes per file.
TEST(VyImageIoStb, WriteErrorKeepsTheEarlierFile)
{
    String8 const path = VY_LOCAL::stbScratch("kept.png");
    saveImage(ImgRgba8(2, 2, Rgba8(1, 2, 3, 4)), path);
    VY_LOCAL::Bytes const good = loadRaw(path);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    VyException const exc = caught([&] { saveImage(randomImg(200, 200, 4), path); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(mentions(exc, path));
    EXPECT_EQ(loadRaw(path), good);
    for (String8 const & name : listDirectory(VY_LOCAL::stbScratchDir()).filenames)
        EXPECT_EQ(name.m_str.find("vytmp"), std::string::npos) << name;
}
#endif

TEST(VyImageIoStb, GreyAnd16BitPngLoadAsRgba8)
{
    VY_LOCAL::Bytes const grey = VY_LOCAL::makePng(2, 1, 8, 0, VY_LOCAL::Bytes{0, 10, 200});
    saveRaw(grey, VY_LOCAL::stbScratch("grey.png"), false);
    EXPECT_EQ(loadImage(VY_LOCAL::stbScratch("grey.png")).m_data,
              (std::vector<Rgba8>{Rgba8(10, 10, 10, 255), Rgba8(200, 200, 200, 255)}));

    VY_LOCAL::Bytes const deep = VY_LOCAL::makePng(1, 1, 16, 2, VY_LOCAL::Bytes{0, 0xAB, 0xCD, 0x12, 0x34, 0xFF, 0x00});
    saveRaw(deep, VY_LOCAL::stbScratch("deep.png"), false);
    EXPECT_EQ(loadImage(VY_LOCAL::stbScratch("deep.png")).m_data, std::vector<Rgba8>{Rgba8(0xAB, 0x12, 0xFF, 255)});
}

// stb decodes into the pixel vector it is lent, whether it writes the output directly
// (JPEG, which asks for a byte more; BMP; RGBA PNG and TGA) or converts into it last
// (grey PNG); the pixels are those stb gives without the loan, and loadImage gives the
// same. A vector of another size is not lent and stb keeps its own block.
TEST(VyImageIoStb, DecoderWritesIntoTheLentPixels)
{
    ImgRgba8 const img = randomImg(37, 23, 9);
    std::vector<std::pair<char const *, VY_LOCAL::Bytes>> cases;
    for (char const * ext : {"jpg", "bmp", "png", "tga"}) {
        saveImage(img, VY_LOCAL::stbScratch("lent.") + ext);
        cases.emplace_back(ext, loadRaw(VY_LOCAL::stbScratch("lent.") + ext));
    }
    VY_LOCAL::Bytes grey;
    for (size_t y = 0; y < 23; ++y) {
        grey.push_back(0);
        for (size_t x = 0; x < 37; ++x)
            grey.push_back(uint8_t(x * 7 + y));
    }
    cases.emplace_back("grey png", VY_LOCAL::makePng(37, 23, 8, 0, grey));
    size_t const count = img.numPixels();
    for (auto const & [name, bytes] : cases) {
        SCOPED_TRACE(name);
        int w = 0, h = 0, n = 0;
        auto const decode = [&] { return stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4); };
        unsigned char * const plain = decode();
        ASSERT_NE(plain, nullptr);
        std::vector<Rgba8> pixels;
        {
            StbOutput output(pixels, count);
            unsigned char * const lent = decode();
            EXPECT_TRUE(output.isPixels(lent));
            EXPECT_EQ(static_cast<void *>(lent), static_cast<void *>(pixels.data()));
            stbi_image_free(lent); // left to the vector
        }
        ASSERT_EQ(pixels.size(), count);
        EXPECT_EQ(std::memcmp(pixels.data(), plain, count * 4), 0);
        EXPECT_EQ(decodeJfif(bytes).m_data, pixels);
        for (size_t const otherCount : {count - 1, count + 1}) {
            std::vector<Rgba8> other;
            StbOutput output(other, otherCount);
            unsigned char * const own = decode();
            EXPECT_FALSE(output.isPixels(own));
            EXPECT_TRUE(other.empty());
            EXPECT_EQ(std::memcmp(own, plain, count * 4), 0);
            stbi_image_free(own);
        }
        stbi_image_free(plain);
    }
}

TEST(VyImageIoStb, LoadFailuresNameTheFile)
{
    String8 const text = VY_LOCAL::stbScratch("notes.png");
    saveRawString("this is not an image", text, false);
    ImgRgba8 img(1, 1, Rgba8(5, 6, 7, 8));
    VyException const exc = caught([&] { loadImage(text, img); });
    EXPECT_EQ(exc.contexts.at(0).msg, "STB unable to decode image");
    EXPECT_TRUE(mentions(exc, text));
    EXPECT_EQ(img, ImgRgba8(1, 1, Rgba8(5, 6, 7, 8)));

    VyException const missing = caught([&] { loadImage(VY_LOCAL::stbScratch("no-such-file.png")); });
    EXPECT_TRUE(mentions(missing, "Unable to read file (ifstream::open)"));
    EXPECT_TRUE(mentions(missing, VY_LOCAL::stbScratch("no-such-file.png")));
}

TEST(VyImageIoStb, DecodeAndEncodeInMemory)
{
    ImgRgba8 const img = randomImg(6, 5, 5);
    saveImage(img, VY_LOCAL::stbScratch("mem.png"));
    EXPECT_EQ(decodeJfif(loadRaw(VY_LOCAL::stbScratch("mem.png"))), img);

    VY_LOCAL::Bytes const jpeg = encodeJpeg(img, 100);
    EXPECT_EQ(decodeJfif(jpeg).dims(), img.dims());
    EXPECT_LT(encodeJpeg(ImgRgba8(64, 64, Rgba8(9, 9, 9, 9)), 10).size(), jpeg.size() + 4096);

    VY_LOCAL::Bytes noise(300);
    std::mt19937 rng{6};
    for (uint8_t & b : noise)
        b = uint8_t(rng());
    EXPECT_EQ(caught([&] { decodeJfif(noise); }).contexts.at(0).msg, "STB unable to decode JFIF blob");
    EXPECT_EQ(caught([&] { encodeJpeg(ImgRgba8{}, 90); }).contexts.at(0).msg, "STB jpeg encoding error");
}

TEST(VyImageIoStb, HeadersAreReadWithoutDecoding)
{
    ImgRgba8 const img = randomImg(30, 20, 3);
    saveImage(img, VY_LOCAL::stbScratch("header.png"));
    saveImage(img, VY_LOCAL::stbScratch("header.tga"));
    VY_LOCAL::Bytes const jpeg = encodeJpeg(img, 90);
    saveRaw(jpeg, VY_LOCAL::stbScratch("header.jpg"), false);
    struct Case
    {
        char const * file;
        bool jpeg;
    };
    for (Case const & cc : {Case{"header.png", false}, Case{"header.tga", false}, Case{"header.jpg", true}}) {
        std::optional<ImgHeader> const fromFile = imageFileHeader(VY_LOCAL::stbScratch(cc.file));
        ASSERT_TRUE(fromFile) << cc.file;
        EXPECT_EQ(fromFile->width, 30u) << cc.file;
        EXPECT_EQ(fromFile->height, 20u) << cc.file;
        EXPECT_EQ(fromFile->jpeg, cc.jpeg) << cc.file;
    }
    // The header alone is enough: a JPEG cut right after its frame header (3 components:
    // 14 bytes from the height field on) still states its size.
    std::optional<ImgHeader> const cut = imageHeader(VY_LOCAL::head(jpeg, VY_LOCAL::jpegSofHeightAt(jpeg) + 14));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 30u);
    // Metadata longer than the prefix read in front of the frame header: the whole file is read.
    VY_LOCAL::Bytes padded(jpeg.begin(), jpeg.begin() + 2);
    for (size_t seg = 0; seg < 3; ++seg) {
        VY_LOCAL::Bytes const comment{0xFF, 0xFE, 0xFF, 0xFF}; // a comment segment of 65535 bytes
        padded.insert(padded.end(), comment.begin(), comment.end());
        padded.insert(padded.end(), 65533, uint8_t('x'));
    }
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    saveRaw(padded, VY_LOCAL::stbScratch("header-padded.jpg"), false);
    ASSERT_GT(padded.size(), imageHeaderPrefix);
    std::optional<ImgHeader> const far = imageFileHeader(VY_LOCAL::stbScratch("header-padded.jpg"));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->height, 20u);
    // Not an image, nothing, and a missing file.
    EXPECT_FALSE(imageHeader(VY_LOCAL::Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(imageHeader(VY_LOCAL::Bytes{}));
    EXPECT_FALSE(caught([&] { imageFileHeader(VY_LOCAL::stbScratch("no-such-file.png")); }).contexts.empty());
}

// Broken and hostile files give errors, never crashes or huge allocations.
TEST(VyImageIoStb, BrokenFileCorpus)
{
    ImgRgba8 const img = randomImg(40, 30, 7, true);
    saveImage(img, VY_LOCAL::stbScratch("corpus-src.png"));
    saveImage(img, VY_LOCAL::stbScratch("corpus-src.bmp"));
    VY_LOCAL::Bytes const png = loadRaw(VY_LOCAL::stbScratch("corpus-src.png"));
    VY_LOCAL::Bytes const bmp = loadRaw(VY_LOCAL::stbScratch("corpus-src.bmp"));
    VY_LOCAL::Bytes const jpeg = encodeJpeg(img, 90);
    saveImage(img, VY_LOCAL::stbScratch("corpus-src.tga"));
    VY_LOCAL::Bytes const tga = loadRaw(VY_LOCAL::stbScratch("corpus-src.tga"));

    VY_LOCAL::Bytes bmpZeroWidth = bmp, bmpHuge = bmp, bmpNegativeWidth = bmp;
    VY_LOCAL::putLe32(bmpZeroWidth, 18, 0);
    VY_LOCAL::putLe32(bmpHuge, 18, 40000);
    VY_LOCAL::putLe32(bmpHuge, 22, 40000);
    VY_LOCAL::putLe32(bmpNegativeWidth, 18, uint32_t(-40));
    VY_LOCAL::Bytes jpegZeroHeight = jpeg, jpegHuge = jpeg;
    size_t const sof = VY_LOCAL::jpegSofHeightAt(jpeg);
    jpegZeroHeight[sof] = jpegZeroHeight[sof + 1] = 0;
    for (size_t i = 0; i < 4; ++i)
        jpegHuge[sof + i] = 0xFD; // 65021 x 65021

    struct Case
    {
        char const * name;
        VY_LOCAL::Bytes bytes;
        char const * msg; // expected innermost message, or null for any
    };
    std::vector<Case> const cases = {
        {"png-signature-only.png", VY_LOCAL::head(png, 8), nullptr},
        {"png-header-only.png", VY_LOCAL::head(png, 33), nullptr},
        {"png-half.png", VY_LOCAL::head(png, png.size() / 2), nullptr},
        {"png-no-end.png", VY_LOCAL::head(png, png.size() - 12), nullptr},
        {"png-zero-width.png", VY_LOCAL::makePng(0, 4, 8, 6, VY_LOCAL::Bytes(4, 0)), nullptr},
        {"png-huge.png", VY_LOCAL::makePng(12000, 12000, 8, 6, VY_LOCAL::Bytes(16, 0)), "image data ends early"},
        // Enough data for its size (one bit a pixel, deflated at most 1032 to 1), but above the limit.
        {"png-huge-with-data.png", VY_LOCAL::makePng(12000, 12000, 1, 0, VY_LOCAL::Bytes(20000, 0)),
         "Image dimensions too large to decode"},
        {"jpeg-soi-only.jpg", VY_LOCAL::head(jpeg, 2), nullptr},
        {"jpeg-100.jpg", VY_LOCAL::head(jpeg, 100), nullptr},
        {"jpeg-zero-height.jpg", jpegZeroHeight, nullptr},
        {"jpeg-huge.jpg", jpegHuge, "image data ends early"},
        {"jpeg-half.jpg", VY_LOCAL::head(jpeg, jpeg.size() / 2), nullptr},
        {"jpeg-no-end.jpg", VY_LOCAL::head(jpeg, jpeg.size() - 2), nullptr},
        {"bmp-header-cut.bmp", VY_LOCAL::head(bmp, 30), nullptr},
        {"bmp-tail-cut.bmp", VY_LOCAL::head(bmp, bmp.size() - 100), nullptr},
        {"tga-half.tga", VY_LOCAL::head(tga, tga.size() / 2), nullptr},
        {"bmp-zero-width.bmp", bmpZeroWidth, nullptr},
        {"bmp-negative-width.bmp", bmpNegativeWidth, nullptr},
        {"bmp-huge.bmp", bmpHuge, "image data ends early"}, // before the size limit: its data is far too short
        {"empty.png", VY_LOCAL::Bytes{}, nullptr},
    };
    for (Case const & c : cases) {
        String8 const path = VY_LOCAL::stbScratch(c.name);
        saveRaw(c.bytes, path, false);
        VyException const exc = caught([&] { loadImage(path); });
        EXPECT_TRUE(mentions(exc, path)) << c.name;
        if (c.msg) {
            EXPECT_EQ(exc.contexts.at(0).msg, String8(c.msg)) << c.name;
        }
        caught([&] { decodeJfif(c.bytes); });
    }
}

// Faults of the packaged stb found by fuzzing, guarded in front of it. The reproducers
// are the fuzz target's (fuzz/repro/Image).
TEST(VyImageIoStb, StbFaultReproducersAreRefusedOrDecoded)
{
    String8 const repro = String8(VY_TEST_SOURCE_DIR) + "/../fuzz/repro/Image/";
    struct Case
    {
        char const * file;
        char const * msg;
    };
    for (Case const & c : std::vector<Case>{
             {"jpeg-huffman-272-codes.jpg", "JPEG Huffman table invalid"},
             {"pnm-header-overflow.pgm", "PNM header invalid"},
             {"bmp-stated-size-beyond-data.bmp", "image data ends early"},
             // Fill bytes in front of the start-of-image marker, which stb skips.
             {"jpeg-fill-bytes-huffman-codes.jpg", "JPEG Huffman table invalid"},
             // 43 bytes stating a 25349 x 3435 screen.
             {"gif-stated-screen-beyond-data.gif", "image data ends early"},
             // Headers cut short, which stb reads on as zeros: a GIF screen of 25349 x
             // 3435 in 11 bytes, a run-length TGA of 14649 x 4409 in 17.
             {"gif-header-cut-short.gif", "image data ends early"},
             {"tga-header-cut-short-rle", "image data ends early"},
             // A progressive scan decoding with a Huffman table never defined.
             {"jpeg-scan-uses-undefined-table.jpg", "JPEG Huffman table invalid"},
             // A negative compression code, which stb takes as uncompressed: 5 x 16777213.
             {"bmp-negative-compression-code.bmp", "image data ends early"},
             // The same with 0 bits per pixel, which stb refuses only after allocating.
             {"bmp-zero-bits-per-pixel.bmp", "image data ends early"},
             // stb copies an empty first image data chunk to a null pointer.
             {"png-empty-first-data-chunk.png", "PNG chunk invalid"},
             // A chunk of length 2^31, which stb takes for a negative skip to the end of
             // its read buffer, where the chunk's bytes hold an empty image data chunk.
             {"png-chunk-length-past-2-31.png", "PNG chunk invalid"},
             // Run-length HDR data that ends inside a row, where stb reads zeros, takes a
             // count of 0 for no pixel and reads on for ever.
             {"hdr-run-length-data-ends-in-a-row.hdr", "image data ends early"},
             // A progressive JPEG of 22789 x 4099 pixels in 250 bytes whose last segment is
             // too short, which stb refuses only after decoding the scans before it.
             {"jpeg-dc-sum-overflow-then-short-segment.jpg", "image data ends early"},
         }) {
        VyException const exc = caught([&] { loadImage(repro + c.file); });
        EXPECT_EQ(exc.contexts.at(0).msg, String8(c.msg)) << c.file;
        EXPECT_TRUE(mentions(exc, repro + c.file)) << c.file;
        EXPECT_EQ(caught([&] { decodeJfif(loadRaw(repro + c.file)); }).contexts.at(0).msg, String8(c.msg)) << c.file;
    }
    // stb sums a progressive JPEG's DC differences and scales the sum without an overflow
    // check: 9 blocks of the largest negative difference, scaled by 2^13, pass the int
    // range. Its arithmetic wraps (it is compiled so), and the file decodes to its size.
    EXPECT_EQ(decodeJfif(loadRaw(repro + "jpeg-progressive-dc-sum-overflow.jpg")).dims(), Vec2UI(32, 24));
    // Progressive scans whose data ends inside a block, where stb's bit count goes below
    // zero, then a marker stb does not know: refused by stb after those scans.
    EXPECT_EQ(caught([&] { decodeJfif(loadRaw(repro + "jpeg-bit-count-below-zero.jpg")); }).contexts.at(0).msg,
              String8("STB unable to decode JFIF blob"));
    // The 16-bit PGM (5 x 3, maximum 65535) is decoded: 0x3670 of 65535 is 54 of 255.
    ImgRgba8 const grey = loadImage(repro + "pnm-16bit.pgm");
    ASSERT_EQ(grey.dims(), Vec2UI(5, 3));
    EXPECT_EQ(grey.m_data[0], Rgba8(54, 54, 54, 255));
    // Samples scale from the stated maximum; a maximum of 1000 puts 500 at 128 of 255.
    VY_LOCAL::Bytes ppm{'P', '6', ' ', '2', ' ', '1', ' ', '1', '0', '0', '0', '\n'};
    for (uint16_t v : {0, 500, 1000, 1000, 250, 0})
        ppm.insert(ppm.end(), {uint8_t(v >> 8), uint8_t(v & 0xFF)});
    ImgRgba8 const colour = decodeJfif(ppm);
    EXPECT_EQ(colour.m_data, (std::vector<Rgba8>{Rgba8(0, 128, 255, 255), Rgba8(255, 64, 0, 255)}));
    // Uncompressed data shorter than the stated size is refused before stb allocates.
    VY_LOCAL::Bytes tga(18, 0);
    tga[2] = 2;    // true colour, uncompressed
    tga[12] = 100; // width 100
    tga[14] = 100; // height 100
    tga[16] = 32;  // bits per pixel
    tga.resize(18 + 100 * 100 * 4 - 1);
    EXPECT_EQ(caught([&] { decodeJfif(tga); }).contexts.at(0).msg, String8("image data ends early"));
    VY_LOCAL::Bytes const pgmCut{'P', '5', ' ', '3', ' ', '3', ' ', '2', '5', '5', '\n', 1, 2, 3};
    EXPECT_EQ(caught([&] { decodeJfif(pgmCut); }).contexts.at(0).msg, String8("image data ends early"));
}

// A stated size whose byte count does not fit in 64 bits counts as the largest: a product
// that wrapped around would come out small and pass the check of the data that follows.
TEST(VyImageIoStb, StatedSizeProductsDoNotWrap)
{
    // PNG: 1227133513 pixels of 4 channels at 14 bits make rows of 2^33 bytes; 2^31 rows.
    VY_LOCAL::Bytes const png = VY_LOCAL::makePng(1227133513u, 1u << 31, 14, 6, VY_LOCAL::Bytes(64, 0));
    // BMP: 2^30 pixels at 32768 bits make rows of 2^42 bytes; 2^22 rows.
    VY_LOCAL::Bytes bmp(54 + 64, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    VY_LOCAL::putLe32(bmp, 10, 54);       // pixel data offset
    VY_LOCAL::putLe32(bmp, 14, 40);       // header size
    VY_LOCAL::putLe32(bmp, 18, 1u << 30); // width
    VY_LOCAL::putLe32(bmp, 22, 1u << 22); // height
    bmp[26] = 1;                          // planes
    bmp[29] = 0x80;                       // 32768 bits per pixel
    // PSD: 2^31 x 2^31 pixels of 4 raw 8-bit channels.
    VY_LOCAL::Bytes psd = VY_LOCAL::makePsd(1u << 31, 1u << 31, 0, VY_LOCAL::Bytes(64, 0));
    psd[13] = 4;
    // PNM: 1684887088 x 1824726041 pixels of 3 16-bit samples: 2^64 + 32 bytes.
    std::string const pnmHeader = "P6 1684887088 1824726041 65535\n";
    VY_LOCAL::Bytes pnm(pnmHeader.begin(), pnmHeader.end());
    pnm.resize(pnm.size() + 64, 0);
    for (auto const & [name, bytes] : {std::pair{"png", png}, {"bmp", bmp}, {"psd", psd}, {"pnm", pnm}}) {
        VyException const exc = caught([&] { checkImageBytes(bytes.data(), bytes.size()); });
        ASSERT_FALSE(exc.contexts.empty()) << name;
        EXPECT_EQ(exc.contexts.front().msg, String8("image data ends early")) << name;
    }
}

// Every format's stated size must be reachable from the bytes after its header before
// stb allocates for it; real files of every format, and JPEG data after fill bytes, still
// decode. The header alone still states the size.
TEST(VyImageIoStb, StatedSizesNeedTheirData)
{
    using VY_LOCAL::makePsd;
    VY_LOCAL::Bytes const psd = makePsd(10000, 10000, 1, VY_LOCAL::Bytes(2000, 0x80));

    VY_LOCAL::Bytes pic{0x53, 0x80, 0xF6, 0x34};
    pic.resize(88, 0);
    pic.insert(pic.end(), {'P', 'I', 'C', 'T'});
    VY_LOCAL::putBe16(pic, 20000); // width
    VY_LOCAL::putBe16(pic, 5000);  // height
    pic.resize(104, 0);
    pic.insert(pic.end(), {0, 8, 2, 0xE0}); // one mixed run-length packet of red, green, blue
    pic.resize(pic.size() + 100, 0);

    std::string const hdrText = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n";
    VY_LOCAL::Bytes hdr(hdrText.begin(), hdrText.end());
    hdr.resize(hdr.size() + 4000, 2);

    // A real JPEG whose frame header is made to state 8000 x 8000 pixels.
    VY_LOCAL::Bytes jpegHuge = encodeJpeg(randomImg(40, 30, 3), 90);
    size_t const sof = VY_LOCAL::jpegSofHeightAt(jpegHuge);
    jpegHuge[sof] = jpegHuge[sof + 2] = 8000 >> 8;
    jpegHuge[sof + 1] = jpegHuge[sof + 3] = 8000 & 0xFF;

    struct Case
    {
        char const * name;
        VY_LOCAL::Bytes bytes;
        Vec2UI stated;
    };
    std::vector<Case> const cases = {
        {"png", VY_LOCAL::makePng(10000, 10000, 8, 6, VY_LOCAL::Bytes(16, 0)), Vec2UI(10000, 10000)},
        {"gif", loadRaw(String8(VY_TEST_SOURCE_DIR) + "/../fuzz/repro/Image/gif-stated-screen-beyond-data.gif"),
         Vec2UI(25349, 3435)},
        {"psd", psd, Vec2UI(10000, 10000)},
        {"pic", pic, Vec2UI(20000, 5000)},
        {"hdr", hdr, Vec2UI(8000, 8000)},
        {"jpeg", jpegHuge, Vec2UI(8000, 8000)},
    };
    for (Case const & c : cases) {
        VyException const exc = caught([&] { decodeJfif(c.bytes); });
        EXPECT_EQ(exc.contexts.at(0).msg, String8("image data ends early")) << c.name;
        std::optional<ImgHeader> const header = imageHeader(c.bytes);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(Vec2UI(header->width, header->height), c.stated) << c.name;
    }

    // The fuzz target's seeds, of every format and its main variants, decode (but the
    // ASCII PPM, which is not a format stb reads, and a PSD whose run-length data stb
    // refuses).
    String8 const corpus = String8(VY_TEST_SOURCE_DIR) + "/../fuzz/corpus/Image/";
    size_t seeds = 0;
    for (std::filesystem::directory_entry const & entry : std::filesystem::directory_iterator(toFsPath(corpus))) {
        std::string const name = entry.path().filename().string(); // the seeds have ASCII names
        if (name == "ascii.ppm" || name == "small.psd")
            continue;
        ++seeds;
        VY_LOCAL::Bytes const bytes = loadRaw(corpus + String8(name));
        ImgRgba8 const img = decodeJfif(bytes);
        EXPECT_GT(img.numPixels(), 0u) << name;
        // stb skips 0xFF fill bytes before a JPEG's start marker, and so do the checks.
        if (bytes[0] == 0xFF) {
            VY_LOCAL::Bytes filled(5, 0xFF);
            filled.insert(filled.end(), bytes.begin(), bytes.end());
            EXPECT_EQ(decodeJfif(filled), img) << name;
        }
    }
    EXPECT_GE(seeds, 40u);
    // stb takes the white matte out of a PSD with alpha by a float conversion that
    // overflows a byte when a colour exceeds its alpha: such a PSD is decoded in front of
    // stb the same way, clamped. Raw RGBA, 2 x 1: (200, 10, 0, 128) and (1, 2, 3, 255).
    VY_LOCAL::Bytes rgbaPsd = makePsd(2, 1, 0, VY_LOCAL::Bytes{200, 1, 10, 2, 0, 3, 128, 255});
    rgbaPsd[13] = 4; // channels
    EXPECT_EQ(decodeJfif(rgbaPsd).m_data, (std::vector<Rgba8>{Rgba8(145, 0, 0, 128), Rgba8(1, 2, 3, 255)}));
    VY_LOCAL::Bytes const fuzzed =
        loadRaw(String8(VY_TEST_SOURCE_DIR) + "/../fuzz/repro/Image/psd-alpha-matte-overflow.psd");
    EXPECT_EQ(decodeJfif(fuzzed).dims(), Vec2UI(5, 3));
    // Raw and PackBits PSD (each channel of 2 x 2 samples: one run of 4).
    EXPECT_EQ(decodeJfif(makePsd(2, 2, 0, VY_LOCAL::Bytes{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3})).m_data,
              std::vector<Rgba8>(4, Rgba8(1, 2, 3, 255)));
    EXPECT_EQ(decodeJfif(makePsd(2, 2, 1, VY_LOCAL::Bytes{0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 253, 1, 253, 2, 253, 3}))
                  .m_data,
              std::vector<Rgba8>(4, Rgba8(1, 2, 3, 255)));
    // A large smooth image compresses far below its raw size and still decodes.
    ImgRgba8 const flat(1024, 1024, Rgba8(90, 120, 150, 255));
    saveImage(flat, VY_LOCAL::stbScratch("flat.png"));
    EXPECT_EQ(loadImage(VY_LOCAL::stbScratch("flat.png")), flat);
    ImgRgba8 const flatLarge(2048, 2048, Rgba8(90, 120, 150, 255));
    EXPECT_EQ(decodeJfif(encodeJpeg(flatLarge, 50)).dims(), flatLarge.dims());
}
