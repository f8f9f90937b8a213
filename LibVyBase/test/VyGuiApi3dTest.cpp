#include "view3d/VyGuiApi3d.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "test/VyThrowExpect.hpp"
#include "view3d/Vy3dDisplay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

Vec2UI const vp(200, 200);

// A square [-1, 1]^2 at height z facing +z (towards the default camera), two triangles.
Mesh square(float z, float half = 1.0f)
{
    Mesh m;
    m.verts = {Vec3F(-half, -half, z), Vec3F(half, -half, z), Vec3F(half, half, z), Vec3F(-half, half, z)};
    m.surfaces = {VyTest::triSurf({Vec3UI(0, 1, 2), Vec3UI(2, 3, 0)})};
    return m;
}

struct View
{
    GuiPosedMeshes pm;
    std::vector<IPT<Mesh>> inputs;
    Camera cam;
    Mat44F wtc;

    // The camera frames the box [-1, 1]^3 with a 30-degree lens: the square at z = 0
    // covers about pixels 39 to 161, the nearer half-size one at z = 0.5 67 to 133.
    View()
    {
        CameraParams p;
        p.modelBounds = Mat<double, 3, 2>(-1, 1, -1, 1, -1, 1);
        p.logRelScale = -0.5;
        p.fovMaxDeg = 30;
        cam = p.camera(vp);
        wtc = worldToClipMatrix(cam);
    }
    void add(Mesh const & m)
    {
        inputs.push_back(makeIPT(m));
        pm.addMeshNoMaps(inputs.back(), makeIPT(m.allVerts()), m.surfaces.size());
    }
    std::optional<SurfHit> pick(Vec2I px, bool bothSides = true) const
    {
        return pickSurface(vp, px, wtc, pm.rendMeshes, bothSides);
    }
    // The camera's distance from the box centre along +z.
    double eyeZ() const { return -cam.modelview.trans[2]; }
};

Gui3d makeView(uint64_t mode)
{
    Gui3d g(makeIPT(std::vector<RendMesh>()), false);
    g.panTiltMode = makeIPT(mode);
    return g;
}

}
}

TEST(VyGuiApi3d, Construction)
{
    Gui3d const g(makeIPT(std::vector<RendMesh>()), true);
    EXPECT_TRUE(g.useD3d11_1);
    EXPECT_FALSE(g.panTiltMode.node);
    EXPECT_FALSE(g.camera.node);
    EXPECT_EQ(g.detailStrength.cref(), 1.0);
    EXPECT_EQ(g.pose.cref(), Quaternion<double>());
    EXPECT_EQ(g.logRelScale.cref(), 0.0);
    EXPECT_EQ(g.viewport.cref(), Vec2UI(0, 0));
    EXPECT_TRUE(g.gpuDescription.cref().empty());
    EXPECT_TRUE(g.background.image.cref().empty());
    EXPECT_FALSE(g.dragVert.valid);
    EXPECT_FALSE(g.capture->fn);
    // Copies share nodes and the capture object.
    Gui3d const copy = g;
    EXPECT_EQ(copy.pan.node, g.pan.node);
    EXPECT_EQ(copy.capture, g.capture);
    EXPECT_EQ(copy.background.image.node, g.background.image.node);
    EXPECT_EQ(clickActionIndex(0, true, true), 3u);
    EXPECT_EQ(clickActionIndex(1, true, false), 6u);
    EXPECT_EQ(clickActionIndex(1, true, true), 7u);
    EXPECT_EQ(clickActionIndex(2, true, true), 11u);
    EXPECT_EQ(albedoModeNames(), (std::vector<String8>{"albedo map", "none", "by mesh", "by surf"}));
}

