#include "io/VyFileBytes.hpp"

#include "core/VyException.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyPageHint.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Room for at least 'room' bytes, keeping the first 'keep' of them.
void makeRoom(FileBytes & bytes, size_t room, size_t keep)
{
    if (bytes.room >= room)
        return;
    std::unique_ptr<uint8_t[]> grown = std::make_unique_for_overwrite<uint8_t[]>(room);
    hintLargePages(grown.get(), room);
    if (keep > 0)
        std::memcpy(grown.get(), bytes.data.get(), keep);
    bytes.data = std::move(grown);
    bytes.room = room;
}

}
}

void loadFileBytes(String8 const & path, FileBytes & bytes, size_t limit)
{
    constexpr size_t readChunk = size_t(1) << 16;
    size_t const most = limit == SIZE_MAX ? limit : limit + 1;
    bytes.size = 0;
    Ifstream in{path, true};
    // One byte more than the size on disk: the short read of the last request shows the
    // end, so a file that keeps its size is read by one request.
    size_t room = readChunk;
    std::error_code ec;
    std::filesystem::path const fsPath = toFsPath(path);
    if (std::filesystem::is_regular_file(fsPath, ec)) {
        uintmax_t const onDisk = std::filesystem::file_size(fsPath, ec);
        if (!ec && onDisk < uintmax_t(most))
            room = std::max(room, size_t(onDisk) + 1);
    }
    room = std::min(std::max(room, bytes.room), most);
    if (bytes.room < room)
        bytes = FileBytes{}; // the old room goes before the new is taken
    VY_LOCAL::makeRoom(bytes, room, 0);
    for (;;) {
        if (bytes.size == room) {
            if (room == most)
                break;
            room = room > most / 2 ? most : room * 2;
            VY_LOCAL::makeRoom(bytes, room, bytes.size);
        }
        size_t const wanted = room - bytes.size;
        in.read(reinterpret_cast<char *>(bytes.data.get() + bytes.size), static_cast<std::streamsize>(wanted));
        size_t const got = static_cast<size_t>(in.gcount());
        bytes.size += got;
        if (got < wanted)
            break;
    }
    // A read error, not the end of the file.
    if (in.bad()) {
        bytes.size = 0;
        throw VyException("Error reading file", path);
    }
}

}
