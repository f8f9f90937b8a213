// The Create and Help tabs of the main window. GUI thread.
#ifndef VY_APP_TAV_TABS_HPP
#define VY_APP_TAV_TABS_HPP

#include "face/VanControls.hpp"
#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

#include <functional>
#include <memory>

namespace Vy {

// The tabs "Photo" (the photo wizard), "New" (random and average faces) and "Scan".
GuiPtr guiCreateTab(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                    IPT<std::vector<uint8_t>> const & detail, String8 const & store);

inline constexpr char const * resetButtonLabel = "Reset all settings to default";
inline constexpr char const * resetQuestionCaption = "Reset all settings to default";
inline constexpr char const * resetQuestionText =
    "Every setting goes back to its default: the current face, its undo history, the view, the "
    "camera and the window. This cannot be undone.\n\nReset all settings?";
inline constexpr char const * reportingLabel = "Enable error reporting to help improve Veyrane";

// The Help pane: the title, web links, the error-reporting checkbox with the report
// server's host and port, and the reset button. The reset asks for confirmation; on Yes it
// sets the reset flag, drops the settings saves of this thread (the window's teardown
// writes no file; appTavRunWith takes them up again) and calls closeWindow (filled by the
// host before the window runs).
GuiPtr cWinHelp(IPT<bool> const & resetFlag, std::shared_ptr<std::function<void()>> const & closeWindow,
                IPT<String8> const & reportHost, IPT<String8> const & reportPort);

// The Help text: the title line, the product, manual, support and feedback lines.
String8 helpText();

}

#endif
