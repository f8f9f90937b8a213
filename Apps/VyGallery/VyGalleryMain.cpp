// The GUI gallery: every pane kind of the GUI host bound to dataflow inputs, in tabs,
// for the GUI tests and for looking at. Run as
//
//   VyGallery.exe <output folder>
//
// It keeps its pane state under <output folder>/settings/, writes the values of its
// inputs to <output folder>/values.txt after every update pass that changed them, and
// every 100 ms writes the windows of its GUI thread (class, text, screen rectangle and
// control state) to <output folder>/windows.txt when they changed, with the mouse
// capture and the cursor clip on the first line. A test drives it with xdotool and
// reads both files.

#include "core/VyAppReport.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiImageCtrls.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyProcessEnd.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinDump.hpp"

#include <commctrl.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Builds a window of tabs whose panes are bound to the shared inputs of one Gallery object, and
// reports those inputs as text. Button handlers and edited panes change the inputs; the update
// hook turns them into name=value lines and, when the text differs from the last one, writes
// values.txt and sets the text pane beside the tabs. runGallery sets the output folder and
// registers the window class of the failing pane before it builds the pane tree and starts the
// GUI. The handlers keep the Gallery's address, so it has to outlive the GUI run.
String8 numText(double val)
{
    std::ostringstream oss;
    // Nine significant digits keep the count of a full long job readable: 1000000 prints as such,
    // where the default of six would give 1e+06.
    oss.precision(9);
    oss << val;
    return String8(oss.str());
}

// ---- A pane that fails on demand ----

// A window that paints a coloured band and, while 'fail' holds, raises from its paint
// handler (on every update pass, as a 3D view repaints) and from its press handler
// after confining the mouse: the exception guard must show such a failure once and
// give the mouse back.
struct GalleryFailPane : GuiBase
{
    // The same input as the Gallery's failPaint, so the checkbox reaches the window without
    // further wiring.
    IPT<bool> fail;
    GuiImplPtr makeImpl() const override { return makeGuiImplOf(*this); }
};

// Window side of GalleryFailPane. It reads the flag at each paint and press instead of caching it,
// so a change needs no new window.
struct GalleryFailWin : GuiControlPane
{
    GalleryFailPane node;

    explicit GalleryFailWin(GalleryFailPane const & pane) : node(pane) { repaintOnPlace = true; }
    // This object becomes the handler of the new window; wndProc stores the handle when WM_CREATE
    // arrives.
    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    Vec2UI minimumSize() const override { return Vec2UI(200, 40); }
    GuiStretch stretchWanted() const override { return GuiStretch{true, false}; }
    // Compares nothing, whatever its name says: each call asks for a full repaint, so a failing
    // paint is raised again for as long as the flag holds.
    void refreshIfChanged() override
    {
        // InvalidateRect with a null handle would redraw the windows of the whole desktop, hence
        // the test. FALSE skips the background erase, as WM_PAINT fills the entire client area
        // itself.
        if (wrapper != nullptr)
            InvalidateRect(wrapper, nullptr, FALSE);
    }

    // While the flag holds, exceptions leave this function from two messages. The guards there are
    // locals declared before the throw, so unwinding runs their destructors.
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
            // Read once per paint, so the colour drawn and the decision to throw agree.
            bool const failing = node.fail.cref();
            HBRUSH const brush = CreateSolidBrush(failing ? RGB(200, 60, 60) : RGB(60, 140, 200));
            FillRect(paint.dc(), &rect, brush);
            DeleteObject(brush);
            // Thrown only after the fill and DeleteObject: the band is already red, and repeated
            // failures do not leak a brush each.
            if (failing)
                throw VyException("Gallery paint failure", "painting");
            return 0;
        }
        case WM_LBUTTONDOWN: {
            RECT rect;
            GetClientRect(hwnd, &rect);
            // Converts from client to screen coordinates, which cursor clipping uses; the RECT is
            // passed as its two corner points. With the client origin at (100, 300), a 200 x 40
            // area becomes (100, 300) to (300, 340).
            MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&rect), 2);
            MouseConfineGuard confine(rect, hwnd);
            if (node.fail.cref())
                throw VyException("Gallery press failure", "pressing");
            // Reached only by a press that does not fail. The confinement then outlasts this
            // handler and ends at WM_LBUTTONUP.
            confine.keep();
            return 0;
        }
        case WM_LBUTTONUP:
            releaseMouseConfinement();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

// Set by runGallery before the Gallery exists. It is used without a trailing slash, so each use
// adds its own.
String8 g_outDir;

