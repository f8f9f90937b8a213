/*
 * Names the lock file and parses the process id read from it.
 */
#include "platform/VyFolderLock.hpp"

#include <charconv>

namespace Vy {

namespace detail {

String8 folderLockFile(String8 const & dir) { return dir + ".folder-lock"; }

std::optional<uint64_t> folderLockProcessId(std::string const & text)
{
    uint64_t id = 0;
    auto const [end, err] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The line end is required, so "12" cut from "1234\n" gives nothing.
    if (err != std::errc() || end == text.data() || std::string(end, text.data() + text.size()) != "\n")
        return std::nullopt;
    return id;
}

}

}
