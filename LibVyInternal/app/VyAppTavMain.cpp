/*
 * Builds the main window's dataflow and runs it. The face coordinate and the detail bytes are the
 * shared inputs: the model links turn them into the displayed mesh and colour maps, while the
 * panes, the undo history and the autosave all work on the same nodes. The registered runner
 * drives the finished window, and the update hook does the recurring work. A runner has to be
 * registered before the main function is called; after the run, a last flush writes the face.
 */
#include "app/VyAppTavMain.hpp"

#include "app/VyAppExport.hpp"
#include "app/VyAppTavReport.hpp"
#include "app/VyAppTavSettings.hpp"
#include "app/VyAppTavTabs.hpp"
#include "app/VyAppTavVersion.hpp"
#include "core/VyOut.hpp"
#include "core/VyStartTimes.hpp"
#include "dataflow/VyDataflowSaved.hpp"
#include "face/Vy3FaceLinks.hpp"
#include "faceedit/VyFaceFilePane.hpp"
#include "faceedit/VyInteractiveDeform.hpp"
#include "faceedit/VyModifyPane.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VyCameraCtrls.hpp"
#include "view3d/VyLightingCtrls.hpp"
#include "view3d/VyRendCtrls.hpp"

#include <charconv>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Starts as an empty function; appTavMain asserts that setAppWindowRunner has filled it before
// building the window.
AppWindowRunner & windowRunner()
{
    static AppWindowRunner runner;
    return runner;
}

}
}

void applyReportSetting(String8 const & host, String8 const & port)
{
    // Stays at its default value unless both host and port are usable, so a bad port also drops a
    // good host.
    ReportEndpoint endpoint;
    std::string const & portText = port.as_utf8();
    unsigned value = 0;
    auto const [end, err] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The whole text must be a number from 1 to 65535. "443" passes; "443x" stops the parse before
    // its end, "70000" is out of range, and an empty text or one with a leading blank gives an
    // error.
    bool const portOk = err == std::errc() && end == portText.data() + portText.size() && value > 0 && value < 65536;
    // An empty host is accepted without the validity check, so it raises no warning.
    bool const hostOk = host.empty() || validReportHost(host);
    if (hostOk && portOk) {
        endpoint.host = host;
        endpoint.port = uint16_t(value);
    }
    // This runs on every update, so the endpoint is set, and a bad setting warned about, only when
    // the result differs from the one in force; otherwise the warning would repeat with each
    // update.
    if (!(endpoint == reportEndpoint())) {
        if (!hostOk || !portOk)
            outStreams << outEndl << "WARNING report server setting not usable: \"" << host << "\" port \"" << port
                       << "\"";
        setReportEndpoint(endpoint);
    }
}