TEST(VyGuiApi3d, WindowComesFromTheHostsMakerWithACopy)
{
    clearGuiImplMakers();
    Gui3d g(makeIPT(std::vector<RendMesh>()), false);
    // No host: the registry's internal error, not a crash.
    EXPECT_INTERNAL_CHECK_IN(g.makeImpl(), "VyGuiApi.cpp");
    struct Window : GuiBaseImpl
    {
        Gui3d copy;
        explicit Window(Gui3d const & g) : copy(g) {}
        void makeWin(GuiWinHandle, unsigned, String8 const &, uint32_t, bool) override {}
        void unmakeWin() override {}
        Vec2UI minimumSize() const override { return Vec2UI(256, 256); }
        GuiStretch stretchWanted() const override { return GuiStretch{true, true}; }
        void refreshIfChanged() override {}
        void place(Vec2I, Vec2UI) override {}
        void setShown(bool) override {}
    };
    setGuiImplMaker<Gui3d>([](Gui3d const & pane) { return std::make_shared<Window>(pane); });
    int clicks = 0;
    g.clickActions[3] = [&](Vec2UI, Vec2I, Mat44F const &) { ++clicks; };
    GuiImplPtr const impl = g.makeImpl();
    Window & win = dynamic_cast<Window &>(*impl);
    // The window's copy shares the nodes; function objects set afterwards do not reach it.
    EXPECT_EQ(win.copy.pan.node, g.pan.node);
    g.clickActions[0] = [&](Vec2UI, Vec2I, Mat44F const &) { ++clicks; };
    EXPECT_FALSE(win.copy.clickActions[0]);
    win.copy.clickActions[3](Vec2UI(1, 1), Vec2I(0, 0), Mat44F());
    EXPECT_EQ(clicks, 1);
    clearGuiImplMakers();
}

TEST(VyGuiApi3d, PanTiltRateWrapAndLimit)
{
    Gui3d g = VY_LOCAL::makeView(0);
    g.rotate(Vec2I(3, -6));
    EXPECT_EQ(g.pan.cref(), 1.0);
    EXPECT_EQ(g.tilt.cref(), -2.0);
    g.pan.set(179);
    g.tilt.set(-179);
    g.rotate(Vec2I(9, -9));
    EXPECT_EQ(g.pan.cref(), -178.0);
    EXPECT_EQ(g.tilt.cref(), 178.0);
    g.limitPanTilt = true;
    g.pan.set(179);
    g.tilt.set(-80);
    g.rotate(Vec2I(9, -90));
    EXPECT_EQ(g.pan.cref(), 90.0);
    EXPECT_EQ(g.tilt.cref(), -90.0);
    EXPECT_EQ(g.pose.cref(), Quaternion<double>()); // untouched in pan/tilt mode
}

TEST(VyGuiApi3d, UnconstrainedRotationAbout001RadPerPixel)
{
    for (uint64_t mode : {1, 2}) {
        Gui3d g = VY_LOCAL::makeView(mode);
        g.rotate(Vec2I(100, 0));
        // A horizontal drag turns about the view's vertical axis by 2 atan(0.005 * 100).
        Quaternion<double> const q = g.pose.cref();
        EXPECT_NEAR(q.imag[0], 0.0, 1e-15);
        EXPECT_NEAR(q.imag[2], 0.0, 1e-15);
        EXPECT_NEAR(2 * std::atan2(q.imag[1], q.real), 2 * std::atan(0.5), 1e-12);
        EXPECT_NEAR(q.sqrLen(), 1.0, 1e-15);
        // The next drag is applied on the left (in view space).
        g.rotate(Vec2I(0, 2));
        Quaternion<double> r(1, 0.01, 0, 0);
        r.normalize();
        Quaternion<double> const expected = r * q;
        EXPECT_NEAR(g.pose.cref().real, expected.real, 1e-15);
        EXPECT_NEAR(g.pose.cref().imag[0], expected.imag[0], 1e-15);
        EXPECT_EQ(g.pan.cref(), 0.0);
    }
}

