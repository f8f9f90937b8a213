/*
 * Tells a block on JPEG files alone from a general failure to write, by trying the same place and
 * name with another extension.
 */
#include "platform/VyFileSys.hpp"

#include "core/VyPath.hpp"

#include <system_error>

namespace Vy {

bool probeJpgWriteBlock(String8 const & path, VyException & exc)
{
    Path probePath{path};
    String8 const ext = toLowerAscii(probePath.ext);
    if ((ext != String8{"jpg"}) && (ext != String8{"jpeg"}))
        return false;
    std::error_code ec;
    std::filesystem::file_status const status = std::filesystem::status(toFsPath(path), ec);
    // A file that already exists may be refused for reasons of its own, so the probe would prove
    // nothing.
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return false;
    probePath.ext = "vytest";
    String8 const probe = probePath.str();
    // The temporary handle closes at the end of this condition, before the probe is deleted.
    if (tryOpenFile(probe, true) == nullptr)
        return false;
    deleteFile(probe);
    exc.addContext(
        "Your antivirus software prevented JPG file creation. Change your antivirus software settings to allow "
        "this program to write JPG files, or remove your third party antivirus software (Microsoft Windows "
        "Defender is better).");
    return true;
}

}
