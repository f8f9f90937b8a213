/*
 * Drives the lighting panel without a window: widgets are found by type and group label, their
 * setters and actions are called directly, and the resulting Lighting is read from the receptor.
 * Slider, direction box and drag hook all end in that same value. The panel keeps its settings in
 * files whose names start with the given prefix, so each test takes its prefix from a scratch
 * directory, and building a second panel with the same prefix shows what was stored.
 */
#include "view3d/VyLightingCtrls.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyPaneFind.hpp"
#include "VyTestSupport.hpp"

#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Holds one panel with its two other results: makeLightingCtrls fills in the receptor, which gives
// the current lighting, and the drag hook, whose flag picks light 1 (false) or light 2 (true).
struct LightingPanel
{
    RPT<Lighting> receptor;
    std::function<void(bool, Vec2I)> drag;
    GuiPtr pane;

    explicit LightingPanel(String8 const & prefix) { pane = makeLightingCtrls(receptor, drag, prefix); }
    Lighting lighting() const { return receptor.cref(); }
    // The three direction boxes of light n (1 or 2).
    std::vector<std::shared_ptr<GuiTextEdit>> directionBoxes(int n) const
    {
        // Any n other than 1 selects the second light.
        auto const box = VyTest::paneLabelled<GuiGroupbox>(pane, n == 1 ? "Light 1" : "Light 2");
        return VyTest::panesOf<GuiTextEdit>(box);
    }
};

}
}

TEST(VyLightingCtrls, FreshPanelGivesTheDefaults)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::LightingPanel const p(dir + "Light");
    EXPECT_EQ(p.lighting(), defaultLighting());
    ASSERT_TRUE(VyTest::paneLabelled<GuiGroupbox>(p.pane, "Ambient"));
    ASSERT_TRUE(VyTest::paneLabelled<GuiButton>(p.pane, "Reset Lighting"));
    // Colour sliders cover 0 to 1; direction boxes accept -100000 to 100000.
    for (auto const & s : VyTest::panesOf<GuiSlider>(p.pane))
        EXPECT_EQ(s->range, (Mat<double, 1, 2>(0, 1)));
    // Three colour channels for the ambient light and for each of the two lights make nine
    // sliders.
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(p.pane).size(), 9u);
    auto const boxes = p.directionBoxes(1);
    ASSERT_EQ(boxes.size(), 3u);
    // The setter takes text, as if typed. The other two components keep their defaults, 0 and 1.
    boxes[0]->setter("25000");
    EXPECT_EQ(p.lighting().lights[0].direction, Vec3F(25000, 0, 1));
    boxes[0]->setter("250000"); // outside the range: set to its end
    EXPECT_EQ(p.lighting().lights[0].direction, Vec3F(100000, 0, 1));
}

TEST(VyLightingCtrls, DraggingTurnsOneLight)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::LightingPanel const p(dir + "Light");
    ASSERT_TRUE(p.drag);
    // 100 pixels at 0.002 radians per pixel turn the light by 0.2. The tolerance is wider than for
    // doubles because the lighting holds floats.
    p.drag(false, Vec2I(100, 0));
    Vec3F const d1 = p.lighting().lights[0].direction;
    EXPECT_NEAR(d1[0], std::sin(0.2), 1e-6);
    EXPECT_NEAR(d1[2], std::cos(0.2), 1e-6);
    EXPECT_EQ(p.lighting().lights[1].direction, Vec3F(0, 0, 1));
    p.drag(true, Vec2I(0, 100));
    // A downward drag has positive y on screen but turns the direction towards negative y.
    EXPECT_NEAR(p.lighting().lights[1].direction[1], -std::sin(0.2), 1e-6);
    EXPECT_NEAR(p.lighting().lights[0].direction[0], std::sin(0.2), 1e-6);
}

TEST(VyLightingCtrls, ResetRestoresEveryDefault)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::LightingPanel const p(dir + "Light");
    p.drag(false, Vec2I(40, 70));
    p.drag(true, Vec2I(-20, 10));
    for (auto const & s : VyTest::panesOf<GuiSlider>(p.pane))
        s->setter(0.25);
    p.directionBoxes(2)[0]->setter("3");
    // Confirms that the edits took effect; otherwise the reset check would pass even if nothing
    // had been changed.
    EXPECT_NE(p.lighting(), defaultLighting());
    VyTest::paneLabelled<GuiButton>(p.pane, "Reset Lighting")->action();
    EXPECT_EQ(p.lighting(), defaultLighting());
}

TEST(VyLightingCtrls, ZeroDirectionIsNeverStored)
{
    String8 const dir = testScratchDir("LibVyBase");
    {
        VY_LOCAL::LightingPanel const p(dir + "Light");
        // Typing 0 into all three boxes: the box that would leave no direction is refused.
        auto const boxes = p.directionBoxes(1);
        // Starting from (0, 0, 1), the first two entries still leave a valid direction. The third
        // would give (0, 0, 0), so it is refused and its box goes on showing 1.
        boxes[0]->setter("0");
        boxes[1]->setter("0");
        boxes[2]->setter("0");
        EXPECT_EQ(p.lighting().lights[0].direction, Vec3F(0, 0, 1));
        EXPECT_EQ(boxes[2]->getter(), String8("1"));
        // Dragging still works, and no internal error is ever raised by the drag hook.
        EXPECT_NO_THROW(p.drag(false, Vec2I(5, 5)));
    }
    // A stored zero direction (a damaged file) is refused with one warning.
    for (int ii = 0; ii < 3; ++ii)
        saveRawString("0\n", dir + "LightDiffuse2Direction" + toStr(ii) + ".txt");
    // The capture has to exist before the panel is built, so that warnings from reading the stored
    // files land in it.
    VyTest::LogCapture log;
    VY_LOCAL::LightingPanel const p(dir + "Light");
    EXPECT_EQ(p.lighting().lights[1].direction, Vec3F(0, 0, 1));
    EXPECT_NE(log.text().find("WARNING"), std::string::npos);
    EXPECT_NE(log.text().find("LightDiffuse2Direction0.txt"), std::string::npos) << log.text();
    EXPECT_NO_THROW(p.drag(true, Vec2I(5, 5)));
}

TEST(VyLightingCtrls, SettingsPersist)
{
    String8 const dir = testScratchDir("LibVyBase");
    {
        // The inner scope destroys this panel before the second one is built, so the values found
        // there must come from the files.
        VY_LOCAL::LightingPanel const p(dir + "Light");
        p.drag(false, Vec2I(100, 0));
        // Index 2 is the blue channel, as the expected ambient colour below shows.
        VyTest::panesOf<GuiSlider>(VyTest::paneLabelled<GuiGroupbox>(p.pane, "Ambient")).at(2)->setter(0.75);
    }
    VY_LOCAL::LightingPanel const p(dir + "Light");
    EXPECT_NEAR(p.lighting().lights[0].direction[0], std::sin(0.2), 1e-6);
    EXPECT_EQ(p.lighting().ambient, Vec3F(0.4f, 0.4f, 0.75f));
}
