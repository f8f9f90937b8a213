// The face-editing check window: the Modify tab, the face file pane, Create New and the
// Undo pane over the face controls of the data directory, for the GUI check and for
// looking at. Run as
//
//   VyFaceEdit.exe <output folder>
//
// It keeps its settings (undo history, pane state) under <output folder>/settings/,
// writes the face's values to <output folder>/values.txt after every update pass that
// changed them, and every 100 ms writes the windows of its GUI thread (class, text,
// screen rectangle, control state) to <output folder>/windows.txt when they changed. The
// 3D view is not part of it: the Tween and Genetic thumbnails are colour swatches of the
// face shown (its first coefficients), enough to tell the faces apart and pick one.
#include "face/VanControls.hpp"
#include "faceedit/VyCreateNewPane.hpp"
#include "faceedit/VyFaceFilePane.hpp"
#include "faceedit/VyGeneticPane.hpp"
#include "faceedit/VyModifyPane.hpp"
#include "faceedit/VyUndoRedo.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiText.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyProcessEnd.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinDump.hpp"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 g_outDir;

String8 numText(double val)
{
    std::ostringstream oss;
    oss.precision(7);
    oss << val;
    return String8(oss.str());
}

// A capture of the face currently shown: a swatch whose colour follows the face's first
// shape and colour coefficients.
std::shared_ptr<Gui3d::Capture> swatchCapture(IPT<Sam3Coord> const & coord)
{
    auto cap = std::make_shared<Gui3d::Capture>();
    cap->fn = [coord](Vec2UI size, bool) {
        Sam3Coord const & c = coord.cref();
        auto channel = [](std::vector<float> const & v, size_t i) {
            float const x = i < v.size() ? v[i] : 0.0f;
            return uint8_t(std::clamp(128.0f + 40.0f * x, 0.0f, 255.0f));
        };
        return ImgRgba8(size[0], size[1], Rgba8(channel(c.crd[0], 0), channel(c.crd[0], 1), channel(c.crd[2], 0), 255));
    };
    return cap;
}

struct FaceEditWindow
{
    Sam3Controls controls;
    IPT<Sam3Coord> coord = makeIPT(Sam3Coord());
    IPT<std::vector<uint8_t>> detail;
    IPT<double> strength = makeIPT(1.0);
    IPT<String8> shown = makeIPT(String8(""));
    SamGuiUndo undo;
    String8 lastValues;

    explicit FaceEditWindow(String8 const & settings)
        : controls(dataDir() + "main/ko.ctl"), undo(sam3GuiUndo(coord, detail, settings + "Undo"))
    {}

    String8 values() const
    {
        Sam3Coord const & cc = coord.cref();
        UndoRedo const & ur = undo.history.cref();
        std::ostringstream oss;
        oss << "age=" << numText(controls.age(cc)) << "\n";
        oss << "gender=" << numText(controls.gender(cc)) << "\n";
        oss << "shape0=" << numText(cc.crd[0].empty() ? 0.0 : cc.crd[0][0]) << "\n";
        double sum = 0.0;
        for (auto const & part : cc.crd.m)
            for (float val : part)
                sum += std::abs(val);
        oss << "absSum=" << numText(sum) << "\n";
        oss << "detail=" << detail.cref().size() << "\n";
        oss << "first=" << ur.first << "\nnext=" << ur.next << "\nvalidEub=" << ur.validEub << "\n";
        return String8(oss.str());
    }

    void update()
    {
        undo.updateHook();
        String8 const now = values();
        if (now == lastValues)
            return;
        lastValues = now;
        saveRawString(now, g_outDir + "/values.txt", false);
        shown.set(now);
    }

    GuiPtr root(String8 const & settings)
    {
        GuiPtr const tabs = guiTabs(
            {guiTab("Modify",
                    sam3GuiModify(controls, coord, detail, strength, swatchCapture(coord), settings + "Modify", false),
                    true),
             guiTab("Face file", sam3GuiFileFace(coord, detail, false), true),
             guiTab("New", guiCreateNew(controls, coord, detail, settings), true)});
        GuiPtr const side = guiSplitV({guiTextSized(shown, 26, 12, GuiStretch{false, true}), undo.pane,
                                       guiButton(
                                           "Quit", []() { closeMainWindow(); }, true)});
        return guiSplitAdj(true, tabs, side);
    }
};

int runFaceEdit()
{
    try {
        std::vector<String8> const args = commandLineArgs();
        g_outDir = args.size() > 1 ? args[1] : String8(".");
        createDirectory(g_outDir + "/settings");
        String8 const settings = g_outDir + "/settings/";
        installGuiWin();
        FaceEditWindow window(settings);
        GuiOptions options;
        options.updateHook = [&window]() { window.update(); };
        options.defaultWidth = 1200;
        options.defaultHeight = 760;
        startWindowDump(g_outDir + "/windows.txt");
        GuiPtr const root = window.root(settings);
        guiStartImpl(makeIPT(String8("Veyrane Tavrin Face Editing")), root, settings + "FaceEdit", options);
        return 0;
    }
    catch (VyException const & exc) {
        std::cerr << "VyFaceEdit: " << exc.englishMessage() << std::endl;
    }
    catch (std::exception const & exc) {
        std::cerr << "VyFaceEdit: " << exc.what() << std::endl;
    }
    return 1;
}

}
}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { Vy::endProcessNow(Vy::VY_LOCAL::runFaceEdit()); }