TEST(VyGuiApi3d, RotateNeedsTheCameraMode)
{
    Gui3d g(makeIPT(std::vector<RendMesh>()), false);
    // Not yet set by the camera panel: the dataflow's type failure, not a crash.
    EXPECT_THROW_MSG(g.rotate(Vec2I(1, 1)), std::bad_any_cast, "any_cast");
    EXPECT_THROW_MSG(g.roll(1), std::bad_any_cast, "any_cast");
}

TEST(VyGuiApi3d, ZoomRateAndClamp)
{
    Gui3d g = VY_LOCAL::makeView(0);
    g.zoom(10);
    EXPECT_NEAR(g.logRelScale.cref(), 0.05, 1e-15);
    g.zoom(100000);
    EXPECT_EQ(g.logRelScale.cref(), std::log(20.0));
    EXPECT_NEAR(maxLogRelScale(), 2.9957, 1e-4);
    g.zoom(-2000000);
    EXPECT_EQ(g.logRelScale.cref(), -std::log(20.0));
}

TEST(VyGuiApi3d, RollOnlyInModeOne)
{
    for (uint64_t mode : {0, 2}) {
        Gui3d g = VY_LOCAL::makeView(mode);
        g.roll(100);
        EXPECT_EQ(g.pose.cref(), Quaternion<double>()) << mode;
    }
    Gui3d g = VY_LOCAL::makeView(1);
    g.roll(100);
    EXPECT_NEAR(2 * std::atan2(g.pose.cref().imag[2], g.pose.cref().real), 2 * std::atan(0.5), 1e-12);
}

TEST(VyGuiApi3d, TranslateInRelativeUnits)
{
    Gui3d g = VY_LOCAL::makeView(0);
    g.translate(Vec2I(400, 200));
    EXPECT_EQ(g.relTrans.cref(), Vec2D(1.0, -0.5));
    g.logRelScale.set(std::log(2.0));
    g.translate(Vec2I(-400, 0));
    EXPECT_NEAR(g.relTrans.cref()[0], 0.5, 1e-15);
}

TEST(VyGuiApi3d, BackgroundMovesOnlyWithAPicture)
{
    Gui3d g = VY_LOCAL::makeView(0);
    g.moveBackground(Vec2UI(100, 50), Vec2I(10, 5));
    g.scaleBackground(Vec2UI(100, 50), Vec2I(10, 5));
    EXPECT_EQ(g.background.offset.cref(), Vec2F(0, 0));
    EXPECT_EQ(g.background.lnScale.cref(), 0.0);
    g.background.image.set(ImgRgba8(2, 2, Rgba8(1)));
    g.moveBackground(Vec2UI(100, 50), Vec2I(10, 5));
    EXPECT_EQ(g.background.offset.cref(), Vec2F(0.1f, 0.1f));
    g.scaleBackground(Vec2UI(100, 50), Vec2I(10, -25));
    EXPECT_EQ(g.background.lnScale.cref(), -0.5);
    // A viewport without area (before the first resize) moves nothing.
    g.moveBackground(Vec2UI(0, 0), Vec2I(10, 5));
    g.scaleBackground(Vec2UI(0, 0), Vec2I(10, 5));
    EXPECT_EQ(g.background.offset.cref(), Vec2F(0.1f, 0.1f));
    EXPECT_EQ(g.background.lnScale.cref(), -0.5);
}

TEST(VyGuiApi3d, NdcToPixel)
{
    AxisAffine const m = ndcToPixel(Vec2UI(100, 50));
    EXPECT_EQ(m * Vec2D(-1, 1), Vec2D(-0.5, -0.5));
    EXPECT_EQ(m * Vec2D(1, -1), Vec2D(99.5, 49.5));
    EXPECT_INTERNAL_CHECK_IN(ndcToPixel(Vec2UI(0, 50)), "VyGuiApi3d.cpp");
    EXPECT_INTERNAL_CHECK_IN(pickSurface(Vec2UI(10, 0), Vec2I(0, 0), Mat44F::identity(), {}, true), "VyGuiApi3d.cpp");
}

