/*
 * Connects the camera inputs of a view to saved values, to the widgets that edit them and to the
 * Camera the view renders from. Bounds, pose, shift, scale and lens angle are first bundled into
 * CameraParams; a second link adds the mode, pan, tilt and viewport and calls cameraOfMode.
 * Widgets and mouse handlers write the same inputs, so either route updates the camera through
 * these links. linkBounds supplies a box to frame, and makeViewCtrls puts the camera panel beside
 * the render and lighting panels.
 */
#include "view3d/VyCameraCtrls.hpp"

#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "view3d/VyLightingCtrls.hpp"
#include "view3d/VyRendCtrls.hpp"
#include "view3d/VyRestoredValues.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool panTiltValid(double const & deg) { return std::isfinite(deg) && std::abs(deg) <= 360.0; }
// The squared length is tested as well as the components: an all-zero quaternion describes no
// rotation, and finite components such as 1e200 still overflow when squared.
bool poseValid(Quaternion<double> const & q)
{
    return std::isfinite(q.real) && allFinite(q.imag) && q.sqrLen() > 0.0 && std::isfinite(q.sqrLen());
}
bool transValid(Vec2D const & t) { return allFinite(t); }
bool scaleValid(double const & s) { return std::isfinite(s); }
bool lensValid(double const & fov) { return std::isfinite(fov) && fov >= 0.0 && fov <= 120.0; }

}
}

// The params come by value, so pan/tilt mode replaces the pose only in this copy. The view's own
// pose input keeps its value and applies again when the mode is switched back.
Camera cameraOfMode(CameraParams params, uint64_t panTiltMode, Vec2D panTilt, Vec2UI viewport)
{
    if (panTiltMode == 0) {
        double const toRad = std::numbers::pi / 180.0;
        params.pose = axisQuaternion(panTilt[0] * toRad, 1) * axisQuaternion(panTilt[1] * toRad, 0);
    }
    return params.camera(viewport);
}

GuiPtr makeCameraCtrls(Gui3d & view, NPT<Mat<double, 3, 2>> const & bounds, String8 const & storePrefix,
                       uint32_t panelMode, bool editBoxes)
{
    IPT<uint64_t> const mode = makeSavedIPTBounded(panelMode == 0 ? 1 : 0, storePrefix + "PanTiltMode", 2);
    view.panTiltMode = mode;
    // The order of the labels carries meaning: the selected index is the mode value, and
    // cameraOfMode tests for 0, the first label.
    GuiPtr const modeRadio = guiRadio({"Pan / Tilt", "Unconstrained"}, mode);
    if (panelMode == 2)
        view.limitPanTilt = true;
    initSavedChecked<double>(view.pan, 0.0, storePrefix + "Pan", VY_LOCAL::panTiltValid);
    initSavedChecked<double>(view.tilt, 0.0, storePrefix + "Tilt", VY_LOCAL::panTiltValid);
    initSavedChecked<Quaternion<double>>(view.pose, Quaternion<double>(), storePrefix + "Pose", VY_LOCAL::poseValid);
    initSavedChecked<Vec2D>(view.relTrans, Vec2D(0, 0), storePrefix + "Trans", VY_LOCAL::transValid);
    // The scale is stored as a logarithm; the default -0.3 is a relative size of exp(-0.3), about
    // 0.74.
    initSavedChecked<double>(view.logRelScale, -0.3, storePrefix + "LogRelSize", VY_LOCAL::scaleValid);
    // Gives the camera link a viewport with area until the window writes its real size.
    view.viewport.set(Vec2UI(1, 1));
    // The lens input is local to this function and lives on through the link, the reset list and
    // the slider. Panel mode 2 makes no slider, yet a restored lens angle still takes effect
    // there.
    IPT<double> const lens = makeSavedChecked<double>(17.0, storePrefix + "LensFovDeg", VY_LOCAL::lensValid);
    OPT<CameraParams> const params = link5<CameraParams, Mat<double, 3, 2>, Quaternion<double>, Vec2D, double, double>(
        bounds, view.pose, view.relTrans, view.logRelScale, lens,
        [](Mat<double, 3, 2> const & b, Quaternion<double> const & q, Vec2D const & t, double const & s,
           double const & fov) {
            return CameraParams{b, q, t, s, fov};
        });
    OPT<Vec2D> const panTilt = link2<Vec2D, double, double>(
        view.pan, view.tilt, [](double const & p, double const & t) { return Vec2D(p, t); });
    // The viewport enters only in this second link, so the CameraParams do not depend on the
    // window size.
    view.camera = link4<Camera, CameraParams, uint64_t, Vec2D, Vec2UI>(
        params, mode, panTilt, view.viewport,
        [](CameraParams const & p, uint64_t const & m, Vec2D const & pt, Vec2UI const & vp) {
            return cameraOfMode(p, m, pt, vp);
        });

    GuiPtr const help = guiText("  Rotate: left-click-drag (or touch-drag)\n  Scale: right-click-drag up/down (or "
                                "pinch-to-zoom)\n  Move: shift-left-click-drag (or middle-click-drag)");
    GuiPtr rotation = modeRadio;
    if (editBoxes) {
        GuiPtr const boxes = guiSplitH({guiTextEditFixed(view.pan, Mat<double, 1, 2>(-360, 360), 2),
                                        guiTextEditFixed(view.tilt, Mat<double, 1, 2>(-360, 360), 2)});
        rotation = guiSplitH({modeRadio, guiSplitV({boxes, guiSpacer(0, 30)})});
    }
    GuiPtr const rotationGroup = guiGroupbox("Object rotation", rotation);

    double const ln5 = std::log(5.0);
    GuiTickLabels const scaleTicks = {{-ln5, "0.2"}, {0.0, "1.0"}, {ln5, "5.0"}};
    // Equal slider steps are equal size ratios: the range runs from 0.2 to 5 with 1 in the middle.
    // Zooming with the mouse may go further, to 1/20 and 20.
    GuiPtr scaleRow = guiSlider(view.logRelScale, "", Mat<double, 1, 2>(-ln5, ln5), ln5 / 2, scaleTicks, {}, 30, false);
    if (editBoxes) {
        IPT<double> const lrs = view.logRelScale;
        // The box shows and accepts the plain size while the input keeps its logarithm, so typing
        // 2 stores about 0.69. The lower bound exp(-20) is above zero, which keeps the logarithm
        // finite. The lambdas hold their own handle and do not refer to the view.
        GuiPtr const box = guiTextEditFloat(
            makeDirtyFlag(lrs.node), [lrs] { return std::exp(lrs.cref()); }, [lrs](double v) { lrs.set(std::log(v)); },
            Mat<double, 1, 2>(std::exp(-20.0), std::exp(20.0)), 6);
        scaleRow = guiSplitH({scaleRow, box});
    }
    GuiPtr const scaleGroup = guiGroupbox("Object relative scale", scaleRow);

    Gui3d const & v = view;
    // The mode is not in this list, so a reset keeps the chosen kind of rotation.
    DfgNodePtrs const resettable = {v.pan.node,      v.tilt.node,        v.pose.node,
                                    v.relTrans.node, v.logRelScale.node, lens.node};
    GuiPtr const reset = guiButton("Reset Camera", [resettable] { setInputsToDefault(resettable); });

    GuiPtrs rows = {help};
    if (panelMode != 2) {
        Mat<double, 1, 2> const range(0, 60);
        GuiTickLabels const above = {{60, "Wide"}, {30, "Normal"}, {0, "Orthographic"}};
        rows.push_back(guiGroupbox("Lens field of view (degrees)",
                                   guiSlider(lens, "", range, 15, makeTickLabels(range, 15, 0), above, 30, editBoxes)));
    }
    rows.insert(rows.end(), {rotationGroup, scaleGroup, reset});
    return guiSplitV(rows);
}

