/*
 * Drives the expression panel without a window: tests build its pane tree, find sliders, edit
 * boxes and buttons in it by type and label, and call their bound functions directly. These
 * functions read and write one shared map from morph name to value, so most checks compare that
 * map. File dialogs take their answers from a queue that a test fills before pressing a button.
 * One test goes further and makes the panel's implementation, to check the rebuild after a mesh
 * edit and the posed vertices.
 */
#include "view3d/VyPoseCtrls.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyPaneFind.hpp"
#include "VyTestSupport.hpp"
#include "view3d/Vy3dDisplay.hpp"

#include "gui/VyGuiHeadless.hpp"
#include "io/VyFile.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using PoseMap = std::map<String8, float>;

// neutral is the value a name gets when the panel first puts it in the map.
PoseDef def(String8 const & name, float neutral = 0.0f) { return PoseDef{name, Vec2F(0, 1), neutral}; }

struct PosePanel : ::testing::Test
{
    // The dialog answers are global, so leftovers of an earlier test are cleared here; a dialog
    // with no answer queued counts as cancelled.
    void SetUp() override
    {
        installGuiHeadless();
        guiHeadlessDialogs() = GuiHeadlessDialogs();
    }
    void TearDown() override { clearGuiImplMakers(); }
};

std::vector<String8> sliderLabels(GuiPtr const & pane)
{
    std::vector<String8> ret;
    for (auto const & s : VyTest::panesOf<GuiSlider>(pane))
        ret.push_back(s->label);
    return ret;
}

// One triangle with a morph per name, each moving all three vertices by 1 along z, so the z of a
// posed vertex is the sum of the morph values.
Mesh morphMesh(std::vector<String8> const & morphs)
{
    Mesh m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0)};
    m.surfaces = {VyTest::triSurf({Vec3UI(0, 1, 2)})};
    for (String8 const & name : morphs)
        m.deltaMorphs.push_back(DeltaMorph{name, std::vector<Vec3F>(3, Vec3F(0, 0, 1))});
    return m;
}

}
}
using VY_LOCAL::PosePanel;

TEST_F(PosePanel, FacsAndCompositeTabs)
{
    // The same map goes to three panels in turn. Building a panel fits the keys to its
    // definitions: three zeros after the first, nothing after the last.
    IPT<VY_LOCAL::PoseMap> const pose = makeIPT(VY_LOCAL::PoseMap());
    GuiPtr const pane = cPoseControlW(
        makeIPT(std::vector<PoseDef>{VY_LOCAL::def("AU01"), VY_LOCAL::def("AU12"), VY_LOCAL::def("Smile")}), pose,
        false);
    auto const tabs = VyTest::panesOf<GuiTabs>(pane);
    ASSERT_EQ(tabs.size(), 1u);
    ASSERT_EQ(tabs[0]->tabs.size(), 2u);
    // Names that begin with a capital "AU" go to the first tab and the others to the second. The
    // tabs appear here because both kinds are present.
    EXPECT_EQ(tabs[0]->tabs[0].label, String8("FACS"));
    EXPECT_EQ(VY_LOCAL::sliderLabels(tabs[0]->tabs[0].node), (std::vector<String8>{"AU01", "AU12"}));
    EXPECT_EQ(tabs[0]->tabs[1].label, String8("Composite"));
    EXPECT_EQ(VY_LOCAL::sliderLabels(tabs[0]->tabs[1].node), (std::vector<String8>{"Smile"}));
    EXPECT_EQ(pose.cref(), (VY_LOCAL::PoseMap{{"AU01", 0}, {"AU12", 0}, {"Smile", 0}}));
    // One byte, or lower case: composite. Only action units: no tabs.
    EXPECT_FALSE(isFacsName("A"));
    EXPECT_FALSE(isFacsName("au01"));
    EXPECT_TRUE(isFacsName("AU"));
    GuiPtr const onlyAu =
        cPoseControlW(makeIPT(std::vector<PoseDef>{VY_LOCAL::def("AU01"), VY_LOCAL::def("AU02")}), pose, true);
    EXPECT_TRUE(VyTest::panesOf<GuiTabs>(onlyAu).empty());
    EXPECT_EQ(VY_LOCAL::sliderLabels(onlyAu), (std::vector<String8>{"AU01", "AU02"}));
    // The last argument of cPoseControlW, true here, adds an edit box to each slider.
    EXPECT_EQ(VyTest::panesOf<GuiTextEdit>(onlyAu).size(), 2u);
    // No definitions: only the text, and an empty map.
    GuiPtr const none = cPoseControlW(makeIPT(std::vector<PoseDef>()), pose, false);
    EXPECT_TRUE(VyTest::panesOf<GuiSlider>(none).empty());
    ASSERT_TRUE(VyTest::paneLabelled<GuiText>(none, "\nThe currently selected models contain no expression morphs."));
    EXPECT_TRUE(pose.cref().empty());
}

