// Image files and encoded images in memory, decoded and encoded by stb.
//
// Reading accepts whatever stb decodes (JPEG, PNG, BMP, TGA, PSD, GIF first frame, HDR,
// PIC, binary PNM, whatever the extension) and always gives 8-bit RGBA, grey spread to
// r, g, b and alpha 255 where the file has none. Writing chooses PNG, JPEG, TGA or BMP by
// the file's extension. Stated image sizes are checked before decoding, so a hostile
// header cannot make the decoder allocate more than maxDecodedPixels pixels, and data
// that ends before the image does is an error rather than a picture filled with zeros.
#ifndef VY_IMAGE_IO_STB_HPP
#define VY_IMAGE_IO_STB_HPP

#include "core/VyString.hpp"
#include "image/VyImage.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace Vy {

struct ImgFileFormat
{
    int32_t id;
    std::vector<String8> extensions; // lower case, without the dot
    String8 description;
};

// The writable formats: png, jpg/jpeg, tga, bmp, in that order. Built once, shared.
std::vector<ImgFileFormat> const & imgFileFormats();
// Their extensions in table order: png, jpg, jpeg, tga, bmp.
std::vector<String8> const & imgFileExtensions();

// Images stating more pixels than this are refused before decoding (512 MB of RGBA).
inline constexpr uint64_t maxDecodedPixels = uint64_t(1) << 27;

// Decodes the file. Failures raise naming the file; a failed load leaves 'img' unchanged.
// The file is read into a buffer of a ScratchPool (one per load at a time, kept up to
// 16 MB; releaseIdleScratch frees them). Any thread.
ImgRgba8 loadImage(String8 const & path);
void loadImage(String8 const & path, ImgRgba8 & img);

// Writes the image in the format of the path's extension (case ignored): JPEG at quality
// 90 without alpha; PNG and run-length TGA with alpha; 24-bit BMP with each pixel blended
// over magenta by its alpha. The file is replaced only once it has been written whole:
// a failed save raises and leaves any earlier file as it was.
void saveImage(ImgRgba8 const & img, String8 const & path);

// Decodes an image file's content held in memory (any format stb reads).
ImgRgba8 decodeJfif(std::vector<uint8_t> const & bytes);

// What an image's header states, read without decoding any pixel.
struct ImgHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    bool jpeg = false; // JPEG data (begins with the start-of-image marker)
};

// The header of an encoded image in memory (any format stb reads); none when it is not
// recognised or states no pixels. The pixel data is not checked.
std::optional<ImgHeader> imageHeader(std::vector<uint8_t> const & bytes);
// The same for a file, reading only its first imageHeaderPrefix bytes unless the header
// lies beyond them (a JPEG with large metadata in front). A file that cannot be read
// raises naming it.
inline constexpr size_t imageHeaderPrefix = size_t(1) << 16;
std::optional<ImgHeader> imageFileHeader(String8 const & path);

// The content of a JPEG file of the image at the given quality (1 to 100), alpha dropped.
std::vector<uint8_t> encodeJpeg(ImgRgba8 const & img, int quality);

}

#endif
