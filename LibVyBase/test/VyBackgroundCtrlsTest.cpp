/*
 * Drives the background image panel without a window: dialog answers are queued beforehand,
 * buttons are pressed by their label, and the result is read from the BackgroundImage values.
 * Those values are also stored in files whose names begin with the path given to backgroundCtrls,
 * and a new panel on the same path starts from them. The tests cover loading, clearing,
 * cancelling, failing, shrinking of large pictures and restoring from intact, damaged or
 * incomplete files.
 */
#include "view3d/VyBackgroundCtrls.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyPaneFind.hpp"
#include "VyTestSupport.hpp"

#include "gui/VyGuiHeadless.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VySerial.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Each test starts with fresh dialog state, so that unused answers or messages from an earlier
// test cannot leak in. The headless GUI has to be installed before a test builds its panel.
struct BackgroundPanel : ::testing::Test
{
    String8 dir;
    void SetUp() override
    {
        installGuiHeadless();
        guiHeadlessDialogs() = GuiHeadlessDialogs();
        dir = testScratchDir("LibVyBase");
    }
    void TearDown() override { clearGuiImplMakers(); }

    String8 picture(unsigned w, unsigned h, char const * name)
    {
        String8 const path = dir + name;
        saveImage(ImgRgba8(w, h, Rgba8(10, 200, 30, 255)), path);
        return path;
    }
    // Runs the button's action directly, so all its effects are done when this returns.
    static void press(GuiPtr const & pane, char const * label)
    {
        VyTest::paneLabelled<GuiButton>(pane, label)->action();
    }
};

}
}
using VY_LOCAL::BackgroundPanel;

TEST_F(BackgroundPanel, LoadResetsPlacementAndKeepsTransparency)
{
    BackgroundImage const bg;
    GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
    ASSERT_TRUE(VyTest::paneLabelled<GuiGroupbox>(pane, "Background Image"));
    auto const slider = VyTest::panesOf<GuiSlider>(pane).at(0);
    EXPECT_EQ(slider->label, String8("Foreground transparency"));
    // Transparency, offset and scale are all moved off their defaults first, so that the checks
    // after loading can tell a reset value from a kept one.
    slider->setter(0.4);
    bg.offset.set(Vec2F(0.3f, -0.1f));
    bg.lnScale.set(0.7);
    guiHeadlessDialogs().openAnswers.push_back(picture(400, 300, "a.png"));
    press(pane, "Load Image");
    EXPECT_EQ(bg.image.cref().dims(), Vec2UI(400, 300));
    EXPECT_EQ(bg.origDims.cref(), Vec2UI(400, 300));
    EXPECT_EQ(bg.offset.cref(), Vec2F(0, 0));
    EXPECT_EQ(bg.lnScale.cref(), 0.0);
    EXPECT_EQ(bg.foregroundTransparency.cref(), 0.4);
    // Clearing keeps everything else.
    bg.offset.set(Vec2F(0.2f, 0.2f));
    // Only the pixels go: the original size and the placement outlast the picture.
    press(pane, "Clear Image");
    EXPECT_TRUE(bg.image.cref().empty());
    EXPECT_EQ(bg.origDims.cref(), Vec2UI(400, 300));
    EXPECT_EQ(bg.offset.cref(), Vec2F(0.2f, 0.2f));
}

TEST_F(BackgroundPanel, CancelChangesNothingAndFailureShowsAMessage)
{
    BackgroundImage const bg;
    GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
    guiHeadlessDialogs().openAnswers.push_back(picture(8, 4, "small.png"));
    press(pane, "Load Image");
    auto const flag = makeDirtyFlag(bg.image.node);
    // Takes up the changes made so far, so that the next check reports only what the second press
    // does.
    flag->checkUpdate();
    press(pane, "Load Image"); // no answer left: cancelled
    EXPECT_FALSE(flag->checkUpdate());
    // The file exists but holds no image, so the failure comes from decoding it and not from a
    // missing path.
    saveRawString("not a picture", dir + "bad.png");
    guiHeadlessDialogs().openAnswers.push_back(dir + "bad.png");
    press(pane, "Load Image");
    ASSERT_EQ(guiHeadlessDialogs().messages.size(), 1u);
    EXPECT_EQ(guiHeadlessDialogs().messages[0].caption, String8("Unable to load background image"));
    EXPECT_NE(guiHeadlessDialogs().messages[0].text.m_str.find("bad.png"), std::string::npos);
    // The picture stays; its dependents were marked once.
    EXPECT_EQ(bg.image.cref().dims(), Vec2UI(8, 4));
    EXPECT_TRUE(flag->checkUpdate());
}

