/*
 * Builds camera panels over a Gui3d view, works them through the setters and actions of their
 * sliders, radio and text boxes or through the view's own methods, and reads back the view's nodes
 * and the camera computed from them. Settings live in files whose names start with the panel's
 * prefix: a panel saves them when it is destroyed, and a later one with the same prefix restores
 * them. The last two tests check the bounding box computed from meshes and the tabbed view
 * controls on a headless host.
 */
#include "view3d/VyCameraCtrls.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyPaneFind.hpp"
#include "VyTestSupport.hpp"
#include "view3d/Vy3dDisplay.hpp"

#include "gui/VyGuiHeadless.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The pane is built in the constructor body from view and bounds, which are declared first and so
// are ready by then and outlive it.
struct CameraPanel
{
    Gui3d view{makeIPT(std::vector<RendMesh>()), false};
    IPT<Mat<double, 3, 2>> bounds = makeIPT(Mat<double, 3, 2>(-1, 1, -1, 1, -1, 1));
    GuiPtr pane;

    // As the tests show, mode 0 starts unconstrained, mode 1 starts in pan/tilt with a radio to
    // switch, and mode 2 starts in pan/tilt with the angles limited.
    CameraPanel(String8 const & prefix, uint32_t mode, bool editBoxes = false)
    {
        pane = makeCameraCtrls(view, bounds, prefix, mode, editBoxes);
    }
    Camera camera() const { return view.camera.cref(); }
    // The camera-space direction of the model's x axis.
    Vec3D xAxis() const
    {
        Camera const c = camera();
        // Subtracting the transformed origin cancels the translation, so only the turning of the
        // axis is left.
        return c.modelview * Vec3D(1, 0, 0) - c.modelview * Vec3D(0, 0, 0);
    }
};

size_t warnings(std::string const & log)
{
    size_t n = 0;
    for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1))
        ++n;
    return n;
}

}
}

TEST(VyCameraCtrls, FreshFaceViewMode)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::CameraPanel p(dir + "Camera", 2);
    EXPECT_EQ(p.view.panTiltMode.cref(), 0u);
    EXPECT_TRUE(p.view.limitPanTilt);
    EXPECT_EQ(p.view.pan.cref(), 0.0);
    EXPECT_EQ(p.view.tilt.cref(), 0.0);
    // This is a natural logarithm, so the object starts at a scale of e^-0.3, about 0.74.
    EXPECT_EQ(p.view.logRelScale.cref(), -0.3);
    EXPECT_EQ(p.view.viewport.cref(), Vec2UI(1, 1));
    // No lens slider in this mode, but the lens angle of 17 degrees applies.
    EXPECT_TRUE(VyTest::panesOf<GuiSlider>(p.pane).size() == 1);
    // The reference camera keeps the lens angle that CameraParams starts with. An equal far
    // distance ties the panel's camera to the same bounds, scale and angle.
    CameraParams ref;
    ref.modelBounds = p.bounds.cref();
    ref.logRelScale = -0.3;
    EXPECT_EQ(p.camera().farDist, ref.camera(Vec2UI(1, 1)).farDist);
    // Pan/tilt mode ignores the pose input.
    p.view.pose.set(axisQuaternion(1.0, 2));
    // Had the pose been applied, its turn of 1 radian would have brought x[0] down to cos 1, about
    // 0.54.
    Vec3D const x = p.xAxis();
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 0.0, 1e-12);
    // The view clamps pan to 90 in this mode.
    p.view.rotate(Vec2I(600, 0));
    EXPECT_EQ(p.view.pan.cref(), 90.0);
}