TEST(VyGuiApi3d, PickNearest)
{
    VY_LOCAL::View v;
    v.add(VY_LOCAL::square(0.0f));
    v.add(VY_LOCAL::square(0.5f, 0.5f)); // nearer, smaller
    std::optional<SurfHit> const centre = v.pick(Vec2I(100, 100));
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->meshIdx, 1u);
    EXPECT_NEAR(centre->weights.sum(), 1.0f, 1e-6f);
    // Outside the small square only the large one is hit; outside both nothing.
    std::optional<SurfHit> const edge = v.pick(Vec2I(50, 100));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->meshIdx, 0u);
    EXPECT_FALSE(v.pick(Vec2I(2, 2)));
}

// A view that draws both sides (the default) shows a facet turned away from the camera as
// it shows one facing it, and a click takes the nearest of either; a view that culls the
// turned ones shows, and picks, the nearest facing one behind them.
TEST(VyGuiApi3d, PickTakesTheSidesTheViewDraws)
{
    VY_LOCAL::View v;
    v.add(VY_LOCAL::square(0.0f));
    Mesh turned = VY_LOCAL::square(0.5f, 0.5f); // nearer, smaller, turned away
    turned.surfaces[0].tris.vertInds = reverseWinding(turned.surfaces[0].tris.vertInds);
    v.add(turned);
    std::optional<SurfHit> const both = v.pick(Vec2I(100, 100), true);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->meshIdx, 1u);
    EXPECT_NEAR(both->weights.sum(), 1.0f, 1e-6f);
    std::optional<SurfHit> const culled = v.pick(Vec2I(100, 100), false);
    ASSERT_TRUE(culled);
    EXPECT_EQ(culled->meshIdx, 0u);
    // Alone under the pixel, turned away: picked only where it is drawn.
    VY_LOCAL::View back;
    back.add(turned);
    EXPECT_TRUE(back.pick(Vec2I(100, 100), true));
    EXPECT_FALSE(back.pick(Vec2I(100, 100), false));
    // A view picks as its render options draw: both sides until a render panel says otherwise.
    Gui3d g(makeIPT(back.pm.rendMeshes), false);
    EXPECT_TRUE(g.drawsBothSides());
    g.grabVertex(VY_LOCAL::vp, Vec2I(100, 100), back.wtc);
    EXPECT_TRUE(g.dragVert.valid);
    IPT<std::vector<RendMesh>> const meshes = makeIPT(back.pm.rendMeshes);
    IPT<String8> const label = makeIPT(String8("A"));
    Gui3d::markSurfPoint(meshes, label, VY_LOCAL::vp, Vec2I(100, 100), back.wtc, g.drawsBothSides());
    EXPECT_EQ(back.inputs[0].cref().surfaces[0].surfPoints.size(), 1u);
    RendOptions culling;
    culling.twoSided = false;
    IPT<RendOptions> const opts = makeIPT(culling);
    g.rendOptions.setSource(opts);
    EXPECT_FALSE(g.drawsBothSides());
    g.grabVertex(VY_LOCAL::vp, Vec2I(100, 100), back.wtc);
    EXPECT_FALSE(g.dragVert.valid);
    culling.twoSided = true;
    opts.set(culling);
    EXPECT_TRUE(g.drawsBothSides());
}

