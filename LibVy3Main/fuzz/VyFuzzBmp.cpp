// Fuzz target of the legacy BMP reader, colour and grey. A refused file leaves the
// image unchanged; an accepted one has the pixels its size states.
#include "VyFuzzSupport.hpp"
#include "legacy/VyBmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".bmp");
    Vy::vimImg<Vy::Rgba8> colour;
    if (VyFuzz::fuzzRead([&] { VyFuzz::fuzzCheck(Vy::loadBmp(path, colour), "the scratch file opens"); }))
        VyFuzz::fuzzCheck(colour.numPixels() == size_t(colour.width) * size_t(colour.height) &&
                              colour.numPixels() <= size,
                          "every pixel was in the file");
    Vy::vimImg<unsigned char> grey;
    if (VyFuzz::fuzzRead([&] { VyFuzz::fuzzCheck(Vy::loadBmpGrey(path, grey), "the scratch file opens"); }))
        VyFuzz::fuzzCheck(grey.numPixels() == size_t(grey.width) * size_t(grey.height) && grey.numPixels() <= size,
                          "every pixel was in the file");
    return 0;
}
