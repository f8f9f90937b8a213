/*
 * Drives the face-scan pane on the headless GUI: generated OBJ grids are loaded through the real
 * buttons, clicks go straight to the view's handler, and the tests read the step, prompt, markers
 * and face coordinates back from shared nodes. The fixture builds a new pane for each test and
 * resets the global dialog record, from which queued file answers are taken and in which messages
 * are kept. A scan has to be loaded before clicks or a fit mean anything. Step 0 is loading, 1 is
 * marking and 2 is creating. The fit itself is replaced by fakes, so only the pane's handling of
 * the result is tested.
 */
#include "app/VyAppScan.hpp"
#include "VyLogCapture.hpp"
#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiHeadless.hpp"
#include "scanfit/VySsmLpv.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Every node of a pane tree below the root, depth first.
void scanCollect(GuiPtr const & node, std::vector<GuiPtr> & out)
{
    // The node passed in is stored as well, ahead of its children. Only GuiSplit is descended
    // into, so the contents of any other container are not collected.
    out.push_back(node);
    if (auto const split = std::dynamic_pointer_cast<GuiSplit>(node))
        for (GuiPtr const & child : split->panes.m_data)
            scanCollect(child, out);
}

// Labels come in the order of the tree walk, so comparing the whole vector also fixes the order of
// the buttons on the page.
std::vector<String8> scanButtonLabels(GuiPtr const & page)
{
    std::vector<GuiPtr> nodes;
    scanCollect(page, nodes);
    std::vector<String8> ret;
    for (GuiPtr const & n : nodes)
        if (auto const b = std::dynamic_pointer_cast<GuiButton>(n))
            ret.push_back(b->label);
    return ret;
}

// Runs the button's action directly on the calling thread. A missing label is a non-fatal failure,
// so the test goes on after it.
void scanPress(GuiPtr const & page, String8 const & label)
{
    std::vector<GuiPtr> nodes;
    scanCollect(page, nodes);
    for (GuiPtr const & n : nodes)
        if (auto const b = std::dynamic_pointer_cast<GuiButton>(n))
            if (b->label == label) {
                b->action();
                // Stops at the first match: a second button with the same label must not run as
                // well.
                return;
            }
    ADD_FAILURE() << "no button " << label;
}

// A flat grid in z = 0 over x, y in [-1, 1], facing +z, or -z when its facets turn clockwise
// seen from +z (as many scanners write them). With 'twoSurfaces' the facets of x > 0 form a
// second group, so the file loads as two surfaces.
String8 writeGridObj(String8 const & path, unsigned n, bool clockwise = false, bool twoSurfaces = false)
{
    // The stream closes when the function returns, so the caller gets the path of a completely
    // written file. The size n must be at least 2, because the coordinates divide by n - 1.
    std::ofstream ofs(path.m_str);
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i)
            ofs << "v " << -1.0 + 2.0 * i / (n - 1) << " " << -1.0 + 2.0 * j / (n - 1) << " 0\n";
    for (unsigned half = 0; half < (twoSurfaces ? 2u : 1u); ++half) {
        if (twoSurfaces)
            ofs << (half == 0 ? "g left\n" : "g right\n");
        for (unsigned j = 0; j + 1 < n; ++j)
            for (unsigned i = 0; i + 1 < n; ++i) {
                // A cell belongs to the left half when its centre, -1 + (2i + 1) / (n - 1), is
                // below 0. With n = 21, column 9 gives 19 < 20 and goes left, column 10 gives 21
                // and goes right. Each cell is thus written in exactly one group.
                if (twoSurfaces && (2 * i + 1 < n - 1) != (half == 0))
                    continue;
                // OBJ indices start at 1. With n = 5, i = 1, j = 2 the corner is 12, its right
                // neighbour 13, the one above 17 and the diagonal 18: facets 12 13 18 and 12 18
                // 17, or 12 18 13 and 12 17 18 when clockwise.
                unsigned const a = j * n + i + 1;
                if (clockwise)
                    ofs << "f " << a << " " << a + n + 1 << " " << a + 1 << "\nf " << a << " " << a + n << " "
                        << a + n + 1 << "\n";
                else
                    ofs << "f " << a << " " << a + 1 << " " << a + n + 1 << "\nf " << a << " " << a + n + 1 << " "
                        << a + n << "\n";
            }
    }
    return path;
}

