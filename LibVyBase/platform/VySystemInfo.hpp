// Read-only facts about the system the program runs on: a short description of the
// operating system (for error reports) and single values of the current user's
// registry hive (for finding other programs' data). Windows: VySystemInfoWin.cpp;
// POSIX: VySystemInfoPosix.cpp, which has no registry.
#ifndef VY_SYSTEM_INFO_HPP
#define VY_SYSTEM_INFO_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <optional>

namespace Vy {

// "Windows " + the newest of 10, 8.1, 8, "7 SP1", 7 that the system is at least (else
// "Vista/XP"), " Server" unless it is a workstation, then " 64bit ". The version is
// the system's own, whatever the program's manifest declares. POSIX: the kernel's name
// and release, then " 64bit ".
String8 describeWindowsVersion();

// A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of the key under
// HKEY_CURRENT_USER, however long. Empty when the key or the value does not exist or
// the value is of another type. Other failures raise "Error opening registry directory"
// (with the key path) or "Error reading registry value" (with the value name) and the
// system error. POSIX: always empty.
std::optional<String8> readRegistryString(String8 const & keyPath, String8 const & valueName);
// A REG_DWORD value; empty as above.
std::optional<uint32_t> readRegistryDword(String8 const & keyPath, String8 const & valueName);

}

#endif