TEST_F(BackgroundPanel, LargePictureKeptAt4096AndRestored)
{
    {
        // The first panel and its values go out of scope before the second pair is built, so what
        // the second one shows can only come from the files.
        BackgroundImage const bg;
        GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
        guiHeadlessDialogs().openAnswers.push_back(picture(8200, 60, "big.png"));
        press(pane, "Load Image");
        // Width is cut to 4096 and height follows in proportion: 60 * 4096 / 8200 is about 29.97,
        // kept as 30. The original size is stored separately.
        EXPECT_EQ(bg.image.cref().dims(), Vec2UI(4096, 30));
        EXPECT_EQ(bg.origDims.cref(), Vec2UI(8200, 60));
        bg.foregroundTransparency.set(0.25);
    }
    // Saved at exit in its kept size, and back at the next start.
    EXPECT_TRUE(pathExists(dir + "BgImageImage.bin"));
    // The kept size needs 4096 * 30 * 4 = 491520 bytes of pixels, with 1000 to spare for the rest;
    // the full picture would need 1968000 and fail here.
    EXPECT_LT(loadRaw(dir + "BgImageImage.bin").size(), 4096u * 30 * 4 + 1000);
    BackgroundImage const bg;
    GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
    EXPECT_EQ(bg.image.cref().dims(), Vec2UI(4096, 30));
    EXPECT_EQ(bg.image.cref().xy(5, 5), Rgba8(10, 200, 30, 255));
    EXPECT_EQ(bg.origDims.cref(), Vec2UI(8200, 60));
    EXPECT_EQ(bg.foregroundTransparency.cref(), 0.25);
}

TEST_F(BackgroundPanel, DamagedStoredPictureGivesNoBackgroundAndOneWarning)
{
    {
        BackgroundImage const bg;
        GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
        guiHeadlessDialogs().openAnswers.push_back(picture(64, 32, "p.png"));
        press(pane, "Load Image");
    }
    std::vector<uint8_t> bytes = loadRaw(dir + "BgImageImage.bin");
    // Half the file leaves a picture that breaks off early, and the "nan" below is a scale that
    // parses as a number in many readers but cannot be used. Each must fall back to its default
    // without stopping the panel.
    bytes.resize(bytes.size() / 2);
    saveRaw(bytes, dir + "BgImageImage.bin");
    saveRawString("nan\n", dir + "BgImageLnScale.txt");
    VyTest::LogCapture log;
    BackgroundImage const bg;
    GuiPtr const pane = backgroundCtrls(bg, dir + "BgImage");
    EXPECT_TRUE(bg.image.cref().empty());
    EXPECT_EQ(bg.lnScale.cref(), 0.0);
    std::string const text = log.text();
    EXPECT_NE(text.find("BgImageImage.bin"), std::string::npos) << text;
    EXPECT_NE(text.find("BgImageLnScale.txt"), std::string::npos) << text;
    // Each find starts one past the previous hit, so the outermost one looks for a third warning.
    // Two are expected, one for each damaged file.
    EXPECT_EQ(text.find("WARNING", text.find("WARNING", text.find("WARNING") + 1) + 1), std::string::npos) << text;
}

TEST_F(BackgroundPanel, PictureWithoutDimensionsTakesItsOwn)
{
    // Only the picture is written here, not its original size, so that size is taken from the
    // picture itself. No panel is needed for restoring.
    saveRaw(toMessage(ImgRgba8(30, 20, Rgba8(1))), dir + "BgImageImage.bin");
    BackgroundImage const bg;
    initSavedBackground(bg, dir + "BgImage");
    EXPECT_EQ(bg.origDims.cref(), Vec2UI(30, 20));
}
