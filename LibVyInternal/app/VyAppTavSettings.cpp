/*
 * Starts the program on its settings folder. appTavRun finds the folder, appTavHoldSettings locks
 * it or brings the running copy forward, and appTavRunWith repeats the main window, emptying the
 * folder between runs, until the window returns false. The hold has to outlast that loop, because
 * the folder is written and emptied inside it.
 */
#include "app/VyAppTavSettings.hpp"

#include "app/VyAppTavMain.hpp"
#include "app/VyAppTavVersion.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFileOps.hpp"
#include "platform/VyFileSys.hpp"

#include <thread>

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
    // Files are deleted only between two runs; an ordinary close returns false and leaves them for
    // the next start.
    while (mainWindow(settingsDir))
        deleteDirFiles(settingsDir);
}

String8 appTavSettingsDir() { return localAppDataSubdir(appTavSettingsFolders()); }

AppSettingsHold appTavHoldSettings(String8 const & settingsDir, std::chrono::milliseconds patience)
{
    // A steady clock keeps the wait right when the system time is changed meanwhile.
    auto const end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        AppSettingsHold hold;
        try {
            // Three outcomes: a lock means run, an exception means the folder cannot be locked and
            // the program runs without one, and null means another copy has it.
            hold.lock = FolderLock::tryTake(settingsDir);
        }
        catch (VyException const & exc) {
            outputWarning("Settings folder not locked", settingsDir + ": " + exc.englishMessage());
            hold.run = true;
            return hold;
        }
        if (hold.lock) {
            hold.run = true;
            return hold;
        }
        std::optional<uint64_t> const holder = folderLockHolder(settingsDir);
        if (holder && guiShowProcessWindow(*holder)) {
            outStreams << outEndl << "The program runs already (process " << *holder << "): its window is shown";
            return hold;
        }
        // Tested after an attempt, so even a patience of zero tries the lock once. With 20 s and
        // pauses of 250 ms there are about 80 attempts.
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    showMessageBox(appTavRunningCaption(), appTavRunningText(settingsDir));
    return AppSettingsHold();
}

String8 appTavRunningCaption() { return appTavName() + " is running already"; }

String8 appTavRunningText(String8 const & settingsDir)
{
    return "Another copy of the program is using the settings folder " + settingsDir +
           ", but shows no window. Wait until it has opened its window or ended, then start the program again.";
}

void appTavRun()
{
    String8 const dir = appTavSettingsDir();
    // The named object keeps the lock until the function returns, and so through every reset run.
    AppSettingsHold const hold = appTavHoldSettings(dir, std::chrono::seconds(20));
    if (hold.run)
        appTavRunWith(dir, &appTavMain);
}

void appTavLaunch() { appTavRun(); }

}
