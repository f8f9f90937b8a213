// The render panel of a 3D view: one persisted input per render switch, the colour source,
// the background colour and the background-image controls, combined into the RendOptions
// the view's renderer reads. Every switch is created and persisted whichever are shown.
// GUI thread only.
#ifndef VY_REND_CTRLS_HPP
#define VY_REND_CTRLS_HPP

#include "gui/VyGuiApi.hpp"
#include "view3d/VyBackgroundImage.hpp"
#include "view3d/VyRendOptions.hpp"

namespace Vy {

// detail: also "Wireframe", "Flat Shaded", "Facets", "All Vertices" and the colour source
// "by mesh"; twoSided: also "Two Sided"; points: also "Surface Points", "Marked Vertices",
// the axes switch and all four colour sources, with the two point switches on by default.
// gpuChoice, when not null, adds the feature-level choice (true: try Direct3D 11.1), which
// takes effect at the next start. The receptor must not have a source yet.
GuiPtr makeRendCtrls(RPT<RendOptions> const & receptor, BackgroundImage const & background, String8 const & storePrefix,
                     bool detail, bool twoSided, bool points, IPT<bool> const * gpuChoice);

}

#endif
