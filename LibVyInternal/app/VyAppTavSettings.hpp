// The settings directory and the reset loop: the per-user folder of every setting, the
// check that the install data directory exists, and the loop that builds the main window
// again from defaults after "Reset all settings to default". GUI thread.
#ifndef VY_APP_TAV_SETTINGS_HPP
#define VY_APP_TAV_SETTINGS_HPP

#include "core/VyString.hpp"
#include "platform/VyFolderLock.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace Vy {

// The install data directory, or empty text after a message box captioned "Unable to find "
// + name + " data" that tells the user to copy the data directory beside the executable.
String8 checkDataDir(String8 const & name);

// Runs 'mainWindow' with the settings directory (made when missing); while it returns true
// (a reset was asked for) deletes the directory's files and runs it again.
void appTavRunWith(String8 const & settingsDir, std::function<bool(String8 const &)> const & mainWindow);

// The settings directory: local application data + "Veyrane\Tavrin 4\", made when missing.
String8 appTavSettingsDir();

// This copy of the program's hold on its settings folder (FolderLock).
struct AppSettingsHold
{
    bool run = false;                 // this copy may run on the folder
    std::unique_ptr<FolderLock> lock; // held while it runs; none when the folder cannot be locked
};

// Takes the settings folder for this copy of the program. While another copy holds it,
// that copy's window is brought to the front and this copy must not run; when that copy
// shows no window within 'patience' (it is still starting, or ending) and keeps the
// folder, a message box says that the program is running already. A folder that cannot
// be locked at all (it cannot be written) is run on unlocked, with one warning: the
// window then tells that the face cannot be saved.
AppSettingsHold appTavHoldSettings(String8 const & settingsDir, std::chrono::milliseconds patience);

// The message box of a copy that found another holding the folder but no window of it.
String8 appTavRunningCaption();
String8 appTavRunningText(String8 const & settingsDir);

// Holds the settings folder (appTavHoldSettings, 20 s of patience), then
// appTavRunWith(appTavSettingsDir(), appTavMain) while it holds it.
void appTavRun();

// The function the frame runs: appTavRun.
void appTavLaunch();

}

#endif
