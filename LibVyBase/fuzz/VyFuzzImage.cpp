// Fuzz target of image decoding (every format stb reads, through the size checks in
// front of it) and of reading image headers alone. A decoded image has the pixels its
// size states, within the limit; a recognised header states pixels.
#include "VyFuzzSupport.hpp"
#include "image/VyImageIoStb.hpp"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    std::vector<uint8_t> const bytes(data, data + size);
    std::optional<Vy::ImgHeader> header;
    if (VyFuzz::fuzzRead([&] { header = Vy::imageHeader(bytes); }) && header)
        VyFuzz::fuzzCheck(header->width > 0 && header->height > 0, "a recognised header states pixels");
    Vy::ImgRgba8 img;
    if (!VyFuzz::fuzzRead([&] { img = Vy::decodeJfif(bytes); }))
        return 0;
    uint64_t const pixels = uint64_t(img.width()) * img.height();
    VyFuzz::fuzzCheck(pixels > 0 && pixels <= Vy::maxDecodedPixels, "a decoded image has pixels, within the limit");
    VyFuzz::fuzzCheck(img.m_data.size() == pixels, "a decoded image has width x height pixels");
    return 0;
}
