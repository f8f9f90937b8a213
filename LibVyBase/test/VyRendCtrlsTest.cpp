/*
 * Builds the render options panel with different flags and searches its pane tree for groups,
 * check boxes, radios and sliders. The tests then work these controls through their getters,
 * setters and toggles and read the result from the options receptor. Stored choices are text files
 * whose names begin with the panel's prefix, so each test uses a scratch folder and writes such
 * files before it builds the panel.
 */
#include "view3d/VyRendCtrls.hpp"
#include "VyPaneFind.hpp"
#include "VyTestSupport.hpp"

#include "io/VyFile.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Keeps the receptor and the background image next to the pane built from them, so a test can work
// a control and then read the options it feeds. A null gpu, the default, leaves out the feature
// level group.
struct RendPanel
{
    RPT<RendOptions> receptor;
    BackgroundImage background;
    GuiPtr pane;

    RendPanel(String8 const & prefix, bool detail, bool twoSided, bool points, IPT<bool> const * gpu = nullptr)
    {
        pane = makeRendCtrls(receptor, background, prefix, detail, twoSided, points, gpu);
    }
    RendOptions options() const { return receptor.cref(); }
    std::shared_ptr<GuiRadio> colourRadio() const
    {
        // The search is limited to the Color group because the panel can hold a second radio for
        // the GPU choice.
        auto const box = VyTest::paneLabelled<GuiGroupbox>(pane, "Color");
        return VyTest::panesOf<GuiRadio>(box).at(0);
    }
};

// The checkbox columns: a split of one or two columns, each a stack of check boxes.
std::vector<std::vector<String8>> columnsOf(GuiPtr const & pane)
{
    auto const render = VyTest::paneLabelled<GuiGroupbox>(pane, "Render");
    std::vector<std::vector<String8>> ret;
    VyTest::forEachPane(render, [&](GuiPtr const & p) {
        auto const split = std::dynamic_pointer_cast<GuiSplit>(p);
        // A width of one means the cells are stacked, so splits that place columns side by side
        // are passed over.
        if (!split || split->panes.width() != 1)
            return;
        std::vector<String8> column;
        for (GuiPtr const & cell : split->panes.m_data)
            if (auto const box = std::dynamic_pointer_cast<GuiCheckbox>(cell))
                column.push_back(box->label);
        // Counts only if every cell is a check box; a stack that mixes in other controls is left
        // out.
        if (column.size() == split->panes.m_data.size())
            ret.push_back(column);
    });
    return ret;
}

}
}

TEST(VyRendCtrls, FaceViewShowsOnlyShinyAndTwoColourSources)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::RendPanel const p(dir + "RendOpts", false, false, false);
    auto const render = VyTest::paneLabelled<GuiGroupbox>(p.pane, "Render");
    EXPECT_EQ(VyTest::checkboxLabels(render), (std::vector<String8>{"Shiny"}));
    EXPECT_EQ(p.colourRadio()->labels, (std::vector<String8>{"albedo map", "none"}));
    RendOptions const o = p.options();
    // Facets and Two Sided have no check box in this panel, yet both are on: hiding a switch does
    // not turn it off.
    EXPECT_TRUE(o.facets);
    EXPECT_TRUE(o.twoSided);
    EXPECT_FALSE(o.surfPoints);
    EXPECT_FALSE(o.markedVerts);
    // Holds only while no choices are stored under this prefix.
    EXPECT_EQ(o, RendOptions());
    ASSERT_TRUE(VyTest::paneLabelled<GuiGroupbox>(p.pane, "Background Color"));
    ASSERT_TRUE(VyTest::paneLabelled<GuiGroupbox>(p.pane, "Background Image"));
    EXPECT_TRUE(VyTest::panesOf<GuiRadio>(p.pane).size() == 1); // no GPU choice
}