TEST(VyCameraCtrls, PanNinetyTurnsXAwayAndModesSwitchExactly)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::CameraPanel p(dir + "Camera", 1, true);
    ASSERT_EQ(p.view.panTiltMode.cref(), 0u);
    p.view.pan.set(90);
    // A quarter turn sends the model's x axis to (0, 0, -1) in camera space. The tolerance is
    // needed because the cosine of 90 degrees does not come out as exactly 0.
    Vec3D const x = p.xAxis();
    EXPECT_NEAR(x[0], 0.0, 1e-12);
    EXPECT_NEAR(x[2], -1.0, 1e-12);
    // Kept for the exact comparison at the end, which shows that a pose set in between leaves no
    // trace in the pan/tilt camera.
    Camera const panTilt = p.camera();
    // "Unconstrained" uses the pose; switching back gives the pan/tilt camera exactly.
    auto const radio = VyTest::panesOf<GuiRadio>(p.pane).at(0);
    EXPECT_EQ(radio->labels, (std::vector<String8>{"Pan / Tilt", "Unconstrained"}));
    p.view.pose.set(axisQuaternion(0.5, 0));
    radio->setter(1);
    EXPECT_EQ(p.view.panTiltMode.cref(), 1u);
    // A rotation quaternion's real part is the cosine of half its angle, so 0.5 radians gives
    // cos(0.25).
    EXPECT_NEAR(p.camera().modelview.rot.real, std::cos(0.25), 1e-12);
    radio->setter(0);
    EXPECT_EQ(p.camera().modelview.rot, panTilt.modelview.rot);
    EXPECT_EQ(p.camera().modelview.trans, panTilt.modelview.trans);
}

TEST(VyCameraCtrls, UnconstrainedPanelWithLensAndEditBoxes)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::CameraPanel p(dir + "Camera", 0, true);
    EXPECT_EQ(p.view.panTiltMode.cref(), 1u);
    EXPECT_FALSE(p.view.limitPanTilt);
    auto const lens = VyTest::paneLabelled<GuiGroupbox>(p.pane, "Lens field of view (degrees)");
    ASSERT_TRUE(lens);
    auto const sliders = VyTest::panesOf<GuiSlider>(lens);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->range, (Mat<double, 1, 2>(0, 60)));
    EXPECT_EQ(sliders[0]->getter(), 17.0);
    EXPECT_EQ(sliders[0]->tickLabelsAbove.size(), 3u);
    EXPECT_EQ(sliders[0]->tickLabels.size(), 5u);
    // "Orthographic" is 0 degrees: a nearly parallel projection from far away.
    sliders[0]->setter(0);
    // The model is only 2 units wide, so a far distance above 1000 shows how far the camera has
    // moved back to make its rays nearly parallel.
    EXPECT_GT(p.camera().farDist, 1000.0);
    // The scale box shows and writes the relative scale itself.
    auto const scale = VyTest::paneLabelled<GuiGroupbox>(p.pane, "Object relative scale");
    auto const edits = VyTest::panesOf<GuiTextEdit>(scale);
    ASSERT_EQ(edits.size(), 1u);
    // The text is the plain scale while the node holds its logarithm: "2" is stored as ln 2, about
    // 0.693.
    edits[0]->setter("2");
    EXPECT_NEAR(p.view.logRelScale.cref(), std::log(2.0), 1e-12);
    // The pan and tilt boxes.
    auto const rotation = VyTest::paneLabelled<GuiGroupbox>(p.pane, "Object rotation");
    auto const boxes = VyTest::panesOf<GuiTextEdit>(rotation);
    ASSERT_EQ(boxes.size(), 2u);
    // In this mode the angles are not limited to 90, so 300 is stored as typed.
    boxes[1]->setter("300");
    EXPECT_EQ(p.view.tilt.cref(), 300.0);
    // A number outside the box's range is set to the nearer end, and the box says so.
    GuiTextVerdict const said = guiTextEditApply(*boxes[1], "500", boxes[1]->getter());
    // An empty refusal means that the text was accepted; the change to 360 is reported in the note
    // instead.
    EXPECT_EQ(said.refusal, String8());
    EXPECT_EQ(said.note,
              String8("\"500\" is outside the range: set to 360.00.\nType a number from -360.00 to 360.00."));
    EXPECT_EQ(p.view.tilt.cref(), 360.0);
    EXPECT_EQ(boxes[1]->getter(), String8("360.00"));
    // Calling the setter directly clamps as well, so the stored tilt stays in range without the
    // text check in front of it.
    boxes[1]->setter("-500");
    EXPECT_EQ(p.view.tilt.cref(), -360.0);
}