TEST(VyGuiApi3d, PickIgnoresGeometryAtOrBehindTheEye)
{
    VY_LOCAL::View v;
    float const eye = float(v.eyeZ());
    // A large triangle behind the camera in both windings; it "projects" around the centre.
    Mesh behind;
    behind.verts = {Vec3F(-3, -3, eye + 1), Vec3F(3, -3, eye + 1), Vec3F(0, 3, eye + 1)};
    behind.surfaces = {VyTest::triSurf({Vec3UI(0, 1, 2), Vec3UI(0, 2, 1)})};
    v.add(behind);
    EXPECT_FALSE(v.pick(Vec2I(100, 100)));
    // One corner exactly in the eye's plane (clip w = 0) makes the facets using it unpickable.
    VY_LOCAL::View w0;
    Mesh touching = VY_LOCAL::square(0.0f, 2.0f);
    touching.surfaces[0].tris.vertInds = {Vec3UI(0, 1, 3), Vec3UI(1, 2, 3)};
    touching.verts[2][2] = eye;
    w0.add(touching);
    std::optional<SurfHit> const lowerLeft = w0.pick(Vec2I(95, 105));
    ASSERT_TRUE(lowerLeft);
    EXPECT_EQ(lowerLeft->triEquivIdx, 0u);
    EXPECT_FALSE(w0.pick(Vec2I(105, 95)));
}

TEST(VyGuiApi3d, DegenerateFacetNeverPicked)
{
    VY_LOCAL::View v;
    Mesh m = VY_LOCAL::square(0.0f);
    m.verts[1] = m.verts[0];
    m.surfaces[0].tris.vertInds = {Vec3UI(0, 1, 2)};
    v.add(m);
    for (int x = 60; x <= 140; x += 20)
        EXPECT_FALSE(v.pick(Vec2I(x, 100)));
}

TEST(VyGuiApi3d, HitCornerTiesGoLow)
{
    EXPECT_EQ(hitCorner(Vec3F(0.2f, 0.5f, 0.3f)), 1u);
    EXPECT_EQ(hitCorner(Vec3F(0.4f, 0.4f, 0.2f)), 0u);
    EXPECT_EQ(hitCorner(Vec3F(0.2f, 0.4f, 0.4f)), 1u);
    EXPECT_EQ(hitCorner(Vec3F(0.1f, 0.1f, 0.8f)), 2u);
    Surf const s = VyTest::triSurf({Vec3UI(7, 8, 9)});
    EXPECT_EQ(hitVertex(SurfHit{0, 0, 0, Vec3F(0.1f, 0.1f, 0.8f)}, s), 9u);
}

TEST(VyGuiApi3d, GrabAndDragVertexFollowsTheCursor)
{
    VY_LOCAL::View v;
    v.add(VY_LOCAL::square(0.0f));
    Gui3d g(makeIPT(v.pm.rendMeshes), false);
    std::vector<Vec3F> displacements;
    g.vertexDragFn = [&](bool flag, Gui3d::VertIdx const & vi, Vec3F const & d) {
        EXPECT_TRUE(flag);
        EXPECT_EQ(vi.vertIdx, 2u);
        displacements.push_back(d);
    };
    // Near the top-right corner (vertex 2 at model (1, 1, 0)).
    AxisAffine const toPixel = ndcToPixel(VY_LOCAL::vp);
    auto const project = [&](Vec3F p) {
        Vec4D const c = v.wtc.cast<double>() * Vec4D(p[0], p[1], p[2], 1);
        return toPixel * Vec2D(c[0] / c[3], c[1] / c[3]);
    };
    Vec2D const cornerPx = project(Vec3F(1, 1, 0));
    g.grabVertex(VY_LOCAL::vp, Vec2I(int(cornerPx[0]) - 3, int(cornerPx[1]) + 3), v.wtc);
    ASSERT_TRUE(g.dragVert.valid);
    EXPECT_EQ(g.dragVert, (Gui3d::VertIdx{true, 0, 2}));
    g.dragVertex(true, VY_LOCAL::vp, Vec2I(10, -4), v.wtc);
    ASSERT_EQ(displacements.size(), 1u);
    Vec2D const moved = project(Vec3F(1, 1, 0) + displacements[0]);
    EXPECT_NEAR(moved[0], cornerPx[0] + 10, 1e-3);
    EXPECT_NEAR(moved[1], cornerPx[1] - 4, 1e-3);
    EXPECT_NEAR(displacements[0][2], 0.0f, 1e-5f); // at the same depth
    // A miss clears the grab; dragging then does nothing.
    g.grabVertex(VY_LOCAL::vp, Vec2I(1, 1), v.wtc);
    EXPECT_FALSE(g.dragVert.valid);
    g.dragVertex(true, VY_LOCAL::vp, Vec2I(10, -4), v.wtc);
    EXPECT_EQ(displacements.size(), 1u);
    // A grabbed vertex that no longer exists ignores the drag.
    g.dragVert = Gui3d::VertIdx{true, 0, 99};
    g.dragVertex(true, VY_LOCAL::vp, Vec2I(10, -4), v.wtc);
    g.dragVert = Gui3d::VertIdx{true, 5, 0};
    g.dragVertex(true, VY_LOCAL::vp, Vec2I(10, -4), v.wtc);
    EXPECT_EQ(displacements.size(), 1u);
}

