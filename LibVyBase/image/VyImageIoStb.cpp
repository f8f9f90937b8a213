#include "image/VyImageIoStb.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "core/VyScratchPool.hpp"
#include "image/VyImageGuard.hpp"
#include "image/VyStbOutput.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileBytes.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <type_traits>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 dimsText(int64_t width, int64_t height) { return "[" + toStr(width) + "," + toStr(height) + "]"; }

String8 stbReason() { return String8(stbi_failure_reason()); }

// Refuses a stated size before the decoder allocates for it.
void checkStatedSize(int width, int height, String8 const & data)
{
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) > maxDecodedPixels)
        throw VyException("Image dimensions too large to decode", dimsText(width, height) + " " + data);
}

// Encoded image bytes handed to stb through its reading callbacks. Unlike stb's own
// readers, this one notices when the decoder asks for data after the end: stb would
// otherwise fill a cut-off BMP, TGA or JPEG with zeros and report success.
struct StbSource
{
    uint8_t const * data;
    size_t size;
    size_t pos = 0;
    bool wantedPastEnd = false;

    static int read(void * user, char * out, int size)
    {
        auto & src = *static_cast<StbSource *>(user);
        size_t const n = std::min(size_t(std::max(size, 0)), src.size - src.pos);
        if (n == 0 && size > 0)
            src.wantedPastEnd = true;
        if (n > 0)
            std::memcpy(out, src.data + src.pos, n);
        src.pos += n;
        return int(n);
    }
    static void skip(void * user, int n)
    {
        auto & src = *static_cast<StbSource *>(user);
        if (n < 0)
            src.pos -= std::min(src.pos, size_t(-int64_t(n)));
        else
            src.pos += std::min(size_t(n), src.size - src.pos);
    }
    static int eof(void * user)
    {
        auto const & src = *static_cast<StbSource *>(user);
        return src.pos >= src.size ? 1 : 0;
    }
};

stbi_io_callbacks const stbCallbacks{StbSource::read, StbSource::skip, StbSource::eof};

struct Decoded
{
    ImgRgba8 img;
    int width = 0;
    int height = 0;
};

