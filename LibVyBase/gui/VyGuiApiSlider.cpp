/*
 * Builds a slider pane over a numeric input, with an edit box beside it on request, and works out
 * evenly spaced tick labels. Slider and box are joined only through the input: each writes to it
 * and watches its node through a dirty flag, so a value set in one shows in the other at a later
 * refresh.
 */
#include "gui/VyGuiApiSlider.hpp"

#include "core/VyNumberText.hpp"
#include "gui/VyGuiApiText.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 sliderNumText(double val) { return toStrGeneral(val, 6); }

}
}

GuiImplPtr GuiSlider::makeImpl() const { return makeGuiImplOf(*this); }

GuiPtr guiSlider(IPT<double> const & input, String8 const & label, Mat<double, 1, 2> range, double tickSpacing,
                 GuiTickLabels const & tickLabels, GuiTickLabels const & tickLabelsAbove, uint32_t sideMargin,
                 bool withEdit)
{
    auto slider = std::make_shared<GuiSlider>();
    slider->updateFlag = makeDirtyFlag(input.node);
    slider->getter = [input]() { return input.cref(); };
    slider->setter = [input](double val) { input.set(val); };
    slider->label = label;
    slider->range = range;
    slider->tickSpacing = tickSpacing;
    slider->tickLabels = tickLabels;
    slider->tickLabelsAbove = tickLabelsAbove;
    slider->sideMargin = sideMargin;
    if (!withEdit)
        return slider;
    return guiSplitH({slider, guiTextEditFixed(input, range, 2)});
}

GuiTickLabels makeTickLabels(Mat<double, 1, 2> range, double spacing, double basis)
{
    double const lo = range[0];
    double const hi = range[1];
    VY_ASSERT(basis >= lo && !(basis > hi));
    VY_ASSERT_M(std::isfinite(lo) && std::isfinite(hi), "tick range not finite");
    // A spacing that is not positive, or too small to change the value, would never
    // reach the end of the range.
    VY_ASSERT_M(spacing > 0 && std::isfinite(spacing), "tick spacing " + VY_LOCAL::sliderNumText(spacing));
    // Steps back from basis by whole spacings to the lowest tick: with range 0 to 10, spacing 4
    // and basis 5, floor(5 / 4) = 1 step gives 1, and the loop then adds 5 and 9.
    double val = basis - std::floor((basis - lo) / spacing) * spacing;
    GuiTickLabels ticks;
    do {
        ticks.push_back(GuiTickLabel{val, toStrGeneral(val, 3)});
        double const next = val + spacing;
        // At 1e17 a spacing of 1 is rounded away, so next equals val.
        VY_ASSERT_M(next > val, "tick spacing " + VY_LOCAL::sliderNumText(spacing) + " too small at " +
                                    VY_LOCAL::sliderNumText(val));
        val = next;
    } while (!(val > hi));
    return ticks;
}

}