TEST_F(PosePanel, SlidersSetAllZeroAndEditBoxes)
{
    IPT<VY_LOCAL::PoseMap> const pose = makeIPT(VY_LOCAL::PoseMap());
    GuiPtr const pane =
        cPoseControlW(makeIPT(std::vector<PoseDef>{VY_LOCAL::def("Blink", 0.5f), VY_LOCAL::def("Smile")}), pose, true);
    EXPECT_EQ(pose.cref().at("Blink"), 0.5f);
    // Sliders and edit boxes are found in the order of the definitions, so index 1 is "Smile" in
    // both lists.
    auto const sliders = VyTest::panesOf<GuiSlider>(pane);
    sliders[1]->setter(0.75);
    EXPECT_EQ(pose.cref().at("Smile"), 0.75f);
    EXPECT_EQ(sliders[1]->getter(), 0.75);
    VyTest::panesOf<GuiTextEdit>(pane).at(1)->setter("1.5");
    EXPECT_EQ(pose.cref().at("Smile"), 1.5f);
    VyTest::panesOf<GuiTextEdit>(pane).at(1)->setter("3"); // the box's bounds are -1 to 2
    EXPECT_EQ(pose.cref().at("Smile"), 2.0f);
    // Zero is meant literally: "Blink" goes to 0 and not to its neutral value 0.5.
    VyTest::paneLabelled<GuiButton>(pane, "Set All Zero")->action();
    EXPECT_EQ(pose.cref(), (VY_LOCAL::PoseMap{{"Blink", 0}, {"Smile", 0}}));
}

TEST_F(PosePanel, RebuildAfterAMeshEditKeepsValuesByName)
{
    GuiPosedMeshes pm;
    IPT<Mesh> const mesh = makeIPT(VY_LOCAL::morphMesh({"Smile", "Blink"}));
    pm.addMeshNoMaps(mesh, makeIPT(mesh.cref().verts), 1);
    GuiPtr const dyn = pm.makePoseCtrls(false);
    GuiImplPtr const impl = dyn->makeImpl();
    impl->makeWin(nullptr, 0, "", 0, true);
    pm.pose.ref()["Smile"] = 0.5f;
    pm.pose.ref()["Blink"] = 0.25f;
    // The edit replaces one morph: the panel is rebuilt on the next update pass.
    mesh.ref().deltaMorphs[1].name = "Frown";
    // Values follow names, not positions: "Blink" leaves the map with its 0.25, "Frown" enters at
    // 0 and "Smile" keeps 0.5.
    impl->refreshIfChanged();
    EXPECT_EQ(pm.pose.cref(), (VY_LOCAL::PoseMap{{"Frown", 0}, {"Smile", 0.5f}}));
    // Only "Smile" still moves the vertex, by 0.5 times 1. Had the 0.25 passed to the renamed
    // morph, z would be 0.75.
    EXPECT_EQ(pm.rendMeshes[0].posedVerts.cref()[0], Vec3F(0, 0, 0.5f));
}

TEST_F(PosePanel, LoadAndSaveExpressionFiles)
{
    String8 const dir = testScratchDir("LibVyBase");
    IPT<VY_LOCAL::PoseMap> const pose = makeIPT(VY_LOCAL::PoseMap());
    GuiPtr const pane =
        cPoseControlW(makeIPT(std::vector<PoseDef>{VY_LOCAL::def("Blink"), VY_LOCAL::def("Smile")}), pose, false);
    pose.ref()["Smile"] = 0.3f;
    // The answer must be queued before the action runs, since the action asks for it at once.
    guiHeadlessDialogs().saveAnswers.push_back(dir + "expr.txt");
    VyTest::paneLabelled<GuiButton>(pane, "Save File")->action();
    // Cleared so that the 0.3 expected below can only come from the file.
    pose.ref()["Smile"] = 0.0f;
    guiHeadlessDialogs().openAnswers.push_back(dir + "expr.txt");
    VyTest::paneLabelled<GuiButton>(pane, "Load File")->action();
    EXPECT_EQ(pose.cref(), (VY_LOCAL::PoseMap{{"Blink", 0}, {"Smile", 0.3f}}));
    // A bad file raises (for the window's guard) and changes nothing.
    saveRawString("[ { name: \"Smile\" } ]", dir + "bad.txt");
    guiHeadlessDialogs().openAnswers.push_back(dir + "bad.txt");
    EXPECT_THROW_MSG(VyTest::paneLabelled<GuiButton>(pane, "Load File")->action(), VyException,
                     (dir + "bad.txt").m_str);
    EXPECT_EQ(pose.cref().at("Smile"), 0.3f);
    // Cancelled dialogs do nothing.
    VyTest::paneLabelled<GuiButton>(pane, "Load File")->action();
    VyTest::paneLabelled<GuiButton>(pane, "Save File")->action();
    EXPECT_EQ(pose.cref().at("Smile"), 0.3f);
}
