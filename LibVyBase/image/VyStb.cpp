// The one translation unit that compiles stb's image decoder and encoder.
//
// Every buffer the decoder allocates is capped: image sizes are checked before decoding
// (VyImageIoStb), but a compressed stream can still ask to grow a buffer far beyond what
// its stated size needs; with the cap such a file fails as out of memory instead.
#include "image/VyImageIoStb.hpp"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr size_t stbAllocLimit = size_t(Vy::maxDecodedPixels) * 4 + (size_t(1) << 24);

void * vyStbMalloc(size_t size) { return size > stbAllocLimit ? nullptr : std::malloc(size); }

void * vyStbRealloc(void * ptr, size_t size) { return size > stbAllocLimit ? nullptr : std::realloc(ptr, size); }

}

#define STBI_MALLOC(size) vyStbMalloc(size)
#define STBI_REALLOC(ptr, size) vyStbRealloc(ptr, size)
#define STBI_FREE(ptr) std::free(ptr)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
