/*
 * Assembles the face editing tabs over one shared coordinate input. The slider banks, the list
 * buttons and the nested panes all read and write that input, so a change made on one page is what
 * the others show next. Bank rows go through the control object, which maps a control value to and
 * from the coordinate, whereas the buttons change the raw coefficient lists directly.
 */
#include "faceedit/VyModifyPane.hpp"

#include "faceedit/VyDemographicsPane.hpp"
#include "faceedit/VyGeneticPane.hpp"
#include "faceedit/VyTexturePane.hpp"
#include "faceedit/VyTweenPane.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"

namespace Vy {

GuiPtrs makeLinearBank(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, uint32_t group, uint32_t part)
{
    using Range = Mat<double, 1, 2>;
    // The callbacks hold this pointer rather than a copy of the controls, and use it each time a
    // row is read or moved.
    Sam3Controls const * ctl = &controls;
    GuiPtrs rows;
    for (size_t kk = 0; kk < controls.controlCount(group, part); ++kk) {
        auto getter = [ctl, coord, group, part, kk]() {
            return static_cast<double>(ctl->linearValue(coord.cref(), group, part, kk));
        };
        auto setter = [ctl, coord, group, part, kk](double val) {
            ctl->setLinear(coord.ref(), group, part, kk, static_cast<float>(val));
        };
        auto slider = std::make_shared<GuiSlider>();
        slider->label = controls.controlLabel(group, part, kk);
        slider->range = Range(-10.0, 10.0);
        slider->tickSpacing = 1.0;
        // Slider and edit get separate flags on the same coordinate node, so a change from either
        // one, or from another page, refreshes both.
        slider->updateFlag = makeDirtyFlag(coord.node);
        slider->getter = getter;
        slider->setter = setter;
        // The edit reaches further than the slider: 25 can be typed here, though the slider stops
        // at 10.
        rows.push_back(
            guiSplitH({slider, guiTextEditFixed(makeDirtyFlag(coord.node), getter, setter, Range(-99.99, 99.99), 2)}));
    }
    return rows;
}

void setListZero(IPT<Sam3Coord> const & coord, size_t list)
{
    // Clears the coefficients in place and keeps the list's length, which other code checks
    // against the standard dimensions. The bank's rows then show whatever their controls give for
    // the zeroed list.
    std::vector<float> & values = coord.ref().crd[list];
    std::fill(values.begin(), values.end(), 0.0f);
}

void mirrorAsymmetric(IPT<Sam3Coord> const & coord)
{
    // Flips the sign of each coefficient, so 1.5 becomes -1.5, and a second press brings the first
    // face back.
    for (float & val : coord.ref().crd[1])
        val = -val;
}

String8 interactiveHelpText()
{
    return String8("On the face in the left window:\n\n"
                   "* Hold down the 'Ctrl' key then left-click and drag any point on the face (symmetric).\n\n"
                   "* Hold down the 'Ctrl' key then right-click and drag any point on the face (asymmetric).\n\n");
}

GuiPtr sam3GuiModify(Sam3Controls const & controls, IPT<Sam3Coord> const & coord,
                     IPT<std::vector<uint8_t>> const & detail, IPT<double> const & detailStrength,
                     std::shared_ptr<Gui3d::Capture> const & capture, String8 const & store, bool detailed)
{
    std::array<GuiPtrs, 4> banks;
    // Banks are stored at group * 2 + part: shape symmetric 0, shape asymmetric 1, colour
    // symmetric 1 * 2 + 0 = 2. For these three pages the bank index is also the coordinate list
    // that the page's zero button clears.
    for (uint32_t gg = 0; gg < 2; ++gg)
        for (uint32_t pp = 0; pp < 2; ++pp)
            banks[gg * 2 + pp] = makeLinearBank(controls, coord, gg, pp);
    // The input handle and the list number are captured by value, since the buttons are pressed
    // long after this function has returned.
    auto zeroButton = [coord](size_t list, bool stretch) {
        return guiButton(
            "Set All Zero", [coord, list]() { setListZero(coord, list); }, stretch);
    };
    GuiPtr symmPage = guiSplitV({zeroButton(0, false), guiSplitScroll(banks[0], 4)});
    GuiPtr asymPage =
        guiSplitV({guiSplitH({zeroButton(1, true), guiButton(
                                                       "Mirror", [coord]() { mirrorAsymmetric(coord); }, true)}),
                   guiSplitScroll(banks[1], 4)});
    GuiPtr colorPage = guiSplitV({zeroButton(2, false), guiSplitScroll(banks[2], 4)});
    GuiPtr shapeTabs = guiTabs({guiTab("Symmetric", symmPage, true), guiTab("Asymmetric", asymPage, true)});
    return guiTabs({guiTab("Demographics", sam3GuiDemographics(controls, coord, detailed), true),
                    guiTab("Interactive", guiText(interactiveHelpText()), true), guiTab("Shape", shapeTabs, false),
                    guiTab("Color", colorPage, true), guiTab("Texture", sam3GuiTexture(detail, detailStrength), true),
                    guiTab("Tween", tween(coord, capture, detailed), true),
                    guiTab("Genetic", sam3GuiGenetic(controls, coord, capture, store + "Tween"), true)});
}

}
