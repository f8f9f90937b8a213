/*
 * Builds the lighting controls as a graph of dataflow nodes in which saved inputs feed links and
 * the links feed the view's receptor. makeLightingCtrls creates the direction inputs itself and
 * hands them down through makeLightCtrls to makeDirectionSliders, which gives them their saved
 * values and edit boxes. The same inputs are captured by the drag hook, so typing and dragging
 * edit one state. Colours take a shorter path: makeRgbSliders makes its own input and lets three
 * sliders write one component each.
 */
#include "view3d/VyLightingCtrls.hpp"

#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "view3d/VyRestoredValues.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

bool colourValid(Vec3F const & c) { return allFinite(c); }

Vec3D dirValue(DirInputs const & dir) { return Vec3D(dir[0].cref(), dir[1].cref(), dir[2].cref()); }

bool dirUsable(Vec3D const & v) { return allFinite(v) && v.sqrLen() > 0.0; }

}
}

std::array<GuiPtr, 3> makeSliderBank3(IPT<Vec3F> const & input, std::array<String8, 3> const & labels,
                                      Mat<double, 1, 2> range, double tickSpacing)
{
    std::array<GuiPtr, 3> ret;
    for (size_t ii = 0; ii < 3; ++ii) {
        auto slider = std::make_shared<GuiSlider>();
        // The closures copy the input handle and the index, so they stay usable after this
        // function returns and the three sliders edit the same colour.
        slider->getter = [input, ii] { return double(input.cref()[ii]); };
        slider->setter = [input, ii](double v) { input.ref()[ii] = float(v); };
        slider->updateFlag = makeDirtyFlag(input.node); // each pane clears its own
        slider->label = labels[ii];
        slider->range = range;
        slider->tickSpacing = tickSpacing;
        slider->sideMargin = 5;
        ret[ii] = slider;
    }
    return ret;
}

GuiVal<Vec3F> makeRgbSliders(String8 const & key, float defaultValue, double tickSpacing)
{
    IPT<Vec3F> const input =
        makeSavedChecked<Vec3F>(Vec3F(defaultValue, defaultValue, defaultValue), key, VY_LOCAL::colourValid);
    std::array<GuiPtr, 3> const sliders = makeSliderBank3(input, {"", "", ""}, Mat<double, 1, 2>(0, 1), tickSpacing);
    // Column 0 holds the names and column 1 the sliders, one row per component; the sliders' own
    // labels are left empty so the names appear once.
    GuiGrid grid(2, 3, GuiPtr());
    char const * const names[3] = {"Red", "Green", "Blue"};
    for (unsigned ii = 0; ii < 3; ++ii) {
        grid.xy(0, ii) = guiText(names[ii]);
        grid.xy(1, ii) = sliders[ii];
    }
    return GuiVal<Vec3F>{link1<Vec3F, Vec3F>(input, [](Vec3F const & c) { return c; }), guiSplit(grid)};
}

GuiVal<Vec3F> makeDirectionSliders(DirInputs const & dir, String8 const & key)
{
    double const defaults[3] = {0, 0, 1};
    for (size_t ii = 0; ii < 3; ++ii)
        dir[ii].initSaved(defaults[ii], key + toStr(ii), false);
    // Usability belongs to the three values together: 0, 0, 0 are each valid numbers but give no
    // direction. The check therefore waits until all three are restored, and a failure replaces
    // the whole triple instead of mixing defaults with saved values.
    if (!VY_LOCAL::dirUsable(VY_LOCAL::dirValue(dir))) {
        for (size_t ii = 0; ii < 3; ++ii)
            dir[ii].set(defaults[ii]);
        warnRestoredValueRefused(key + "0");
    }
    char const * const labels[3] = {"Right:", "Up:", "Backward:"};
    GuiPtrs row;
    for (size_t ii = 0; ii < 3; ++ii) {
        IPT<double> const comp = dir[ii];
        // A value that would leave the direction without length is refused.
        auto const setter = [dir, ii](double v) {
            // The candidate joins the typed component with the two current ones. From (0, 0, 1),
            // typing 0 for "Backward:" is refused; typing 1 for "Right:" first makes it (1, 0, 1),
            // after which 0 for "Backward:" is accepted.
            Vec3D next = VY_LOCAL::dirValue(dir);
            next[ii] = v;
            if (VY_LOCAL::dirUsable(next))
                dir[ii].set(v);
        };
        // Each label as wide as its text, so that the row fits a narrow tab column.
        String8 const label = labels[ii];
        row.push_back(guiTextSized(makeIPT(label), uint32_t(label.size()), 1));
        row.push_back(guiTextEditFloat(
            makeDirtyFlag(comp.node), [comp] { return comp.cref(); }, setter, Mat<double, 1, 2>(-100000, 100000), 6));
    }
    OPT<Vec3F> const value = link3<Vec3F, double, double, double>(
        dir[0], dir[1], dir[2],
        [](double const & x, double const & y, double const & z) { return Vec3F(float(x), float(y), float(z)); });
    GuiPtr const pane =
        guiSplitV({guiText("Direction vector to light (from viewer's point of view):"), guiSplitH(row)});
    return GuiVal<Vec3F>{value, pane};
}