// ---- The gallery ----

struct Gallery
{
    IPT<String8> title = makeIPT(String8("Veyrane Tavrin Gallery"));
    IPT<double> clicks = makeIPT(0.0);
    IPT<double> wideClicks = makeIPT(0.0);
    IPT<bool> check1 = makeIPT(false);
    IPT<bool> check2 = makeIPT(true);
    // Index into the radio labels, so the gallery starts on "Green".
    IPT<size_t> colour = makeIPT<size_t>(1);
    IPT<String8> loaded = makeIPT(String8(""));
    IPT<String8> saved = makeIPT(String8(""));
    IPT<double> messages = makeIPT(0.0);
    IPT<String8> job = makeIPT(String8("none"));
    IPT<double> jobTicks = makeIPT(0.0);
    IPT<bool> failPaint = makeIPT(false);
    IPT<double> level = makeIPT(4.0);
    IPT<double> balance = makeIPT(0.0);
    IPT<double> scale = makeIPT(1.5);
    IPT<String8> rich = makeIPT(String8("Rich text with a link: https://example.com/veyrane\nand a second line."));
    IPT<String8> plain = makeIPT(String8("Plain text: https://example.com is not a link here."));
    IPT<String8> freeText = makeIPT(String8("edit me"));
    IPT<double> fraction = makeIPT(0.25);
    // Shared by a radio group and a guiSelect: index 1 is both "Choice B" and the pane with the
    // "Pane B button".
    IPT<size_t> choice = makeIPT<size_t>(0);
    IPT<double> buttons = makeIPT(2.0);
    // Left out of values() on purpose: it holds that very text, so including it would make the
    // text differ on every pass.
    IPT<String8> shown = makeIPT(String8(""));
    IPT<ImgRgba8> picture = makeIPT(galleryPicture());
    IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>{Vec2F(0.5f, 0.5f), Vec2F(0.25f, 0.75f)});
    IPT<String8> ctrlClicked = makeIPT(String8(""));
    // Starts empty, so the first update pass writes the file.
    String8 lastValues;

    // An input missing from this list can change without values.txt being written, since update()
    // compares only this text.
    String8 values() const
    {
        std::ostringstream oss;
        auto line = [&oss](char const * name, String8 const & val) {
            oss << name << "=" << dumpFieldText(val) << "\n";
        };
        line("clicks", numText(clicks.cref()));
        line("wideClicks", numText(wideClicks.cref()));
        line("check1", check1.cref() ? "true" : "false");
        line("check2", check2.cref() ? "true" : "false");
        line("colour", toStr(colour.cref()));
        line("loaded", loaded.cref());
        line("saved", saved.cref());
        line("messages", numText(messages.cref()));
        line("job", job.cref());
        line("jobTicks", numText(jobTicks.cref()));
        line("failPaint", failPaint.cref() ? "true" : "false");
        line("level", numText(level.cref()));
        line("balance", numText(balance.cref()));
        line("scale", numText(scale.cref()));
        line("freeText", freeText.cref());
        line("fraction", numText(fraction.cref()));
        line("choice", toStr(choice.cref()));
        line("buttons", numText(buttons.cref()));
        line("title", title.cref());
        // Points are joined as "x,y;" in list order; the starting pair gives "0.5,0.5;0.25,0.75;".
        String8 pts;
        for (Vec2F const & p : points.cref())
            pts += numText(p[0]) + "," + numText(p[1]) + ";";
        line("points", pts);
        line("ctrlClicked", ctrlClicked.cref());
        return String8(oss.str());
    }

    // The update hook: writes the values when they changed and shows them.
    void update()
    {
        String8 const now = values();
        if (now == lastValues)
            return;
        // Stored before the write, so a write that throws is not repeated on each pass but waits
        // for the next change.
        lastValues = now;
        saveRawString(now, g_outDir + "/values.txt", false);
        shown.set(now);
    }

    // Runs a counting loop under a progress dialog and publishes the outcome in job and jobTicks.
    // sleepEvery is a divisor and must not be zero.
    void runJob(uint32_t steps, uint32_t sleepEvery, bool failing)
    {
        // The worker counts into a value of its own; the result is applied here, after the join.
        uint64_t counted = 0;
        bool const finished = guiDialogProgress("Gallery job", steps,
                                                [&counted, steps, sleepEvery, failing](GuiProgressTick const & tick) {
                                                    for (uint32_t ii = 0; ii < steps; ++ii) {
                                                        // A true result means cancel. The test comes before
                                                        // the count, so a cancelled job reports only the
                                                        // steps it completed.
                                                        if (tick(true))
                                                            return;
                                                        ++counted;
                                                        // Step 0 sleeps too. The long job sleeps 1000000 /
                                                        // 50 = 20000 times, at least 40 s, which leaves time
                                                        // to cancel it.
                                                        if (ii % sleepEvery == 0)
                                                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                                        // With 2000 steps this throws at index 1000, after
                                                        // 1001 steps were counted.
                                                        if (failing && ii == steps / 2)
                                                            throw VyException("Gallery job failure", "half way");
                                                    }
                                                });
        // Both inputs are set only when the dialog call returns; an exception that leaves it keeps
        // the values of the previous job.
        job.set(finished ? "finished" : "cancelled");
        jobTicks.set(double(counted));
    }

    GuiPtr controlsTab()
    {
        auto failPane = std::make_shared<GalleryFailPane>();
        failPane->fail = failPaint;
        return guiSplitV({
            guiSplitH({guiButton("Count",
                                 [this]() {
                                     // Set before the title is composed, so the title includes
                                     // this click: the first press shows 1.
                                     clicks.set(clicks.cref() + 1);
                                     title.set("Veyrane Tavrin Gallery (" + numText(clicks.cref()) + " clicks)");
                                 }),
                       guiButton(
                           "Wide button", [this]() { wideClicks.set(wideClicks.cref() + 1); }, true)}),
            guiSplitH({guiCheckboxes({"First option", "Second option"}, {check1, check2}),
                       guiRadio({"Red", "Green", "Blue"}, colour)}),
            guiSplitH({guiLoadButton("Open...", "Text files", {"txt", "log"}, "gallery", loaded),
                       guiButton("Save...",
                                 [this]() {
                                     // An empty optional means no file was chosen, and the last
                                     // saved path stays.
                                     if (std::optional<String8> const path = saveFileDialog("Mesh files", "obj"))
                                         saved.set(*path);
                                 }),
                       guiButton("Message",
                                 [this]() {
                                     showMessageBox("Gallery message", "Hello from the gallery");
                                     messages.set(messages.cref() + 1);
                                 })}),
            // "Run job" sleeps 2 ms every 100 steps: it runs at least 1.4 s, long enough for a
            // check to see the main window disabled while the dialog is up.
            guiSplitH({guiButton("Run job", [this]() { runJob(70000, 100, false); }),
                       guiButton("Run long job", [this]() { runJob(1000000, 50, false); }),
                       guiButton("Failing job", [this]() { runJob(2000, 100, true); }),
                       guiButton("Fail", []() { throw VyException("Gallery button failure", "pressed"); })}),
            guiSplitH({guiCheckbox("Fail painting", failPaint), failPane}),
        });
    }

    GuiPtr slidersTab()
    {
        // One range for the slider and its tick labels, so the labels cannot drift from the scale.
        Mat<double, 1, 2> const range(0.0, 10.0);
        return guiSplitV({
            guiSlider(level, "Level", range, 1, makeTickLabels(range, 2, 0), {{5, "middle"}, {10, "high"}}, 5, true),
            guiSlider(balance, "", Mat<double, 1, 2>(-1.0, 1.0), 0.25),
            guiSplitH({guiText("Scale"), guiTextEditFloat(scale, Mat<double, 1, 2>(0.0, 1e6), 4)}),
        });
    }

    GuiPtr textTab()
    {
        // Built by hand to switch rich off. Its text holds an address like the rich pane's, so the
        // two can be compared.
        auto plainPane = std::make_shared<GuiText>();
        plainPane->content = plain;
        plainPane->minWidthChars = 40;
        plainPane->minHeightLines = 2;
        plainPane->rich = false;
        return guiSplitV({
            guiTextSized(rich, 40, 3, GuiStretch{true, false}),
            plainPane,
            guiSplitH({guiText("Free text"), guiTextEdit(freeText, true)}),
            guiSplitH({guiText("Fraction"), guiTextEditFixed(fraction, Mat<double, 1, 2>(0.0, 1.0), 2)}),
        });
    }

    GuiPtr layoutTab()
    {
        GuiPtrs rows;
        for (int ii = 0; ii < 20; ++ii)
            rows.push_back(guiText("Scroll row " + toStr(ii)));
        // The rebuild function captures this shared input instead of the Gallery; the dirty flag
        // made from the same input's node tells when to rebuild.
        IPT<double> const count = buttons;
        return guiSplitV({
            guiGroupbox("Group",
                        guiSplitH({guiRadio({"Choice A", "Choice B"}, choice),
                                   guiSelect(choice, {guiText("Pane A shown"), guiButton("Pane B button", [] {})})})),
            guiSlider(buttons, "Buttons", Mat<double, 1, 2>(1.0, 4.0), 1),
            guiDynamic(
                [count]() {
                    // Adding 0.5 before the cut to int rounds to the nearest count: a slider value
                    // of 2.6 makes three buttons.
                    GuiPtrs made;
                    for (int ii = 0; ii < int(count.cref() + 0.5); ++ii)
                        made.push_back(guiButton("Dynamic " + toStr(ii), [] {}));
                    return guiSplitH(made);
                },
                makeDirtyFlag(buttons.node)),
            guiSplitH({guiSplitScroll(rows, 4), guiSplitAdj(false, guiText("Top pane"), guiText("Bottom pane"))}),
        });
    }

    // A 640 x 480 picture whose colours are never those of the marker crosshairs.
    static ImgRgba8 galleryPicture()
    {
        // Red stays within 200 to 249, green within 60 to 139, and blue is 40 or 90 in a
        // checkerboard of 32-pixel squares. Pixel (40, 33) gets red 233, green 65 and, as 1 + 1 is
        // even, blue 90.
        ImgRgba8 img(640, 480, Rgba8{});
        for (unsigned y = 0; y < 480; ++y)
            for (unsigned x = 0; x < 640; ++x)
                img.xy(x, y) = Rgba8((unsigned char)(200 + y % 50), (unsigned char)(60 + (x / 8) % 100),
                                     (unsigned char)(((x / 32) + (y / 32)) % 2 ? 40 : 90), 255);
        return img;
    }

    GuiPtr imageTab()
    {
        // The zoom buttons use functions returned with this view, so it has to be made before the
        // layout that holds them.
        GuiImg const view = guiImageCtrls(picture, points, false, [this](Vec2F uv, Vec2UI dims) {
            ctrlClicked.set(numText(uv[0]) + "," + numText(uv[1]) + " of " + toStr(dims[0]) + "x" + toStr(dims[1]));
        });
        return guiSplitV(
            {guiSplitH({guiButton("Zoom in", view.zoomIn), guiButton("Zoom out", view.zoomOut)}), view.win});
    }

    GuiPtr root()
    {
        GuiPtr const tabs = guiTabs({guiTab("Controls", controlsTab(), true), guiTab("Sliders", slidersTab(), true),
                                     guiTab("Text", textTab(), true), guiTab("Layout", layoutTab(), true),
                                     guiTab("Image", imageTab(), true)});
        GuiPtr const side = guiSplitV(
            {guiTextSized(shown, 26, 20, GuiStretch{false, true}), guiButton(
                                                                       "Quit", []() { closeMainWindow(); }, true)});
        return guiSplitAdj(true, tabs, side);
    }
};

