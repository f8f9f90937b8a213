// The one translation unit that compiles stb's image decoder and encoder, and the
// allocation functions the decoder is compiled with (which lend an StbOutput's pixels).
//
// Every buffer the decoder allocates is capped: image sizes are checked before decoding
// (VyImageIoStb), but a compressed stream can still ask to grow a buffer far beyond what
// its stated size needs; with the cap such a file fails as out of memory instead.
#include "image/VyImageIoStb.hpp"
#include "image/VyStbOutput.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Vy {

namespace {
namespace VY_LOCAL {

thread_local StbOutput * threadOutput = nullptr;

}
}

StbOutput::StbOutput(std::vector<Rgba8> & pixels, size_t count)
    : m_pixels(pixels), m_count(count), m_outer(VY_LOCAL::threadOutput)
{
    VY_LOCAL::threadOutput = this;
}

StbOutput::~StbOutput() { VY_LOCAL::threadOutput = m_outer; }

StbOutput * StbOutput::current() { return VY_LOCAL::threadOutput; }

void * StbOutput::lend(size_t bytes) noexcept
{
    // The JPEG decoder asks for one byte more than the pixels, which it never writes for
    // four channels: the vector reserves one pixel more so that the block covers it.
    size_t const exact = m_count * sizeof(Rgba8);
    if (m_lent || m_count == 0 || (bytes != exact && bytes != exact + 1))
        return nullptr;
    try {
        m_pixels.reserve(m_count + 1);
        // Value-initialised: the pages are touched here instead of by the decoder's first
        // write, and a vector cannot hold pixels it has not constructed.
        m_pixels.resize(m_count);
    }
    catch (...) {
        return nullptr;
    }
    m_lent = true;
    m_lentBytes = bytes;
    return m_pixels.data();
}

bool StbOutput::giveBack(void const * p) noexcept
{
    if (!isPixels(p))
        return false;
    m_lent = false;
    return true;
}

}

namespace {
namespace VY_LOCAL {

constexpr size_t stbAllocLimit = size_t(Vy::maxDecodedPixels) * 4 + (size_t(1) << 24);

void * vyStbMalloc(size_t size)
{
    if (size > stbAllocLimit)
        return nullptr;
    if (Vy::StbOutput * const out = Vy::StbOutput::current())
        if (void * const p = out->lend(size))
            return p;
    return std::malloc(size);
}

void vyStbFree(void * ptr)
{
    Vy::StbOutput * const out = Vy::StbOutput::current();
    if (out == nullptr || !out->giveBack(ptr))
        std::free(ptr);
}

void * vyStbRealloc(void * ptr, size_t size)
{
    if (size > stbAllocLimit)
        return nullptr;
    Vy::StbOutput * const out = Vy::StbOutput::current();
    if (out == nullptr || !out->isPixels(ptr))
        return std::realloc(ptr, size);
    // The lent block cannot change size: its content moves to a block of its own.
    void * const moved = std::malloc(size);
    if (moved != nullptr) {
        std::memcpy(moved, ptr, std::min(size, out->lentBytes()));
        out->giveBack(ptr);
    }
    return moved;
}

}
}

#define STBI_MALLOC(size) VY_LOCAL::vyStbMalloc(size)
#define STBI_REALLOC(ptr, size) VY_LOCAL::vyStbRealloc(ptr, size)
#define STBI_FREE(ptr) VY_LOCAL::vyStbFree(ptr)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