// stb's decode of the bytes into 'pixels' (count pixels of 8-bit RGBA): the decoder writes
// straight into the vector, or, for a format it converts after decoding, its own block is
// copied in. False when stb fails (its reason is then stbi_failure_reason()).
bool stbDecodeInto(StbSource & source, std::vector<Rgba8> & pixels, size_t count, int & width, int & height)
{
    static_assert(sizeof(Rgba8) == 4 && std::is_trivially_copyable_v<Rgba8>);
    int channels = 0;
    StbOutput output(pixels, count);
    unsigned char * const decoded = stbi_load_from_callbacks(&stbCallbacks, &source, &width, &height, &channels, 4);
    if (decoded == nullptr || output.isPixels(decoded))
        return decoded != nullptr;
    struct Free
    {
        unsigned char * p;
        ~Free() { stbi_image_free(p); }
    } const release{decoded};
    auto const * first = reinterpret_cast<Rgba8 const *>(decoded);
    pixels.assign(first, first + size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    return true;
}

// Decodes into 8-bit RGBA. Failures raise 'msg' with the reason followed, when 'path' is
// not empty, by a comma and the path. The stated size is checked before decoding.
Decoded decode(uint8_t const * data, size_t size, char const * msg, String8 const & path)
{
    auto fail = [&](String8 const & reason) { throw VyException(msg, path.empty() ? reason : reason + "," + path); };
    if (size > size_t(INT_MAX))
        fail("image data too large");
    Decoded ret;
    String8 const where = path.empty() ? String8("(image in memory)") : path;
    std::optional<ImgRgba8> own; // decoded here instead of by stb (16-bit PNM, PSD with alpha)
    try {
        // Before stb reads a header or allocates: its header readers have faults of their
        // own, and a stated size must be reachable from the data that follows the header.
        checkImageBytes(data, size, ImageBytes::whole);
        own = decodePnm16(data, size);
        if (!own)
            own = decodePsdWithAlpha(data, size);
    }
    catch (VyException & exc) {
        exc.addContext(msg, where);
        throw;
    }
    if (own) {
        ret.width = int(own->width());
        ret.height = int(own->height());
        ret.img = std::move(*own);
        return ret;
    }
    int channels = 0;
    StbSource header{data, size};
    if (stbi_info_from_callbacks(&stbCallbacks, &header, &ret.width, &ret.height, &channels) == 0)
        fail(stbReason());
    checkStatedSize(ret.width, ret.height, where);
    size_t const count = size_t(std::max(ret.width, 0)) * size_t(std::max(ret.height, 0));
    std::vector<Rgba8> pixels;
    StbSource source{data, size};
    if (!stbDecodeInto(source, pixels, count, ret.width, ret.height))
        fail(stbReason());
    if (source.wantedPastEnd)
        fail("image data ends early");
    // stb accepts some damaged headers (a PNM size that is not a number) as an empty
    // image; the callers refuse it by its dimensions.
    if (ret.width > 0 && ret.height > 0 && pixels.size() != size_t(ret.width) * size_t(ret.height))
        fail("image size differs from its header " + dimsText(ret.width, ret.height));
    if (ret.width > 0 && ret.height > 0)
        ret.img = ImgRgba8(unsigned(ret.width), unsigned(ret.height), std::move(pixels));
    return ret;
}

// The encoded files are read into buffers kept for the next image: a fresh buffer costs
// a page fault for every 4 KB on its first touch, which for a small photo is a good part
// of its decoding. A buffer larger than keptFileRoom is freed after its image: a large
// file is rare, its fresh buffer gets large pages, and its decoding takes far longer.
constexpr size_t keptFileRoom = size_t(16) << 20;

ScratchPool<FileBytes> & fileBytesPool()
{
    static ScratchPool<FileBytes> pool;
    return pool;
}

void keepSmallRoom(FileBytes & bytes)
{
    if (bytes.room > keptFileRoom)
        bytes = FileBytes{};
}

void writeToStream(void * context, void * data, int size)
{
    static_cast<std::ostream *>(context)->write(static_cast<char const *>(data), size);
}

void appendToBytes(void * context, void * data, int size)
{
    auto * bytes = static_cast<std::vector<uint8_t> *>(context);
    auto const * first = static_cast<uint8_t const *>(data);
    bytes->insert(bytes->end(), first, first + size);
}

// stb takes sizes and the row stride as int.
bool fitsStb(ImgRgba8 const & img) { return img.width() <= unsigned(INT_MAX / 4) && img.height() <= unsigned(INT_MAX); }

// The pixels as 24-bit colour over magenta: stb's BMP writer would keep a fourth channel
// as a 32-bit alpha bitmap, which many readers ignore.
std::vector<uint8_t> blendOverMagenta(ImgRgba8 const & img)
{
    static constexpr int background[3] = {255, 0, 255};
    std::vector<uint8_t> rgb(img.numPixels() * 3);
    for (size_t i = 0; i < img.numPixels(); ++i) {
        Rgba8 const & px = img.m_data[i];
        for (size_t c = 0; c < 3; ++c)
            rgb[3 * i + c] =
                static_cast<uint8_t>(background[c] + ((int(px.m_c[c]) - background[c]) * int(px.a())) / 255);
    }
    return rgb;
}

// True when stb reports success; the bytes go to 'out'.
bool encodeTo(ImgRgba8 const & img, String8 const & ext, std::ostream & out)
{
    int const w = int(img.width()), h = int(img.height()), stride = w * 4;
    void const * pixels = img.m_data.data();
    if (ext == "jpg" || ext == "jpeg")
        return stbi_write_jpg_to_func(writeToStream, &out, w, h, 4, pixels, 90) != 0;
    // stb encodes the whole PNG in memory and hands it over as one block.
    if (ext == "png")
        return stbi_write_png_to_func(writeToStream, &out, w, h, 4, pixels, stride) != 0;
    if (ext == "bmp") {
        std::vector<uint8_t> const rgb = blendOverMagenta(img);
        return stbi_write_bmp_to_func(writeToStream, &out, w, h, 3, rgb.data()) != 0;
    }
    if (ext == "tga")
        return stbi_write_tga_to_func(writeToStream, &out, w, h, 4, pixels) != 0;
    return false;
}

}
}

std::vector<ImgFileFormat> const & imgFileFormats()
{
    static std::vector<ImgFileFormat> const formats{
        {0, {"png"}, "PNG: lossless, medium file size"},
        {1, {"jpg", "jpeg"}, "JPG: good quality, small file size, no transparency"},
        {2, {"tga"}, "TGA: lossless, large file size"},
        {3, {"bmp"}, "BMP: Lossless, medium file size, no transparency"},
    };
    return formats;
}

std::vector<String8> const & imgFileExtensions()
{
    static std::vector<String8> const extensions = []() {
        std::vector<String8> ret;
        for (ImgFileFormat const & format : imgFileFormats())
            ret.insert(ret.end(), format.extensions.begin(), format.extensions.end());
        return ret;
    }();
    return extensions;
}