TEST(VyGuiApi3d, MarkSurfPointReplacesByLabelOnTheHitSurface)
{
    VY_LOCAL::View v;
    v.add(VY_LOCAL::square(0.0f));
    IPT<std::vector<RendMesh>> const meshes = makeIPT(v.pm.rendMeshes);
    IPT<String8> const label = makeIPT(String8("NOSE_TIP"));
    VyTest::LogCapture log;
    Gui3d::markSurfPoint(meshes, label, VY_LOCAL::vp, Vec2I(100, 100), v.wtc, true);
    Gui3d::markSurfPoint(meshes, label, VY_LOCAL::vp, Vec2I(120, 80), v.wtc, true);
    std::vector<SurfPoint> const & pts = v.inputs[0].cref().surfaces[0].surfPoints;
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].label, String8("NOSE_TIP"));
    Vec3F const pos = v.inputs[0].cref().surfaces[0].surfPointPos(v.inputs[0].cref().verts, pts[0]);
    EXPECT_GT(pos[0], 0.05f);
    EXPECT_GT(pos[1], 0.05f);
    // Each coordinate in fixed notation with a sign and 6 decimals.
    std::string const text = log.text();
    std::string const head = "\nSurf point placed on surf 0 at coord: [";
    size_t const at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    std::string const coords = text.substr(at + head.size(), text.find(']', at) - at - head.size());
    std::stringstream parts(coords);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, ',')) {
        ++count;
        EXPECT_TRUE(part[0] == '+' || part[0] == '-') << part;
        EXPECT_EQ(part.size() - part.find('.'), 7u) << part;
    }
    EXPECT_EQ(count, 3);
    // Empty labels never replace; an empty label handle does nothing.
    label.set(String8());
    Gui3d::markSurfPoint(meshes, label, VY_LOCAL::vp, Vec2I(100, 100), v.wtc, true);
    Gui3d::markSurfPoint(meshes, label, VY_LOCAL::vp, Vec2I(100, 100), v.wtc, true);
    EXPECT_EQ(v.inputs[0].cref().surfaces[0].surfPoints.size(), 3u);
    Gui3d::markSurfPoint(meshes, NPT<String8>(), VY_LOCAL::vp, Vec2I(100, 100), v.wtc, true);
    EXPECT_EQ(v.inputs[0].cref().surfaces[0].surfPoints.size(), 3u);
}

TEST(VyGuiApi3d, MarkSurfPointLeavesComputedMeshes)
{
    IPT<Mesh> const source = makeIPT(VY_LOCAL::square(0.0f));
    OPT<Mesh> const computed = link1<Mesh, Mesh>(source, [](Mesh const & m) { return m; });
    GuiPosedMeshes pm;
    pm.addMeshNoMaps(computed, makeIPT(source.cref().verts), 1);
    VY_LOCAL::View v;
    Gui3d::markSurfPoint(makeIPT(pm.rendMeshes), makeIPT(String8("A")), VY_LOCAL::vp, Vec2I(100, 100), v.wtc, true);
    EXPECT_TRUE(computed.cref().surfaces[0].surfPoints.empty());
}