struct ScanPaneFixture : ::testing::Test
{
    // File names are appended without a separator, so it has to end in one.
    String8 dir;
    // The pane is built on this node, so what a fit writes to the face is read back here.
    IPT<Sam3Coord> coord;
    ScanPane pane;
    std::vector<GuiPtr> pages;
    LogCapture log;

    void SetUp() override
    {
        installGuiHeadless();
        // The dialog record outlives a test: without the reset, queued answers, messages or a
        // cancel count from an earlier test would show up in this one.
        guiHeadlessDialogs() = GuiHeadlessDialogs{};
        dir = testScratchDir("LibVyInternal");
        Sam3Coord start;
        // Parts 0 and 2 get distinct non-default values, so a test can tell a replaced part from
        // one that was kept.
        start.part(0).assign(50, 0.5f);
        start.part(2).assign(50, -0.25f);
        coord = makeIPT(start);
        pane = buildScanPane(coord, dir);
        auto const select = std::dynamic_pointer_cast<GuiSelect>(pane.root);
        // A fatal failure in SetUp makes the test body be skipped, so no test runs with an empty
        // page list.
        ASSERT_TRUE(select);
        pages = select->panes;
    }
    void TearDown() override { clearGuiImplMakers(); }

    void load(unsigned n, bool clockwise = false, bool twoSurfaces = false)
    {
        // The answer has to be queued before the press, since the action asks for the file while
        // it runs. Success is not checked here; tests look at the step.
        guiHeadlessDialogs().openAnswers.push_back(writeGridObj(dir + "scan.obj", n, clockwise, twoSurfaces));
        scanPress(pages[0], "Load face scan");
    }
    // A click at the centre of a 100 x 100 view whose clip space is the world.
    void clickAt(float x, float y)
    {
        // Pixel rows grow downwards, hence the flipped y: (-0.6, 0.3) becomes pixel (20, 35).
        // Rounding keeps a product just below 20 from being cut to 19. One pixel is 0.02 units, so
        // the tests' tolerance of 0.03 covers it.
        int const px = int(std::lround((x + 1.0f) * 50.0f)), py = int(std::lround((1.0f - y) * 50.0f));
        pane.view->clickActions[clickActionIndex(0, false, false)](Vec2UI(100, 100), Vec2I(px, py), Mat44F::identity());
    }
    // The markers on every surface of the scan.
    size_t placed() const
    {
        size_t n = 0;
        for (Surf const & surf : pane.scan.cref().surfaces)
            n += surf.surfPoints.size();
        return n;
    }
};

}
}
using VY_LOCAL::ScanPaneFixture;

TEST_F(ScanPaneFixture, PagesTextsAndButtons)
{
    // Fatal, because the pages are indexed below.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pane.step.cref(), 0u);
    EXPECT_EQ(VY_LOCAL::scanButtonLabels(pages[0]), (std::vector<String8>{"Load face scan"}));
    EXPECT_EQ(VY_LOCAL::scanButtonLabels(pages[1]), (std::vector<String8>{"Back", "Start Over", "Reset View"}));
    EXPECT_EQ(VY_LOCAL::scanButtonLabels(pages[2]),
              (std::vector<String8>{"Back", "Start Over", "Create shape from mesh"}));
    // The back row and the view are single nodes on two pages.
    std::vector<GuiPtr> n1, n2;
    VY_LOCAL::scanCollect(pages[1], n1);
    VY_LOCAL::scanCollect(pages[2], n2);
    // Compares pointers, not contents: both pages must hold the very same node.
    EXPECT_NE(std::find(n1.begin(), n1.end(), pane.backRow), n1.end());
    EXPECT_NE(std::find(n2.begin(), n2.end(), pane.backRow), n2.end());
    EXPECT_NE(std::find(n2.begin(), n2.end(), GuiPtr(pane.view)), n2.end());
    EXPECT_NE(std::find(n1.begin(), n1.end(), GuiPtr(pane.view)), n1.end());
    auto const help =
        std::dynamic_pointer_cast<GuiText>(std::dynamic_pointer_cast<GuiSplit>(pages[0])->panes.m_data[0]);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->content.cref(),
              String8("Get face shape from a 3D scan (or other mesh)\n\nThe scan must be in the "
                      "neutral expression\nIt must be in Wavefront .OBJ format\nNo UVs or color "
                      "maps required; shape only\nFor color, use the Photo tab BEFORE this step\n"));
    // Nothing loaded: no prompt, no picture, an empty box.
    EXPECT_EQ(pane.prompt.cref(), String8());
    EXPECT_TRUE(pane.picture.cref().m_data.empty());
    // An empty box is inverted, its first bound above its second.
    EXPECT_GT(pane.bounds.cref().rc(0, 0), pane.bounds.cref().rc(0, 1));
}

