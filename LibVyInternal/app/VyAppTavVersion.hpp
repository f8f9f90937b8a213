// The texts that name the running program: product, edition, version, window title, and
// the per-user folders named after them. Constant data and pure functions; any thread.
#ifndef VY_APP_TAV_VERSION_HPP
#define VY_APP_TAV_VERSION_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

inline constexpr char const * appProductName = "Veyrane";
inline constexpr char const * appEditionName = "Tavrin";
inline constexpr uint32_t appVersionMajor = 4;
inline constexpr uint32_t appVersionMinor = 7;

// "<major>.<minor>", with " (BETA)" appended when the minor number is 0.
String8 versionText(uint32_t major, uint32_t minor);

// "Veyrane Tavrin 4.7": the application name handed to the frame.
String8 appTavName();

// "Veyrane Tavrin 4.7 64bit" (the pointer width of the build): the main window's title and
// the first line of the Help tab; the same text as the recorded application name.
String8 windowTitle();

// The settings directory's folders below the local application-data folder:
// {"Veyrane", "Tavrin 4"}. Only the major number is part of the name.
std::vector<String8> appTavSettingsFolders();

}

#endif