LightCtrls makeLightCtrls(DirInputs const & dir, float defaultColour, String8 const & key)
{
    GuiVal<Vec3F> const colour = makeRgbSliders(key + "Color", defaultColour, 0.1);
    GuiVal<Vec3F> const direction = makeDirectionSliders(dir, key + "Direction");
    OPT<Light> const light =
        link2<Light, Vec3F, Vec3F>(colour.value, direction.value, [](Vec3F const & c, Vec3F const & d) {
            return Light{c, d};
        });
    return LightCtrls{colour.pane, direction.pane, light};
}

GuiPtr makeLightingCtrls(RPT<Lighting> const & receptor, std::function<void(bool, Vec2I)> & dragHook,
                         String8 const & storePrefix)
{
    GuiVal<Vec3F> const ambient = makeRgbSliders(storePrefix + "Ambient", 0.4f, 0.1);
    DirInputs const dir1 = {makeIPT(0.0), makeIPT(0.0), makeIPT(0.0)};
    DirInputs const dir2 = {makeIPT(0.0), makeIPT(0.0), makeIPT(0.0)};
    // The suffixes build distinct storage keys: light 1's colour is kept under storePrefix +
    // "Diffuse1Color" and its direction under storePrefix + "Diffuse1Direction0" to
    // "Diffuse1Direction2". Changing a suffix would lose touch with values saved earlier.
    LightCtrls const light1 = makeLightCtrls(dir1, 0.6f, storePrefix + "Diffuse" + "1");
    LightCtrls const light2 = makeLightCtrls(dir2, 0.0f, storePrefix + "Diffuse" + "2");
    OPT<Lighting> const lighting = link3<Lighting, Vec3F, Light, Light>(
        ambient.value, light1.light, light2.light, [](Vec3F const & a, Light const & l1, Light const & l2) {
            return Lighting{a, {l1, l2}};
        });
    receptor.setSource(lighting);
    // The arrays are captured by value because dir1 and dir2 are locals, while the hook is called
    // after this function has returned.
    dragHook = [dir1, dir2](bool second, Vec2I delta) { lightDrag(second, delta, dir1, dir2); };
    DfgNodePtrs const resettable = {lighting.node, dir1[0].node, dir1[1].node, dir1[2].node,
                                    dir2[0].node,  dir2[1].node, dir2[2].node};
    GuiPtrs const rows = {
        guiGroupbox("Ambient", ambient.pane),
        guiGroupbox("Light 1", guiSplitV({light1.colorPane, light1.directionPane})),
        guiGroupbox("Light 2", guiSplitV({light2.colorPane, light2.directionPane})),
        guiText("\nInteractively adjust light direction:\nLight 1: hold down left and right mouse buttons while "
                "dragging\nLight 2: As above but also hold down shift key"),
        guiButton("Reset Lighting", [resettable] { setInputsToDefault(resettable); }),
    };
    return guiSplitScroll(rows, 0);
}

}
