// The Tween tab: a target face loaded from a face file, and three sliders that move the
// current face on the straight line from the face it was when the target was loaded
// (slider 0) to the target (slider 1), from -0.5 to 1.5: 0 symmetric shape, 1 asymmetric
// shape, 2 colour (list 2; the colour-asymmetric list is never touched), each list
// = (1 - t) start + t target in float.
//
// A change of the face made elsewhere drops the target and puts the sliders back to 0 at
// the next refresh. The target's thumbnail is captured once when it is loaded, from the
// button's action, with the face restored by a scope guard; a capture handle without a
// function raises and leaves the pane as it was. Nothing is persisted; GUI
// thread only.
#ifndef VY_TWEEN_PANE_HPP
#define VY_TWEEN_PANE_HPP

#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <array>
#include <optional>

namespace Vy {

// The state of the pane, shared by its controls.
struct TweenState
{
    IPT<Sam3Coord> coord;
    std::shared_ptr<Gui3d::Capture> capture;
    std::optional<Face3> target;
    Sam3Coord start;
    std::array<double, 3> values{};
    std::shared_ptr<DirtyFlag> coordFlag; // dirty: the face changed outside the pane
    IPT<ImgRgba8> thumbnail;
    IPT<uint64_t> revision; // written whenever the slider values change

    TweenState(IPT<Sam3Coord> const & coordIn, std::shared_ptr<Gui3d::Capture> const & captureIn);

    double get(size_t slider);
    void set(size_t slider, double tt);
    // Takes the face as target (the start is the current face, the sliders 0).
    void loadTarget(Face3 const & face);
};

// The coordinate list interpolated by slider i (0, 1 or 2).
inline size_t tweenList(size_t slider) { return slider; }

GuiPtr tween(IPT<Sam3Coord> const & coord, std::shared_ptr<Gui3d::Capture> const & capture, bool withEdits);

// The pane with its state (for callers and tests that drive it).
GuiPtr tween(std::shared_ptr<TweenState> const & state, bool withEdits);

}

#endif