TEST_F(ScanPaneFixture, LoadCancelledEmptyMeshAndPointsOnly)
{
    VY_LOCAL::scanPress(pages[0], "Load face scan"); // no answer queued: the dialog is cancelled
    EXPECT_EQ(pane.step.cref(), 0u);
    // Nothing to click on or fit: the page says what is wrong and stays on loading. Vertices
    // without faces are a point cloud.
    struct Case
    {
        char const *name, *content, *caption, *text;
    };
    std::vector<Case> const cases{{"empty.obj", "# nothing\n", "Empty Mesh", " has no vertices"},
                                  {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "No Surface",
                                   " has vertices but no faces\nLoad a scan saved as a surface mesh"}};
    for (Case const & c : cases) {
        String8 const path = dir + c.name;
        // The temporary stream is destroyed at the end of this statement, so the file is closed
        // before the button reads it.
        std::ofstream(path.m_str) << c.content;
        // Cleared in each round, so that the count of one below is this case's own message.
        guiHeadlessDialogs().messages.clear();
        guiHeadlessDialogs().openAnswers.push_back(path);
        VY_LOCAL::scanPress(pages[0], "Load face scan");
        EXPECT_EQ(pane.step.cref(), 0u);
        ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
        EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, String8(c.caption));
        // rfind with position 0 returns 0 only if the text starts with the given string: here the
        // full path followed by the expected words.
        EXPECT_EQ(guiHeadlessDialogs().messages[0].text.m_str.rfind(path.m_str + c.text, 0), 0u);
    }
}

// A scan whose facets turn clockwise seen from the viewer (the view draws both sides): each
// click marks the surface the user sees.
TEST_F(ScanPaneFixture, ClicksMarkAScanWoundClockwise)
{
    load(21, true);
    ASSERT_EQ(pane.step.cref(), 1u);
    // The points follow the order of scanMarkerNames(), since the positions are compared with them
    // index by index. The face looks at the viewer, so its right side is at negative x.
    float const xs[6] = {-0.6f, -0.2f, 0.2f, 0.6f, -0.3f, 0.3f}, ys[6] = {0.3f, 0.3f, 0.3f, 0.3f, -0.5f, -0.5f};
    for (int k = 0; k < 6; ++k) {
        clickAt(xs[k], ys[k]);
        EXPECT_EQ(placed(), size_t(k + 1));
    }
    EXPECT_EQ(pane.step.cref(), 2u);
    std::vector<Vec3F> const pos = pane.scan.cref().surfPointPositions(scanMarkerNames());
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(pos[k][0], xs[k], 0.03f);
        EXPECT_NEAR(pos[k][1], ys[k], 0.03f);
    }
}

// A scan of two surfaces (two groups in the file): markers on the second count like those
// on the first, Back takes off the last one placed and Start Over clears both.
TEST_F(ScanPaneFixture, MarkersOnASecondSurfaceCount)
{
    load(21, false, true);
    ASSERT_EQ(pane.step.cref(), 1u);
    ASSERT_EQ(pane.scan.cref().surfaces.size(), 2u);
    float const xs[6] = {-0.6f, -0.2f, 0.2f, 0.6f, -0.3f, 0.3f}, ys[6] = {0.3f, 0.3f, 0.3f, 0.3f, -0.5f, -0.5f};
    for (int k = 0; k < 4; ++k) {
        clickAt(xs[k], ys[k]);
        EXPECT_EQ(placed(), size_t(k + 1));
    }
    EXPECT_NE(pane.prompt.cref().m_str.find("right corner of the mouth"), std::string::npos);
    VY_LOCAL::scanPress(pages[1], "Back"); // the left exocanthion, on the second surface
    EXPECT_EQ(placed(), 3u);
    EXPECT_NE(pane.prompt.cref().m_str.find("left exocanthion"), std::string::npos);
    for (int k = 3; k < 6; ++k)
        clickAt(xs[k], ys[k]);
    EXPECT_EQ(placed(), 6u);
    EXPECT_EQ(pane.step.cref(), 2u);
    // The surfaces hold markers 0, 1, 4 and 2, 3, 5, so reading them one after the other would mix
    // the order. Looking the positions up by name restores it.
    std::vector<Vec3F> const pos = pane.scan.cref().surfPointPositions(scanMarkerNames());
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(pos[k][0], xs[k], 0.03f) << k;
        EXPECT_NEAR(pos[k][1], ys[k], 0.03f) << k;
    }
    VY_LOCAL::scanPress(pages[2], "Start Over");
    EXPECT_EQ(placed(), 0u);
}

