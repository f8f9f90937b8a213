#include "app/VyAppTavSettings.hpp"

#include "app/VyAppTavMain.hpp"
#include "app/VyAppTavVersion.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

namespace Vy {

String8 checkDataDir(String8 const & name)
{
    String8 const dir = dataDir(false);
    if (!dir.empty())
        return dir;
    showMessageBox("Unable to find " + name + " data",
                   "If you moved this executable file from its original install location\n"
                   "You must also copy the 'data' directory (including all contents)\n"
                   "to the same location.\n"
                   "Original install location: " +
                       exeDir());
    return String8();
}

void appTavRunWith(String8 const & settingsDir, std::function<bool(String8 const &)> const & mainWindow)
{
    createDirectory(settingsDir);
    while (mainWindow(settingsDir))
        deleteDirFiles(settingsDir);
}

String8 appTavSettingsDir() { return localAppDataSubdir(appTavSettingsFolders()); }

void appTavRun() { appTavRunWith(appTavSettingsDir(), &appTavMain); }

void appTavLaunch() { appTavRun(); }

}
