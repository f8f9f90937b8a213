/*
 * Builds the program's name, window title and settings folder names from the constants in the
 * header.
 */
#include "app/VyAppTavVersion.hpp"

#include "core/VyGlobals.hpp"

namespace Vy {

String8 versionText(uint32_t major, uint32_t minor)
{
    String8 text = toStr(major) + "." + toStr(minor);
    // 5.0 would read "5.0 (BETA)", while 4.7 stays plain.
    if (minor == 0)
        text += " (BETA)";
    return text;
}

String8 appTavName()
{
    return String8(appProductName) + " " + appEditionName + " " + versionText(appVersionMajor, appVersionMinor);
}

String8 windowTitle()
{
    return String8(appProductName) + " " + appEditionName + " " + versionText(appVersionMajor, appVersionMinor) + " " +
           bitsString() + "bit";
}

std::vector<String8> appTavSettingsFolders()
{
    // A step from 4.7 to 4.8 keeps the folder; a new major number starts with another one.
    return {String8(appProductName), String8(appEditionName) + " " + toStr(appVersionMajor)};
}

}