TEST(VyCameraCtrls, ResetCameraKeepsTheMode)
{
    String8 const dir = testScratchDir("LibVyBase");
    VY_LOCAL::CameraPanel p(dir + "Camera", 0);
    // The mode is set through its node, cast to an input. Mode 0 is not what a fresh panel of this
    // kind starts with, so finding it after the reset shows that the button left it alone.
    IPT<uint64_t>(std::dynamic_pointer_cast<DfgInput>(p.view.panTiltMode.node)).set(0);
    p.view.zoom(100);
    p.view.rotate(Vec2I(30, 9));
    p.view.translate(Vec2I(40, 40));
    p.view.pose.set(axisQuaternion(1.0, 1));
    // Like the calls before it, this moves a setting off its default, so that a value the reset
    // missed would show.
    VyTest::panesOf<GuiSlider>(p.pane).at(0)->setter(45);
    VyTest::paneLabelled<GuiButton>(p.pane, "Reset Camera")->action();
    EXPECT_EQ(p.view.pan.cref(), 0.0);
    EXPECT_EQ(p.view.tilt.cref(), 0.0);
    EXPECT_EQ(p.view.pose.cref(), Quaternion<double>());
    EXPECT_EQ(p.view.relTrans.cref(), Vec2D(0, 0));
    EXPECT_EQ(p.view.logRelScale.cref(), -0.3);
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(p.pane).at(0)->getter(), 17.0);
    EXPECT_EQ(p.view.panTiltMode.cref(), 0u);
}

TEST(VyCameraCtrls, SettingsPersistAndAreCheckedWhenRestored)
{
    String8 const dir = testScratchDir("LibVyBase");
    {
        // The panel saves its settings when this scope ends, and the next one restores them from
        // the same prefix.
        VY_LOCAL::CameraPanel p(dir + "Camera", 0);
        p.view.pan.set(33);
        p.view.pose.set(axisQuaternion(0.3, 0));
        IPT<uint64_t>(std::dynamic_pointer_cast<DfgInput>(p.view.panTiltMode.node)).set(0);
    }
    {
        VY_LOCAL::CameraPanel p(dir + "Camera", 0);
        EXPECT_EQ(p.view.pan.cref(), 33.0);
        // The tight tolerance requires the pose to be stored with practically all the digits of a
        // double.
        EXPECT_NEAR(p.view.pose.cref().real, std::cos(0.15), 1e-15);
        EXPECT_EQ(p.view.panTiltMode.cref(), 0u);
        // A rotation the program never stores: zero.
        p.view.pose.set(Quaternion<double>(0, 0, 0, 0));
        // This is the one sound value among the damaged ones; it must be restored although its
        // neighbours are refused.
        p.view.logRelScale.set(0.7);
    }
    // Numbers far out of range, as a damaged or hand-edited file may hold.
    saveRawString("1e300\n", dir + "CameraPan.txt");
    saveRawString("-720\n", dir + "CameraTilt.txt");
    saveRawString("500\n", dir + "CameraLensFovDeg.txt");
    // Capture starts after the earlier panels are gone, so only warnings from this restore are
    // counted.
    VyTest::LogCapture log;
    VY_LOCAL::CameraPanel p(dir + "Camera", 0);
    EXPECT_EQ(p.view.pan.cref(), 0.0);
    EXPECT_EQ(p.view.tilt.cref(), 0.0);
    EXPECT_EQ(p.view.pose.cref(), Quaternion<double>());
    EXPECT_EQ(VyTest::panesOf<GuiSlider>(p.pane).at(0)->getter(), 17.0);
    EXPECT_EQ(p.view.logRelScale.cref(), 0.7);
    // One warning each for pan, tilt, lens angle and the zero rotation.
    EXPECT_EQ(VY_LOCAL::warnings(log.text()), 4u) << log.text();
    EXPECT_NE(log.text().find("CameraLensFovDeg.txt"), std::string::npos) << log.text();
    // A stored mode of 2 or more falls back to the default.
    saveRawString("2\n", dir + "CameraPanTiltMode.txt");
    // The first panel is still alive, so its own save cannot replace the 2 before this panel reads
    // it.
    VY_LOCAL::CameraPanel q(dir + "Camera", 0);
    EXPECT_EQ(q.view.panTiltMode.cref(), 1u);
}

