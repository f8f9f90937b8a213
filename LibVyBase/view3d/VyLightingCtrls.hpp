// The lighting panel of a 3D view and the colour slider bank it shares with the render
// panel's background colour.
//
// makeLightingCtrls makes persisted inputs for the ambient colour and two lights (colour
// and direction each; checked when restored), feeds the view's lighting receptor with the
// computed Lighting, lets the user turn either light by dragging in the view, and returns
// the "Lighting" panel. A light direction of zero length is never stored: typed, dragged
// or restored, it is refused and the previous direction stays. GUI thread only.
#ifndef VY_LIGHTING_CTRLS_HPP
#define VY_LIGHTING_CTRLS_HPP

#include "gui/VyGuiApi.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "view3d/VyLighting.hpp"

#include <array>
#include <functional>

namespace Vy {

using DirInputs = std::array<IPT<double>, 3>;

// A persisted colour (text form) of (default, default, default) under the key, and a grid
// of "Red", "Green" and "Blue" sliders over 0..1 editing it. The value is the colour.
GuiVal<Vec3F> makeRgbSliders(String8 const & key, float defaultValue, double tickSpacing);

// Three sliders, one per component of the input.
std::array<GuiPtr, 3> makeSliderBank3(IPT<Vec3F> const & input, std::array<String8, 3> const & labels,
                                      Mat<double, 1, 2> range, double tickSpacing);

// Makes the three inputs persistent under key + "0", "1", "2" (defaults 0, 0, 1; a restored
// direction of zero length or not finite gives the defaults with one warning) and returns
// their value as a vector with three edit boxes labelled "Right:", "Up:" and "Backward:".
GuiVal<Vec3F> makeDirectionSliders(DirInputs const & dir, String8 const & key);

struct LightCtrls
{
    GuiPtr colorPane;
    GuiPtr directionPane;
    OPT<Light> light;
};

LightCtrls makeLightCtrls(DirInputs const & dir, float defaultColour, String8 const & key);

// The receptor must not have a source yet; the drag hook is replaced by lightDrag over the
// two lights' direction inputs.
GuiPtr makeLightingCtrls(RPT<Lighting> const & receptor, std::function<void(bool, Vec2I)> & dragHook,
                         String8 const & storePrefix);

}

#endif