ImgRgba8 loadImage(String8 const & path)
{
    ImgRgba8 ret;
    loadImage(path, ret);
    return ret;
}

void loadImage(String8 const & path, ImgRgba8 & img)
{
    ScratchPool<FileBytes>::Lease const bytes = VY_LOCAL::fileBytesPool().lease();
    VY_LOCAL::Decoded decoded;
    try {
        // A file longer than the decoder takes is read only as far as it takes to tell.
        loadFileBytes(path, *bytes, size_t(INT_MAX));
        decoded = VY_LOCAL::decode(bytes->data.get(), bytes->size, "STB unable to decode image", path);
    }
    catch (...) {
        VY_LOCAL::keepSmallRoom(*bytes);
        throw;
    }
    VY_LOCAL::keepSmallRoom(*bytes);
    if (!(int64_t(decoded.width) * int64_t(decoded.height) > 0))
        throw VyException("STB invalid image dimensions",
                          VY_LOCAL::dimsText(decoded.width, decoded.height) + "," + path);
    img = std::move(decoded.img);
}

void saveImage(ImgRgba8 const & img, String8 const & path)
{
    if (img.empty())
        throw VyException("Cannot save empty image to file", path);
    String8 const ext = toLowerAscii(Path(path).ext);
    if (ext.empty())
        throw VyException("No image file extension specified", path);
    if (!containsString(imgFileExtensions(), ext))
        throw VyException("File extension is not a supported image output format", path);
    if (!VY_LOCAL::fitsStb(img))
        throw VyException("STB image write error",
                          "image too large " + VY_LOCAL::dimsText(img.width(), img.height()) + " " + path);
    saveFileAtomic(
        path,
        [&](std::ostream & out) {
            if (!VY_LOCAL::encodeTo(img, ext, out))
                throw VyException("STB image write error", path);
        },
        "Error writing image file");
}

ImgRgba8 decodeJfif(std::vector<uint8_t> const & bytes)
{
    VY_LOCAL::Decoded decoded =
        VY_LOCAL::decode(bytes.data(), bytes.size(), "STB unable to decode JFIF blob", String8());
    // stb accepts some damaged headers (a PNM size that is not a number) as an empty image.
    if (decoded.width <= 0 || decoded.height <= 0)
        throw VyException("STB invalid image dimensions",
                          VY_LOCAL::dimsText(decoded.width, decoded.height) + ",(image in memory)");
    return std::move(decoded.img);
}

std::optional<ImgHeader> imageHeader(std::vector<uint8_t> const & bytes)
{
    if (bytes.empty() || bytes.size() > size_t(INT_MAX))
        return std::nullopt;
    // The same guards as decoding: stb's header readers overflow on some damaged headers.
    try {
        checkImageBytes(bytes.data(), bytes.size(), ImageBytes::header);
    }
    catch (VyException const &) {
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    VY_LOCAL::StbSource header{bytes.data(), bytes.size()};
    if (stbi_info_from_callbacks(&VY_LOCAL::stbCallbacks, &header, &width, &height, &channels) == 0 || width <= 0 ||
        height <= 0)
        return std::nullopt;
    ImgHeader ret;
    ret.width = uint32_t(width);
    ret.height = uint32_t(height);
    ret.jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    return ret;
}

std::optional<ImgHeader> imageFileHeader(String8 const & path)
{
    std::vector<uint8_t> prefix(imageHeaderPrefix);
    bool whole = false;
    {
        Ifstream in{path, true};
        in.read(reinterpret_cast<char *>(prefix.data()), std::streamsize(prefix.size()));
        if (in.bad())
            throw VyException("Error reading file", path);
        size_t const got = size_t(in.gcount());
        whole = got < prefix.size();
        prefix.resize(got);
    }
    std::optional<ImgHeader> ret = imageHeader(prefix);
    if (!ret && !whole)
        ret = imageHeader(loadRaw(path));
    return ret;
}

std::vector<uint8_t> encodeJpeg(ImgRgba8 const & img, int quality)
{
    std::vector<uint8_t> bytes;
    if (img.empty() || !VY_LOCAL::fitsStb(img) ||
        stbi_write_jpg_to_func(VY_LOCAL::appendToBytes, &bytes, int(img.width()), int(img.height()), 4,
                               img.m_data.data(), quality) == 0)
        throw VyException("STB jpeg encoding error");
    return bytes;
}

}