TEST(VyCameraCtrls, LinkBounds)
{
    // Without meshes the box is the unit cube, so the camera still has a volume to frame.
    EXPECT_EQ(linkBounds({}).cref(), (Mat<double, 3, 2>(0, 1, 0, 1, 0, 1)));
    GuiPosedMeshes pm;
    Mesh a, b;
    a.verts = {Vec3F(0, 0, 0), Vec3F(1, 1, 1)};
    b.verts = {Vec3F(2, 2, 2), Vec3F(3, 3, 3)};
    IPT<Mesh> const ma = makeIPT(a), mb = makeIPT(b);
    pm.addMeshNoMaps(ma, makeIPT(a.verts), 0);
    pm.addMeshNoMaps(mb, makeIPT(b.verts), 0);
    OPT<Mat<double, 3, 2>> const box = linkBounds(pm.rendMeshes);
    // The meshes span 0 to 1 and 2 to 3 on each axis, so the box around both spans 0 to 3.
    EXPECT_EQ(box.cref(), (Mat<double, 3, 2>(0, 3, 0, 3, 0, 3)));
    // It follows the mesh's own vertices, not the posed ones.
    mb.ref().verts[1] = Vec3F(5, 3, 3);
    // Only the largest x changed, from 3 to 5. The edit went through ref() after the box had been
    // read, so the box must have been computed anew.
    EXPECT_EQ(box.cref(), (Mat<double, 3, 2>(0, 5, 0, 3, 0, 3)));
    GuiPosedMeshes empty;
    empty.addMeshNoMaps(makeIPT(Mesh()), makeIPT(std::vector<Vec3F>()), 0);
    // A mesh without vertices adds nothing to the box, which falls back to the unit cube as for no
    // meshes at all.
    EXPECT_EQ(linkBounds(empty.rendMeshes).cref(), (Mat<double, 3, 2>(0, 1, 0, 1, 0, 1)));
}

TEST(VyCameraCtrls, ViewControlTabs)
{
    // The headless makers must be installed before makeImpl is called below; they are cleared at
    // the end so that later tests do not inherit them.
    installGuiHeadless();
    String8 const dir = testScratchDir("LibVyBase");
    Gui3d view(makeIPT(std::vector<RendMesh>()), false);
    GuiPtr const tabs = makeViewCtrls(view, makeIPT(Mat<double, 3, 2>(0, 1, 0, 1, 0, 1)), dir + "Mesh");
    auto const t = std::dynamic_pointer_cast<GuiTabs>(tabs);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->tabs.size(), 3u);
    EXPECT_EQ(t->tabs[0].label, String8("Camera"));
    EXPECT_EQ(t->tabs[1].label, String8("Rend"));
    EXPECT_EQ(t->tabs[2].label, String8("Lighting"));
    EXPECT_EQ(t->tabs[2].padTop, 10u);
    // Every node the view's renderer reads is connected.
    EXPECT_EQ(view.lighting.cref(), defaultLighting());
    EXPECT_TRUE(view.rendOptions.cref().surfPoints);
    EXPECT_NO_THROW(view.camera.cref());
    ASSERT_TRUE(view.twoButtonDragFn);
    // The whole tree makes its implementations on the headless host.
    GuiImplPtr const impl = tabs->makeImpl();
    // The window is made before the layout is asked for its minimum size and placed, the order in
    // which a host brings up a tree.
    impl->makeWin(nullptr, 0, dir + "tabs", 0, true);
    impl->place(Vec2I(0, 0), impl->minimumSize());
    impl->refreshIfChanged();
    clearGuiImplMakers();
}
