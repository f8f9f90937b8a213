// A whole file read into one buffer, for readers that hold a large file in memory at once
// (encoded images). Unlike loadRaw's vector, the buffer is not zero-filled before the
// file's bytes go in, it can be reused for the next file (a caller that reads many files
// keeps it, e.g. in a ScratchPool, so that its pages are not faulted in again), and a
// large new one asks for large pages (platform/VyPageHint.hpp): reading a file of tens of
// megabytes costs the read and not a page fault for every 4 KB.
//
// Ownership: the buffer is the caller's. Threads: one reader per FileBytes; the file may
// be written by other processes meanwhile (the bytes are those read, once).
#ifndef VY_FILE_BYTES_HPP
#define VY_FILE_BYTES_HPP

#include "core/VyString.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vy {

struct FileBytes
{
    std::unique_ptr<uint8_t[]> data; // 'room' bytes, of which the first 'size' are the file's
    size_t size = 0;
    size_t room = 0;
};

// Reads the file into 'bytes', over what it held; its room is reused when the file fits.
// At most limit + 1 bytes are read: a caller that refuses files longer than 'limit' learns
// that this one is without reading the rest. New room is reserved by the file's size on
// disk and grows by doubling for a file that has no size or grows while it is read, so
// nothing is sized by what the file claims to hold. A file that cannot be opened or read
// raises as loadRaw does ("Error reading file" for a read error), naming it; 'bytes' then
// holds no file.
void loadFileBytes(String8 const & path, FileBytes & bytes, size_t limit = SIZE_MAX - 1);

}

#endif
