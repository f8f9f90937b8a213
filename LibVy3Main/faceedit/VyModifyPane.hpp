// The Modify tab: "Demographics", "Interactive" (help text for dragging in the 3D view),
// "Shape" ("Symmetric" and "Asymmetric" slider banks), "Color" (bank of the colour-
// symmetric controls), "Texture", "Tween" and "Genetic". A bank row is a slider
// (-10 .. 10) and a numeric edit (-99.99 .. 99.99) over one linear control. The banks'
// buttons: "Set All Zero" zeroes the page's coordinate list; "Mirror" negates the
// shape-asymmetric list. The tab keeps no state; the controls are held by reference and
// must outlive the pane tree. GUI thread only.
#ifndef VY_MODIFY_PANE_HPP
#define VY_MODIFY_PANE_HPP

#include "face/VanControls.hpp"
#include "gui/VyGuiApi.hpp"
#include "view3d/VyGuiApi3d.hpp"

namespace Vy {

// The rows of one linear-control bank (group 0 shape, 1 colour; part 0 symmetric, 1 asymmetric).
GuiPtrs makeLinearBank(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, uint32_t group, uint32_t part);

// The button actions on the coordinate: zero one list, negate list 1.
void setListZero(IPT<Sam3Coord> const & coord, size_t list);
void mirrorAsymmetric(IPT<Sam3Coord> const & coord);

// The Interactive page's text.
String8 interactiveHelpText();

GuiPtr sam3GuiModify(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                     IPT<std::vector<uint8_t>> const & detail, IPT<double> const & detailStrength,
                     std::shared_ptr<Gui3d::Capture> const & capture, String8 const & store, bool detailed);

}

#endif