std::unique_ptr<AppTavWindow> makeAppTavWindow(String8 const & data, String8 const & dir)
{
    auto win = std::make_unique<AppTavWindow>();
    AppTavWindow & w = *win;
    w.settingsDir = dir;
    startTimeMark("reading the face model");
    Sam3 model = loadSam3(data + "photofit/ko");
    startTimeMark("face model read");
    // The base mesh and the shape model must get the same transform, or the shape modes would no
    // longer fit the mesh they deform. The mesh takes it as a single-precision affine, the shape
    // model as the similarity itself. Both are changed before the inputs below are made from them.
    Similarity const sim = modelXform();
    Affine3D const aff = sim.asAffine();
    Affine3F affF;
    affF.linear = aff.linear.cast<float>();
    affF.trans = aff.trans.cast<float>();
    model.base.transform(affF);
    model.ssm.transform(sim);
    w.controls = Sam3Controls(data + "main/ko.ctl");
    Face3 defaultFace;
    // Loaded before the saved coordinate because it supplies both that input's initial value and
    // the fallback when the part sizes do not match.
    loadVyFile(data + "gui/default.vy", defaultFace);
    // The face's files as the last save left them whole, before they are read.
    appRestoreAutosaved(dir);
    w.coord = makeSavedIPT(defaultFace.coord, dir + "Coord", false);
    // A coordinate the model cannot take (the record check already rejects wrong part sizes
    // and values that are not numbers) falls back to the default face.
    if (w.coord.cref().crd[0].size() != model.ssm.symmModes.size() ||
        w.coord.cref().crd[1].size() != model.ssm.asymModes.size()) {
        // Links made further down combine the coordinate with the model's modes, so a mismatch in
        // either part is settled here, before they exist.
        outStreams << outEndl << "WARNING restored face does not suit the face model; using the default face";
        w.coord.set(defaultFace.coord);
    }
    w.detail = makeSavedIPT(std::vector<uint8_t>(), dir + "Texture", true);
    w.detailStrength = makeIPT(1.0);
    w.mesh = makeIPT(model.base);
    w.ssm = makeIPT(model.ssm);
    // Guards the access to element 0 on the next line; only the first colour model is used.
    VY_ASSERT_M(!model.scms.empty(), "face model without a colour model");
    w.scm = makeIPT(model.scms[0]);
    w.verts = linkIdentVerts(w.ssm, w.coord);
    w.colourMap = linkApplyScmNoDetail(w.scm, w.coord);
    OPT<ImgRgba8> const detailMap = linkXformDetail(w.scm, w.detail);
    IPT<ImgRgba8> const second = makeIPT(ImgRgba8());
    GuiPosedMeshes posed;
    posed.addMesh(w.mesh, w.verts, {w.colourMap}, {second}, {detailMap});
    w.shown = makeIPT(posed.rendMeshes);
    w.view = std::make_shared<Gui3d>(w.shown, false);
    Gui3d & view = *w.view;
    // The view's members are set on this object before the layout takes a copy of it near the end
    // of the function; a plain member changed after that copy would not reach the displayed view.
    view.detailStrength = w.detailStrength;
    view.vertexDragFn = makeInteractiveDeformation(w.coord, {w.ssm});
    view.dropFileFn = cLoadVyFileFunc(w.coord, w.detail);
    w.undo = sam3GuiUndo(w.coord, w.detail, dir + "Undo");
    GuiPtr const fileTabs = guiTabs({guiTab("Face", sam3GuiFileFace(w.coord, w.detail, false), true),
                                     guiTab("Export", winExportSelect(w.coord, w.detail, dir + "Export"), true)});
    GuiPtr const camera = makeCameraCtrls(view, linkBounds(w.shown.cref()), dir + "Camera", 2, false);
    GuiPtr const rend =
        makeRendCtrls(view.rendOptions, view.background, dir + "RendOpts", false, false, false, nullptr);
    GuiPtr const lighting = makeLightingCtrls(view.lighting, view.twoButtonDragFn, dir + "Light");
    GuiPtr const viewTabs =
        guiTabs({guiTab("Camera", camera, true), guiTab("Render", rend, true), guiTab("Lighting", lighting, true)});
    w.resetFlag = makeIPT(false);
    // Points to an empty function for now, so code that calls it has to allow for that until one
    // is assigned.
    w.closeWindow = std::make_shared<std::function<void()>>();
    w.reportHost = makeSavedIPT(String8(""), dir + "ReportHost", false);
    w.reportPort = makeSavedIPT(toStr(reportDefaultPort), dir + "ReportPort", false);
    startTimeMark("building the Create tab");
    GuiPtr const create = guiCreateTab(w.controls, w.coord, w.detail, dir);
    startTimeMark("Create tab built");
    GuiPtr const modify =
        sam3GuiModify(w.controls, w.coord, w.detail, w.detailStrength, view.capture, dir + "Modify", false);
    w.tabs =
        guiTabs({guiTab("Create", create, false), guiTab("Modify", modify, false), guiTab("Undo", w.undo.pane, true),
                 guiTab("View", viewTabs, false), guiTab("File", fileTabs, false),
                 guiTab("Help", cWinHelp(w.resetFlag, w.closeWindow, w.reportHost, w.reportPort), true)});
    w.root = guiSplitAdj(true, std::make_shared<Gui3d>(view), w.tabs, appViewShare);
    w.title = makeIPT(windowTitle());
    // Watches the coordinate, the detail and the undo history, the three nodes whose loss would
    // cost the user work.
    w.autosave = std::make_shared<AppAutosave>(
        std::vector<std::shared_ptr<DfgInput>>{w.coord.node, w.detail.node, w.undo.history.node}, dir,
        std::chrono::milliseconds(1000));
    std::function<void()> const undoHook = w.undo.updateHook;
    std::shared_ptr<AppAutosave> const autosave = w.autosave;
    IPT<String8> const host = w.reportHost;
    IPT<String8> const port = w.reportPort;
    // Captures its own copies of the hook, the autosave pointer and the two inputs, not the
    // window, so it holds no reference to the window object. The undo hook runs before the
    // autosave tick, so the tick comes after any change the hook makes to the history.
    w.updateHook = [undoHook, autosave, host, port]() {
        undoHook();
        applyReportSetting(host.cref(), port.cref());
        autosave->tick(std::chrono::steady_clock::now());
    };
    // Applies the restored host and port at once, without waiting for the first update.
    applyReportSetting(host.cref(), port.cref());
    return win;
}

void setAppWindowRunner(AppWindowRunner runner) { VY_LOCAL::windowRunner() = std::move(runner); }

bool appTavMain(String8 const & settingsDir)
{
    String8 const data = checkDataDir("Veyrane Tavrin");
    if (data.empty())
        return false;
    VY_ASSERT_M(bool(VY_LOCAL::windowRunner()), "no window runner registered");
    std::unique_ptr<AppTavWindow> const window = makeAppTavWindow(data, settingsDir);
    VY_LOCAL::windowRunner()(*window);
    // Read after the runner has returned, since the Help pane can set the flag while the window is
    // open.
    bool const reset = window->resetFlag.cref();
    // A reset deletes the files anyway.
    if (!window->autosave->flush() && !reset)
        showMessageBox(appFaceNotSavedCaption, appFaceNotSavedText(settingsDir, *window->autosave->failure()));
    // True tells the caller that a reset was asked for; a missing data directory returned false
    // earlier.
    return reset;
}

String8 appFaceNotSavedText(String8 const & settingsDir, String8 const & reason)
{
    return "The face could not be written to " + settingsDir + " (" + reason +
           "), so the changes made since it was last saved are lost.";
}

}
