// Fuzz target of the photo fit's fade and mask images: the bytes serve as both files.
// An accepted pair is square with a power-of-two side dividing 256.
#include "VyFuzzSupport.hpp"
#include "model/Vy3PfSam.hpp"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    VyFuzz::captureLog();
    Vy::String8 const path = VyFuzz::writeScratch(data, size, ".bmp");
    Vy::PfFadeMask fm;
    if (!VyFuzz::fuzzRead([&] { fm = Vy::loadFadeMask(path, path); }))
        return 0;
    for (auto const * img : {&fm.fade, &fm.mask}) {
        VyFuzz::fuzzCheck(img->width == img->height && img->width > 0 && 256 % img->width == 0,
                          "an accepted image is square with a side dividing 256");
        VyFuzz::fuzzCheck(img->numPixels() == size_t(img->width) * size_t(img->height), "pixel count matches");
    }
    return 0;
}