TEST_F(ScanPaneFixture, SixClicksBackStartOverAndResetView)
{
    load(21);
    ASSERT_EQ(pane.step.cref(), 1u);
    EXPECT_EQ(pane.prompt.cref().m_str.rfind("Click on the right exocanthion (outer corner of the right eye)\n\nmark: "
                                             "left-click\nrotate: left-click-drag\n",
                                             0),
              0u);
    // The illustration follows the next marker to place, as the prompt does.
    EXPECT_EQ(scanIllustrationName(pane.scan.cref()), String8("gui/scanExocanthionR.jpg"));
    float const xs[6] = {-0.6f, -0.2f, 0.2f, 0.6f, -0.3f, 0.3f}, ys[6] = {0.3f, 0.3f, 0.3f, 0.3f, -0.5f, -0.5f};
    for (int k = 0; k < 5; ++k) {
        clickAt(xs[k], ys[k]);
        EXPECT_EQ(placed(), size_t(k + 1));
    }
    // y = 5 maps to pixel row -200, far off the grid.
    clickAt(0.0f, 5.0f); // a miss places nothing
    EXPECT_EQ(placed(), 5u);
    VY_LOCAL::scanPress(pages[1], "Back");
    VY_LOCAL::scanPress(pages[1], "Back");
    EXPECT_EQ(placed(), 3u);
    EXPECT_EQ(pane.step.cref(), 1u);
    EXPECT_NE(pane.prompt.cref().m_str.find("left exocanthion (outer corner of the left eye)"), std::string::npos);
    EXPECT_EQ(scanIllustrationName(pane.scan.cref()), String8("gui/scanExocanthionL.jpg"));
    // Two of the five markers were taken off, so clicking goes on with index 3.
    for (int k = 3; k < 6; ++k)
        clickAt(xs[k], ys[k]);
    EXPECT_EQ(pane.step.cref(), 2u);
    EXPECT_EQ(pane.prompt.cref(), String8());
    std::vector<String8> labels;
    for (SurfPoint const & sp : pane.scan.cref().surfaces[0].surfPoints)
        labels.push_back(sp.label);
    EXPECT_EQ(labels, scanMarkerNames());
    // The markers lie where they were clicked.
    std::vector<Vec3F> const pos = pane.scan.cref().surfPointPositions(scanMarkerNames());
    EXPECT_NEAR(pos[4][0], -0.3f, 0.03f);
    EXPECT_NEAR(pos[4][1], -0.5f, 0.03f);
    // Back on the last page takes off the sixth marker too, so one click completes the set again.
    VY_LOCAL::scanPress(pages[2], "Back");
    EXPECT_EQ(pane.step.cref(), 1u);
    EXPECT_NE(pane.prompt.cref().m_str.find("left corner of the mouth"), std::string::npos);
    clickAt(xs[5], ys[5]);
    EXPECT_EQ(pane.step.cref(), 2u);
    VY_LOCAL::scanPress(pages[2], "Start Over");
    EXPECT_EQ(pane.step.cref(), 0u);
    EXPECT_EQ(placed(), 0u);
    // Start Over drops the markers but keeps the loaded mesh.
    EXPECT_FALSE(pane.scan.cref().verts.empty());
    VY_LOCAL::scanPress(pages[1], "Back"); // none placed: back to loading
    EXPECT_EQ(pane.step.cref(), 0u);
    // Any pose other than the default will do, so that the reset has something to undo.
    pane.view->pose.ref() = Quaternion<double>(0.0, 1.0, 0.0, 0.0);
    VY_LOCAL::scanPress(pages[1], "Reset View");
    EXPECT_EQ(pane.view->pose.cref(), Quaternion<double>());
}

