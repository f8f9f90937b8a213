// The settings directory and the reset loop: the per-user folder of every setting, the
// check that the install data directory exists, and the loop that builds the main window
// again from defaults after "Reset all settings to default". GUI thread.
#ifndef VY_APP_TAV_SETTINGS_HPP
#define VY_APP_TAV_SETTINGS_HPP

#include "core/VyString.hpp"

#include <functional>

namespace Vy {

// The install data directory, or empty text after a message box captioned "Unable to find "
// + name + " data" that tells the user to copy the data directory beside the executable.
String8 checkDataDir(String8 const & name);

// Runs 'mainWindow' with the settings directory (made when missing); while it returns true
// (a reset was asked for) deletes the directory's files and runs it again.
void appTavRunWith(String8 const & settingsDir, std::function<bool(String8 const &)> const & mainWindow);

// The settings directory: local application data + "Veyrane\Tavrin 4\", made when missing.
String8 appTavSettingsDir();

// appTavRunWith(appTavSettingsDir(), appTavMain).
void appTavRun();

// The function the frame runs: appTavRun.
void appTavLaunch();

}

#endif
