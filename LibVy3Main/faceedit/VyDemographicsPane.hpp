// The Demographics page of the Modify tab: sliders (and, in the detailed layout, numeric
// edits) that move the current face along the demographic controls: age, gender,
// caricature of shape and colour, asymmetry, and the morphs from the whole population
// towards each race group.
//
// Every slider and edit reads the coordinate input to show its value and writes it
// through one control operation; the page keeps no state. The controls are held by
// reference and must outlive the pane tree. GUI thread only.
#ifndef VY_DEMOGRAPHICS_PANE_HPP
#define VY_DEMOGRAPHICS_PANE_HPP

#include "face/VanControls.hpp"
#include "gui/VyGuiApiSlider.hpp"

#include <functional>

namespace Vy {

using DemoGetter = std::function<double()>;
using DemoSetter = std::function<void(double)>;

// The slider families: range, tick spacing, tick labels and the bounds of the edits.
struct DemoSliderFamily
{
    Mat<double, 1, 2> range;
    double tickSpacing = 1.0;
    GuiTickLabels tickLabels;
    Mat<double, 1, 2> editBounds;
};
DemoSliderFamily demoAgeFamily();
DemoSliderFamily demoGenderFamily();
DemoSliderFamily demoCaricatureFamily();
DemoSliderFamily demoAsymmetryFamily();
DemoSliderFamily demoRaceFamily();

// A row grid of the family's slider (tick labels when 'labels') followed, with 'edit',
// by its numeric edit (2 decimals); both over the same getter and setter and each with
// its own dirty flag over the coordinate input.
GuiGrid makeDemoRow(DemoSliderFamily const & family, IPT<Sam3Coord> const & coord, DemoGetter const & getter,
                    DemoSetter const & setter, bool edit, bool labels);
GuiGrid makeAgeRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                   bool labels);
GuiGrid makeGenderRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                      bool labels);
GuiGrid makeRaceRow(IPT<Sam3Coord> const & coord, DemoGetter const & getter, DemoSetter const & setter, bool edit,
                    bool labels);

GuiPtr makeAge(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed);
GuiPtr makeGender(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed);
GuiPtr makeAsymmetry(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, bool detailed);
GuiGrid makeCaricature(Sam3Controls const & controls, IPT<Sam3Coord> const & coord, VanTypeE type, bool detailed,
                       bool labels);

// The whole page: a scrolling list of the boxes "Age", "Gender", "Caricature",
// "Asymmetry" and one per race group 1 to 4.
GuiPtr sam3GuiDemographics(Sam3Controls const & controls, IPT<Sam3Coord> coord, bool detailed);

}

#endif
