// A hint to the system about a large memory block that is about to be written whole.
//
// A fresh block of memory gets its pages on first touch, one page fault for every page;
// for a block of tens of megabytes (a decoded photo, an encoded file read whole) those
// faults can cost more than the work that fills it. Where the system backs such memory
// with large pages on request (Linux transparent huge pages), the hint asks for them, so
// that the block takes one fault per 2 MB instead of one per 4 KB. Only whole aligned large
// pages inside the block are affected; the contents and the ownership of the block are
// unchanged, and a refusal is ignored. Windows: nothing (large pages need a privilege).
// Threads: any.
#ifndef VY_PAGE_HINT_HPP
#define VY_PAGE_HINT_HPP

#include <cstddef>

namespace Vy {

// The block [data, data + bytes) is the caller's, in memory it allocated and writes next.
void hintLargePages(void * data, size_t bytes) noexcept;

}

#endif
