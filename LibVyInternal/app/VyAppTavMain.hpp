// The main window: loads the face model and its controls, makes the persisted face inputs
// (face coordinate, detail texture), wires the face graph into the 3D view, and builds the
// tab tree beside the view: Create (Photo, New, Scan), Modify, Undo, View (Camera, Render,
// Lighting), File (Face, Export) and Help.
//
// The current face, its detail texture and the undo history are written to the settings
// directory as one set of files whenever they changed, at most once a second
// (VyAppAutosave), so a killed process loses at most the last second of work; a save that
// fails is retried and told in the window's status line. The other persisted inputs write
// themselves when the window's graph is released.
//
// The GUI host that runs the window is registered by the program (setAppWindowRunner): the
// Windows program runs the real window; the tests drive the tree headless. GUI thread.
#ifndef VY_APP_TAV_MAIN_HPP
#define VY_APP_TAV_MAIN_HPP

#include "app/VyAppAutosave.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Face.hpp"
#include "face/Vy3Sam.hpp"
#include "faceedit/VyUndoRedo.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace Vy {

// The window's first size (until a placement is saved) and the 3D view's first share of
// its width: the view takes the larger part, the tabs keep at least their minimum width.
inline constexpr uint32_t appWindowWidth = 1240;
inline constexpr uint32_t appWindowHeight = 860;
inline constexpr double appViewShare = 0.62;

struct AppTavWindow
{
    String8 settingsDir;
    Sam3Controls controls;
    IPT<Sam3Coord> coord;
    IPT<std::vector<uint8_t>> detail;
    IPT<double> detailStrength;
    IPT<Mesh> mesh;
    IPT<Ssm3> ssm;
    IPT<Scm3> scm;
    OPT<std::vector<Vec3F>> verts; // the face's vertices
    OPT<ImgRgba8> colourMap;       // the face's colour map without the detail
    IPT<std::vector<RendMesh>> shown;
    std::shared_ptr<Gui3d> view;
    SamGuiUndo undo;
    IPT<String8> title;
    IPT<bool> resetFlag;
    IPT<String8> reportHost;
    IPT<String8> reportPort;
    std::shared_ptr<std::function<void()>> closeWindow; // filled by the host
    std::shared_ptr<AppAutosave> autosave;              // its notice is the window's status line
    GuiPtr tabs;
    GuiPtr root;
    // Run first on every update pass: records a new face in the undo history, takes the
    // report server setting, and saves what changed (at most once a second).
    std::function<void()> updateHook;
};

// Builds the window over the data directory (ending in a separator) and the settings
// directory (ending in a separator). A restored face coordinate that does not suit the
// model gives the default face and one warning.
std::unique_ptr<AppTavWindow> makeAppTavWindow(String8 const & dataDir, String8 const & settingsDir);

// The report endpoint from the Help tab's texts; a bad host or port gives the default
// (no host, port 59406) and one warning naming the value.
void applyReportSetting(String8 const & host, String8 const & port);

// Runs the window until it is closed; must fill window.closeWindow first.
using AppWindowRunner = std::function<void(AppTavWindow & window)>;
void setAppWindowRunner(AppWindowRunner runner);

// Builds and runs the main window once; true when it was closed by the reset button;
// false when the user closed it or the data directory is missing. When the face cannot be
// saved after the window closed (and no reset was asked for), a message box says so.
bool appTavMain(String8 const & settingsDir);

// The message box of a face that could not be saved at the end.
inline constexpr char appFaceNotSavedCaption[] = "The face is not saved";
String8 appFaceNotSavedText(String8 const & settingsDir, String8 const & reason);

}

#endif