namespace {
namespace VY_LOCAL {

// Builds a fit result with chosen errors. Residuals are stored times the pose scale of 2, so a
// marker error of 10.5 is a vector of length 21, and dividing by the scale gives 10.5 back.
// Coefficient k is 0.01 * k, which lets a test see where each one ends up.
ScanFit fakeFit(double markerErr, double surfErr = 2.0)
{
    ScanFit f;
    for (int k = 0; k < 80; ++k)
        f.coeffs.push_back(0.01 * k);
    f.pose.scale = 2.0;
    f.markerResiduals.assign(6, Vec3D(0, 0, 2.0 * markerErr));
    f.surfResiduals.assign(100, Vec3D(2.0 * surfErr, 0, 0));
    return f;
}

}
}

TEST_F(ScanPaneFixture, CreateAppliesShapeOnTheGuiThreadAndKeepsColour)
{
    load(5);
    Sam3Coord const before = coord.cref();
    // Written by the fit on its own thread and read only after scanCreateAction has returned.
    std::thread::id fitThread;
    pane.fit = [&](Mesh const & scan, NrrCancelFn const &) {
        fitThread = std::this_thread::get_id();
        EXPECT_FALSE(scan.verts.empty());
        return VY_LOCAL::fakeFit(1.0);
    };
    // Rebind: the create button reads the pane record captured at construction, so drive
    // the action directly with this pane.
    scanCreateAction(pane);
    EXPECT_NE(fitThread, std::this_thread::get_id());
    ASSERT_EQ(guiHeadlessDialogs().progressTitles.size(), 1u);
    EXPECT_EQ(guiHeadlessDialogs().progressTitles[0], String8("Getting face shape from mesh"));
    Sam3Coord const & after = coord.cref();
    // The first 50 coefficients fill part 0 and the following ones part 1: index 10 gives 0.1, and
    // index 5 of part 1 is coefficient 55, so 0.55. Part 2 must keep its starting values.
    EXPECT_FLOAT_EQ(after.part(0)[10], 0.1f);
    EXPECT_FLOAT_EQ(after.part(1)[5], 0.55f);
    EXPECT_EQ(after.part(2), before.part(2));
    EXPECT_TRUE(guiHeadlessDialogs().messages.empty());
    EXPECT_EQ(pane.step.cref(), 1u); // a fit does not change the step
}

TEST_F(ScanPaneFixture, CreateRefusalsLeaveTheFaceUnchanged)
{
    load(5);
    Sam3Coord const before = coord.cref();
    struct Case
    {
        ScanFitFn fit;
        // Number of progress ticks after which the dialog reports a cancel; 0 means no cancel.
        uint64_t cancelAfter;
        char const * caption; // empty: no message
    };
    // Each bad result differs from the accepted fakeFit(1.0) in one respect: marker error, surface
    // error, no data at all, or an exception whose message becomes the caption. The last two cases
    // return a good fit, so only the cancel can keep the face unchanged.
    std::vector<Case> const cases{
        {[](Mesh const &, NrrCancelFn const &) { return VY_LOCAL::fakeFit(10.5); }, 0, "Unable to find a good match"},
        // Markers on the wrong sides: close to one another, the face far from the scan.
        {[](Mesh const &, NrrCancelFn const &) { return VY_LOCAL::fakeFit(1.0, 30.0); }, 0,
         "Unable to find a good match"},
        {[](Mesh const &, NrrCancelFn const &) { return ScanFit{}; }, 0, "Unable to find a good match"},
        {[](Mesh const &, NrrCancelFn const &) -> ScanFit {
             throw VyExceptionUserError("Unable to find a good match", "markers on a line");
         },
         0, "Unable to find a good match"},
        {[](Mesh const &, NrrCancelFn const &) { return VY_LOCAL::fakeFit(1.0); }, 1, ""},
        // Cancelled after the fit: the result is discarded.
        {[](Mesh const &, NrrCancelFn const &) { return VY_LOCAL::fakeFit(1.0); }, 2, ""},
    };
    for (Case const & c : cases) {
        guiHeadlessDialogs().messages.clear();
        // Set in each round, also to 0, so a cancel does not carry over from one case to the next.
        guiHeadlessDialogs().progressCancelAfterTicks = c.cancelAfter;
        pane.fit = c.fit;
        scanCreateAction(pane);
        EXPECT_EQ(coord.cref(), before);
        // A cancel is the user's own choice and must end without a message.
        if (*c.caption) {
            ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
            EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, String8(c.caption));
        } else
            EXPECT_TRUE(guiHeadlessDialogs().messages.empty());
    }
}