TEST(VyRendCtrls, AllFlagsEightCheckboxesInTwoColumns)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::RendPanel const p(dir + "RendOpts", true, true, true);
    // Pins the order as well as the labels: four boxes per column, read from top to bottom.
    EXPECT_EQ(VY_LOCAL::columnsOf(p.pane),
              (std::vector<std::vector<String8>>{{"Shiny", "Wireframe", "Flat Shaded", "Facets"},
                                                 {"All Vertices", "Two Sided", "Surface Points", "Marked Vertices"}}));
    ASSERT_TRUE(VyTest::paneLabelled<GuiCheckbox>(p.pane, "Show origin and axes (red:X green:Y blue:Z)"));
    EXPECT_EQ(p.colourRadio()->labels.size(), 4u);
    EXPECT_TRUE(p.options().surfPoints);
    EXPECT_TRUE(p.options().markedVerts);
    // Each box writes its own member.
    VyTest::paneLabelled<GuiCheckbox>(p.pane, "Wireframe")->toggle();
    VyTest::paneLabelled<GuiCheckbox>(p.pane, "Show origin and axes (red:X green:Y blue:Z)")->toggle();
    EXPECT_TRUE(p.options().wireframe);
    EXPECT_TRUE(p.options().showAxes);
    EXPECT_FALSE(p.options().flatShaded);
    // Index 3 is the last of the four sources, which are all offered with these flags.
    p.colourRadio()->setter(3);
    EXPECT_EQ(p.options().albedoMode, 3u);
    // The background colour sliders feed bgColor.
    auto const bg = VyTest::paneLabelled<GuiGroupbox>(p.pane, "Background Color");
    auto const sliders = VyTest::panesOf<GuiSlider>(bg);
    // One slider for each colour component, in the order red, green, blue.
    ASSERT_EQ(sliders.size(), 3u);
    EXPECT_EQ(sliders[1]->range, (Mat<double, 1, 2>(0, 1)));
    sliders[1]->setter(0.5);
    // Slider 1 changes green alone; red and blue stay at 0.
    EXPECT_EQ(p.options().bgColor, Vec3F(0, 0.5f, 0));
}

TEST(VyRendCtrls, TwoSidedOnlyIsOneColumn)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::RendPanel const p(dir + "RendOpts", false, true, false);
    // With just two boxes there is a single column, in contrast to the two columns of the full
    // panel.
    EXPECT_EQ(VY_LOCAL::columnsOf(p.pane), (std::vector<std::vector<String8>>{{"Shiny", "Two Sided"}}));
    // Two Sided starts switched on, so one toggle turns it off.
    VyTest::paneLabelled<GuiCheckbox>(p.pane, "Two Sided")->toggle();
    EXPECT_FALSE(p.options().twoSided);
    // Detail only: three colour sources.
    VY_LOCAL::RendPanel const q(dir + "Other", true, false, false);
    // The detail flag adds one source to the two of the face view; the full panel has four. The
    // separate prefix keeps files stored for p away from q.
    EXPECT_EQ(q.colourRadio()->labels.size(), 3u);
}

TEST(VyRendCtrls, StoredColourSourceAndSwitchesRestore)
{
    String8 const dir = testScratchDir("LibVyBase");
    // The option's name follows the prefix directly, without a separator. The files have to exist
    // before the panel is built, since it is checked right after construction.
    saveRawString("3\n", dir + "RendOptsalbedoMode.txt");
    saveRawString("false\n", dir + "RendOptsFacets.txt");
    {
        VY_LOCAL::RendPanel const p(dir + "RendOpts", false, false, false);
        // Kept although no shown button carries that index.
        EXPECT_EQ(p.options().albedoMode, 3u);
        // The radio has two labels here, so its getter can return an index beyond them; code that
        // uses it to look up a label must allow for that.
        EXPECT_EQ(p.colourRadio()->getter(), 3u);
        // A hidden switch keeps its stored value.
        EXPECT_FALSE(p.options().facets);
    }
    saveRawString("7\n", dir + "RendOptsalbedoMode.txt");
    VY_LOCAL::RendPanel const p(dir + "RendOpts", false, false, false);
    // 7 lies outside the four sources 0 to 3, so the panel falls back to 0 instead of passing it
    // on.
    EXPECT_EQ(p.options().albedoMode, 0u);
}

TEST(VyRendCtrls, GpuChoiceAndOnePanelPerView)
{
    String8 const dir = testScratchDir("LibVyBase");
    IPT<bool> const wish = makeIPT(true);
    VY_LOCAL::RendPanel const p(dir + "RendOpts", false, false, false, &wish);
    auto const box = VyTest::paneLabelled<GuiGroupbox>(p.pane, "GPU Feature Level - restart program after selection");
    ASSERT_TRUE(box);
    auto const radio = VyTest::panesOf<GuiRadio>(box).at(0);
    EXPECT_EQ(radio->labels.at(0), String8("Direct3D 11.1 (transparency; only works if supported)"));
    // The first button stands for true and the second for false, so the index runs opposite to the
    // value of the flag.
    EXPECT_EQ(radio->getter(), 0u);
    radio->setter(1);
    EXPECT_FALSE(wish.cref());
    EXPECT_EQ(radio->getter(), 1u);
    // A second render panel for the same receptor is a programming error.
    BackgroundImage bg;
    // The new prefix shows that the refusal comes from the receptor, which p's panel already
    // feeds, and not from the stored names.
    EXPECT_INTERNAL_CHECK_IN(makeRendCtrls(p.receptor, bg, dir + "Again", false, false, false, nullptr),
                             "VyDataflowNode.cpp");
}