OPT<Mat<double, 3, 2>> linkBounds(std::vector<RendMesh> const & meshes)
{
    std::vector<NPT<Mat<float, 3, 2>>> perMesh;
    for (RendMesh const & rm : meshes)
        perMesh.push_back(link1<Mesh, Mat<float, 3, 2>>(rm.mesh, [](Mesh const & m) { return pointBounds(m.verts); }));
    return linkN<Mat<float, 3, 2>, Mat<double, 3, 2>>(perMesh, [](std::vector<Mat<float, 3, 2>> const & boxes) {
        float const big = std::numeric_limits<float>::max();
        // Starts with an inverted box, low ends at +max and high ends at -max, so the first real
        // box replaces it entirely in the union.
        Mat<float, 3, 2> u(big, -big, big, -big, big, -big);
        for (Mat<float, 3, 2> const & b : boxes)
            u = boundsUnion(u, b);
        // A box that is still inverted has met no vertex. The negated comparison also catches NaN,
        // which would pass a plain "less than" test.
        if (!(u.rc(0, 1) >= u.rc(0, 0)))
            return Mat<double, 3, 2>(0, 1, 0, 1, 0, 1);
        return u.cast<double>();
    });
}

// Each panel gets its own extension of the prefix, so their saved keys stay apart: with the prefix
// "A" the pan angle is saved under "ACameraPan".
GuiPtr makeViewCtrls(Gui3d & view, NPT<Mat<double, 3, 2>> const & bounds, String8 const & storePrefix)
{
    GuiPtr const camera = makeCameraCtrls(view, bounds, storePrefix + "Camera", 0, true);
    GuiPtr const render =
        makeRendCtrls(view.rendOptions, view.background, storePrefix + "RendOpts", true, true, true, nullptr);
    GuiPtr const lighting = makeLightingCtrls(view.lighting, view.twoButtonDragFn, storePrefix + "Light");
    return guiTabs({guiTab("Camera", camera, true), guiTab("Rend", render, true), guiTab("Lighting", lighting, true)});
}

}
