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
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinDump.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace Vy {

namespace {

String8 g_outDir;

String8 numText(double val)
{
    std::ostringstream oss;
    oss.precision(7);
    oss << val;
    return String8(oss.str());
}

// Picture panes drawn by this window itself (the pixels at the pane's offset, a left
// click handed to the pane's click handler), so that the thumbnail pages can be shown.
struct CheckImageWin : GuiControlPane
{
    GuiImage node;

    explicit CheckImageWin(GuiImage const & pane) : node(pane) { repaintOnPlace = true; }
    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    Vec2UI minimumSize() const override { return node.minSize.cref(); }
    GuiStretch stretchWanted() const override { return node.wantStretch; }
    void refreshIfChanged() override
    {
        bool changed = false;
        for (auto const & flag : {node.updateErase, node.updateNoErase})
            if (flag && flag->checkUpdate())
                changed = true;
        if (changed && wrapper != nullptr)
            InvalidateRect(wrapper, nullptr, TRUE);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            return 0;
        case WM_PAINT: {
            PaintGuard const paint(hwnd);
            RECT rect;
            GetClientRect(hwnd, &rect);
            GuiImage::Disp const disp = node.getDisp(Vec2UI(uint32_t(rect.right), uint32_t(rect.bottom)));
            if (disp.img == nullptr || disp.img->width() == 0 || disp.img->height() == 0)
                return 0;
            ImgRgba8 const & img = *disp.img;
            std::vector<uint8_t> bgra(size_t(img.width()) * img.height() * 4);
            for (size_t ii = 0; ii < img.m_data.size(); ++ii) {
                Rgba8 const px = img.m_data[ii];
                bgra[ii * 4 + 0] = px[2];
                bgra[ii * 4 + 1] = px[1];
                bgra[ii * 4 + 2] = px[0];
                bgra[ii * 4 + 3] = 255;
            }
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = LONG(img.width());
            info.bmiHeader.biHeight = -LONG(img.height());
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(paint.dc(), disp.imgOffset[0], disp.imgOffset[1], DWORD(img.width()), DWORD(img.height()),
                              0, 0, 0, UINT(img.height()), bgra.data(), &info, DIB_RGB_COLORS);
            return 0;
        }
        case WM_LBUTTONUP:
            if (node.clickHandlers[0])
                node.clickHandlers[0](Vec2I(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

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

}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using namespace Vy;
    try {
        std::vector<String8> const args = commandLineArgs();
        g_outDir = args.size() > 1 ? args[1] : String8(".");
        createDirectory(g_outDir + "/settings");
        String8 const settings = g_outDir + "/settings/";
        installGuiWin();
        setGuiImplMaker<GuiImage>(
            [](GuiImage const & pane) -> GuiImplPtr { return std::make_shared<CheckImageWin>(pane); });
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
