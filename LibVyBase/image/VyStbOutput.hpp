// Decoding straight into an image's own pixels, without a copy.
//
// While an StbOutput is alive on a thread, the first block of count x 4 bytes (or one
// more, as the JPEG decoder asks) that stb's decoder (compiled in VyStb.cpp) asks for on
// that thread is the data of the caller's pixel vector, sized to count pixels (with room
// for one more) at that moment, so a decode that fails before it allocates its output
// costs no pixel memory. stb writes the decoded image there, or converts into it last;
// when the pointer stb returns is that block (isPixels), the vector already holds the
// image. stb frees through the same functions, which leave that block to the vector: the
// caller never frees it (stbi_image_free on it does nothing while the StbOutput lives),
// and stb may be lent it again once it has let it go. When stb returns another block,
// the caller copies it and frees it with stbi_image_free as usual.
//
// Ownership: the vector stays the caller's; it must outlive the StbOutput. Threads: the
// lending is per thread; an StbOutput serves the decodes of the thread that made it.
#ifndef VY_STB_OUTPUT_HPP
#define VY_STB_OUTPUT_HPP

#include "image/VyImage.hpp"

#include <cstddef>
#include <vector>

namespace Vy {

class StbOutput
{
public:
    StbOutput(std::vector<Rgba8> & pixels, size_t count);
    ~StbOutput();
    StbOutput(StbOutput const &) = delete;
    StbOutput & operator=(StbOutput const &) = delete;

    // True when p is the vector's data, handed to stb and not given back.
    bool isPixels(void const * p) const { return m_lent && p == m_pixels.data(); }

    // For the allocation functions stb is compiled with: the vector's data when 'bytes'
    // fits it as described above and it is not lent already (null otherwise, or when
    // sizing it fails); whether 'p' was the lent block (now given back); the size stb
    // asked for when it was lent.
    void * lend(size_t bytes) noexcept;
    bool giveBack(void const * p) noexcept;
    size_t lentBytes() const { return m_lentBytes; }

    // The StbOutput of the calling thread, null when there is none.
    static StbOutput * current();

private:
    std::vector<Rgba8> & m_pixels;
    size_t m_count;
    bool m_lent = false;
    size_t m_lentBytes = 0;
    StbOutput * m_outer; // the thread's previous one, restored when this one ends
};

}

#endif