int runGallery()
{
    try {
        std::vector<String8> const args = commandLineArgs();
        // args[0] is the program itself; without a folder the output goes to the current
        // directory.
        g_outDir = args.size() > 1 ? args[1] : String8(".");
        createDirectory(g_outDir + "/settings");
        setAppName("Veyrane Tavrin Gallery 64bit");
        // Has to precede guiStartImpl, as GalleryFailPane::makeImpl depends on a maker for its
        // type.
        setGuiImplMaker<GalleryFailPane>(
            [](GalleryFailPane const & pane) -> GuiImplPtr { return std::make_shared<GalleryFailWin>(pane); });
        // Declared before root, so it is destroyed after the local handle to the panes whose
        // handlers point into it.
        Gallery gallery;
        GuiOptions options;
        options.updateHook = [&gallery]() { gallery.update(); };
        options.defaultWidth = 1000;
        options.defaultHeight = 700;
        startWindowDump(g_outDir + "/windows.txt");
        GuiPtr const root = gallery.root();
        guiStartImpl(gallery.title, root, g_outDir + "/settings/Gallery", options);
        outStreams << outEndl << "Gallery closed" << outEndl;
        // Flushed here because wWinMain ends the process at once, without relying on a normal
        // shutdown to empty the stream.
        std::cout.flush();
        return 0;
    }
    catch (VyException const & exc) {
        std::cerr << "VyGallery: " << exc.englishMessage() << std::endl;
    }
    catch (std::exception const & exc) {
        std::cerr << "VyGallery: " << exc.what() << std::endl;
    }
    // Reached only after a caught exception.
    return 1;
}

}
}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { Vy::endProcessNow(Vy::VY_LOCAL::runGallery()); }
