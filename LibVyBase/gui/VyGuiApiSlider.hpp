// The slider pane: a number chosen on a horizontal track, and evenly spaced tick labels.
//
// The host maps its track positions 0 to 1000 linearly onto 'range', calls the setter
// as the user moves the thumb, and reads the getter again when updateFlag is dirty.
// Minimum width 300 pixels plus twice sideMargin, 80 less without a label; minimum
// height 50 with labels above, else 45 with a label or 30 without, plus 20 with labels
// below. It stretches horizontally only; each tick label is centred on its value in a
// box 90 pixels wide.
#ifndef VY_GUI_API_SLIDER_HPP
#define VY_GUI_API_SLIDER_HPP

#include "gui/VyGuiApi.hpp"

namespace Vy {

// One labelled position on the track, in the slider's value units.
struct GuiTickLabel
{
    double value = 0;
    String8 label;

    bool operator==(GuiTickLabel const &) const = default;
};

using GuiTickLabels = std::vector<GuiTickLabel>;

struct GuiSlider : GuiBase
{
    std::function<double()> getter;
    std::function<void(double)> setter;
    std::shared_ptr<DirtyFlag> updateFlag;
    String8 label;                 // caption above the track; empty: none
    Mat<double, 1, 2> range;       // value at the left end, value at the right end
    double tickSpacing = 0;        // between tick marks, in value units
    GuiTickLabels tickLabels;      // in a row below the track
    GuiTickLabels tickLabelsAbove; // in the band above the track
    uint32_t sideMargin = 5;       // pixels kept free left and right of the track

    GuiImplPtr makeImpl() const override;
};

// A slider on the input; with withEdit, guiSplitH of the slider and a fixed-point
// box over the same input (2 decimals, clamped to the range) on its right.
GuiPtr guiSlider(IPT<double> const & input, String8 const & label, Mat<double, 1, 2> range, double tickSpacing,
                 GuiTickLabels const & tickLabels = {}, GuiTickLabels const & tickLabelsAbove = {},
                 uint32_t sideMargin = 5, bool withEdit = false);

// The labels at basis + k x spacing from the lowest one not below range[0] up through
// range[1] (accumulated by repeated addition), each labelled with 3 significant digits
// in general notation. A basis outside the range (or NaN), a spacing that is not a
// positive number, or one too small to move the value on, is an internal error.
GuiTickLabels makeTickLabels(Mat<double, 1, 2> range, double spacing, double basis);

}

#endif
