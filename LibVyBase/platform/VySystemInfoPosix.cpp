// The system description on POSIX; there is no registry.

#include "platform/VySystemInfo.hpp"

#include <sys/utsname.h>

namespace Vy {

String8 describeWindowsVersion()
{
    utsname info{};
    String8 name = "Unknown system";
    // When uname fails, the fallback name stays.
    if (::uname(&info) == 0)
        name = String8(info.sysname) + " " + String8(info.release);
    // The width is that of the program's own pointers, not the kernel's: 8 bytes give "64bit ", 4
    // bytes "32bit ".
    return name + " " + toStr(sizeof(void *) * 8) + "bit ";
}

std::optional<String8> readRegistryString(String8 const &, String8 const &) { return std::nullopt; }

std::optional<uint32_t> readRegistryDword(String8 const &, String8 const &) { return std::nullopt; }

}
